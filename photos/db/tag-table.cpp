/*
 * Stores tags in TagTable and turns its rows into TagRow values and back, with a tag's ids packed
 * into one text column. Writes send the id set through serialize_source_ids and reads bring it
 * back through unserialize_source_ids, so the two have to agree on the comma format. Statements
 * prepared here bind from position 1 but read columns from 0, and an unexpected step result goes
 * to throw_error. The instance from get_instance comes first, since building it creates the table.
 */
#include "tag-table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "common/log.h"
#include "photos/util/time-utilities.h"

std::shared_ptr<TagTable> TagTable::get_instance() {
  return per_connection<TagTable>([] {
    std::shared_ptr<TagTable> table(new TagTable());
    table->set_table_name("TagTable");
    // IF NOT EXISTS leaves an existing table and its rows alone, so this also runs on a library
    // that already has tags.
    create_schema("create TagTable",
                  {"CREATE TABLE IF NOT EXISTS TagTable (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, "
                   "photo_id_list "
                   "TEXT, time_created INTEGER)"});
    return table;
  });
}

std::optional<std::string> TagTable::serialize_source_ids(const std::optional<SourceIDSet>& source_ids) {
  if (!source_ids || source_ids->empty()) return std::nullopt;
  std::string text;
  // An estimate that spares regrowth; longer ids still fit, as the string grows.
  text.reserve(source_ids->size() * 23);
  source_ids->for_each([&text](std::string_view id) {
    text += id;
    text += ',';
  });
  return text;
}

SourceIDSet TagTable::unserialize_source_ids(const std::optional<std::string>& text) {
  SourceIDSet ids;
  if (!text) return ids;
  // Gathered, then merged in one sort each: the set's arrays would otherwise shift per id.
  std::vector<std::string_view> pieces;
  std::vector<std::string> upgraded;
  size_t start = 0;
  // With <= the loop also runs at start == size, where substr gives an empty piece and does not
  // throw. "7,,x1," yields "7", "", "x1" and a last "": "7" goes to upgraded, "x1" to pieces, and
  // the empty ones are skipped.
  while (start <= text->size()) {
    size_t end = text->find(',', start);
    if (end == std::string::npos) end = text->size();
    const std::string_view piece = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    unsigned char first = static_cast<unsigned char>(piece[0]);
    // The 0x80 test keeps out bytes of non-ASCII characters, which some locales class as letters.
    if (first < 0x80 && std::isdigit(first)) {
      int64_t id = 0;
      bool fits = true;
      for (char c : piece) {
        if (c < '0' || c > '9') break;
        // Checked before multiplying, as signed overflow is undefined. After 922337203685477580 a
        // 7 still fits and gives INT64_MAX; an 8 clears fits, and later digits then leave id
        // alone.
        if (id > (INT64_MAX - (c - '0')) / 10) fits = false;
        if (fits) id = id * 10 + (c - '0');
      }
      // A number beyond 64 bits names no photo.
      if (fits) upgraded.push_back(photo_id_upgrade_photo_id_to_source_id(PhotoID(id)));
    } else if (first < 0x80 && std::isalpha(first)) {
      pieces.push_back(piece);
    }
  }
  ids.insert_many(pieces.begin(), pieces.end());
  ids.insert_many(upgraded.begin(), upgraded.end());
  return ids;
}

TagRow TagTable::add(const std::string& name) {
  Halcyra::Sqlite::Statement statement = prepare("INSERT INTO TagTable (name, time_created) VALUES (?, ?)");
  int64_t time_created = now_sec();
  statement.bind_text(1, name);
  statement.bind_int64(2, time_created);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("TagTable.add", result);
  // The connection's last insert id has to be read before another insert runs on it.
  return TagRow{TagID(sqlite3_last_insert_rowid(db())), name, std::nullopt, time_created};
}

// Ignores row.tag_id: SQLite picks a new id, which is returned, while time_created is kept from
// the row.
TagID TagTable::create_from_row(const TagRow& row) {
  Halcyra::Sqlite::Statement statement =
      prepare("INSERT INTO TagTable (name, photo_id_list, time_created) VALUES (?, ?, ?)");
  statement.bind_text(1, row.name);
  statement.bind_nullable_text(2, TagTable::serialize_source_ids(row.source_id_list));
  statement.bind_int64(3, row.time_created);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("TagTable.create_from_row", result);
  return TagID(sqlite3_last_insert_rowid(db()));
}

void TagTable::remove(TagID tag_id) { delete_by_id(tag_id.id); }

std::optional<std::string> TagTable::get_name(TagID tag_id) {
  std::optional<Halcyra::Sqlite::Statement> row = select_by_id(tag_id.id, "name");
  // The name column is NOT NULL, so no value here means no such tag.
  return row ? row->column_nullable_text(0) : std::nullopt;
}

std::optional<TagRow> TagTable::get_row(TagID tag_id) {
  Halcyra::Sqlite::Statement statement =
      prepare("SELECT name, photo_id_list, time_created FROM TagTable WHERE id=?");
  statement.bind_int64(1, tag_id.id);
  int result = statement.step();
  if (result == SQLITE_DONE) return std::nullopt;
  if (result != SQLITE_ROW) throw_error("TagTable.get_row", result);
  return TagRow{tag_id, statement.column_text(0), unserialize_source_ids(statement.column_nullable_text(1)),
                statement.column_int64(2)};
}

std::vector<TagRow> TagTable::get_all_rows() {
  Halcyra::Sqlite::Statement statement =
      prepare("SELECT id, name, photo_id_list, time_created FROM TagTable");
  std::vector<TagRow> rows;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) return rows;
    if (result != SQLITE_ROW) throw_error("TagTable.get_all_rows", result);
    rows.push_back(TagRow{TagID(statement.column_int64(0)), statement.column_text(1),
                          unserialize_source_ids(statement.column_nullable_text(2)),
                          statement.column_int64(3)});
  }
}

void TagTable::rename(TagID tag_id, const std::string& new_name) {
  update_text_by_id_2(tag_id.id, "name", new_name);
}

// Replaces the whole list, so callers pass the complete set; an empty one stores NULL. An unknown
// id updates no row and raises nothing.
void TagTable::set_tagged_sources(TagID tag_id, const SourceIDSet& source_ids) {
  Halcyra::Sqlite::Statement statement = prepare("UPDATE TagTable SET photo_id_list=? WHERE id=?");
  statement.bind_nullable_text(1, TagTable::serialize_source_ids(source_ids));
  statement.bind_int64(2, tag_id.id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error("TagTable.set_tagged_photos", result);
}

void TagTable::upgrade_for_htags() {
  std::shared_ptr<TagTable> table = get_instance();
  try {
    // The rows are all read before the first rename, so no SELECT is open on the table while it
    // changes.
    for (const TagRow& row : table->get_all_rows()) {
      std::string name = row.name;
      // In UTF-8 no byte of a multi-byte character equals "/", so working byte by byte leaves
      // other characters whole: "a/b" becomes "a-b".
      for (char& c : name)
        if (c == '/') c = '-';
      table->rename(row.tag_id, name);
    }
  } catch (const Glib::Error& error) {
    HLOG_FATAL("TagTable: can't upgrade tag names for hierarchical tag support: %s", error.what().c_str());
  }
}
