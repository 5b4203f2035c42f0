#pragma once
// Where a file copied into the library goes, and the copy itself: a folder below the library folder
// named after the picture's date by the configured pattern, with a name unique inside it. No state of
// its own; runs on whatever thread calls it (import-pool threads during an import). Errors are
// Glib::Error.
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <string>

class MediaMetadata;

class LibraryFiles {
 public:
  LibraryFiles() = delete;

  // The creation date of `metadata` when it has one, else `timestamp`; a timestamp of 0 (nothing
  // known) is the current time. The dated folder is created as needed; the name is lower-cased when
  // the setting asks for it and claimed by exclusive creation, numbered "_1", "_2" on a collision.
  // Null when no free name was found.
  static Glib::RefPtr<Gio::File> generate_unique_file(const std::string& basename,
                                                      const std::shared_ptr<MediaMetadata>& metadata,
                                                      int64_t timestamp, bool& collision);

  // Copies `src` into its dated place in the library and answers the copy, readable and writable by
  // its owner. With `blacklist` the library monitor ignores the destination while it is written. A
  // failed copy removes what it left at the destination and raises its error.
  static Glib::RefPtr<Gio::File> duplicate(const Glib::RefPtr<Gio::File>& src,
                                           const Gio::File::SlotFileProgress& progress, bool blacklist);

  // Test-only: called with (source, destination) in place of the copy, or null for the real copy.
  using CopyFunc = std::function<void(const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&)>;
  static void internal_set_copy(CopyFunc copy);
};
