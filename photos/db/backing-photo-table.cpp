/*
 * Reads and writes the file records of BackingPhotoTable, one SQLite row per file, and compares
 * such a record with a file's current size and modification time. Each SQL statement written out
 * here is prepared, bound, stepped once and then checked, with an unexpected result code going to
 * throw_error. Bind numbers follow the order of the question marks from 1 and column numbers
 * follow the SELECT list from 0, so a changed column list means renumbering both. The free
 * function at the end works on the disk instead: it claims a file name and returns a row that
 * still has to be stored with add.
 */
#include "backing-photo-table.h"

#include <giomm/error.h>
#include <giomm/file.h>

#include "photos/db/stored-values.h"
#include "photos/util/file-utilities.h"
#include "photos/util/time-utilities.h"

bool BackingPhotoRow::matches_file_info(const Glib::RefPtr<Gio::FileInfo>& info) const {
  return filesize == info->get_size() &&
         timestamp == static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
}

// For a row of 5000 bytes and time 100, a file of 5000 bytes at time 160 is touched, one at time
// 100 matches, and one of 5001 bytes is neither, whatever its time.
bool BackingPhotoRow::is_touched(const Glib::RefPtr<Gio::FileInfo>& info) const {
  return filesize == info->get_size() &&
         timestamp != static_cast<int64_t>(info->get_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED));
}

std::shared_ptr<BackingPhotoTable> BackingPhotoTable::get_instance() {
  return per_connection<BackingPhotoTable>([] {
    // The constructor is private, so std::make_shared could not call it; new can, because the
    // lambda sits inside a static member.
    std::shared_ptr<BackingPhotoTable> table(new BackingPhotoTable());
    table->set_table_name("BackingPhotoTable");
    // IF NOT EXISTS leaves an existing table as it is, so a column added to this text alone does
    // not reach libraries that already have the table.
    create_schema(
        "create PhotoBackingTable",
        {"CREATE TABLE IF NOT EXISTS BackingPhotoTable (id INTEGER PRIMARY KEY, filepath TEXT UNIQUE NOT "
         "NULL, "
         "timestamp INTEGER, filesize INTEGER, width INTEGER, height INTEGER, original_orientation INTEGER, "
         "file_format INTEGER, time_created INTEGER )"});
    return table;
  });
}

void BackingPhotoTable::add(BackingPhotoRow& state) {
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO BackingPhotoTable (filepath, timestamp, filesize, width, height, original_orientation, "
      "file_format, time_created) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // Taken once, so that the stored time and the one handed back in the row are the same.
  int64_t time_created = now_sec();
  // The column is NOT NULL, so a row without a path binds text here rather than NULL.
  statement.bind_text(1, state.filepath.value_or(""));
  statement.bind_int64(2, state.timestamp);
  statement.bind_int64(3, state.filesize);
  statement.bind_int(4, state.dim.width);
  statement.bind_int(5, state.dim.height);
  statement.bind_int(6, static_cast<int>(state.original_orientation));
  statement.bind_int(7, photo_file_format_serialize(state.file_format));
  statement.bind_int64(8, time_created);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("PhotoBackingTable.add", result);
  // Set only after the insert succeeded. The rowid is the connection's latest insert, so no other
  // insert may come between the step and this call.
  state.id = BackingPhotoID(sqlite3_last_insert_rowid(db()));
  state.time_created = time_created;
}

std::optional<BackingPhotoRow> BackingPhotoTable::fetch(BackingPhotoID id) {
  Halcyra::Sqlite::Statement statement = prepare(
      "SELECT filepath, timestamp, filesize, width, height, original_orientation, file_format, time_created "
      "FROM BackingPhotoTable WHERE id=?");
  statement.bind_int64(1, id.id);
  int result = statement.step();
  // The id is the primary key, so at most one row matches: a first step that is already done means
  // there is no such row, and one step is enough.
  if (result == SQLITE_DONE) return std::nullopt;
  if (result != SQLITE_ROW) throw_error("BackingPhotoTable.fetch_for_photo", result);
  BackingPhotoRow row;
  row.id = id;
  row.filepath = statement.column_text(0);
  row.timestamp = statement.column_int64(1);
  row.filesize = statement.column_int64(2);
  row.dim = Dimensions(statement.column_int(3), statement.column_int(4));
  row.original_orientation = orientation_from_stored(statement.column_int(5));
  row.file_format = photo_file_format_unserialize(statement.column_int(6));
  row.time_created = statement.column_int64(7);
  return row;
}

// Also leaves time_created as stored. An id with no row changes nothing and still ends in
// SQLITE_DONE, so the caller gets no error.
void BackingPhotoTable::update(const BackingPhotoRow& row) {
  Halcyra::Sqlite::Statement statement = prepare(
      "UPDATE BackingPhotoTable SET timestamp=?, filesize=?, width=?, height=?, original_orientation=?, "
      "file_format=? WHERE id=?");
  statement.bind_int64(1, row.timestamp);
  statement.bind_int64(2, row.filesize);
  statement.bind_int(3, row.dim.width);
  statement.bind_int(4, row.dim.height);
  statement.bind_int(5, static_cast<int>(row.original_orientation));
  statement.bind_int(6, photo_file_format_serialize(row.file_format));
  statement.bind_int64(7, row.id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("BackingPhotoTable.update", result);
}

void BackingPhotoTable::update_attributes(BackingPhotoID id, int64_t timestamp, int64_t filesize) {
  Halcyra::Sqlite::Statement statement =
      prepare("UPDATE BackingPhotoTable SET timestamp=?, filesize=? WHERE id=?");
  statement.bind_int64(1, timestamp);
  statement.bind_int64(2, filesize);
  statement.bind_int64(3, id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("BackingPhotoTable.update_attributes", result);
}

void BackingPhotoTable::remove(BackingPhotoID id) { delete_by_id(id.id); }

void BackingPhotoTable::set_filepath(BackingPhotoID id, const std::string& filepath) {
  update_text_by_id_2(id.id, "filepath", filepath);
}

void BackingPhotoTable::update_timestamp(BackingPhotoID id, int64_t timestamp) {
  update_int64_by_id_2(id.id, "timestamp", timestamp);
}

BackingPhotoRow raw_developer_create_backing_row_for_development(
    RawDeveloper developer, const std::string& raw_filepath,
    const std::optional<std::string>& camera_development_filename) {
  Glib::RefPtr<Gio::File> raw = Gio::File::create_for_path(raw_filepath);
  // The argument of value_or is evaluated even when a camera name is given, so the developer's
  // name is worked out in both cases.
  std::string name = camera_development_filename.value_or(
      raw_developer_get_development_name(developer, raw->get_basename()));
  bool collision = false;
  Glib::RefPtr<Gio::File> claimed = generate_unique_file(raw->get_parent(), name, collision);
  // A null result is turned into an exception before any row is built.
  if (!claimed)
    throw Gio::Error(Gio::Error::EXISTS, "No free name for the development " + name + " of " + raw_filepath);
  BackingPhotoRow row;
  // Size, timestamp and dimensions keep their defaults, and the id stays 0 until add sets it.
  row.file_format = PhotoFileFormat::JFIF;
  row.filepath = claimed->get_path();
  return row;
}
