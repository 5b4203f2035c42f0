/*
 * Walks a folder tree with a recursive coroutine and adds up what it finds. Each folder is listed
 * in batches, and a subfolder is walked to its end before the next entry is looked at. The list of
 * folders in progress tells when the whole walk is over.
 */
#include "files/src/properties/deep-count.h"

#include "common/awaiters.h"
#include "common/log.h"

namespace Vindle {
namespace {

constexpr const char* ATTRIBUTES =
    "standard::name,standard::type,standard::size,standard::allocated-size,unix::device,unix::inode,unix::nlink";

}  // namespace

std::shared_ptr<DeepCount> DeepCount::create(const Glib::RefPtr<Gio::File>& file) {
  std::shared_ptr<DeepCount> count(new DeepCount(file));
  // The coroutine holds its own shared pointer, so the count lives until the walk ends even if the
  // owner drops it.
  Halcyra::spawn(walk(count), "deep count");
  return count;
}

DeepCount::DeepCount(const Glib::RefPtr<Gio::File>& file) : file_(file) {}

DeepCount::~DeepCount() = default;

void DeepCount::cancel() { cancellable_->cancel(); }

Halcyra::Task<void> DeepCount::walk(std::shared_ptr<DeepCount> self) {
  co_await process_directory(self, self->file_);
}

Halcyra::Task<void> DeepCount::process_directory(std::shared_ptr<DeepCount> self, Glib::RefPtr<Gio::File> folder) {
  // A child is added while its parent is still listed, so the list runs [a], [b, a], [a], [] for a
  // folder a holding b. It becomes empty only when the starting folder ends, which makes
  // "finished" come once.
  self->in_progress_.insert(self->in_progress_.begin(), folder);
  try {
    auto listing = Halcyra::gio(
        [&](const Gio::SlotAsyncReady& slot) {
          // Links are not followed: one to a folder counts as a file, and the walk cannot loop
          // through it.
          folder->enumerate_children_async(slot, self->cancellable_, ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                           PRIORITY);
        },
        PRIORITY);
    auto listed = co_await listing;
    auto enumerator = folder->enumerate_children_finish(listed);
    for (;;) {
      auto fetching = Halcyra::gio(
          [&](const Gio::SlotAsyncReady& slot) {
            enumerator->next_files_async(slot, self->cancellable_, BATCH, PRIORITY);
          },
          PRIORITY);
      auto fetched = co_await fetching;
      auto batch = enumerator->next_files_finish(fetched);
      if (batch.empty()) break;
      for (const auto& info : batch) {
        const bool is_folder = info->get_file_type() == Gio::FILE_TYPE_DIRECTORY;
        if (is_folder) {
          auto child = folder->get_child(info->get_name());
          co_await process_directory(self, child);
          ++self->folder_count;
        } else {
          ++self->file_count;
        }
        // Taken after the subfolder's co_await, so the lock is never held while the coroutine is
        // suspended.
        std::lock_guard lock(self->mutex_);
        // Each further name of a linked file still raised file_count above; only its size is
        // skipped. Folders are left out, as their link count says nothing about shared data.
        if (!is_folder && info->get_attribute_uint32("unix::nlink") > 1 &&
            !self->linked_.emplace(info->get_attribute_uint32("unix::device"),
                                   info->get_attribute_uint64("unix::inode")).second)
          continue;
        uint64_t size = info->get_size();
        const uint64_t allocated = info->get_attribute_uint64("standard::allocated-size");
        // A sparse file of 1000000 bytes with 4096 allocated adds 4096, while a 10 byte file with
        // 4096 allocated adds 10.
        if (allocated > 0 && allocated < size && !is_folder) size = allocated;
        self->total_size += size;
      }
    }
  } catch (const Glib::Error& error) {
    // A failure ends only this folder's listing: what it already added stays, and the parent goes
    // on with its next entry.
    if (!Halcyra::is_cancelled(error)) {
      std::lock_guard lock(self->mutex_);
      ++self->unreadable_count;
      HLOG_DEBUG("%s", error.what().c_str());
    }
  }
  auto& list = self->in_progress_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == folder) {
      list.erase(it);
      break;
    }
  }
  if (list.empty()) {
    // Set before the signal, so handlers already find is_finished() true.
    self->finished_ = true;
    self->finished_signal_.emit();
  }
}

}  // namespace Vindle
