/*
 * Tracks the online state, location and readability of the library's videos by turning file events
 * into pending update records. The notify methods find the video behind a file through get_state
 * and mark what has changed on its VideoUpdates record, returning whether the file belongs to a
 * video. Later, process_updates lets the base class act on the records, then hands the requested
 * readability checks to background workers. Each job's completion finishes its results and lowers
 * a shared count, which decides when the collection hears that the batch is over.
 */
#include "photos/monitors/video-monitor.h"

#include "common/log.h"
#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"
#include "photos/video/video-source-collection.h"
#include "photos/video/video.h"

namespace {

using FileRef = MediaMonitor::FileRef;

// Reads the video's duration and a frame, on the monitor's own thread.
class InterpretableCheckJob : public BackgroundJob {
 public:
  InterpretableCheckJob(std::shared_ptr<void> owner, std::shared_ptr<Video> video, Callback completion)
      : BackgroundJob(std::move(owner), std::move(completion)), video(std::move(video)) {}
  void execute() override { results = video->check_is_interpretable(); }

  std::shared_ptr<Video> video;
  // Empty until execute has run; the completion tests it before finishing the results.
  std::shared_ptr<VideoInterpretableResults> results;
};

// A null file matches nothing, not even another null; otherwise the locations are compared, not
// the pointers.
bool same_file(const FileRef& a, const FileRef& b) { return a && b && a->equal(b); }

}  // namespace

VideoUpdates::VideoUpdates(std::shared_ptr<Video> video)
    : MonitorableUpdates(std::static_pointer_cast<MediaSource>(video)), video(std::move(video)) {}

// A video that comes back may hold different content, so going online also requests a new check.
void VideoUpdates::mark_online() {
  MonitorableUpdates::mark_online();
  set_check_interpretable(true);
}

// A record whose only remaining work is the check still counts as unfinished.
bool VideoUpdates::is_all_updated() const { return !check_interpretable_ && MonitorableUpdates::is_all_updated(); }

std::shared_ptr<VideoMonitor> VideoMonitor::create(Glib::RefPtr<Gio::Cancellable> cancellable,
                                                   std::shared_ptr<VideoSourceCollection> videos,
                                                   std::shared_ptr<Clock> clock) {
  std::shared_ptr<VideoMonitor> monitor(new VideoMonitor(std::move(cancellable), std::move(videos), std::move(clock)));
  // From here on the object is fully built and owned by a shared_ptr, so virtual calls reach this
  // class and shared_from_this works, neither of which holds inside the constructor.
  monitor->start_timer();
  // Videos not known to be readable get another check at each start.
  for (const auto& object : monitor->videos_->get_all())
    if (auto video = std::dynamic_pointer_cast<Video>(object); video && !video->get_is_interpretable())
      monitor->set_check_interpretable(video, true);
  return monitor;
}

// The base is initialised first and must copy the pointer: moving it there would leave videos
// null, and videos_ would then fall back to the global collection.
VideoMonitor::VideoMonitor(Glib::RefPtr<Gio::Cancellable> cancellable, std::shared_ptr<VideoSourceCollection> videos,
                           std::shared_ptr<Clock> clock)
    : MediaMonitor(videos ? videos : VideoSourceCollection::global(), std::move(cancellable), std::move(clock)),
      videos_(videos ? std::move(videos) : VideoSourceCollection::global()),
      workers_(std::make_shared<Workers>(1, false)) {}

VideoMonitor::~VideoMonitor() = default;

MediaMonitor::UpdatesRef VideoMonitor::create_updates(const SourceRef& monitorable) {
  auto video = std::dynamic_pointer_cast<Video>(monitorable);
  if (!video) {
    HLOG_CRITICAL("video_monitor_create_updates: assertion 'IS_VIDEO (monitorable)' failed");
    return std::make_shared<MonitorableUpdates>(monitorable);
  }
  return std::make_shared<VideoUpdates>(video);
}

void VideoMonitor::set_check_interpretable(const std::shared_ptr<Video>& video, bool check) {
  if (auto updates = std::dynamic_pointer_cast<VideoUpdates>(fetch_updates(video))) updates->set_check_interpretable(check);
}

// A pending record may already name a new file while its video still has the old one. If a move
// from a.mp4 to b.mp4 is waiting, a query for b.mp4 matches the record and is looked up as a.mp4.
// The state is set even when no video is found.
std::shared_ptr<Video> VideoMonitor::get_state(const FileRef& file, int& state) {
  FileRef key = file;
  for (const SourceRef& source : get_monitorables()) {
    auto updates = get_existing_updates(source);
    if (updates && same_file(updates->get_master_file(), file)) {
      key = source->get_master_file();
      break;
    }
  }
  auto [found_state, video] = videos_->get_state_by_file(key);
  state = static_cast<int>(found_state);
  return video;
}

MediaMonitorDiscoveredFile VideoMonitor::notify_file_discovered(const FileRef& file, const InfoRef&,
                                                                SourceRef& representation) {
  int state;
  auto video = get_state(file, state);
  if (!video) return MediaMonitorDiscoveredFile::UNKNOWN;
  auto s = static_cast<VideoSourceCollectionState>(state);
  // Only these two states hand the video back through representation; a video in any other state
  // makes the file ignored, and representation stays untouched.
  if (s == VideoSourceCollectionState::ONLINE || s == VideoSourceCollectionState::OFFLINE) {
    representation = video;
    return MediaMonitorDiscoveredFile::REPRESENTED;
  }
  return MediaMonitorDiscoveredFile::IGNORE;
}

std::vector<MediaMonitor::SourceRef> VideoMonitor::candidates_for_unknown_file(const FileRef&, const InfoRef& info,
                                                                              MediaMonitorDiscoveredFile& result) {
  result = MediaMonitorDiscoveredFile::UNKNOWN;
  MediaSourceList matches;
  videos_->fetch_by_matching_backing(info, matches);
  return {matches.begin(), matches.end()};
}

bool VideoMonitor::is_file_represented(const FileRef& file) {
  int state;
  return get_state(file, state) != nullptr;
}

bool VideoMonitor::notify_file_created(const FileRef& file, const InfoRef&) {
  int state;
  auto video = get_state(file, state);
  if (!video) return false;
  update_online(video);
  return true;
}

// With only the old file known, its video follows to the new path. If the new file already has a
// video, that one is checked again because its content was replaced, and the old file's video, if
// there is one, goes offline.
bool VideoMonitor::notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef&) {
  int old_state, new_state;
  auto old_video = get_state(old_file, old_state);
  auto new_video = get_state(new_file, new_state);
  if (!old_video && !new_video) return false;
  if (old_video && new_video) update_offline(old_video);
  if (new_video)
    set_check_interpretable(new_video, true);
  else
    update_master_file(old_video, new_file);
  return true;
}

bool VideoMonitor::notify_file_altered(const FileRef& file) {
  int state;
  return get_state(file, state) != nullptr;
}

bool VideoMonitor::notify_file_attributes_altered(const FileRef& file) {
  int state;
  auto video = get_state(file, state);
  if (!video) return false;
  update_master_file_info_altered(video);
  update_master_file_in_alteration(video, true);
  return true;
}

bool VideoMonitor::notify_file_alteration_completed(const FileRef& file, const InfoRef& info) {
  int state;
  auto video = get_state(file, state);
  if (!video) return false;
  update_master_file_alterations_completed(video, info);
  return true;
}

bool VideoMonitor::notify_file_deleted(const FileRef& file) {
  int state;
  auto video = get_state(file, state);
  if (!video) return false;
  // Ends an alteration that a deleted file can no longer complete.
  update_master_file_in_alteration(video, false);
  update_offline(video);
  return true;
}

void VideoMonitor::process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                                   int& op_count) {
  MediaMonitor::process_updates(updates, controller, op_count);
  std::vector<std::shared_ptr<Video>> checks;
  for (const UpdatesRef& record : updates) {
    // The operation count carries over what the base class used, so with two operations left at
    // most two checks start here. Records passed over keep their request.
    if (op_count >= MAX_OPERATIONS_PER_CYCLE || int(checks.size()) >= MAX_INTERPRETABLE_CHECKS_PER_CYCLE) break;
    auto video_updates = std::dynamic_pointer_cast<VideoUpdates>(record);
    if (!video_updates || !video_updates->is_check_interpretable()) continue;
    checks.push_back(video_updates->video);
    // Cleared when queued, not when finished, so another pass does not queue the same check twice.
    video_updates->set_check_interpretable(false);
    ++op_count;
  }
  if (checks.empty()) return;
  VideoSourceCollection::notify_offline_thumbs_regenerated();
  // The whole batch is counted before the first job is queued, so an early completion cannot reach
  // zero midway. With 2 checks still running and 3 added, the closing notice comes after the fifth
  // completion.
  outstanding_checks_ += int64_t(checks.size());
  // The job keeps the monitor until its completion has run.
  auto self = std::static_pointer_cast<VideoMonitor>(shared_from_this());
  for (const auto& video : checks) {
    workers_->enqueue(std::make_shared<InterpretableCheckJob>(self, video, [self](BackgroundJob& base) {
      auto& job = static_cast<InterpretableCheckJob&>(base);
      if (job.results) job.results->foreground_finish();
      if (--self->outstanding_checks_ == 0) VideoSourceCollection::notify_normal_thumbs_regenerated();
    }));
  }
}
