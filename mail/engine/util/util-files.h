#pragma once
// File queries and a recursive delete on GIO, used when account folders are removed, and
// null-tolerant file hashing for sets of attachment files.
#include <giomm/cancellable.h>
#include <giomm/error.h>
#include <giomm/file.h>

#include <cstdint>

#include "common/task.h"

namespace Mirel::Files {

// Raises GIO's errors.
Halcyra::Task<Gio::FileType> query_file_type_async(Glib::RefPtr<Gio::File> file, bool follow_symlinks,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable = {});
// False for a missing file (a dangling link included); other errors are raised.
Halcyra::Task<bool> query_exists_async(Glib::RefPtr<Gio::File> file, Glib::RefPtr<Gio::Cancellable> cancellable = {});
// Deletes the tree, children before their folder. Symbolic links are deleted as links, never
// entered. Failures are logged and skipped; a cancellation stops it. Never raises.
Halcyra::Task<void> recursive_delete_async(Glib::RefPtr<Gio::File> file,
                                           Glib::RefPtr<Gio::Cancellable> cancellable = {});

uint32_t hash(const Glib::RefPtr<Gio::File>& file);
bool equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b);
uint32_t nullable_hash(const Glib::RefPtr<Gio::File>& file);
bool nullable_equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b);

// Adaptors for containers of files.
struct NullableHash {
  size_t operator()(const Glib::RefPtr<Gio::File>& file) const { return nullable_hash(file); }
};
struct NullableEqual {
  bool operator()(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) const {
    return nullable_equal(a, b);
  }
};

}  // namespace Mirel::Files
