#include "mail/engine/util/util-files.h"

#include <giomm/fileenumerator.h>

#include <optional>
#include <vector>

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

Halcyra::Task<bool> query_exists_async(Glib::RefPtr<Gio::File> file,
                                       Glib::RefPtr<Gio::Cancellable> cancellable) {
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

namespace {
// One folder being deleted: what is left of its last batch of children, and its enumerator (null
// once it has no more, or for anything that is not a folder).
struct DeleteLevel {
  Glib::RefPtr<Gio::File> file;
  Glib::RefPtr<Gio::FileEnumerator> children;
  std::vector<Glib::RefPtr<Gio::FileInfo>> batch;
  std::size_t next = 0;
};

// Opens `file` for deletion; nullopt when a cancellation says to leave it.
Halcyra::Task<std::optional<DeleteLevel>> open_for_delete(Glib::RefPtr<Gio::File> file,
                                                          Glib::RefPtr<Gio::Cancellable> cancellable) {
  DeleteLevel level{file, {}, {}, 0};
  Gio::FileType type = Gio::FILE_TYPE_UNKNOWN;
  try {
    // Not following links: a link is removed as itself and what it points to is never entered.
    type = co_await query_file_type_async(file, false, cancellable);
  } catch (const Glib::Error& error) {
    Detail::debug_plain(Halcyra::format("util-files:23: Unable to get file type of %s: %s",
                                        file->get_path().c_str(), error.what().c_str()));
    if (Halcyra::is_cancelled(error)) co_return std::nullopt;
  }
  if (type == Gio::FILE_TYPE_DIRECTORY) {
    try {
      auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        file->enumerate_children_async(slot, cancellable, "standard::name",
                                       Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, Glib::PRIORITY_DEFAULT);
      });
      level.children = file->enumerate_children_finish(result);
    } catch (const Glib::Error& error) {
      Detail::debug_plain("util-files:35: Error enumerating files for deletion: " +
                          std::string(error.what()));
    }
  }
  co_return level;
}
}  // namespace

// The tree is walked with a stack of its own, not by recursion, so its depth costs no stack: one
// child's whole subtree goes before the next child, and a folder after its children.
Halcyra::Task<void> recursive_delete_async(Glib::RefPtr<Gio::File> file,
                                           Glib::RefPtr<Gio::Cancellable> cancellable) {
  std::vector<DeleteLevel> stack;
  if (auto root = co_await open_for_delete(file, cancellable)) stack.push_back(std::move(*root));
  while (!stack.empty()) {
    DeleteLevel& top = stack.back();
    if (top.children && top.next < top.batch.size()) {
      auto child = top.file->get_child(top.batch[top.next++]->get_name());
      if (auto level = co_await open_for_delete(child, cancellable)) stack.push_back(std::move(*level));
      continue;
    }
    if (top.children) {
      top.batch.clear();
      top.next = 0;
      try {
        auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
          top.children->next_files_async(slot, cancellable, BATCH, Glib::PRIORITY_DEFAULT);
        });
        for (const auto& info : top.children->next_files_finish(result)) top.batch.push_back(info);
      } catch (const Glib::Error& error) {
        Detail::debug_plain("util-files:52: Error enumerating batch of files: " + std::string(error.what()));
        if (Halcyra::is_cancelled(error)) {
          stack.pop_back();  // a cancelled folder is left, with what it still holds
          continue;
        }
        top.children.reset();
      }
      if (top.batch.empty()) top.children.reset();
      continue;
    }
    try {
      auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
        top.file->remove_async(slot, cancellable, Glib::PRIORITY_DEFAULT);
      });
      top.file->remove_finish(result);
    } catch (const Glib::Error& error) {
      Detail::debug_plain("util-files:64: Error removing file: " + std::string(error.what()));
    }
    stack.pop_back();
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
