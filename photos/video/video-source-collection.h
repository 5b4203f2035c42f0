#pragma once
// Every video of the library in one collection, with a trash can and an offline bin, loaded from the
// video table at start-up. It answers import and monitoring: in which state a file is known, which
// videos match a file's size and time, whether a camera file duplicates a video by name and size.
//
// The unit also records which decoders the library's video information was made with: GStreamer's
// registry cookie changes whenever plug-ins come or go. When it differs from the one saved in the
// settings, every video is marked not interpretable so that the video monitor checks each again; the
// new cookie is saved once the monitor sent both of its notices in the same run. Main loop only.
#include <giomm/file.h>
#include <giomm/fileinfo.h>

#include <map>
#include <memory>
#include <string>

#include "photos/core/progress-monitor.h"
#include "photos/media/media-source-collection.h"
#include "photos/video/video.h"

enum class VideoSourceCollectionState { UNKNOWN = 0, ONLINE = 1, OFFLINE = 2, TRASH = 3 };
// "unknown", "online", "offline", "trash".
std::string to_string(VideoSourceCollectionState state);

class VideoSourceCollection : public MediaSourceCollection {
 public:
  static std::shared_ptr<VideoSourceCollection> create();

  // Starts GStreamer, compares the decoder cookie and loads every video into a new global collection.
  static void init(const ProgressMonitor& monitor = nullptr);
  static void terminate() {}
  // Null before init.
  static std::shared_ptr<VideoSourceCollection> global();
  // Test-only: forgets the collection and the unit state.
  static void internal_reset();

  static bool has_interpreter_state_changed();
  static void notify_normal_thumbs_regenerated();
  static void notify_offline_thumbs_regenerated();

  static int64_t get_video_key(const DataSource& source);
  static bool is_video_trashed(const DataSource& source);
  static bool is_video_offline(const DataSource& source);

  std::shared_ptr<Video> fetch(VideoID video_id) const;
  // The video stays owned by the collection.
  std::pair<VideoSourceCollectionState, std::shared_ptr<Video>> get_state_by_file(
      const Glib::RefPtr<Gio::File>& file);
  // Members and offline videos of the file's size and modification second, appended to `result`.
  void fetch_by_matching_backing(const Glib::RefPtr<Gio::FileInfo>& info, MediaSourceList& result);
  // The id of the first member of that size whose base name matches ignoring case; invalid for none.
  VideoID get_basename_filesize_duplicate(const std::string& basename, uint64_t filesize) const;
  bool has_basename_filesize_duplicate(const std::string& basename, uint64_t filesize) const {
    return get_basename_filesize_duplicate(basename, filesize).is_valid();
  }

  std::string get_typename() const override { return Video::TYPENAME; }
  bool is_file_recognized(const FileRef& file) const override {
    return VideoReader::is_supported_video_file(file);
  }
  std::shared_ptr<MediaSource> fetch_by_numeric_id(int64_t id) const override { return fetch(VideoID(id)); }
  std::vector<std::string> get_event_source_ids(EventID event_id) const override;
  bool holds_type_of_source(const DataSource& source) const override {
    return dynamic_cast<const Video*>(&source) != nullptr;
  }

 protected:
  VideoSourceCollection();

  std::shared_ptr<MediaSourceHoldingTank> create_trashcan() override;
  std::shared_ptr<MediaSourceHoldingTank> create_offline_bin() override;
  void notify_contents_altered(const DataObjectList* added, const DataObjectList* removed) override;

 private:
  std::multimap<uint64_t, std::shared_ptr<Video>> filesize_to_video_;
};
