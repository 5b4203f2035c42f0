/*
 * Keeps events in one SQLite table and turns its rows into EventRow values. Reads of whole rows go
 * through read_event, which settles the key item from two columns, an old numeric photo id and the
 * newer source id; writes store the source id. Single-column reads and updates are left to the
 * base class helpers, keyed by row id. Calls act on the connection's shared instance, whose
 * creation also makes the table if it is absent.
 */
#include "event-table.h"

#include "common/log.h"
#include "photos/util/time-utilities.h"

namespace {

// rfind with position 0 can match at the start alone, so this is a prefix test: "video-12" passes,
// "my-video-12" and an empty or missing id do not.
bool is_valid_source_id(const std::optional<std::string>& id) {
  return id && !id->empty() && (id->rfind("thumb", 0) == 0 || id->rfind("video-", 0) == 0);
}

// `base` is the result column holding the name; the four columns after it must follow in the order
// photo id, source id, time, comment. The id is passed in because not every query selects it.
EventRow read_event(const Halcyra::Sqlite::Statement& statement, int base, EventID id) {
  EventRow row;
  row.event_id = id;
  row.name = statement.column_nullable_text(base);
  int64_t primary_photo_id = statement.column_int64(base + 1);
  row.primary_source_id =
      EventTable::source_id_upgrade(primary_photo_id, statement.column_nullable_text(base + 2));
  row.time_created = statement.column_int64(base + 3);
  row.comment = statement.column_nullable_text(base + 4);
  return row;
}

}  // namespace

std::shared_ptr<EventTable> EventTable::get_instance() {
  return per_connection<EventTable>([] {
    create_schema("create EventTable", {"CREATE TABLE IF NOT EXISTS EventTable (id INTEGER PRIMARY KEY, name "
                                        "TEXT, primary_photo_id INTEGER, "
                                        "time_created INTEGER,primary_source_id TEXT,comment TEXT)"});
    // The constructor is private, which rules out make_shared, so the object is built with new
    // inside this member.
    std::shared_ptr<EventTable> table(new EventTable());
    table->set_table_name("EventTable");
    return table;
  });
}

std::optional<std::string> EventTable::source_id_upgrade(
    int64_t primary_photo_id, const std::optional<std::string>& primary_source_id) {
  // A well-formed source id wins over the numeric one. Otherwise -1 stands for no key item, and
  // another number, say 7, is turned into the source id of photo 7.
  if (is_valid_source_id(primary_source_id)) return primary_source_id;
  if (primary_photo_id == -1) return std::nullopt;
  return photo_id_upgrade_photo_id_to_source_id(PhotoID(primary_photo_id));
}

EventRow EventTable::create(const std::string& primary_source_id, const std::optional<std::string>& comment) {
  if (primary_source_id.empty())
    HLOG_FATAL("event_table_create: assertion failed: (%s)",
               "primary_source_id != null && primary_source_id != \"\"");
  Halcyra::Sqlite::Statement statement =
      prepare("INSERT INTO EventTable (primary_source_id, time_created, comment) VALUES (?, ?, ?)");
  // Taken once, so the stored time and the one in the returned row are the same second.
  int64_t time_created = now_sec();
  statement.bind_text(1, primary_source_id);
  statement.bind_int64(2, time_created);
  if (comment)
    statement.bind_text(3, *comment);
  else
    statement.bind_null(3);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("EventTable.create", result);
  // The result is put together from the arguments without reading the row back; its name stays
  // unset, matching the NULL the insert leaves.
  EventRow row;
  row.event_id = EventID(sqlite3_last_insert_rowid(db()));
  row.time_created = time_created;
  row.primary_source_id = primary_source_id;
  row.comment = comment;
  return row;
}

EventID EventTable::create_from_row(const EventRow& row) {
  Halcyra::Sqlite::Statement statement = prepare(
      "INSERT INTO EventTable (name, primary_photo_id, primary_source_id, time_created, comment) VALUES (?, "
      "?, ?, "
      "?, ?)");
  statement.bind_nullable_text(1, row.name);
  // The old photo id column gets -1, not NULL: if the kept row has no key item, NULL would read as
  // 0 and source_id_upgrade would make a key item of photo 0.
  statement.bind_int64(2, -1);
  statement.bind_nullable_text(3, row.primary_source_id);
  statement.bind_int64(4, row.time_created);
  statement.bind_nullable_text(5, row.comment);
  int result = statement.step();
  if (result != SQLITE_DONE) fatal("Event create_from_row", result);
  return EventID(sqlite3_last_insert_rowid(db()));
}

std::optional<EventRow> EventTable::get_row(EventID event_id) {
  Halcyra::Sqlite::Statement statement = prepare(
      "SELECT name, primary_photo_id, primary_source_id, time_created, comment FROM EventTable WHERE id=?");
  statement.bind_int64(1, event_id.id);
  if (statement.step() != SQLITE_ROW) return std::nullopt;
  EventRow row = read_event(statement, 0, event_id);
  // rename stores a removed name as empty text, which is turned back into none here.
  if (row.name && row.name->empty()) row.name.reset();
  return row;
}

std::vector<EventRow> EventTable::get_events() {
  Halcyra::Sqlite::Statement statement =
      prepare("SELECT id, name, primary_photo_id, primary_source_id, time_created, comment FROM EventTable");
  std::vector<EventRow> rows;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) break;
    if (result != SQLITE_ROW) fatal("get_events", result);
    // The id is column 0 in this query, so the event's own columns start at 1.
    rows.push_back(read_event(statement, 1, EventID(statement.column_int64(0))));
  }
  return rows;
}

void EventTable::remove(EventID event_id) { delete_by_id(event_id.id); }

bool EventTable::rename(EventID event_id, const std::optional<std::string>& name) {
  return update_text_by_id(event_id.id, "name", name.value_or(""));
}

std::optional<std::string> EventTable::get_name(EventID event_id) {
  std::optional<Halcyra::Sqlite::Statement> row = select_by_id(event_id.id, "name");
  if (!row) return std::nullopt;
  std::optional<std::string> name = row->column_nullable_text(0);
  return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> EventTable::get_primary_source_id(EventID event_id) {
  std::optional<Halcyra::Sqlite::Statement> row = select_by_id(event_id.id, "primary_source_id");
  return row ? row->column_nullable_text(0) : std::nullopt;
}

bool EventTable::set_primary_source_id(EventID event_id, const std::string& primary_source_id) {
  return update_text_by_id(event_id.id, "primary_source_id", primary_source_id);
}

int64_t EventTable::get_time_created(EventID event_id) {
  std::optional<Halcyra::Sqlite::Statement> row = select_by_id(event_id.id, "time_created");
  // An id without a row gives 0, the same value as a creation time that was never set.
  return row ? row->column_int64(0) : 0;
}

bool EventTable::set_comment(EventID event_id, const std::string& new_comment) {
  return update_text_by_id(event_id.id, "comment", new_comment);
}
