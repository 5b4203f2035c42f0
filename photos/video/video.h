#pragma once
// One video of the library: its row of the video table with the behaviour of a media item (title,
// comment, rating, trash, offline and flagged states, event, exposure time, thumbnails, deletion).
// Pixels come only from the preview frame of the video reader. A video the discoverer could not read
// is not interpretable and shows the badge until a later check finds it readable.
//
// Changes come from the main loop; reads and the interpretability check may run on worker threads.
// Every access to the row holds the video's recursive lock; table writes happen under it, alterations
// are announced after it was let go. A failed table write of a change goes to the fatal report of
// TransactionController.
#include <giomm/file.h>
#include <giomm/fileinfo.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "photos/db/video-table.h"
#include "photos/media/media-interfaces.h"
#include "photos/media/media-source.h"
#include "photos/photo/photo-import.h"
#include "photos/video/video-metadata.h"
#include "photos/video/video-reader.h"

class Video;

// The outcome of one interpretability check, made anywhere and applied on the main loop.
struct VideoInterpretableResults {
  explicit VideoInterpretableResults(std::shared_ptr<Video> video) : video(std::move(video)) {}
  std::shared_ptr<Video> video;
  bool update_interpretable = false;
  bool is_interpretable = false;
  PixbufPtr new_thumbnail;

  // Stores the state and replaces the thumbnails with the new one.
  void foreground_finish();
};

class Video : public VideoSource, public Flaggable, public Monitorable, public Dateable {
 public:
  static constexpr uint64_t FLAG_TRASH = 1;
  static constexpr uint64_t FLAG_OFFLINE = 2;
  static constexpr uint64_t FLAG_FLAGGED = 4;
  static constexpr const char* TYPENAME = "video";

  static std::shared_ptr<Video> create(VideoRow row);

  // DataObject and DataSource.
  std::string get_name() const override { return MediaSource::get_name(); }
  // "[id] path".
  std::string to_string() const override;
  std::string get_typename() const override { return TYPENAME; }
  int64_t get_instance_id() const override { return get_video_id().id; }
  void commit_backlinks(SourceCollection* collection, const std::optional<std::string>& backlinks) override;
  // Deletes the video file.
  bool internal_delete_backing() override;
  // Its thumbnails and its row go too.
  void destroy() override;

  // ThumbnailSource.
  PixbufPtr get_thumbnail(int scale) override;
  // The preview frame, or the badge; the scale is not used.
  PixbufPtr create_thumbnail(int scale) override;
  PhotoFileFormat get_preferred_thumbnail_format() const override;

  // MediaSource.
  bool set_event_id(EventID event_id) override;
  Glib::RefPtr<Gio::File> get_file() const override;
  Glib::RefPtr<Gio::File> get_master_file() const override { return get_file(); }
  uint64_t get_master_filesize() const override;
  uint64_t get_filesize() const override { return get_master_filesize(); }
  int64_t get_timestamp() const override;
  std::vector<BackingFileState> get_backing_files_state() const override;
  std::optional<std::string> get_title() const override;
  std::optional<std::string> get_comment() const override;
  void set_title(const std::optional<std::string>& title) override;
  // False when the table refused it.
  bool set_comment(const std::optional<std::string>& comment) override;
  Rating get_rating() const override;
  void set_rating(Rating rating) override;
  void increase_rating() override;
  void decrease_rating() override;
  Dimensions get_dimensions(unsigned disallowed_steps = PHOTO_EXCEPTION_NONE) const override;
  PixbufPtr get_preview_pixbuf(const Scaling& scaling) override;
  bool is_trashed() const override { return is_flag_set(FLAG_TRASH); }
  void trash() override { add_flags(FLAG_TRASH); }
  void untrash() override { remove_flags(FLAG_TRASH); }
  bool is_offline() const override { return is_flag_set(FLAG_OFFLINE); }
  void mark_offline() override { add_flags(FLAG_OFFLINE); }
  // A video that was not interpretable is checked again when the decoders changed.
  void mark_online() override;
  std::optional<std::string> get_master_md5() const override;
  EventID get_event_id() const override;
  int64_t get_exposure_time() const override;
  ImportID get_import_id() const override;

  // Flaggable.
  bool is_flagged() const override { return is_flag_set(FLAG_FLAGGED); }
  void mark_flagged() override { add_flags(FLAG_FLAGGED, Alteration::create("metadata", "flagged")); }
  void mark_unflagged() override { remove_flags(FLAG_FLAGGED, Alteration::create("metadata", "flagged")); }

  // Monitorable.
  void set_master_file(const Glib::RefPtr<Gio::File>& file) override;
  void set_master_timestamp(const Glib::RefPtr<Gio::FileInfo>& info) override;

  // Dateable: a failed write is logged and the new time kept all the same.
  void set_exposure_time(int64_t time) override;

  VideoID get_video_id() const;
  std::string get_filename() const;
  Dimensions get_frame_dimensions() const;
  double get_clip_duration() const;
  bool get_is_interpretable() const;
  uint64_t get_flags() const;

  // The flags as they are afterwards.
  uint64_t add_flags(uint64_t flags, const Alteration::Ptr& alteration = nullptr);
  uint64_t remove_flags(uint64_t flags, const Alteration::Ptr& alteration = nullptr);
  bool is_flag_set(uint64_t flag) const;

  static bool is_duplicate(const Glib::RefPtr<Gio::File>& file, const std::optional<std::string>& full_md5);
  // SUCCESS with the new video; the row takes its new id.
  static std::pair<ImportResult, std::shared_ptr<Video>> import_create(VideoImportParams& params);
  static void import_failed(const std::shared_ptr<Video>& video);

  // Copies the file over the destination, with the destination's default permissions. Raises
  // Glib::Error.
  void export_to(const Glib::RefPtr<Gio::File>& destination) const;

  // Raises the reader's error.
  std::shared_ptr<VideoMetadata> read_metadata() const;

  // Null when the check could not be made (the file is gone).
  std::shared_ptr<VideoInterpretableResults> check_is_interpretable();
  void set_is_interpretable(bool is_interpretable);

 protected:
  explicit Video(VideoRow row);

 private:
  friend struct VideoInterpretableResults;
  // Reports a failed table write: a database error is fatal, anything else logged.
  static void report_write_error(const Glib::Error& error);
  // One table write; false when it failed and was reported.
  static bool try_write(const std::function<void(VideoTable&)>& write);
  uint64_t store_flags(uint64_t (*compute)(uint64_t, uint64_t), uint64_t bits,
                       const Alteration::Ptr& alteration);
  void notify_flags_altered(const Alteration::Ptr& alteration);
  // One field of the row, read under the lock.
  template <class T>
  T read(T VideoRow::*field) const {
    std::lock_guard lock(lock_);
    return row_.*field;
  }

  mutable std::recursive_mutex lock_;
  VideoRow row_;
};
