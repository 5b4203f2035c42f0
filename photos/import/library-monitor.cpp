/*
 * Runs the library folder's reconciliation as a chain of stages on the main loop, with MD5 work
 * handed to a worker pool. Discovery sorts files into represented and unknown, checksum jobs try
 * to pair unknown files with known items, and the last job to report starts verification and the
 * import of what is left. Run-time events skip the stages and go through the media monitors to a
 * move search or the import queue, which a repeating timer turns into batches run one at a time.
 * One cancellable spans the stages, and callbacks that may outlive the monitor hold it weakly.
 */
#include "photos/import/library-monitor.h"

#include <glib.h>

#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/import/batch-import-job.h"
#include "photos/import/batch-import-result.h"
#include "photos/import/batch-import-roll.h"
#include "photos/import/batch-import.h"
#include "photos/import/import-manifest.h"
#include "photos/library-photo/library-photo.h"
#include "photos/main/commandline-options.h"
#include "photos/media/media-collection-registry.h"
#include "photos/media/media-source.h"
#include "photos/monitors/photo-monitor.h"
#include "photos/monitors/video-monitor.h"
#include "photos/threads/background-job.h"
#include "photos/threads/clock.h"
#include "photos/threads/hash-timed-queue.h"
#include "photos/threads/workers.h"
#include "photos/tombstone/tombstone.h"
#include "photos/util/checksum.h"
#include "photos/util/file-utilities.h"
#include "photos/video/video-source-collection.h"

namespace {

using FileRef = Glib::RefPtr<Gio::File>;
using InfoRef = Glib::RefPtr<Gio::FileInfo>;
using SourceRef = std::shared_ptr<MediaSource>;

// ---- the blacklist ----

// Static initialisation runs on the main thread, before any worker exists.
const std::thread::id main_thread = std::this_thread::get_id();

// `releasing` never exceeds `holders`, and an entry is erased when `holders` reaches zero, so
// being in the map means at least one hold. Both counts drop together when a queued release comes
// due.
struct Hold {
  int holders = 0;
  int releasing = 0;  // releases asked for and not yet done
};

// `lock` guards `files`, which any thread may touch. `queue` is used without the lock and so must
// stay on the main loop.
struct Blacklist {
  std::recursive_mutex lock;
  std::unordered_map<std::string, Hold> files;  // by URI, which names a file as file_equal compares it
  // Read only when the queue is built, so a different clock takes effect only after the old queue
  // has been dropped.
  std::shared_ptr<Clock> clock;
  // Main loop only. Each queued copy releases one hold.
  std::unique_ptr<HashTimedQueue<std::string>> queue;
};

// Allocated once and not destroyed, so threads still running at process exit can go on using the
// lock and the map.
Blacklist& state() {
  static Blacklist* blacklist = new Blacklist();
  return *blacklist;
}

// The library monitors alive, on the main loop.
std::vector<LibraryMonitor*>& live_monitors() {
  // Raw pointers without ownership: the constructor adds each monitor and the destructor takes it
  // out again.
  static std::vector<LibraryMonitor*> monitors;
  return monitors;
}

// Exists only to reach the protected static `on_unblacklist_file` from the queue's callback, which
// is not a member of the monitor.
class Releaser : public LibraryMonitor {
 public:
  static void release(const FileRef& file) { on_unblacklist_file(file); }
};

// On the main loop.
void enqueue_release(const FileRef& file) {
  Blacklist& s = state();
  // Built on the first release, which lets `internal_reset` choose the clock beforehand.
  if (!s.queue)
    s.queue = std::make_unique<HashTimedQueue<std::string>>(
        LibraryMonitor::UNBLACKLIST_DELAY_MSEC,
        [](const std::string& uri) { Releaser::release(Gio::File::create_for_uri(uri)); }, nullptr, nullptr,
        G_PRIORITY_LOW, s.clock);
  s.queue->enqueue(file->get_uri());
}

std::string path_of(const FileRef& file) { return file ? file->get_path() : "(none)"; }

// ---- checksum jobs ----

// Looks for the library item whose master the unclaimed file is, by MD5, among items whose master
// file is missing.
class FindMoveJob : public BackgroundJob {
 public:
  FindMoveJob(FileRef file, std::vector<SourceRef> candidates, Glib::RefPtr<Gio::Cancellable> cancellable,
              Callback completion, Callback cancellation, bool drop_present)
      : BackgroundJob({}, std::move(completion), std::move(cancellable), std::move(cancellation)),
        file(std::move(file)),
        candidates(std::move(candidates)),
        drop_present_(drop_present) {}

  // Runs on a worker thread and leaves its outcome in `match` or `error` for the completion
  // callback. Both stay empty when nothing matched, which callers take as a file that belongs to
  // no known item.
  void execute() override {
    if (drop_present_)
      std::erase_if(candidates, [](const SourceRef& c) {
        // A candidate whose master still exists cannot have been moved here. One with no master
        // file at all stays in the list.
        FileRef master = c->get_master_file();
        return master && master->query_exists();
      });
    // Checked before hashing, so a file with nothing to compare against is not read.
    if (candidates.empty()) return;
    std::string md5;
    try {
      md5 = md5_file(file);
    } catch (const Glib::Error& e) {
      error = e.what();
      return;
    }
    // The first candidate with the same MD5 wins; later ones are only logged, so the order of the
    // candidate list decides between identical masters.
    for (const SourceRef& candidate : candidates) {
      if (candidate->get_master_md5() != md5) continue;
      if (!match)
        match = candidate;
      else
        HLOG_WARNING("Found more than one media match for %s: %s and %s", path_of(file).c_str(),
                     match->to_string().c_str(), candidate->to_string().c_str());
    }
  }

  FileRef file;
  std::vector<SourceRef> candidates;
  // Written by `execute` on the worker and read by the completion callback.
  SourceRef match;
  std::optional<std::string> error;

 private:
  bool drop_present_;
};

}  // namespace

// The first call for a URI creates an entry with zero holders and raises it to one. Each call
// needs its own `unblacklist_file`, or the file stays ignored.
void LibraryMonitor::blacklist_file(const FileRef& file, const std::string& reason) {
  if (!file) {
    HLOG_CRITICAL("library_monitor_blacklist_file: assertion 'file != NULL' failed");
    return;
  }
  HLOG_DEBUG("[%s] Blacklisting %s", reason.c_str(), path_of(file).c_str());
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  ++s.files[file->get_uri()].holders;
}

// Only marks the release as asked for and passes it to the main loop; the hold itself is dropped
// later, in `on_unblacklist_file`. Until then `is_blacklisted` still answers true.
void LibraryMonitor::unblacklist_file(const FileRef& file) {
  if (!file) {
    HLOG_CRITICAL("library_monitor_unblacklist_file: assertion 'file != NULL' failed");
    return;
  }
  Blacklist& s = state();
  {
    std::lock_guard guard(s.lock);
    auto it = s.files.find(file->get_uri());
    // Surplus calls are dropped here. With 2 holders, the first two calls raise `releasing` to 1
    // and then 2, and a third finds 2 >= 2 and returns, so it cannot eat a hold taken later.
    if (it == s.files.end() || it->second.releasing >= it->second.holders) return;
    ++it->second.releasing;
  }
  // The release queue may be touched only on the main loop, so other threads go through an idle
  // source instead.
  if (std::this_thread::get_id() == main_thread) {
    enqueue_release(file);
    return;
  }
  // The idle source owns the heap-allocated reference and frees it through its destroy
  // notification, whether or not the callback ever ran.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        enqueue_release(*static_cast<FileRef*>(data));
        return G_SOURCE_REMOVE;
      },
      new FileRef(file), [](gpointer data) { delete static_cast<FileRef*>(data); });
}

// Presence of the entry is enough, since entries without holders are erased. This covers holds
// whose delayed release is still waiting.
bool LibraryMonitor::is_blacklisted(const FileRef& file) {
  if (!file) return false;
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  return s.files.count(file->get_uri()) > 0;
}

// Drops one hold when its delay has run out. Only the last one removes the entry and tells the
// monitors: with 2 holders the first release leaves 1 and returns.
void LibraryMonitor::on_unblacklist_file(const FileRef& file) {
  Blacklist& s = state();
  {
    std::lock_guard guard(s.lock);
    auto it = s.files.find(file->get_uri());
    if (it == s.files.end()) {
      HLOG_WARNING("File %s was not blacklisted but unblacklisted", path_of(file).c_str());
      return;
    }
    if (it->second.releasing > 0) --it->second.releasing;
    if (--it->second.holders > 0) return;
    s.files.erase(it);
  }
  // Reached with the lock already given up, so it is not held while the monitors query the disk
  // and handle a deletion.
  const std::vector<LibraryMonitor*> monitors = live_monitors();
  for (LibraryMonitor* monitor : monitors) monitor->released(file);
}

void LibraryMonitor::released(const FileRef& file) {
  // Nothing to do unless a deletion was recorded during the hold. Erasing the record also ensures
  // that it is acted on once at most.
  if (!removed_while_blacklisted_.erase(file->get_uri())) return;
  // A file the program wrote and the user removed right after is gone all the same.
  if (!file->query_exists()) offer_deletion(file);
}

// Dropping the queue makes the next release build a new one on `clock`. All holds are forgotten,
// whatever their counts.
void LibraryMonitor::internal_reset(std::shared_ptr<Clock> clock) {
  Blacklist& s = state();
  std::lock_guard guard(s.lock);
  s.queue.reset();
  s.files.clear();
  s.clock = std::move(clock);
}

// ---- the monitor ----

std::shared_ptr<LibraryMonitor> LibraryMonitor::create(const FileRef& root, bool recursive, bool monitoring,
                                                       std::shared_ptr<Clock> clock) {
  // The constructor is protected, so `make_shared` cannot be used. The timer is added here because
  // a weak pointer to the monitor exists only once a shared pointer owns it.
  std::shared_ptr<LibraryMonitor> monitor(new LibraryMonitor(root, recursive, monitoring, std::move(clock)));
  std::weak_ptr<LibraryMonitor> weak = monitor;
  monitor->flush_timer_id_ =
      monitor->get_clock()->add_timeout(G_PRIORITY_DEFAULT, FLUSH_IMPORT_QUEUE_MSEC, [weak]() {
        // Once the monitor is gone the callback answers false, which ends the timer.
        auto self = weak.lock();
        return self && self->on_flush_import_queue();
      });
  return monitor;
}

LibraryMonitor::LibraryMonitor(const FileRef& root, bool recursive, bool monitoring, std::shared_ptr<Clock> clock)
    : DirectoryMonitor(root, recursive, monitoring, std::move(clock)),
      workers_(std::make_shared<Workers>(Workers::thread_per_cpu_minus_one(), false)),
      cancellable_(Gio::Cancellable::create()) {
  live_monitors().push_back(this);
  auto config = ConfigFacade::get_instance();
  auto_import_ = config->get_auto_import_from_library();
  connections_.add(config->signal_auto_import_from_library_changed().connect([this] { on_config_changed(); }));
}

// Leaving the live list comes first, so no blacklist release can reach a monitor being torn down.
// Cancelling before the pool shuts down lets outstanding jobs see that their results are no longer
// wanted.
LibraryMonitor::~LibraryMonitor() {
  std::erase(live_monitors(), this);
  cancellable_->cancel();
  if (flush_timer_id_) get_clock()->remove(flush_timer_id_);
  workers_->shutdown();
}

bool LibraryMonitor::is_supported_filetype(const FileRef& file) {
  auto registry = MediaCollectionRegistry::get_instance();
  return registry && registry->get_collection_for_file(file) != nullptr;
}

static bool has_tombstone(const FileRef& file) {
  const auto& tombstones = TombstoneSourceCollection::global();
  return tombstones && tombstones->matches(file);
}

// Chosen by the type of source a monitor's collection holds, not by looking the item up. Callers
// rely on some monitor matching; a type that none holds is fatal.
std::shared_ptr<MediaMonitor> LibraryMonitor::get_monitor_for_monitorable(const SourceRef& monitorable) const {
  for (const auto& monitor : monitors_)
    if (monitor->get_media_source_collection().holds_type_of_source(*monitorable)) return monitor;
  HLOG_FATAL("Unable to locate MediaMonitor for %s", monitorable->to_string().c_str());
}

// The maps are keyed by raw pointer, and the stored shared pointer keeps the source alive so that
// its key stays valid. An item found through several files is entered once.
void LibraryMonitor::add_to_discovered_list(const std::shared_ptr<MediaMonitor>& monitor, const SourceRef& source) {
  discovered_[monitor.get()][source.get()] = source;
}

void LibraryMonitor::on_discovery_started() {
  // Only photo and video collections get a monitor; files of other collections are never claimed
  // by one. The order of creation here is the order in which monitors are later asked.
  if (auto registry = MediaCollectionRegistry::get_instance()) {
    for (const auto& collection : registry->get_all()) {
      if (auto photos = std::dynamic_pointer_cast<LibraryPhotoSourceCollection>(collection))
        monitors_.push_back(PhotoMonitor::create(workers_, cancellable_, photos, get_clock()));
      else if (auto videos = std::dynamic_pointer_cast<VideoSourceCollection>(collection))
        monitors_.push_back(VideoMonitor::create(cancellable_, videos, get_clock()));
    }
  }
  for (const auto& monitor : monitors_) monitor->notify_discovery_started();
  discovered_.clear();
  unknown_files_.clear();
}

// The first monitor to answer REPRESENTED or IGNORE settles the file; UNKNOWN passes it on to the
// next. A monitor answering REPRESENTED must also fill in `representation`, as the item is
// recorded for verification from it.
void LibraryMonitor::on_file_discovered(const FileRef& file, const InfoRef& info) {
  for (const auto& monitor : monitors_) {
    SourceRef representation;
    MediaMonitorDiscoveredFile result = monitor->notify_file_discovered(file, info, representation);
    if (result == MediaMonitorDiscoveredFile::REPRESENTED) {
      if (!representation) HLOG_FATAL("representation != null && !ignore");
      add_to_discovered_list(monitor, representation);
      return;
    }
    if (result == MediaMonitorDiscoveredFile::IGNORE) return;
  }
  // Tombstoned and unsupported files are left out here, so neither the checksum stage nor
  // auto-import sees them.
  if (!has_tombstone(file) && is_supported_filetype(file)) unknown_files_[file->get_uri()] = file;
}

void LibraryMonitor::on_discovery_completed() {
  Halcyra::spawn(async_discovery_completed(std::static_pointer_cast<LibraryMonitor>(shared_from_this())),
                 "LibraryMonitor.discovery_completed");
}

// Takes `self` by shared pointer so the monitor outlives each suspension. Every path that is not
// cancelled must end in `discovery_stage_completed`, either directly or through the last checksum
// job.
Halcyra::Task<void> LibraryMonitor::async_discovery_completed(std::shared_ptr<LibraryMonitor> self) {
  if (self->unknown_files_.empty()) {
    self->discovery_stage_completed();
    co_return;
  }
  std::vector<std::string> claimed;
  std::vector<FileRef> files;
  // Iterates over a copy, because a completed job erases its file from `unknown_files_` while this
  // coroutine is suspended.
  for (const auto& [uri, file] : self->unknown_files_) files.push_back(file);
  std::weak_ptr<LibraryMonitor> weak = self;
  for (const FileRef& file : files) {
    if (self->cancellable_->is_cancelled()) co_return;
    InfoRef info = self->get_file_info(file);
    // A file without cached information stays in `unknown_files_` and may still be offered for
    // import.
    if (!info) continue;
    std::vector<SourceRef> candidates;
    bool is_claimed = false;
    for (const auto& monitor : self->monitors_) {
      MediaMonitorDiscoveredFile result = MediaMonitorDiscoveredFile::UNKNOWN;
      std::vector<SourceRef> found = monitor->candidates_for_unknown_file(file, info, result);
      // Any answer but UNKNOWN means the monitor has taken the file, so candidates gathered from
      // earlier monitors are dropped with it.
      if (result != MediaMonitorDiscoveredFile::UNKNOWN) {
        is_claimed = true;
        break;
      }
      candidates.insert(candidates.end(), found.begin(), found.end());
    }
    if (is_claimed) {
      claimed.push_back(file->get_uri());
      continue;
    }
    if (!candidates.empty()) {
      auto completed = [weak](BackgroundJob& base) {
        auto monitor = weak.lock();
        if (!monitor) return;
        auto& job = static_cast<FindMoveJob&>(base);
        // A matched file becomes the item's master, leaves the unknown set so it is not imported
        // as new, and counts as discovered. On an error or no match it stays unknown. Each outcome
        // must be reported, or the stage would never reach its total.
        if (job.match) {
          auto media_monitor = monitor->get_monitor_for_monitorable(job.match);
          media_monitor->update_master_file(job.match, job.file);
          monitor->unknown_files_.erase(job.file->get_uri());
          monitor->add_to_discovered_list(media_monitor, job.match);
        } else if (job.error) {
          HLOG_WARNING("Unable to checksum unknown media file %s: %s", path_of(job.file).c_str(), job.error->c_str());
        }
        monitor->report_checksum_job_completed();
      };
      // A cancelled job counts as finished too, so the count can still reach the total.
      auto cancelled = [weak](BackgroundJob&) {
        if (auto monitor = weak.lock()) monitor->report_checksum_job_completed();
      };
      // The last argument makes the job drop candidates whose master is present. These candidates
      // have not been filtered for being offline, unlike those of `runtime_find_move`.
      auto job = std::make_shared<FindMoveJob>(file, std::move(candidates), self->cancellable_, completed, cancelled, true);
      job->set_completion_priority(300);
      ++self->checksums_total_;
      self->workers_->enqueue(job);
    }
    // Gives the main loop a turn between files, so a large set of unknown files does not block it.
    co_await Halcyra::idle(200);
  }
  for (const std::string& uri : claimed) self->unknown_files_.erase(uri);
  self->checksums_completed_ = 0;
  // Without any job nobody would report completion, so the next stage has to be started from here.
  if (self->checksums_total_ > 0)
    self->auto_update_progress_.emit(0, self->checksums_total_);
  else
    self->discovery_stage_completed();
}

// Called once for each job, finished or cancelled. With 3 jobs the third call makes the counts
// equal and starts the next stage.
void LibraryMonitor::report_checksum_job_completed() {
  if (checksums_completed_ >= checksums_total_) HLOG_FATAL("checksums_completed < checksums_total");
  ++checksums_completed_;
  auto_update_progress_.emit(checksums_completed_, checksums_total_);
  if (checksums_completed_ == checksums_total_) discovery_stage_completed();
}

// Queues every item for verification: first those whose files were seen, then the rest of each
// collection, including its offline bin. The second group is where missing masters turn up.
void LibraryMonitor::discovery_stage_completed() {
  if (cancellable_->is_cancelled()) return;
  for (const auto& monitor : monitors_) {
    auto& found = discovered_[monitor.get()];
    for (const auto& [key, source] : found) enqueue_verify_monitorable(source, monitor);
    MediaSourceCollection& collection = monitor->get_media_source_collection();
    std::vector<SourceRef> rest;
    for (const auto& object : collection.get_all())
      if (auto source = std::dynamic_pointer_cast<MediaSource>(object); source && !found.count(source.get()))
        rest.push_back(source);
    for (const auto& source : collection.get_offline_bin_contents())
      if (source && !found.count(source.get())) rest.push_back(source);
    for (const auto& source : rest) enqueue_verify_monitorable(source, monitor);
  }
  // With nothing to verify no job would ever set the flag, so it is set here.
  if (verify_queue_.empty() && outstanding_verify_jobs_ == 0) verification_done_ = true;
  // What is left by now is neither claimed nor matched by checksum, so it counts as new. It must
  // be queued before the set is cleared below.
  if (auto_import_) {
    std::vector<FileRef> files;
    for (const auto& [uri, file] : unknown_files_) files.push_back(file);
    enqueue_import_many(files);
  }
  discovered_.clear();
  unknown_files_.clear();
  if (const auto& tombstones = TombstoneSourceCollection::global()) {
    std::weak_ptr<LibraryMonitor> weak = std::static_pointer_cast<LibraryMonitor>(shared_from_this());
    // The scan gets a lookup into this monitor's file information, which answers null once the
    // monitor is gone.
    tombstones->launch_scan(
        [weak](const FileRef& file) {
          auto self = weak.lock();
          return self ? self->get_file_info(file) : InfoRef();
        },
        cancellable_);
  }
}

// The total grows with each item queued, so progress listeners may see it rise while verification
// is already running.
void LibraryMonitor::enqueue_verify_monitorable(const SourceRef& monitorable, const std::shared_ptr<MediaMonitor>& monitor) {
  verify_queue_.push_back(VerifyJob{monitorable, monitor});
  ++verification_total_;
  execute_next_verify_job();
}

// Starts at most one job per call. With 12 items queued, the first 5 calls start jobs and 7 items
// wait; each job that ends calls this again to start the next.
void LibraryMonitor::execute_next_verify_job() {
  if (outstanding_verify_jobs_ >= MAX_VERIFY_EXPLORATION_JOBS || verify_queue_.empty()) return;
  VerifyJob job = verify_queue_.front();
  verify_queue_.pop_front();
  ++outstanding_verify_jobs_;
  Halcyra::spawn(verify_monitorable(std::static_pointer_cast<LibraryMonitor>(shared_from_this()), std::move(job)),
                 "LibraryMonitor.verify");
}

// Checks the master first and then the auxiliary files, with `master` true only for the first
// entry. Only the master decides whether the item goes online or offline.
Halcyra::Task<void> LibraryMonitor::verify_monitorable(std::shared_ptr<LibraryMonitor> self, VerifyJob job) {
  std::vector<FileRef> files;
  files.push_back(job.monitor->get_master_file(job.monitorable));
  for (const FileRef& f : job.monitor->get_auxilliary_backing_files(job.monitorable)) files.push_back(f);
  bool master = true;
  for (const FileRef& file : files) {
    // With no master file the online state is left alone. The flag is still cleared so that the
    // next file is not mistaken for the master.
    if (!file) {
      master = false;
      continue;
    }
    // The monitor's cached information is tried first; the disk is asked only when there is none.
    // A failed query leaves `info` null, which below means that the file is missing.
    InfoRef info = self->get_file_info(file);
    if (!info) {
      try {
        Halcyra::GioAwaiter::CxxStart query = [&](const Gio::SlotAsyncReady& slot) {
          file->query_info_async(slot, self->cancellable_, SUPPLIED_ATTRIBUTES, Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                 DEFAULT_PRIORITY);
        };
        auto res = co_await Halcyra::gio(std::move(query));
        info = file->query_info_finish(res);
      } catch (const Glib::Error&) {
      }
    }
    // A cancelled query also leaves `info` null. Stopping here keeps that from being read as a
    // missing master, which would take the item offline.
    if (self->cancellable_->is_cancelled()) co_return;
    // Acts only on a change: present and offline goes online, absent and online goes offline, and
    // the other two cases need nothing.
    if (master) {
      if (info && job.monitor->is_offline(job.monitorable))
        job.monitor->update_online(job.monitorable);
      else if (!info && !job.monitor->is_offline(job.monitorable))
        job.monitor->update_offline(job.monitorable);
    }
    // Also called with a null `info` when the file was not found.
    job.monitor->update_backing_file_info(job.monitorable, file, info);
    master = false;
  }
  ++self->completed_verifications_;
  self->auto_update_progress_.emit(self->completed_verifications_, self->verification_total_);
  // Yields before the slot is given back, so the chain of jobs returns to the main loop between
  // items.
  co_await Halcyra::idle(DEFAULT_PRIORITY);
  if (self->outstanding_verify_jobs_ <= 0) HLOG_FATAL("outstanding_verify_jobs > 0");
  --self->outstanding_verify_jobs_;
  if (self->verify_queue_.empty() && self->outstanding_verify_jobs_ == 0) self->verification_done_ = true;
  self->execute_next_verify_job();
}

// ---- run-time events ----

bool LibraryMonitor::offer(const std::function<bool(MediaMonitor&)>& event) {
  for (const auto& monitor : monitors_)
    if (event(*monitor)) return true;
  return false;
}

// A created file nobody claims may be a master moved in from elsewhere, so it goes through the
// move search first. The base class is told even for blacklisted files; only the media handling is
// skipped.
void LibraryMonitor::notify_file_created(const FileRef& file, const InfoRef& info) {
  if (!is_blacklisted(file) && !offer([&](MediaMonitor& m) { return m.notify_file_created(file, info); }))
    runtime_find_move(file, info);
  DirectoryMonitor::notify_file_created(file, info);
}

void LibraryMonitor::notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) {
  // A hold on either end suppresses the media handling.
  if (!is_blacklisted(old_file) && !is_blacklisted(new_file) &&
      !offer([&](MediaMonitor& m) { return m.notify_file_moved(old_file, new_file, info); }))
    runtime_unknown_file_discovered(new_file);
  DirectoryMonitor::notify_file_moved(old_file, new_file, info);
}

void LibraryMonitor::notify_file_altered(const FileRef& file) {
  if (!is_blacklisted(file) && !offer([&](MediaMonitor& m) { return m.notify_file_altered(file); }))
    runtime_unknown_file_discovered(file);
  DirectoryMonitor::notify_file_altered(file);
}

void LibraryMonitor::notify_file_attributes_altered(const FileRef& file) {
  if (!is_blacklisted(file) && !offer([&](MediaMonitor& m) { return m.notify_file_attributes_altered(file); }))
    runtime_unknown_file_discovered(file);
  DirectoryMonitor::notify_file_attributes_altered(file);
}

void LibraryMonitor::notify_file_alteration_completed(const FileRef& file, const InfoRef& info) {
  if (!is_blacklisted(file) &&
      !offer([&](MediaMonitor& m) { return m.notify_file_alteration_completed(file, info); }))
    runtime_unknown_file_discovered(file);
  DirectoryMonitor::notify_file_alteration_completed(file, info);
}

// A deletion seen during a hold is noted, not dropped; `released` checks the disk once the last
// hold ends, since the file may have been written again by then.
void LibraryMonitor::notify_file_deleted(const FileRef& file) {
  if (!is_blacklisted(file))
    offer_deletion(file);
  else
    removed_while_blacklisted_.insert(file->get_uri());
  DirectoryMonitor::notify_file_deleted(file);
}

void LibraryMonitor::offer_deletion(const FileRef& file) {
  if (offer([&](MediaMonitor& m) { return m.notify_file_deleted(file); })) return;
  const auto& tombstones = TombstoneSourceCollection::global();
  if (auto tombstone = tombstones ? tombstones->locate(file) : nullptr) {
    HLOG_DEBUG("Resurrecting tombstoned file %s", path_of(file).c_str());
    tombstones->resurrect(tombstone);
  }
  // Keeps the next flush from importing a file that no longer exists.
  import_queue_.erase(file->get_uri());
}

// Looks for an offline item that the new file could be the master of, and hashes the file only if
// there is one. With no candidate it goes straight to auto-import.
void LibraryMonitor::runtime_find_move(const FileRef& file, const InfoRef& info) {
  std::vector<SourceRef> candidates;
  for (const auto& monitor : monitors_) {
    MediaMonitorDiscoveredFile result = MediaMonitorDiscoveredFile::UNKNOWN;
    std::vector<SourceRef> found = monitor->candidates_for_unknown_file(file, info, result);
    // A monitor has taken the file, so it is neither matched nor imported.
    if (result != MediaMonitorDiscoveredFile::UNKNOWN) return;
    for (const SourceRef& candidate : found)
      if (monitor->is_offline(candidate)) candidates.push_back(candidate);
  }
  if (candidates.empty()) {
    runtime_unknown_file_discovered(file);
    return;
  }
  std::weak_ptr<LibraryMonitor> weak = std::static_pointer_cast<LibraryMonitor>(shared_from_this());
  auto completed = [weak](BackgroundJob& base) {
    auto self = weak.lock();
    if (!self) return;
    auto& job = static_cast<FindMoveJob&>(base);
    // A failed checksum is handled like no match: the file is treated as unknown and may be
    // imported.
    if (job.error) {
      HLOG_CRITICAL("Error attempting to find a match at runtime for %s: %s", path_of(job.file).c_str(),
                    job.error->c_str());
      self->runtime_unknown_file_discovered(job.file);
    } else if (job.match) {
      // The item is given its new master before it is brought online, so it does not come back
      // pointing at the old location.
      auto monitor = self->get_monitor_for_monitorable(job.match);
      monitor->update_master_file(job.match, job.file);
      monitor->update_online(job.match);
    } else {
      self->runtime_unknown_file_discovered(job.file);
    }
  };
  // Needs no cancellation callback, as no progress count waits for this job. The candidates are
  // already known to be offline, so the check for present masters is turned off.
  auto job = std::make_shared<FindMoveJob>(file, std::move(candidates), cancellable_, completed, nullptr, false);
  job->set_completion_priority(300);
  workers_->enqueue(job);
}

void LibraryMonitor::runtime_unknown_file_discovered(const FileRef& file) {
  if (auto_import_ && is_supported_filetype(file) && !has_tombstone(file)) enqueue_import(file);
}

// Cancelling comes first, so work still under way stops before the media monitors close. Clearing
// the timer id keeps the destructor from removing the same timer again.
void LibraryMonitor::close() {
  cancellable_->cancel();
  for (const auto& monitor : monitors_) monitor->close();
  if (flush_timer_id_) {
    get_clock()->remove(flush_timer_id_);
    flush_timer_id_ = 0;
  }
  DirectoryMonitor::close();
}

// ---- auto-import ----

void LibraryMonitor::enqueue_import(const FileRef& file) {
  // A file already in a batch is not queued twice, and a second call for a queued URI just
  // replaces its entry.
  if (pending_imports_.count(file->get_uri()) || !is_supported_filetype(file) || is_blacklisted(file)) return;
  import_queue_[file->get_uri()] = file;
}

void LibraryMonitor::enqueue_import_many(const std::vector<FileRef>& files) {
  for (const FileRef& file : files) enqueue_import(file);
}

// Answering true keeps the timer going. On cancellation it answers false, and the id is cleared
// because the timer ends by itself.
bool LibraryMonitor::on_flush_import_queue() {
  if (cancellable_->is_cancelled()) {
    flush_timer_id_ = 0;
    return false;
  }
  // While a batch runs the queue keeps collecting, and the files go together into the next one.
  if (import_queue_.empty() || current_batch_import_) return true;
  int64_t now = static_cast<int64_t>(get_clock()->now_ms() / 1000);
  // Batches close in time share a roll. If the last one was made at second 1000, a flush at 1299
  // reuses the roll (299 is not above 299), while one at 1300 starts a new roll. The limit counts
  // from the latest flush, so steady arrivals keep extending the same roll.
  if (!import_roll_ || now - last_roll_time_ > IMPORT_ROLL_QUIET_SEC) import_roll_ = std::make_shared<BatchImportRoll>();
  last_roll_time_ = now;
  BatchImport::Jobs jobs;
  for (const auto& [uri, file] : import_queue_) {
    // A file blacklisted after it was queued gets no job, and the clear below takes it out of the
    // queue as well.
    if (is_blacklisted(file)) continue;
    jobs.push_back(FileImportJob::create(file, false));
    // Marks the file as being imported, so events during the import do not queue it again.
    pending_imports_[uri] = file;
  }
  import_queue_.clear();
  if (jobs.empty()) return true;
  HLOG_DEBUG("Auto-importing %d files", int(jobs.size()));
  auto batch = BatchImport::create(std::move(jobs), AUTOIMPORT_NAME, {}, {}, {}, {}, import_roll_);
  batch->set_untrash_duplicates(false);
  batch->set_mark_duplicates_online(false);
  batch_import_queue_.push_back(batch);
  schedule_next_batch_import();
  return true;
}

void LibraryMonitor::schedule_next_batch_import() {
  if (current_batch_import_ || batch_import_queue_.empty()) return;
  // The batch stays at the front of the queue while it runs; `discard_current_batch_import`
  // removes it from there.
  current_batch_import_ = batch_import_queue_.front();
  // The handler is stored in the batch's own signal, so a shared pointer in it would keep the
  // batch alive in a cycle.
  std::weak_ptr<BatchImport> weak_batch = current_batch_import_;
  batch_connections_.add(current_batch_import_->signal_preparing().connect([this] { auto_import_preparing_.emit(); }));
  batch_connections_.add(current_batch_import_->signal_progress().connect(
      [this](uint64_t done, uint64_t total) { auto_import_progress_.emit(done, total); }));
  batch_connections_.add(current_batch_import_->signal_import_complete().connect(
      [this, weak_batch](const std::shared_ptr<ImportManifest>& manifest, const std::shared_ptr<BatchImportRoll>&) {
        if (auto batch = weak_batch.lock()) on_import_complete(batch, manifest);
      }));
  current_batch_import_->schedule();
}

void LibraryMonitor::on_import_complete(const std::shared_ptr<BatchImport>& batch,
                                        const std::shared_ptr<ImportManifest>& manifest) {
  if (batch != current_batch_import_) HLOG_FATAL("batch_import == current_batch_import");
  // The handlers are disconnected below, inside this emission: hold the monitor.
  auto self = shared_from_this();
  auto_import_progress_.emit(0, 0);
  // Files named in the manifest may be queued again from here on.
  for (const auto& result : manifest->all)
    if (result->file) pending_imports_.erase(result->file->get_uri());
  // Duplicates get a tombstone, which the checks in discovery and at run time then find, so the
  // same file is not imported again each time it is seen.
  if (!manifest->already_imported.empty()) {
    std::vector<TombstonedFile> files;
    for (const auto& result : manifest->already_imported) {
      InfoRef info = result->file ? get_file_info(result->file) : InfoRef();
      if (!info) {
        HLOG_WARNING("Unable to get info for duplicate file %s", path_of(result->file).c_str());
        continue;
      }
      files.push_back(TombstonedFile{result->file, info->get_size(), std::nullopt});
    }
    try {
      // A failure is only logged, so the finished batch is still discarded and the next one can
      // start.
      if (!files.empty()) Tombstone::entomb_many_files(files, TombstoneReason::AUTO_DETECTED_DUPLICATE);
    } catch (const Glib::Error& error) {
      HLOG_CRITICAL("Unable to tombstone duplicate files: %s", error.what().c_str());
    }
  }
  // The order matters: `schedule_next_batch_import` returns at once while a current batch is set.
  discard_current_batch_import();
  schedule_next_batch_import();
}

void LibraryMonitor::discard_current_batch_import() {
  if (!current_batch_import_) HLOG_FATAL("current_batch_import != null");
  auto it = std::find(batch_import_queue_.begin(), batch_import_queue_.end(), current_batch_import_);
  if (it == batch_import_queue_.end()) HLOG_FATAL("removed");
  batch_import_queue_.erase(it);
  batch_connections_.clear();
  current_batch_import_.reset();
  // With no batch left nothing can be pending, so entries that no manifest reported are cleared
  // too.
  if (batch_import_queue_.empty()) pending_imports_.clear();
}

void LibraryMonitor::on_config_changed() {
  bool value = ConfigFacade::get_instance()->get_auto_import_from_library();
  if (value == auto_import_) return;
  auto_import_ = value;
  // Turning the setting on looks through the files already known to the monitor, since unclaimed
  // ones seen while it was off were not queued.
  if (value) {
    if (CommandlineOptions::no_runtime_monitoring) return;
    std::vector<FileRef> files;
    for (const FileRef& file : get_files()) {
      InfoRef info = get_file_info(file);
      if (!info || info->get_file_type() != Gio::FILE_TYPE_REGULAR || pending_imports_.count(file->get_uri()) ||
          has_tombstone(file))
        continue;
      // Files that back an existing item are skipped, so only those no monitor knows are queued.
      bool represented = false;
      for (const auto& monitor : monitors_)
        if ((represented = monitor->is_file_represented(file))) break;
      if (!represented && is_supported_filetype(file)) files.push_back(file);
    }
    enqueue_import_many(files);
  } else {
    // Waiting batches are dropped, but the running one must stay in the queue: it is halted, and
    // `discard_current_batch_import` expects to find it there when it completes.
    std::erase_if(batch_import_queue_, [this](const auto& batch) { return batch != current_batch_import_; });
    if (current_batch_import_) current_batch_import_->user_halt();
    pending_imports_.clear();
  }
}
