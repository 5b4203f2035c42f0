/*
 * Stores photos as rows of one SQLite table and converts between those rows and PhotoRow. Full
 * reads share one column list and one reader, which replaces missing or odd values with neutral
 * ones and logs many of them. Inserts and larger updates bind their values by position and change
 * the caller's row after the database has accepted the statement; single-column changes go through
 * the base class helpers. Edits are held as key-file text, one group per edit, which is parsed on
 * reading and merged, trimmed or cleared in place by the transformation methods.
 */
#include "photo-table.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "common/log.h"
#include "photos/db/stored-values.h"
#include "photos/util/time-utilities.h"

namespace {

// The order is a contract with read_row, which reads by offset: filename is 0, file_format 17,
// original_transforms 29. A column added in the middle shifts every offset after it.
constexpr const char* COLUMNS =
    "filename, width, height, filesize, timestamp, exposure_time, orientation, original_orientation, "
    "import_id, "
    "event_id, transformations, md5, thumbnail_md5, exif_md5, time_created, flags, rating, file_format, "
    "title, "
    "backlinks, time_reimported, editable_id, metadata_dirty, developer, develop_lumbra_id, "
    "develop_camera_id, "
    "develop_embedded_id, comment, enhanced, original_transforms";

// Indexed by the numeric value of RawDeveloper and in step with development_ids. It must also keep
// the order these columns have in COLUMNS, where read_row finds them at 24, 25 and 26.
constexpr std::array<const char*, 3> DEVELOPMENT_COLUMNS = {"develop_lumbra_id", "develop_camera_id",
                                                            "develop_embedded_id"};

// Owns the GLib object and frees it on leaving scope. Do not copy a KeyFile: both copies would
// free the same pointer.
struct KeyFile {
  GKeyFile* file = g_key_file_new();
  ~KeyFile() { g_key_file_free(file); }
  // False, with the parser's message, for text that is not a key file.
  bool load(const std::string& text, std::string* error) {
    // GLib allocates the error on failure; its message is copied out before the error is freed
    // here.
    GError* failure = nullptr;
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &failure)) return true;
    if (error) *error = failure ? failure->message : "unreadable";
    if (failure) g_error_free(failure);
    return false;
  }
  std::string to_data() const {
    gchar* data = g_key_file_to_data(file, nullptr, nullptr);
    // The text is copied into the string because the buffer belongs to GLib and is released on the
    // next line; g_free accepts null.
    std::string text = data ? data : "";
    g_free(data);
    return text;
  }
  // Merges rather than replaces: keys named in the map are overwritten, while other keys of the
  // same group and other groups stay. A key without a value is written as empty text.
  void set(const KeyValueMap& map) {
    for (const std::string& key : map.get_keys())
      g_key_file_set_string(file, map.get_group().c_str(), key.c_str(),
                            map.get_string(key).value_or("").c_str());
  }
};

// Reads one photo's columns from `base` on, reporting what does not belong in a row.
class RowReader {
 public:
  // Keeps a reference to the statement, so a reader is good only while that statement lives and
  // stands on the row being read.
  RowReader(const Halcyra::Sqlite::Statement& statement, int base, PhotoID photo_id)
      : statement_(statement), base_(base), photo_id_(photo_id) {}

  // For columns that each row should have: NULL is logged and replaced by `neutral`. The
  // `optional` reader below does the same without logging, for columns where NULL is ordinary.
  int64_t required(int column, const char* name, int64_t neutral = 0) const {
    if (statement_.column_type(base_ + column) == SQLITE_NULL) {
      report(Halcyra::format("no %s", name));
      return neutral;
    }
    return statement_.column_int64(base_ + column);
  }
  int64_t optional(int column, int64_t neutral) const {
    return statement_.column_type(base_ + column) == SQLITE_NULL ? neutral
                                                                 : statement_.column_int64(base_ + column);
  }
  std::optional<std::string> text(int column) const {
    return statement_.column_nullable_text(base_ + column);
  }
  // The error text is filled only when parsing fails, so NULL or empty text gives none without a
  // warning, while damaged text gives none with one.
  std::optional<Transformations> transformations(int column, const char* name) const {
    std::string error;
    std::optional<Transformations> map = PhotoTable::marshall_all_transformations(text(column), &error);
    if (!error.empty())
      report(Halcyra::format("its %s do not parse (%s); read as none", name, error.c_str()));
    return map;
  }
  void report(const std::string& problem) const {
    HLOG_WARNING("Photo %s: %s", std::to_string(photo_id_.id).c_str(), problem.c_str());
  }

 private:
  const Halcyra::Sqlite::Statement& statement_;
  int base_;
  PhotoID photo_id_;
};

// `base` is 0 when the query selects just COLUMNS and 1 when the id comes first. No value makes
// the read fail: whatever cannot be used becomes a neutral value.
PhotoRow read_row(const Halcyra::Sqlite::Statement& statement, int base, PhotoID photo_id) {
  RowReader read(statement, base, photo_id);
  PhotoRow row;
  row.photo_id = photo_id;
  row.master.filepath = read.text(0);
  row.master.dim =
      Dimensions(static_cast<int>(read.required(1, "width")), static_cast<int>(read.required(2, "height")));
  row.master.filesize = read.required(3, "file size");
  row.master.timestamp = read.required(4, "timestamp");
  row.exposure_time = read.optional(5, 0);
  // NULL becomes 1, but a number outside the valid range is kept here; get_all checks for it and
  // writes the correction back.
  row.orientation = static_cast<Orientation>(read.required(6, "orientation", 1));
  int original = static_cast<int>(read.required(7, "original orientation", 1));
  // Reported before conversion, while the raw number is still at hand for the message.
  if (!is_stored_orientation(original))
    read.report(Halcyra::format("original orientation %d read as 1", original));
  row.master.original_orientation = orientation_from_stored(original);
  row.import_id = ImportID(read.optional(8, 0));
  row.event_id = EventID(read.required(9, "event", -1));
  row.transformations = read.transformations(10, "transformations");
  row.md5 = read.text(11);
  row.thumbnail_md5 = read.text(12);
  row.exif_md5 = read.text(13);
  row.time_created = read.optional(14, 0);
  // The 64 flag bits pass through a signed column; a set top bit is stored as a negative number
  // and comes back unchanged by this cast.
  row.flags = static_cast<uint64_t>(read.optional(15, 0));
  row.rating = rating_unserialize(static_cast<int>(read.optional(16, 0)));
  // The raw number is kept beside the converted format so that the warning can name it. A stored
  // -1 is not reported.
  int64_t format = read.required(17, "file format", photo_file_format_serialize(PhotoFileFormat::UNKNOWN));
  row.master.file_format = photo_file_format_unserialize(static_cast<int>(format));
  if (row.master.file_format == PhotoFileFormat::UNKNOWN && format != -1)
    read.report(Halcyra::format("unknown file format %s", std::to_string(format).c_str()));
  row.title = read.text(18);
  row.backlinks = read.text(19);
  row.time_reimported = read.optional(20, 0);
  row.editable_id = BackingPhotoID(read.optional(21, -1));
  // Only 1 counts as true; NULL, 0 and other numbers read as false. The enhanced column is read
  // the same way.
  row.metadata_dirty = read.optional(22, 0) == 1;
  std::optional<std::string> developer = read.text(23);
  // CAMERA is the fallback both for NULL, without a warning, and for a name that is not
  // recognised, with one.
  row.developer = RawDeveloper::CAMERA;
  if (developer) {
    if (std::optional<RawDeveloper> known = raw_developer_from_string(*developer))
      row.developer = *known;
    else
      read.report("unknown RAW developer \"" + *developer + "\" read as CAMERA");
  }
  for (size_t i = 0; i < DEVELOPMENT_COLUMNS.size(); ++i)
    row.development_ids[i] = BackingPhotoID(read.optional(24 + static_cast<int>(i), -1));
  row.comment = read.text(27);
  row.enhanced = read.optional(28, 0) == 1;
  row.original_transforms = read.transformations(29, "original transformations");
  return row;
}

// Runs a query whose first column is an id to its end and collects the ids in the order SQLite
// returns them. No match gives an empty list; a result other than a row or the end is fatal.
std::vector<int64_t> ids_of(Halcyra::Sqlite::Statement& statement, const char* op) {
  std::vector<int64_t> ids;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) return ids;
    if (result != SQLITE_ROW) DatabaseTable::fatal(op, result);
    ids.push_back(statement.column_int64(0));
  }
}

}  // namespace

// Microseconds are cut down to whole seconds, so 1700000000500000 gives 1700000000. Calls within
// the same second give equal ids.
ImportID ImportID::generate() { return ImportID(static_cast<int64_t>(g_get_real_time() / G_USEC_PER_SEC)); }

std::shared_ptr<PhotoTable> PhotoTable::get_instance() {
  return per_connection<PhotoTable>([] {
    // An existing table is left as it is, whatever columns it has. UNIQUE on filename is what lets
    // add and duplicate detect a path already in the library, and the index serves the queries
    // that select by event.
    create_schema(
        "create photo table",
        {"CREATE TABLE IF NOT EXISTS PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, "
         "width "
         "INTEGER, height INTEGER, filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation "
         "INTEGER, original_orientation INTEGER, import_id INTEGER, event_id INTEGER, transformations TEXT, "
         "md5 "
         "TEXT, thumbnail_md5 TEXT, exif_md5 TEXT, time_created INTEGER, flags INTEGER DEFAULT 0, rating "
         "INTEGER "
         "DEFAULT 0, file_format INTEGER DEFAULT 0, title TEXT, backlinks TEXT, time_reimported INTEGER, "
         "editable_id INTEGER DEFAULT -1, metadata_dirty INTEGER DEFAULT 0, developer TEXT, "
         "develop_lumbra_id "
         "INTEGER DEFAULT -1, develop_camera_id INTEGER DEFAULT -1, develop_embedded_id INTEGER DEFAULT -1, "
         "comment TEXT, enhanced INTEGER DEFAULT 0, original_transforms TEXT )",
         "CREATE INDEX IF NOT EXISTS PhotoEventIDIndex ON PhotoTable (event_id)"});
    std::shared_ptr<PhotoTable> table(new PhotoTable());
    table->set_table_name("PhotoTable");
    return table;
  });
}

// Inserts a newly imported photo. It starts with no event, no editable and the file's own
// orientation, whatever the passed row says; columns left out of the insert take their defaults,
// such as -1 for the development ids and 0 for flags.
PhotoID PhotoTable::add(PhotoRow& photo_row) {
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO PhotoTable (filename, width, height, filesize, timestamp, exposure_time, orientation, "
      "original_orientation, import_id, event_id, md5, thumbnail_md5, exif_md5, time_created, file_format, "
      "title, "
      "rating, editable_id, developer, comment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)");
  int64_t time_created = now_sec();
  const BackingPhotoRow& master = photo_row.master;
  // The column is NOT NULL, so a missing path is stored as empty text.
  statement.bind_text(1, master.filepath.value_or(""));
  statement.bind_int(2, master.dim.width);
  statement.bind_int(3, master.dim.height);
  statement.bind_int64(4, master.filesize);
  statement.bind_int64(5, master.timestamp);
  statement.bind_int64(6, photo_row.exposure_time);
  statement.bind_int(7, static_cast<int>(master.original_orientation));
  // Current and original orientation start out equal; later rotation changes the current one
  // through set_orientation or set_transformation_state.
  statement.bind_int(8, static_cast<int>(master.original_orientation));
  statement.bind_int64(9, photo_row.import_id.id);
  statement.bind_int64(10, -1);
  statement.bind_nullable_text(11, photo_row.md5);
  statement.bind_nullable_text(12, photo_row.thumbnail_md5);
  statement.bind_nullable_text(13, photo_row.exif_md5);
  statement.bind_int64(14, time_created);
  statement.bind_int(15, photo_file_format_serialize(master.file_format));
  statement.bind_nullable_text(16, photo_row.title);
  statement.bind_int(17, rating_serialize(photo_row.rating));
  statement.bind_int64(18, -1);
  statement.bind_text(19, raw_developer_to_string(photo_row.developer));
  statement.bind_nullable_text(20, photo_row.comment);
  int result = statement.step();
  if (result != SQLITE_DONE) {
    // Extended result codes keep the primary code in the low byte: a unique violation is 2067, and
    // 2067 & 0xff is 19, SQLITE_CONSTRAINT. A path already present thus returns a default id and
    // leaves the caller's row untouched.
    if ((result & 0xff) == SQLITE_CONSTRAINT) return PhotoID();
    fatal("add_photo", result);
  }
  // The row id must be read before another insert on this connection replaces it. The lines below
  // bring the caller's row in line with what was stored.
  photo_row.photo_id = PhotoID(sqlite3_last_insert_rowid(db()));
  photo_row.orientation = master.original_orientation;
  photo_row.event_id = EventID();
  photo_row.time_created = time_created;
  photo_row.flags = 0;
  return photo_row.photo_id;
}

std::optional<PhotoRow> PhotoTable::get_row(PhotoID photo_id) {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("SELECT %s FROM PhotoTable WHERE id=?", COLUMNS));
  statement.bind_int64(1, photo_id.id);
  int result = statement.step();
  // A missing photo ends the statement at once and is an ordinary answer; other results without a
  // row are fatal.
  if (result == SQLITE_DONE) return std::nullopt;
  if (result != SQLITE_ROW) fatal("get_row", result);
  return read_row(statement, 0, photo_id);
}

std::vector<PhotoRow> PhotoTable::get_all() {
  std::vector<PhotoRow> rows;
  // SIZE_MAX is more than a table can hold, so the callback runs exactly once, with an empty
  // vector for an empty table.
  get_all(SIZE_MAX, [&](std::vector<PhotoRow>& batch, size_t) { rows = std::move(batch); });
  return rows;
}

// Reads the table in id order, handing over up to `batch` rows at a time. Five rows with a batch
// of 2 arrive as 2, 2 and 1. With four rows a third query finds nothing and the callback is not
// called again; an empty table gets one call with no rows, so the caller still learns the total.
void PhotoTable::get_all(size_t batch, const std::function<void(std::vector<PhotoRow>&, size_t)>& take) {
  if (batch == 0) batch = 1;
  // Counted once before reading, so the total handed to each call stays the same even if the
  // callback adds or removes photos.
  const size_t total = static_cast<size_t>(std::max(0, get_row_count()));
  std::vector<PhotoRow> rows;
  // Growing the vector would copy every row: the row's members cannot all be moved without throwing.
  rows.reserve(std::min(batch, total));
  std::optional<int64_t> after;
  for (;;) {
    // Each batch goes on from the last id, with its statement closed before the rows are handed over.
    Halcyra::Sqlite::Statement statement = prepare(Halcyra::format(
        "SELECT id, %s FROM PhotoTable %s ORDER BY id LIMIT ?", COLUMNS, after ? "WHERE id > ?" : ""));
    int limit_index = 1;
    if (after) statement.bind_int64(limit_index++, *after);
    // SQLite takes a negative LIMIT as no limit, which covers batch sizes too large for a signed
    // 64-bit number.
    statement.bind_int64(limit_index, batch > size_t(INT64_MAX) ? -1 : static_cast<int64_t>(batch));
    std::vector<PhotoID> repaired;
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
      PhotoRow row = read_row(statement, 1, PhotoID(statement.column_int64(0)));
      // The row is corrected in memory now, and its id is noted so that the table is updated after
      // the query has finished.
      if (!is_stored_orientation(static_cast<int>(row.orientation))) {
        row.orientation = Orientation::TOP_LEFT;
        repaired.push_back(row.photo_id);
      }
      rows.push_back(std::move(row));
    }
    if (result != SQLITE_DONE) throw_error("PhotoTable.get_all", result);
    // Replacing the statement ends the read before set_orientation writes to the same table, and
    // before the callback, which may run statements of its own.
    statement = Halcyra::Sqlite::Statement();
    for (PhotoID id : repaired) set_orientation(id, Orientation::TOP_LEFT);
    // Both the end test and the last id are taken before the callback, which is free to move the
    // rows out of the vector, as the other get_all does.
    const bool last = rows.size() < batch;
    if (!rows.empty()) after = rows.back().photo_id.id;
    // The second condition holds only when no query has found a row yet, that is, for an empty
    // table.
    if (!rows.empty() || !after) take(rows, total);
    if (last) return;
    // Also returns a vector the callback has moved from to a known empty state for the next batch.
    rows.clear();
  }
}

std::vector<PhotoID> PhotoTable::get_photos() {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM PhotoTable");
  std::vector<PhotoID> photos;
  for (int64_t id : ids_of(statement, "get_photos")) photos.emplace_back(id);
  return photos;
}

// Copies a photo's row under a new file name with the backing photo ids given by the caller.
// Event, import, rating, flags, edits and checksums are kept; backlinks, reimport time and the
// metadata-dirty mark are not copied and take the column defaults. A missing source photo or a
// name already in use returns a default id.
PhotoID PhotoTable::duplicate(PhotoID photo_id, const std::string& new_filename, BackingPhotoID editable_id,
                              BackingPhotoID develop_lumbra, BackingPhotoID develop_camera_id,
                              BackingPhotoID develop_embedded_id) {
  std::optional<PhotoRow> original = get_row(photo_id);
  if (!original) return PhotoID();
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO PhotoTable (filename, width, height, filesize, timestamp, exposure_time, orientation, "
      "original_orientation, import_id, event_id, transformations, md5, thumbnail_md5, exif_md5, "
      "time_created, "
      "flags, rating, file_format, title, editable_id, developer, develop_lumbra_id, develop_camera_id, "
      "develop_embedded_id, comment, enhanced, original_transforms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  const PhotoRow& row = *original;
  statement.bind_text(1, new_filename);
  statement.bind_int(2, row.master.dim.width);
  statement.bind_int(3, row.master.dim.height);
  statement.bind_int64(4, row.master.filesize);
  statement.bind_int64(5, row.master.timestamp);
  statement.bind_int64(6, row.exposure_time);
  statement.bind_int(7, static_cast<int>(row.orientation));
  statement.bind_int(8, static_cast<int>(row.master.original_orientation));
  statement.bind_int64(9, row.import_id.id);
  statement.bind_int64(10, row.event_id.id);
  // The edits were parsed by get_row and are written out afresh, so text that does not parse is
  // not carried into the copy.
  statement.bind_nullable_text(11, unmarshall_all_transformations(row.transformations));
  statement.bind_nullable_text(12, row.md5);
  statement.bind_nullable_text(13, row.thumbnail_md5);
  statement.bind_nullable_text(14, row.exif_md5);
  // The copy gets its own creation time; exposure time and file timestamp stay those of the
  // source.
  statement.bind_int64(15, now_sec());
  statement.bind_int64(16, static_cast<int64_t>(row.flags));
  statement.bind_int(17, rating_serialize(row.rating));
  statement.bind_int(18, photo_file_format_serialize(row.master.file_format));
  statement.bind_nullable_text(19, row.title);
  statement.bind_int64(20, editable_id.id);
  statement.bind_text(21, raw_developer_to_string(row.developer));
  statement.bind_int64(22, develop_lumbra.id);
  statement.bind_int64(23, develop_camera_id.id);
  statement.bind_int64(24, develop_embedded_id.id);
  statement.bind_nullable_text(25, row.comment);
  statement.bind_int(26, row.enhanced ? 1 : 0);
  statement.bind_nullable_text(27, unmarshall_all_transformations(row.original_transforms));
  int result = statement.step();
  if (result != SQLITE_DONE) {
    if ((result & 0xff) == SQLITE_CONSTRAINT) return PhotoID();
    fatal("duplicate", result);
  }
  return PhotoID(sqlite3_last_insert_rowid(db()));
}

// Overwrites what is derived from the file after it has been read again. Event, flags, edits and
// backing photos are not touched. On failure it throws before the row's reimport time and
// orientation are changed.
void PhotoTable::reimport(PhotoRow& row) {
  Halcyra::Sqlite::Statement statement = prepare(
      "UPDATE PhotoTable SET width = ?, height = ?, filesize = ?, timestamp = ?, exposure_time = ?, "
      "orientation = "
      "?, original_orientation = ?, md5 = ?, exif_md5 = ?, thumbnail_md5 = ?, file_format = ?, title = ?, "
      "time_reimported = ?, comment = ?, rating = ? WHERE id = ?");
  int64_t time_reimported = now_sec();
  statement.bind_int(1, row.master.dim.width);
  statement.bind_int(2, row.master.dim.height);
  statement.bind_int64(3, row.master.filesize);
  statement.bind_int64(4, row.master.timestamp);
  statement.bind_int64(5, row.exposure_time);
  // Both orientations are set to the file's, so a rotation made in the library is dropped.
  statement.bind_int(6, static_cast<int>(row.master.original_orientation));
  statement.bind_int(7, static_cast<int>(row.master.original_orientation));
  statement.bind_nullable_text(8, row.md5);
  statement.bind_nullable_text(9, row.exif_md5);
  statement.bind_nullable_text(10, row.thumbnail_md5);
  statement.bind_int(11, photo_file_format_serialize(row.master.file_format));
  statement.bind_nullable_text(12, row.title);
  statement.bind_int64(13, time_reimported);
  // The photo takes the file's comment and rating over too; they must survive a restart.
  statement.bind_nullable_text(14, row.comment);
  statement.bind_int(15, rating_serialize(row.rating));
  statement.bind_int64(16, row.photo_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("PhotoTable.reimport_master", result);
  row.time_reimported = time_reimported;
  row.orientation = row.master.original_orientation;
}

// For a file whose metadata changed: size, time and checksums are renewed, while dimensions,
// orientation and edits stay. `row` is updated only after the write succeeds; a constraint failure
// returns false with `row` as it was.
bool PhotoTable::master_exif_updated(PhotoID photo_id, int64_t filesize, int64_t timestamp,
                                     const std::string& md5, const std::optional<std::string>& exif_md5,
                                     const std::optional<std::string>& thumbnail_md5, PhotoRow& row) {
  Halcyra::Sqlite::Statement statement = prepare(
      "UPDATE PhotoTable SET filesize = ?, timestamp = ?, md5 = ?, exif_md5 = ?,thumbnail_md5 =? WHERE id = "
      "?");
  statement.bind_int64(1, filesize);
  statement.bind_int64(2, timestamp);
  statement.bind_text(3, md5);
  statement.bind_nullable_text(4, exif_md5);
  statement.bind_nullable_text(5, thumbnail_md5);
  statement.bind_int64(6, photo_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) {
    if ((result & 0xff) == SQLITE_CONSTRAINT) return false;
    fatal("write_update_photo", result);
  }
  row.master.filesize = filesize;
  row.master.timestamp = timestamp;
  row.md5 = md5;
  row.exif_md5 = exif_md5;
  row.thumbnail_md5 = thumbnail_md5;
  return true;
}

// The filename column is UNIQUE, so SQLite rejects a path that another row already holds.
void PhotoTable::set_filepath(PhotoID photo_id, const std::string& filepath) {
  update_text_by_id_2(photo_id.id, "filename", filepath);
}

void PhotoTable::update_timestamp(PhotoID photo_id, int64_t timestamp) {
  update_int64_by_id_2(photo_id.id, "timestamp", timestamp);
}

// Deleting a path that is not in the table also succeeds, so true does not mean that a row was
// removed.
bool PhotoTable::remove_by_file(const std::string& path) {
  Halcyra::Sqlite::Statement statement = prepare("DELETE FROM PhotoTable WHERE filename=?");
  statement.bind_text(1, path);
  int result = statement.step();
  if (result != SQLITE_DONE) {
    warning("remove", result);
    return false;
  }
  return true;
}

void PhotoTable::remove(PhotoID photo_id) { delete_by_id(photo_id.id); }

bool PhotoTable::set_title(PhotoID photo_id, const std::optional<std::string>& title) {
  // No title is stored as empty text rather than NULL; comments and backlinks are cleared in the
  // same way.
  return update_text_by_id(photo_id.id, "title", title.value_or(""));
}

bool PhotoTable::set_comment(PhotoID photo_id, const std::optional<std::string>& comment) {
  return update_text_by_id(photo_id.id, "comment", comment.value_or(""));
}

bool PhotoTable::set_exposure_time(PhotoID photo_id, int64_t time) {
  return update_int64_by_id(photo_id.id, "exposure_time", time);
}

bool PhotoTable::set_orientation(PhotoID photo_id, Orientation orientation) {
  return update_int_by_id(photo_id.id, "orientation", static_cast<int>(orientation));
}

// Writes the whole set, not a change to it: to add one flag, the caller must pass the old flags
// combined with the new one.
bool PhotoTable::replace_flags(PhotoID photo_id, uint64_t flags) {
  return update_int64_by_id(photo_id.id, "flags", static_cast<int64_t>(flags));
}

bool PhotoTable::set_rating(PhotoID photo_id, Rating rating) {
  return update_int_by_id(photo_id.id, "rating", rating_serialize(rating));
}

bool PhotoTable::set_event(PhotoID photo_id, EventID event_id) {
  return update_int64_by_id(photo_id.id, "event_id", event_id.id);
}

bool PhotoTable::set_enhanced(PhotoID photo_id, bool enhanced) {
  return update_int_by_id(photo_id.id, "enhanced", enhanced ? 1 : 0);
}

void PhotoTable::set_import_id(PhotoID photo_id, ImportID import_id) {
  update_int64_by_id_2(photo_id.id, "import_id", import_id.id);
}

void PhotoTable::update_backlinks(PhotoID photo_id, const std::optional<std::string>& backlinks) {
  update_text_by_id_2(photo_id.id, "backlinks", backlinks.value_or(""));
}

void PhotoTable::attach_editable(PhotoRow& row, BackingPhotoID editable_id) {
  update_int64_by_id_2(row.photo_id.id, "editable_id", editable_id.id);
  row.editable_id = editable_id;
}

void PhotoTable::detach_editable(PhotoRow& row) {
  update_int64_by_id_2(row.photo_id.id, "editable_id", -1);
  row.editable_id = BackingPhotoID();
}

void PhotoTable::set_metadata_dirty(PhotoID photo_id, bool dirty) {
  update_int_by_id_2(photo_id.id, "metadata_dirty", dirty ? 1 : 0);
}

// Records the backing photo for one developer in both the row and its column. A valid id also
// makes that developer the stored choice; an invalid one, as passed by remove_development, clears
// the slot and leaves the stored choice alone.
void PhotoTable::update_raw_development(PhotoRow& row, RawDeveloper developer,
                                        BackingPhotoID backing_photo_id) {
  size_t slot = static_cast<size_t>(developer);
  // The value is used as an array index. A negative enum value becomes a huge size_t, so this one
  // comparison covers both ends of the range.
  if (slot >= DEVELOPMENT_COLUMNS.size()) HLOG_FATAL("Unknown RAW developer %zu", slot);
  row.development_ids[slot] = backing_photo_id;
  update_int64_by_id_2(row.photo_id.id, DEVELOPMENT_COLUMNS[slot], backing_photo_id.id);
  if (backing_photo_id.is_valid())
    update_text_by_id_2(row.photo_id.id, "developer", raw_developer_to_string(developer));
}

void PhotoTable::remove_development(PhotoRow& row, RawDeveloper developer) {
  update_raw_development(row, developer, BackingPhotoID());
}

int PhotoTable::get_event_photo_count(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM PhotoTable WHERE event_id = ?");
  statement.bind_int64(1, event_id.id);
  return static_cast<int>(ids_of(statement, "get_event_photo_count").size());
}

std::vector<std::string> PhotoTable::get_event_source_ids(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM PhotoTable WHERE event_id = ?");
  statement.bind_int64(1, event_id.id);
  std::vector<std::string> source_ids;
  // The query has been run to its end inside ids_of before the first id is converted.
  for (int64_t id : ids_of(statement, "get_event_source_ids"))
    source_ids.push_back(photo_id_upgrade_photo_id_to_source_id(PhotoID(id)));
  return source_ids;
}

bool PhotoTable::event_has_photos(EventID event_id) {
  // One match settles the answer, so LIMIT 1 spares reading the rest of a large event.
  Halcyra::Sqlite::Statement statement = prepare("SELECT id FROM PhotoTable WHERE event_id = ? LIMIT 1");
  statement.bind_int64(1, event_id.id);
  return !ids_of(statement, "event_has_photos").empty();
}

// Photos are released from the event, not deleted: their event becomes -1, the value add gives new
// photos. An event without photos also returns true.
bool PhotoTable::drop_event(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare("UPDATE PhotoTable SET event_id = ? WHERE event_id = ?");
  statement.bind_int64(1, -1);
  statement.bind_int64(2, event_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) fatal("drop_event", result);
  return true;
}

// Builds the query text only; at least one of the first three arguments must be true, or WHERE is
// left without a condition. With all three and a known format it ends in "filename=? OR ((
// thumbnail_md5=? OR md5=?) AND file_format=?)".
std::string PhotoTable::duplicate_sql(bool path, bool thumbnail_md5, bool md5, PhotoFileFormat file_format) {
  std::string sql = "SELECT id FROM PhotoTable WHERE";
  // Opens the checksum part when there is no path before it; with a path the same brackets follow
  // an OR.
  const char* joiner = " ((";
  if (path) {
    sql += " filename=?";
    joiner = " OR ((";
  }
  if (thumbnail_md5 || md5) {
    sql += joiner;
    if (thumbnail_md5) {
      sql += " thumbnail_md5=?";
      if (md5) sql += " OR md5=?";
    } else {
      sql += " md5=?";
    }
    sql += ")";
    // The format stands inside the outer bracket, so it narrows the checksum matches and never a
    // match by path.
    if (file_format != PhotoFileFormat::UNKNOWN) sql += " AND file_format=?";
    sql += ")";
  }
  return sql;
}

Halcyra::Sqlite::Statement PhotoTable::duplicate_statement(const std::optional<std::string>& path,
                                                           const std::optional<std::string>& thumbnail_md5,
                                                           const std::optional<std::string>& md5,
                                                           PhotoFileFormat file_format) {
  if (!path && !thumbnail_md5 && !md5)
    HLOG_FATAL("get_duplicate_stmt: assertion failed: (%s)",
               "file != null || thumbnail_md5 != null || md5 != null");
  Halcyra::Sqlite::Statement statement =
      prepare(duplicate_sql(bool(path), bool(thumbnail_md5), bool(md5), file_format));
  // Values must be bound in the order duplicate_sql writes its placeholders. With just an md5 and
  // a known format, the md5 is 1 and the format 2.
  int position = 1;
  if (path) statement.bind_text(position++, *path);
  if (thumbnail_md5) statement.bind_text(position++, *thumbnail_md5);
  if (md5) statement.bind_text(position++, *md5);
  // Must stay the same test as in duplicate_sql: without a checksum there is no format placeholder
  // to bind, even for a known format.
  if ((thumbnail_md5 || md5) && file_format != PhotoFileFormat::UNKNOWN)
    statement.bind_int(position++, photo_file_format_serialize(file_format));
  return statement;
}

bool PhotoTable::has_duplicate(const std::optional<std::string>& path,
                               const std::optional<std::string>& thumbnail_md5,
                               const std::optional<std::string>& md5, PhotoFileFormat file_format) {
  Halcyra::Sqlite::Statement statement = duplicate_statement(path, thumbnail_md5, md5, file_format);
  int result = statement.step();
  if (result != SQLITE_ROW && result != SQLITE_DONE) fatal("has_duplicate", result);
  // The first matching row is enough, so the rest of the result is not read.
  return result == SQLITE_ROW;
}

std::vector<PhotoID> PhotoTable::get_duplicate_ids(const std::optional<std::string>& path,
                                                   const std::optional<std::string>& thumbnail_md5,
                                                   const std::optional<std::string>& md5,
                                                   PhotoFileFormat file_format) {
  Halcyra::Sqlite::Statement statement = duplicate_statement(path, thumbnail_md5, md5, file_format);
  std::vector<PhotoID> ids;
  while (statement.step() == SQLITE_ROW) ids.emplace_back(statement.column_int64(0));
  return ids;
}

// Parses stored text into one settings map per group: "[a]" followed by "x=1" becomes an entry "a"
// whose "x" is "1". NULL and empty text give none without an error, while text that parses but has
// no usable key gives an empty map.
std::optional<Transformations> PhotoTable::marshall_all_transformations(
    const std::optional<std::string>& text, std::string* error) {
  if (!text || text->empty()) return std::nullopt;
  KeyFile key_file;
  if (!key_file.load(*text, error)) return std::nullopt;
  Transformations map;
  gchar** groups = g_key_file_get_groups(key_file.file, nullptr);
  for (gchar** group = groups; *group; ++group) {
    // GLib returns newly allocated lists and values; each is freed after its content has been
    // stored, and the key list may be null, which the loop below allows for.
    gchar** keys = g_key_file_get_keys(key_file.file, *group, nullptr, nullptr);
    auto settings = KeyValueMap::create(*group);
    bool any = false;
    for (gchar** key = keys; keys && *key; ++key) {
      gchar* value = g_key_file_get_string(key_file.file, *group, *key, nullptr);
      // A value with a bad escape does not read as a string: kept as it stands in the file.
      if (!value) value = g_key_file_get_value(key_file.file, *group, *key, nullptr);
      // No edit has an "Encoding" setting, and one other than UTF-8 could not be written back: a key
      // file that starts with it does not load.
      bool unwritable =
          g_strcmp0(*key, "Encoding") == 0 && g_ascii_strcasecmp(value ? value : "", "UTF-8") != 0;
      if (!unwritable) {
        settings->set_string(*key, value ? value : "");
        any = true;
      }
      g_free(value);
    }
    // A group with no usable key is left out: writing works key by key, so such a group could not
    // be written back.
    if (any) map[*group] = settings;
    g_strfreev(keys);
  }
  g_strfreev(groups);
  return map;
}

// The reverse of the parser above; GLib escapes the values, and loading undoes it. None and an
// empty map both give none, which callers bind as NULL.
std::optional<std::string> PhotoTable::unmarshall_all_transformations(
    const std::optional<Transformations>& map) {
  if (!map || map->empty()) return std::nullopt;
  KeyFile key_file;
  for (const auto& [group, settings] : *map)
    for (const std::string& key : settings->get_keys())
      g_key_file_set_string(key_file.file, group.c_str(), key.c_str(),
                            settings->get_string(key).value_or("").c_str());
  std::string text = key_file.to_data();
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Replaces the orientation and the whole set of edits in one statement, so one is never stored
// without the other. No map clears the edits to NULL.
bool PhotoTable::set_transformation_state(PhotoID photo_id, Orientation orientation,
                                          const std::optional<Transformations>& map) {
  Halcyra::Sqlite::Statement statement =
      prepare("UPDATE PhotoTable SET orientation = ?, transformations = ? WHERE id = ?");
  statement.bind_int(1, static_cast<int>(orientation));
  statement.bind_nullable_text(2, unmarshall_all_transformations(map));
  statement.bind_int64(3, photo_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) fatal("set_transformation_state", result);
  return true;
}

// Returns the text unparsed. Edits are cleared as NULL by set_transformation_state and as empty
// text by the removing methods; both read as none here.
std::optional<std::string> PhotoTable::get_raw_transformations(PhotoID photo_id) {
  std::optional<Halcyra::Sqlite::Statement> row = select_by_id(photo_id.id, "transformations");
  if (!row) return std::nullopt;
  std::optional<std::string> text = row->column_nullable_text(0);
  return text && !text->empty() ? text : std::nullopt;
}

namespace {

// The stored edits as a key file; text that does not parse is dropped with a warning, as reading does.
bool load_stored(KeyFile& key_file, const std::optional<std::string>& text, PhotoID photo_id) {
  // Nothing stored also returns false but is ordinary, so it is not logged.
  if (!text) return false;
  std::string error;
  if (key_file.load(*text, &error)) return true;
  HLOG_WARNING("Photo %s: its transformations do not parse (%s); replaced",
               std::to_string(photo_id.id).c_str(), error.c_str());
  return false;
}

}  // namespace

// Adds or changes one edit. The stored text is loaded first so that the other groups survive the
// write; with "[a]" stored and a map for group "b", the result holds both.
bool PhotoTable::set_transformation(PhotoID photo_id, const KeyValueMap& map) {
  KeyFile key_file;
  load_stored(key_file, get_raw_transformations(photo_id), photo_id);
  key_file.set(map);
  std::string text = key_file.to_data();
  // The map must bring at least one key when nothing is stored yet, or there is no text to write
  // and the program ends.
  if (text.empty())
    HLOG_FATAL("set_transformation: assertion failed: (%s)", "data != null && data.length > 0");
  return update_text_by_id(photo_id.id, "transformations", text);
}

bool PhotoTable::remove_transformation(PhotoID photo_id, const std::string& object) {
  std::optional<std::string> stored = get_raw_transformations(photo_id);
  // Having nothing to remove counts as success, both here and when the group is absent below;
  // neither case writes to the table.
  if (!stored) return true;
  KeyFile key_file;
  // No single edit can be picked out of text that does not parse, so the whole column is cleared.
  if (!load_stored(key_file, stored, photo_id)) return update_text_by_id(photo_id.id, "transformations", "");
  if (!g_key_file_has_group(key_file.file, object.c_str())) return true;
  g_key_file_remove_group(key_file.file, object.c_str(), nullptr);
  // Removing the last group can leave empty text, which reads as no edits.
  return update_text_by_id(photo_id.id, "transformations", key_file.to_data());
}

bool PhotoTable::remove_all_transformations(PhotoID photo_id) {
  // The enhanced mark is cleared first because the early return below would otherwise skip it.
  // False there means that no edits were stored.
  set_enhanced(photo_id, false);
  if (!get_raw_transformations(photo_id)) return false;
  return update_text_by_id(photo_id.id, "transformations", "");
}

// Unlike set_transformation, this starts from an empty key file and replaces the column outright,
// so it holds the one group of `map`. A null map stores empty text, which reads as none.
bool PhotoTable::set_original_transforms(PhotoID photo_id, const KeyValueMap* map) {
  std::string text;
  if (map) {
    KeyFile key_file;
    key_file.set(*map);
    text = key_file.to_data();
  }
  return update_text_by_id(photo_id.id, "original_transforms", text);
}
