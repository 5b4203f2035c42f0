#include "photos/import/library-monitor.h"

#include <glib.h>

#include <mutex>
#include <thread>
#include <unordered_set>

#include "common/log.h"
#include "photos/threads/clock.h"
#include "photos/threads/hash-timed-queue.h"
#include "photos/util/file-utilities.h"

namespace {

using FileRef = Glib::RefPtr<Gio::File>;

struct FileHash {
  size_t operator()(const FileRef& file) const { return file_hash(file); }
};
struct FileEqual {
  bool operator()(const FileRef& a, const FileRef& b) const { return file_equal(a, b); }
};
using FileSet = std::unordered_set<FileRef, FileHash, FileEqual>;

// Static initialisation runs on the main thread, before any worker exists.
const std::thread::id main_thread = std::this_thread::get_id();

struct Blacklist {
  std::recursive_mutex lock;
  FileSet files;
  // Files whose release was asked for and has not happened yet: queued, or on their way to the queue
  // from a worker thread. Guarded by the lock, so that the test-and-enqueue is one step.
  FileSet releasing;
  std::shared_ptr<Clock> clock;
  // Main loop only; by URI, which names a file as file_equal compares it.
  std::unique_ptr<HashTimedQueue<std::string>> queue;
};

Blacklist& state() {
  static Blacklist* blacklist = new Blacklist();
  return *blacklist;
}

class Releaser : public LibraryMonitor {
 public:
  static void release(const FileRef& file) { on_unblacklist_file(file); }
};

// On the main loop.
void enqueue_release(const FileRef& file) {
  Blacklist& s = state();
  if (!s.queue)
    s.queue = std::make_unique<HashTimedQueue<std::string>>(
        LibraryMonitor::UNBLACKLIST_DELAY_MSEC,
        [](const std::string& uri) { Releaser::release(Gio::File::create_for_uri(uri)); }, nullptr, nullptr,
        G_PRIORITY_LOW, s.clock);
  s.queue->enqueue(file->get_uri());
}

}  // namespace

void LibraryMonitor::blacklist_file(const FileRef& file, const std::string& reason) {
  if (!file) {
    HLOG_CRITICAL("library_monitor_blacklist_file: assertion 'file != NULL' failed");
    return;
  }
  HLOG_DEBUG("[%s] Blacklisting %s", reason.c_str(), file->get_path().c_str());
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  s.files.insert(file);
}

void LibraryMonitor::unblacklist_file(const FileRef& file) {
  if (!file) {
    HLOG_CRITICAL("library_monitor_unblacklist_file: assertion 'file != NULL' failed");
    return;
  }
  Blacklist& s = state();
  {
    std::lock_guard guard(s.lock);
    if (!s.files.count(file) || s.releasing.count(file)) return;
    s.releasing.insert(file);
  }
  if (std::this_thread::get_id() == main_thread) {
    enqueue_release(file);
    return;
  }
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        enqueue_release(*static_cast<FileRef*>(data));
        return G_SOURCE_REMOVE;
      },
      new FileRef(file), [](gpointer data) { delete static_cast<FileRef*>(data); });
}

bool LibraryMonitor::is_blacklisted(const FileRef& file) {
  if (!file) return false;
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  return s.files.count(file) > 0;
}

void LibraryMonitor::on_unblacklist_file(const FileRef& file) {
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  s.releasing.erase(file);
  if (!s.files.erase(file)) HLOG_WARNING("File %s was not blacklisted but unblacklisted", file->get_path().c_str());
}

void LibraryMonitor::internal_reset(std::shared_ptr<Clock> clock) {
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  s.queue.reset();
  s.files.clear();
  s.releasing.clear();
  s.clock = std::move(clock);
}
