/*
 * Stores the library's videos in SQLite and turns rows back into VideoRow values. Full reads go
 * through one shared column list and read_video, while the lookups fetch only ids. add fills in
 * the caller's row after a successful insert, and the setters each change one column of one id
 * through the base class helpers. An event id of -1 stands for a video without an event, both on
 * insert and when an event is dropped.
 */
#include "video-table.h"

#include "common/log.h"
#include "photos/util/time-utilities.h"

namespace {

// The order here is the contract with read_video, which finds each value by its offset in this
// list. A column added or moved here needs the same change there.
constexpr const char* COLUMNS =
    "filename, width, height, clip_duration, is_interpretable, filesize, timestamp, exposure_time, "
    "import_id, "
    "event_id, md5, time_created, rating, title, backlinks, time_reimported, flags, comment";

// base is the result column where the shared list starts: 0 when only the list is selected, 1 when
// the id comes before it. The rating, at offset 12, is thus column 12 for get_row and column 13
// for get_all.
VideoRow read_video(const Halcyra::Sqlite::Statement& s, int base, VideoID id) {
  VideoRow row;
  row.video_id = id;
  row.filepath = s.column_text(base);
  row.width = s.column_int(base + 1);
  row.height = s.column_int(base + 2);
  row.clip_duration = s.column_double(base + 3);
  // Only a stored 1 counts as true; 0, NULL and other numbers read as false.
  row.is_interpretable = s.column_int(base + 4) == 1;
  row.filesize = s.column_int64(base + 5);
  row.timestamp = s.column_int64(base + 6);
  row.exposure_time = s.column_int64(base + 7);
  row.import_id = s.column_int64(base + 8);
  // SQLite reads a NULL as 0 when asked for an integer, which would look like event 0, so the type
  // is checked first and NULL becomes -1.
  row.event_id = EventID(s.column_type(base + 9) == SQLITE_NULL ? -1 : s.column_int64(base + 9));
  row.md5 = s.column_nullable_text(base + 10);
  row.time_created = s.column_int64(base + 11);
  row.rating = rating_unserialize(s.column_int(base + 12));
  row.title = s.column_nullable_text(base + 13);
  row.backlinks = s.column_nullable_text(base + 14);
  row.time_reimported = s.column_int64(base + 15);
  row.flags = static_cast<uint64_t>(s.column_int64(base + 16));
  row.comment = s.column_nullable_text(base + 17);
  return row;
}

}  // namespace

std::shared_ptr<VideoTable> VideoTable::get_instance() {
  return per_connection<VideoTable>([] {
    // IF NOT EXISTS makes this harmless on a library that already has the table and index. The
    // index serves the lookups by event in get_event_source_ids and drop_event.
    create_schema("VideoTable constructor",
                  {"CREATE TABLE IF NOT EXISTS VideoTable (id INTEGER PRIMARY KEY, filename TEXT "
                   "UNIQUE NOT NULL, width "
                   "INTEGER, height INTEGER, clip_duration REAL, is_interpretable INTEGER, filesize "
                   "INTEGER, timestamp "
                   "INTEGER, exposure_time INTEGER, import_id INTEGER, event_id INTEGER, md5 TEXT, "
                   "time_created INTEGER, "
                   "rating INTEGER DEFAULT 0, title TEXT, backlinks TEXT, time_reimported INTEGER, "
                   "flags INTEGER DEFAULT 0, "
                   "comment TEXT )",
                   "CREATE INDEX IF NOT EXISTS VideoEventIDIndex ON VideoTable (event_id)"});
    std::shared_ptr<VideoTable> table(new VideoTable());
    table->set_table_name("VideoTable");
    return table;
  });
}

// Inserts the row as a new video. Rating, backlinks, time_reimported and flags are not in the
// statement, so rating and flags start at their default of 0 and the other two as NULL. When the
// insert fails, the caller's row is left as it was.
VideoID VideoTable::add(VideoRow& row) {
  int64_t time_created = now_sec();
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO VideoTable (filename, width, height, clip_duration, is_interpretable, filesize, "
      "timestamp, "
      "exposure_time, import_id, event_id, md5, time_created, title, comment) VALUES (?, ?, ?, ?, ?, ?, ?, "
      "?, ?, "
      "?, ?, ?, ?, ?)");
  statement.bind_text(1, row.filepath);
  statement.bind_int(2, row.width);
  statement.bind_int(3, row.height);
  statement.bind_double(4, row.clip_duration);
  statement.bind_int(5, row.is_interpretable ? 1 : 0);
  statement.bind_int64(6, row.filesize);
  statement.bind_int64(7, row.timestamp);
  statement.bind_int64(8, row.exposure_time);
  statement.bind_int64(9, row.import_id);
  // A new video starts without an event, whatever event_id the caller's row holds.
  statement.bind_int64(10, -1);
  statement.bind_nullable_text(11, row.md5);
  statement.bind_int64(12, time_created);
  statement.bind_nullable_text(13, row.title);
  statement.bind_nullable_text(14, row.comment);
  int result = statement.step();
  // The filename column is UNIQUE, so a path already in the table fails here. The extended code
  // tells that case from other errors and must be read before another call on this connection
  // replaces it.
  if (result != SQLITE_DONE) {
    // The import checks for duplicates first; a path that is there anyway is a failed import (the
    // invalid id), never the id of another row.
    if (sqlite3_extended_errcode(db()) == SQLITE_CONSTRAINT_UNIQUE) return VideoID();
    throw_error("VideoTable.add", result);
  }
  // Brings the caller's row in line with what was stored, including the values chosen here rather
  // than by the caller.
  row.video_id = VideoID(sqlite3_last_insert_rowid(db()));
  row.event_id = EventID();
  row.time_created = time_created;
  row.flags = 0;
  return row.video_id;
}

std::optional<VideoRow> VideoTable::get_row(VideoID video_id) {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("SELECT %s FROM VideoTable WHERE id=?", COLUMNS));
  statement.bind_int64(1, video_id.id);
  if (statement.step() != SQLITE_ROW) return std::nullopt;
  return read_video(statement, 0, video_id);
}

std::vector<VideoRow> VideoTable::get_all() {
  Halcyra::Sqlite::Statement statement = prepare(Halcyra::format("SELECT id, %s FROM VideoTable", COLUMNS));
  std::vector<VideoRow> rows;
  while (statement.step() == SQLITE_ROW)
    rows.push_back(read_video(statement, 1, VideoID(statement.column_int64(0))));
  return rows;
}

// At most one row can match because filename is UNIQUE. The comparison is exact, including upper
// and lower case, and an unknown path gives the invalid id.
VideoID VideoTable::get_id(const std::string& path) {
  Halcyra::Sqlite::Statement statement = prepare("SELECT ID FROM VideoTable WHERE filename=?");
  statement.bind_text(1, path);
  return statement.step() == SQLITE_ROW ? VideoID(statement.column_int64(0)) : VideoID();
}

std::vector<VideoID> VideoTable::get_videos() {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM VideoTable");
  std::vector<VideoID> ids;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) return ids;
    if (result != SQLITE_ROW) throw_error("VideoTable.get_videos", result);
    ids.emplace_back(statement.column_int64(0));
  }
}

// Gives the ids of an event's videos in their source id form, as strings. An event without videos
// gives an empty list.
std::vector<std::string> VideoTable::get_event_source_ids(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM VideoTable WHERE event_id = ?");
  statement.bind_int64(1, event_id.id);
  std::vector<std::string> ids;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) return ids;
    if (result != SQLITE_ROW) fatal("get_event_source_ids", result);
    ids.push_back(video_id_upgrade_video_id_to_source_id(VideoID(statement.column_int64(0))));
  }
}

// Builds the query shared by has_duplicate and get_duplicate_ids. A video matches if either the
// path or the md5 agrees, and at least one of them must be given. Rows whose md5 is NULL never
// match on md5.
Halcyra::Sqlite::Statement VideoTable::duplicate_statement(const std::optional<std::string>& path,
                                                           const std::optional<std::string>& md5) {
  if (!path && !md5) HLOG_FATAL("get_duplicate_stmt: assertion failed: (%s)", "file != null || md5 != null");
  std::string sql = "SELECT id FROM VideoTable WHERE";
  if (path) sql += " filename=?";
  if (path && md5) sql += " OR ";
  if (md5) sql += " md5=?";
  Halcyra::Sqlite::Statement statement = prepare(sql);
  // Placeholders are numbered from 1 in the order they were appended. With both values the path is
  // 1 and the md5 is 2; with the md5 alone, it is 1.
  int position = 1;
  if (path) statement.bind_text(position++, *path);
  if (md5) statement.bind_text(position, *md5);
  return statement;
}

bool VideoTable::has_duplicate(const std::optional<std::string>& path,
                               const std::optional<std::string>& md5) {
  Halcyra::Sqlite::Statement statement = duplicate_statement(path, md5);
  // One step is enough, since the first matching row already answers the question.
  int result = statement.step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) fatal("VideoTable.has_duplicate", result);
  return result == SQLITE_ROW;
}

std::vector<VideoID> VideoTable::get_duplicate_ids(const std::optional<std::string>& path,
                                                   const std::optional<std::string>& md5) {
  Halcyra::Sqlite::Statement statement = duplicate_statement(path, md5);
  // Several ids are possible, because md5 is not unique; a video that matches on both path and md5
  // is still listed once.
  std::vector<VideoID> ids;
  while (statement.step() == SQLITE_ROW) ids.emplace_back(statement.column_int64(0));
  return ids;
}

// The UNIQUE constraint holds here too: SQLite refuses a path that belongs to another video.
void VideoTable::set_filepath(VideoID video_id, const std::string& filepath) {
  update_text_by_id_2(video_id.id, "filename", filepath);
}
void VideoTable::set_title(VideoID video_id, const std::optional<std::string>& title) {
  // A missing title is stored as an empty string, not as NULL; comments and backlinks are handled
  // the same way.
  update_text_by_id_2(video_id.id, "title", title.value_or(""));
}
void VideoTable::set_comment(VideoID video_id, const std::optional<std::string>& comment) {
  update_text_by_id_2(video_id.id, "comment", comment.value_or(""));
}
void VideoTable::update_backlinks(VideoID video_id, const std::optional<std::string>& backlinks) {
  update_text_by_id_2(video_id.id, "backlinks", backlinks.value_or(""));
}
void VideoTable::set_exposure_time(VideoID video_id, int64_t time) {
  update_int64_by_id_2(video_id.id, "exposure_time", time);
}
void VideoTable::set_timestamp(VideoID video_id, int64_t timestamp) {
  update_int64_by_id_2(video_id.id, "timestamp", timestamp);
}
void VideoTable::set_flags(VideoID video_id, uint64_t flags) {
  // SQLite integers are signed, so flags with the top bit set are stored as a negative number. The
  // cast in read_video restores the same 64 bits.
  update_int64_by_id_2(video_id.id, "flags", static_cast<int64_t>(flags));
}
void VideoTable::set_rating(VideoID video_id, Rating rating) {
  update_int64_by_id_2(video_id.id, "rating", rating_serialize(rating));
}
void VideoTable::update_is_interpretable(VideoID video_id, bool is_interpretable) {
  update_int_by_id_2(video_id.id, "is_interpretable", is_interpretable ? 1 : 0);
}

// Deleting an id that is not in the table also ends in SQLITE_DONE, so it passes without an error.
void VideoTable::remove(VideoID video_id) {
  Halcyra::Sqlite::Statement statement = prepare("DELETE FROM VideoTable WHERE id=?");
  statement.bind_int64(1, video_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("VideoTable.remove", result);
}

void VideoTable::remove_by_file(const std::string& path) {
  Halcyra::Sqlite::Statement statement = prepare("DELETE FROM VideoTable WHERE filename=?");
  statement.bind_text(1, path);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("VideoTable.remove_by_file", result);
}

bool VideoTable::set_event(VideoID video_id, EventID event_id) {
  return update_int64_by_id(video_id.id, "event_id", event_id.id);
}

// Detaches every video of the event in one statement by setting its event_id to -1; the videos
// themselves stay. The result is true even if no video belonged to the event.
bool VideoTable::drop_event(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare("UPDATE VideoTable SET event_id = ? WHERE event_id = ?");
  statement.bind_int64(1, -1);
  statement.bind_int64(2, event_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) {
    fatal("VideoTable.drop_event", result);
  }
  return true;
}
