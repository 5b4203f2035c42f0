#pragma once
// A count of everything below one folder: sizes, files and folders, walked depth first with
// asynchronous listings at low priority, so the main loop goes on meanwhile. It starts when it is
// made and tells its owner once, through "finished", that the totals are final.
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/task.h"

namespace Vindle {

class DeepCount : public std::enable_shared_from_this<DeepCount> {
 public:
  // Starts counting `file` as a folder at once.
  static std::shared_ptr<DeepCount> create(const Glib::RefPtr<Gio::File>& file);
  ~DeepCount();

  // Requests in flight end with a cancellation; "finished" still comes.
  void cancel();
  bool is_finished() const { return finished_; }

  // Read by the owners at any time; final once "finished" was emitted. `unreadable_count` counts
  // the folders (the starting one included) that could not be listed, `folder_count` the folders
  // below the starting one.
  int unreadable_count = 0;
  uint64_t total_size = 0;
  int file_count = 0;
  int folder_count = 0;

  sigc::signal<void()>& signal_finished() { return finished_signal_; }

  // The listings' batch size and priority.
  static constexpr int BATCH = 1024;
  static constexpr int PRIORITY = 300;

 private:
  explicit DeepCount(const Glib::RefPtr<Gio::File>& file);
  static Halcyra::Task<void> process_directory(std::shared_ptr<DeepCount> self, Glib::RefPtr<Gio::File> folder);
  static Halcyra::Task<void> walk(std::shared_ptr<DeepCount> self);

  Glib::RefPtr<Gio::File> file_;
  Glib::RefPtr<Gio::Cancellable> cancellable_ = Gio::Cancellable::create();
  std::vector<Glib::RefPtr<Gio::File>> in_progress_;
  // Files with several names, by device and inode: their data is counted once, as disk usage is.
  std::set<std::pair<uint32_t, uint64_t>> linked_;
  std::mutex mutex_;
  bool finished_ = false;
  sigc::signal<void()> finished_signal_;
};

}  // namespace Vindle
