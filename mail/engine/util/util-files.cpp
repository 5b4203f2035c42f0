#include "mail/engine/util/util-files.h"

#include <giomm/fileenumerator.h>

#include "common/awaiters.h"
#include "mail/engine/util/detail/util-log.h"

namespace Mirel::Files {

namespace {
constexpr int BATCH = 50;
}

Halcyra::Task<Gio::FileType> query_file_type_async(Glib::RefPtr<Gio::File> file, bool follow_symlinks,
                                                   Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto flags = follow_symlinks ? Gio::FILE_QUERY_INFO_NONE : Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;
  auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
    file->query_info_async(slot, cancellable, "standard::type", flags, Glib::PRIORITY_DEFAULT);
  });
  co_return file->query_info_finish(result)->get_file_type();
}

Halcyra::Task<bool> query_exists_async(Glib::RefPtr<Gio::File> file, Glib::RefPtr<Gio::Cancellable> cancellable) {
  Gio::FileType type;
  try {
    type = co_await query_file_type_async(file, true, cancellable);
  } catch (const Gio::Error& error) {
    if (error.code() == Gio::Error::NOT_FOUND) co_return false;
    throw;
  }
  // Following links, GIO only reports a link for one that points nowhere.
  co_return type != Gio::FILE_TYPE_SYMBOLIC_LINK;
}

Halcyra::Task<void> recursive_delete_async(Glib::RefPtr<Gio::File> file, Glib::RefPtr<Gio::Cancellable> cancellable) {
  Gio::FileType type = Gio::FILE_TYPE_UNKNOWN;
  try {
    // Not following links: a link is removed as itself and what it points to is never entered.
    type = co_await query_file_type_async(file, false, cancellable);
  } catch (const Glib::Error& error) {
    Detail::debug_plain(Halcyra::format("util-files:23: Unable to get file type of %s: %s", file->get_path().c_str(),
                                        error.what().c_str()));
    if (Halcyra::is_cancelled(error)) co_return;
  }

  if (type == Gio::FILE_TYPE_DIRECTORY) {
    Glib::RefPtr<Gio::FileEnumerator> children;
    try {
      auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        file->enumerate_children_async(slot, cancellable, "standard::name", Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                       Glib::PRIORITY_DEFAULT);
      });
      children = file->enumerate_children_finish(result);
    } catch (const Glib::Error& error) {
      Detail::debug_plain("util-files:35: Error enumerating files for deletion: " + std::string(error.what()));
    }
    while (children) {
      std::vector<Glib::RefPtr<Gio::FileInfo>> batch;
      try {
        auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
          children->next_files_async(slot, cancellable, BATCH, Glib::PRIORITY_DEFAULT);
        });
        for (const auto& info : children->next_files_finish(result)) batch.push_back(info);
      } catch (const Glib::Error& error) {
        Detail::debug_plain("util-files:52: Error enumerating batch of files: " + std::string(error.what()));
        if (Halcyra::is_cancelled(error)) co_return;
        break;
      }
      if (batch.empty()) break;
      // One child's whole subtree before the next child.
      for (const auto& info : batch) co_await recursive_delete_async(file->get_child(info->get_name()), cancellable);
    }
  }

  try {
    auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      file->remove_async(slot, cancellable, Glib::PRIORITY_DEFAULT);
    });
    file->remove_finish(result);
  } catch (const Glib::Error& error) {
    Detail::debug_plain("util-files:64: Error removing file: " + std::string(error.what()));
  }
}

uint32_t hash(const Glib::RefPtr<Gio::File>& file) { return g_file_hash(file->gobj()); }

bool equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) { return a->equal(b); }

uint32_t nullable_hash(const Glib::RefPtr<Gio::File>& file) { return file ? hash(file) : 0; }

bool nullable_equal(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b) {
  if (!a || !b) return !a && !b;
  return equal(a, b);
}

}  // namespace Mirel::Files
