/*
 * Keeps tombstone rows in SQLite: add inserts one and returns it as stored, fetch_all reads the
 * whole table, and update_file and remove act on a single id through the base class helpers. The
 * schema is created before get_instance's factory returns its object, so the other methods can
 * count on the table being there. Reasons are stored as numbers and become enum values again on
 * reading.
 */
#include "tombstone-table.h"

#include "common/log.h"
#include "photos/util/time-utilities.h"

int tombstone_reason_serialize(TombstoneReason reason) { return static_cast<int>(reason); }

TombstoneReason tombstone_reason_unserialize(int value) {
  return value == 1 ? TombstoneReason::AUTO_DETECTED_DUPLICATE : TombstoneReason::REMOVED_BY_USER;
}

std::shared_ptr<TombstoneTable> TombstoneTable::get_instance() {
  return per_connection<TombstoneTable>([] {
    // The constructor is private, so std::make_shared could not reach it; plain new works from
    // inside this member function.
    std::shared_ptr<TombstoneTable> table(new TombstoneTable());
    table->set_table_name("TombstoneTable");
    create_schema("create TombstoneTable",
                  {"CREATE TABLE IF NOT EXISTS TombstoneTable (id INTEGER PRIMARY KEY, filepath TEXT NOT "
                   "NULL, filesize "
                   "INTEGER, md5 TEXT, time_created INTEGER, reason INTEGER DEFAULT 0 )"});
    return table;
  });
}

TombstoneRow TombstoneTable::add(const std::string& filepath, int64_t filesize,
                                 const std::optional<std::string>& md5, TombstoneReason reason) {
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO TombstoneTable (filepath, filesize, md5, time_created, reason) VALUES (?, ?, ?, ?, ?)");
  // Read once, so the stored row and the returned one carry the same time.
  int64_t time_created = now_sec();
  statement.bind_text(1, filepath);
  statement.bind_int64(2, filesize);
  if (md5)
    statement.bind_text(3, *md5);
  else
    statement.bind_null(3);
  statement.bind_int64(4, time_created);
  statement.bind_int(5, tombstone_reason_serialize(reason));
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("TombstoneTable.add", result);
  // The id column is an INTEGER PRIMARY KEY, which SQLite makes the rowid itself. It has to be
  // read before another insert on this connection replaces it.
  return TombstoneRow{
      TombstoneID(sqlite3_last_insert_rowid(db())), filepath, filesize, md5, time_created, reason};
}

std::vector<TombstoneRow> TombstoneTable::fetch_all() {
  int count = get_row_count();
  std::vector<TombstoneRow> rows;
  if (count == 0) return rows;
  rows.reserve(static_cast<size_t>(count));
  Halcyra::Sqlite::Statement statement =
      prepare("SELECT id, filepath, filesize, md5, time_created, reason FROM TombstoneTable");
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) break;
    if (result != SQLITE_ROW) throw_error("TombstoneTable.fetch_all", result);
    // The count and the rows must agree. With a count of 3, a fourth row stops here before it is
    // added, while a result of only 2 rows is caught after the loop.
    if (rows.size() == static_cast<size_t>(count))
      HLOG_FATAL("TombstoneTable.fetch_all: more rows than the %d counted", count);
    rows.push_back(TombstoneRow{TombstoneID(statement.column_int64(0)), statement.column_text(1),
                                statement.column_int64(2), statement.column_nullable_text(3),
                                statement.column_int64(4),
                                tombstone_reason_unserialize(statement.column_int(5))});
  }
  if (rows.size() != static_cast<size_t>(count))
    HLOG_FATAL("TombstoneTable.fetch_all: %zu rows where %d were counted", rows.size(), count);
  return rows;
}

void TombstoneTable::update_file(TombstoneID tombstone_id, const std::string& filepath) {
  update_text_by_id_2(tombstone_id.id, "filepath", filepath);
}

void TombstoneTable::remove(TombstoneID tombstone_id) { delete_by_id(tombstone_id.id); }
