#pragma once
// One row per library video: its file, size, dimensions, duration, times, import and event,
// checksum, rating, texts and flags.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/db/database-table.h"
#include "photos/db/row-id.h"
#include "photos/model/rating.h"

struct VideoRow {
  VideoID video_id;
  std::string filepath;
  int64_t filesize = 0;
  int64_t timestamp = 0;
  int width = 0;
  int height = 0;
  double clip_duration = 0;
  bool is_interpretable = false;
  int64_t exposure_time = 0;
  int64_t import_id = 0;
  EventID event_id;
  std::optional<std::string> md5;
  int64_t time_created = 0;
  Rating rating = Rating::UNRATED;
  std::optional<std::string> title, backlinks;
  int64_t time_reimported = 0;
  uint64_t flags = 0;
  std::optional<std::string> comment;
};

class VideoTable : public DatabaseTable {
 public:
  static std::shared_ptr<VideoTable> get_instance();

  // The new id; a new video never has an event. Raises DatabaseError, except for a path already in
  // the table, which gives the invalid id.
  VideoID add(VideoRow& row);
  std::optional<VideoRow> get_row(VideoID video_id);
  std::vector<VideoRow> get_all();
  VideoID get_id(const std::string& path);
  bool is_video_stored(const std::string& path) { return get_id(path).is_valid(); }
  std::vector<VideoID> get_videos();
  std::vector<std::string> get_event_source_ids(EventID event_id);
  // Rows with the path or the MD5; at least one must be given.
  bool has_duplicate(const std::optional<std::string>& path, const std::optional<std::string>& md5);
  std::vector<VideoID> get_duplicate_ids(const std::optional<std::string>& path,
                                         const std::optional<std::string>& md5);

  // Raise DatabaseError.
  void set_filepath(VideoID video_id, const std::string& filepath);
  void set_title(VideoID video_id, const std::optional<std::string>& title);
  void set_comment(VideoID video_id, const std::optional<std::string>& comment);
  void update_backlinks(VideoID video_id, const std::optional<std::string>& backlinks);
  void set_exposure_time(VideoID video_id, int64_t time);
  void set_timestamp(VideoID video_id, int64_t timestamp);
  void set_flags(VideoID video_id, uint64_t flags);
  void set_rating(VideoID video_id, Rating rating);
  void update_is_interpretable(VideoID video_id, bool is_interpretable);
  void remove(VideoID video_id);
  void remove_by_file(const std::string& path);
  // Fatal on failure.
  bool set_event(VideoID video_id, EventID event_id);
  bool drop_event(EventID event_id);

 private:
  VideoTable() = default;
  Halcyra::Sqlite::Statement duplicate_statement(const std::optional<std::string>& path,
                                                 const std::optional<std::string>& md5);
};
