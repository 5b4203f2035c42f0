#pragma once
// The media monitor of the library videos. A video has one backing file, its master. Besides keeping
// master locations, attributes and online marks in step with the disk, it rechecks whether a video
// can be read (which gives it its thumbnails): videos that could not be read at start, videos that
// come back online and videos whose file arrives under a known path. At most 5 checks are queued per
// tick, run one at a time on the monitor's own thread.
#include <memory>

#include "photos/monitors/media-monitor.h"

class Video;
class VideoSourceCollection;
class Workers;

class VideoUpdates : public MonitorableUpdates {
 public:
  explicit VideoUpdates(std::shared_ptr<Video> video);

  const std::shared_ptr<Video> video;

  void set_check_interpretable(bool check) { check_interpretable_ = check; }
  bool is_check_interpretable() const { return check_interpretable_; }
  // Every video marked online is checked again.
  void mark_online() override;
  bool is_all_updated() const override;

 private:
  bool check_interpretable_ = false;
};

class VideoMonitor : public MediaMonitor {
 public:
  static constexpr int MAX_INTERPRETABLE_CHECKS_PER_CYCLE = 5;

  static std::shared_ptr<VideoMonitor> create(Glib::RefPtr<Gio::Cancellable> cancellable,
                                              std::shared_ptr<VideoSourceCollection> videos = {},
                                              std::shared_ptr<Clock> clock = {});
  ~VideoMonitor() override;

  MediaMonitorDiscoveredFile notify_file_discovered(const FileRef& file, const InfoRef& info,
                                                    SourceRef& representation) override;
  std::vector<SourceRef> candidates_for_unknown_file(const FileRef& file, const InfoRef& info,
                                                     MediaMonitorDiscoveredFile& result) override;
  bool is_file_represented(const FileRef& file) override;
  bool notify_file_created(const FileRef& file, const InfoRef& info) override;
  bool notify_file_moved(const FileRef& old_file, const FileRef& new_file, const InfoRef& info) override;
  bool notify_file_altered(const FileRef& file) override;
  bool notify_file_attributes_altered(const FileRef& file) override;
  bool notify_file_alteration_completed(const FileRef& file, const InfoRef& info) override;
  bool notify_file_deleted(const FileRef& file) override;

  void set_check_interpretable(const std::shared_ptr<Video>& video, bool check);
  int64_t get_outstanding_checks() const { return outstanding_checks_; }

 protected:
  VideoMonitor(Glib::RefPtr<Gio::Cancellable> cancellable, std::shared_ptr<VideoSourceCollection> videos,
               std::shared_ptr<Clock> clock);
  UpdatesRef create_updates(const SourceRef& monitorable) override;
  void process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                       int& op_count) override;

 private:
  std::shared_ptr<Video> get_state(const FileRef& file, int& state);

  std::shared_ptr<VideoSourceCollection> videos_;
  std::shared_ptr<Workers> workers_;
  int64_t outstanding_checks_ = 0;
};
