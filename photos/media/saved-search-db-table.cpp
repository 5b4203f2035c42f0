/*
 * Writes saved searches to SQLite and rebuilds their conditions when reading. insert stores the
 * search row, then passes each condition to add_condition, which picks a table by the condition's
 * dynamic type. get_all_rows reads the searches first and then queries every condition table for
 * each one. Operators, search types, contexts and states are kept as text, and a text that no
 * longer maps to a value is dropped with a warning. Three lists must keep one order: the CREATE
 * statements after the first, condition_tables, and the columns and switch cases of
 * get_conditions_for_id.
 */
#include "photos/media/saved-search-db-table.h"

#include "common/log.h"
#include "common/printf.h"
#include "common/sqlite/savepoint.h"

namespace {

// The search table comes first, then the condition tables in the order of condition_tables. IF NOT
// EXISTS leaves a table that is already there untouched, so columns changed here do not reach an
// existing database. No search_id is declared as a foreign key, so SQLite itself does not remove
// the conditions of a deleted search. The UNIQUE name makes SQLite refuse a second search of the
// same name.
const char* const CREATE[] = {
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, "
    "operator TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_Text (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL, "
    "search_type TEXT NOT NULL, context TEXT NOT NULL, text TEXT)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_MediaType (id INTEGER PRIMARY KEY, search_id INTEGER NOT "
    "NULL, search_type TEXT NOT NULL, context TEXT NOT NULL, type TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_Flagged (id INTEGER PRIMARY KEY, search_id INTEGER NOT "
    "NULL, search_type TEXT NOT NULL, flag_state TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_Modified (id INTEGER PRIMARY KEY, search_id INTEGER NOT "
    "NULL, search_type TEXT NOT NULL, context TEXT NOT NULL, modified_state TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_Rating (id INTEGER PRIMARY KEY, search_id INTEGER NOT "
    "NULL, "
    "search_type TEXT NOT NULL, rating INTEGER NOT NULL, context TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS SavedSearchDBTable_Date (id INTEGER PRIMARY KEY, search_id INTEGER NOT NULL, "
    "search_type TEXT NOT NULL, context TEXT NOT NULL, date_one INTEGER NOT NULL, date_two INTEGER NOT NULL)",
};

// Turns a stored text back into its enum value. On an unknown text it returns nullopt and logs a
// warning that names the search and, through what, the kind of value; the caller then leaves the
// condition out.
template <class E>
std::optional<E> stored(const std::string& text, const std::string& search, const char* what) {
  std::optional<E> value = search_enum_from_string<E>(text);
  if (!value)
    HLOG_WARNING("Saved search \"%s\": skipping a condition with the unknown %s \"%s\"", search.c_str(), what,
                 text.c_str());
  return value;
}

}  // namespace

// The position in this list is the kind number that get_conditions_for_id switches on: 0 is text,
// 5 is date. Reordering it alone would read a table with another kind's columns.
const std::vector<std::string>& SavedSearchDBTable::condition_tables() {
  static const std::vector<std::string> tables = {
      "SavedSearchDBTable_Text",     "SavedSearchDBTable_MediaType", "SavedSearchDBTable_Flagged",
      "SavedSearchDBTable_Modified", "SavedSearchDBTable_Rating",    "SavedSearchDBTable_Date"};
  return tables;
}

std::shared_ptr<SavedSearchDBTable> SavedSearchDBTable::get_instance() {
  return per_connection<SavedSearchDBTable>([] {
    std::shared_ptr<SavedSearchDBTable> table(new SavedSearchDBTable());
    table->set_table_name("SavedSearchDBTable");
    const char* names[] = {"SavedSearchDBTable", nullptr};
    for (size_t i = 0; i < std::size(CREATE); ++i) {
      Halcyra::Sqlite::Statement statement = prepare(CREATE[i]);
      int result = statement.step();
      // Names the table for the error text: statement 0 is the search table, and statement 3 maps
      // to condition_tables()[2], SavedSearchDBTable_Flagged.
      std::string name = i == 0 ? names[0] : condition_tables()[i - 1];
      if (result != SQLITE_DONE) fatal("create " + name, result);
    }
    // Condition rows are looked up and deleted by search_id, so each condition table gets an index
    // on it; without one, each lookup would scan the whole table.
    for (const auto& name : condition_tables()) {
      Halcyra::Sqlite::Statement statement = prepare(Halcyra::format(
          "CREATE INDEX IF NOT EXISTS %s_Index ON %s (search_id)", name.c_str(), name.c_str()));
      int result = statement.step();
      if (result != SQLITE_DONE) fatal("create " + name + "_Index", result);
    }
    return table;
  });
}

// Shared by add and create_from_row; method only labels an error raised for the search row, while
// a failing condition is reported under its own table's name.
SavedSearchID SavedSearchDBTable::insert(const std::string& method, const std::string& name,
                                         SearchOperator search_operator,
                                         const std::vector<SearchCondition::Ptr>& conditions) {
  Halcyra::Sqlite::Savepoint savepoint(connection(), "saved_search");
  Halcyra::Sqlite::Statement statement =
      prepare("INSERT INTO SavedSearchDBTable (name, operator) VALUES (?, ?)");
  statement.bind_text(1, name);
  statement.bind_text(2, to_string(search_operator));
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error(method, result);
  // The id must be read before the conditions are added, because each of their inserts changes the
  // connection's last rowid.
  SavedSearchID search_id(connection().get_last_insert_rowid());
  for (const auto& condition : conditions) add_condition(search_id, *condition);
  // Reached only when the search row and every condition went in. An error throws past this line,
  // leaving the savepoint unreleased.
  savepoint.release();
  return search_id;
}

// The returned row carries the conditions in the caller's order. After a reload they come back
// grouped by kind: a rating condition added before a text one is then listed after it.
SavedSearchRow SavedSearchDBTable::add(const std::string& name, SearchOperator search_operator,
                                       const std::vector<SearchCondition::Ptr>& conditions) {
  SavedSearchRow row;
  row.search_id = insert("SavedSearchDBTable.add", name, search_operator, conditions);
  row.name = name;
  row.search_operator = search_operator;
  row.conditions = conditions;
  return row;
}

// A row without conditions, such as one from get_row, is stored as a search with none.
SavedSearchID SavedSearchDBTable::create_from_row(const SavedSearchRow& row) {
  return insert("SavedSearchDBTable.create_from_row", row.name, row.search_operator,
                row.conditions.value_or(std::vector<SearchCondition::Ptr>()));
}

// Writes one condition into the table of its kind. A new kind needs a branch here, a table in
// CREATE and condition_tables, and a columns entry and a case in get_conditions_for_id.
void SavedSearchDBTable::add_condition(SavedSearchID search_id, const SearchCondition& condition) {
  std::string table;
  Halcyra::Sqlite::Statement statement;
  // Prepares the insert and binds the two values every kind shares, so the branches bind their own
  // from parameter 3, in the order of columns. For a flag the statement becomes INSERT INTO
  // SavedSearchDBTable_Flagged (search_id, search_type, flag_state) VALUES (?, ?, ?).
  auto start = [&](const char* name, const char* columns, const char* values) {
    table = name;
    statement = prepare(Halcyra::format("INSERT INTO %s (search_id, search_type, %s) VALUES (?, ?, %s)", name,
                                        columns, values));
    statement.bind_int64(1, search_id.id);
    statement.bind_text(2, to_string(condition.get_search_type()));
  };
  if (auto* text = dynamic_cast<const SearchConditionText*>(&condition)) {
    start("SavedSearchDBTable_Text", "context, text", "?, ?");
    statement.bind_text(3, to_string(text->get_context()));
    statement.bind_text(4, text->get_text());
  } else if (auto* media = dynamic_cast<const SearchConditionMediaType*>(&condition)) {
    start("SavedSearchDBTable_MediaType", "context, type", "?, ?");
    statement.bind_text(3, to_string(media->get_context()));
    statement.bind_text(4, to_string(media->get_media_type()));
  } else if (auto* flagged = dynamic_cast<const SearchConditionFlagged*>(&condition)) {
    start("SavedSearchDBTable_Flagged", "flag_state", "?");
    statement.bind_text(3, to_string(flagged->get_state()));
  } else if (auto* modified = dynamic_cast<const SearchConditionModified*>(&condition)) {
    start("SavedSearchDBTable_Modified", "context, modified_state", "?, ?");
    statement.bind_text(3, to_string(modified->get_context()));
    statement.bind_text(4, to_string(modified->get_state()));
  } else if (auto* rating = dynamic_cast<const SearchConditionRating*>(&condition)) {
    // In this table the rating comes before the context, unlike the other kinds, where the context
    // is first. The reader uses the same order, taking the rating from column 1 and the context
    // from column 2.
    start("SavedSearchDBTable_Rating", "rating, context", "?, ?");
    statement.bind_int(3, rating_serialize(rating->get_rating()));
    statement.bind_text(4, to_string(rating->get_context()));
  } else if (auto* date = dynamic_cast<const SearchConditionDate*>(&condition)) {
    start("SavedSearchDBTable_Date", "context, date_one, date_two", "?, ?, ?");
    statement.bind_text(3, to_string(date->get_context()));
    // Dates are stored as Unix seconds, so fractions of a second and the time zone are not kept;
    // reading gives the same instants in local time.
    statement.bind_int64(4, date->get_date_one().to_unix());
    statement.bind_int64(5, date->get_date_two().to_unix());
  } else {
    HLOG_FATAL("unknown search condition kind");
  }
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error(table + ".add", result);
}

// Deletes the conditions from every table and then the search row, in one savepoint. An id with no
// conditions passes through the loop, since a DELETE that matches nothing also ends in
// SQLITE_DONE.
void SavedSearchDBTable::remove(SavedSearchID search_id) {
  Halcyra::Sqlite::Savepoint savepoint(connection(), "saved_search");
  for (const auto& table : condition_tables()) {
    Halcyra::Sqlite::Statement statement =
        prepare(Halcyra::format("DELETE FROM %s WHERE search_id=?", table.c_str()));
    statement.bind_int64(1, search_id.id);
    int result = statement.step();
    if (result != SQLITE_DONE) throw_error(table + ".remove", result);
  }
  delete_by_id(search_id.id);
  savepoint.release();
}

// Nullopt means either that no row has this id or that its operator is unknown; only the second
// case logs a warning.
std::optional<SavedSearchRow> SavedSearchDBTable::get_row(SavedSearchID search_id) {
  Halcyra::Sqlite::Statement statement = prepare("SELECT name, operator FROM SavedSearchDBTable WHERE id=?");
  statement.bind_int64(1, search_id.id);
  int result = statement.step();
  if (result == SQLITE_DONE) return std::nullopt;
  if (result != SQLITE_ROW) throw_error("SavedSearchDBTable.get_row", result);
  SavedSearchRow row;
  row.search_id = search_id;
  row.name = statement.column_text(0);
  std::optional<SearchOperator> op = search_enum_from_string<SearchOperator>(statement.column_text(1));
  if (!op) {
    HLOG_WARNING("Saved search \"%s\" has the unknown operator \"%s\"", row.name.c_str(),
                 statement.column_text(1).c_str());
    return std::nullopt;
  }
  row.search_operator = *op;
  return row;
}

std::vector<SavedSearchRow> SavedSearchDBTable::get_all_rows() {
  Halcyra::Sqlite::Statement statement = prepare("SELECT id, name, operator FROM SavedSearchDBTable");
  std::vector<SavedSearchRow> rows;
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) break;
    if (result != SQLITE_ROW) throw_error("SavedSearchDBTable.get_all_rows", result);
    SavedSearchRow row;
    row.search_id = SavedSearchID(statement.column_int64(0));
    row.name = statement.column_text(1);
    std::optional<SearchOperator> op = search_enum_from_string<SearchOperator>(statement.column_text(2));
    if (!op) {
      // Without its operator the search cannot be evaluated; its rows stay for a program that knows it.
      HLOG_WARNING("Saved search \"%s\": skipping it, the operator \"%s\" is unknown", row.name.c_str(),
                   statement.column_text(2).c_str());
      continue;
    }
    row.search_operator = *op;
    rows.push_back(std::move(row));
  }
  // Conditions are read after the search query has run to its end, and only for searches whose
  // operator was understood.
  for (auto& row : rows) row.conditions = get_conditions_for_id(row.search_id, row.name);
  return rows;
}

// Collects the conditions of one search, table by table; name serves only the warnings. The
// queries have no ORDER BY, so the order within a kind is not guaranteed.
std::vector<SearchCondition::Ptr> SavedSearchDBTable::get_conditions_for_id(SavedSearchID search_id,
                                                                            const std::string& name) {
  using T = SearchConditionSearchType;
  std::vector<SearchCondition::Ptr> conditions;
  // Entry n belongs to condition_tables()[n] and to case n below. Column 0 is the search type in
  // each entry, which lets the loop check it before the switch.
  static const char* const columns[] = {
      "search_type, context, text",   "search_type, context, type",
      "search_type, flag_state",      "search_type, context, modified_state",
      "search_type, rating, context", "search_type, context, date_one, date_two"};
  for (size_t kind = 0; kind < condition_tables().size(); ++kind) {
    const std::string& table = condition_tables()[kind];
    Halcyra::Sqlite::Statement statement =
        prepare(Halcyra::format("SELECT %s FROM %s WHERE search_id=?", columns[kind], table.c_str()));
    statement.bind_int64(1, search_id.id);
    for (;;) {
      int result = statement.step();
      if (result == SQLITE_DONE) break;
      if (result != SQLITE_ROW) throw_error(table + ".get_all_rows", result);
      std::optional<T> type = stored<T>(statement.column_text(0), name, "search type");
      if (!type) continue;
      // Stays null when a value of the row is unknown, and the check after the switch then skips
      // that row while the loop goes on to the next.
      SearchCondition::Ptr condition;
      switch (kind) {
        case 0:
          if (auto context =
                  stored<SearchConditionTextContext>(statement.column_text(1), name, "text context"))
            condition = SearchConditionText::create(*type, statement.column_nullable_text(2), *context);
          break;
        case 1: {
          // Both values are converted before either is tested, so a row with two unknown texts
          // logs two warnings.
          auto context =
              stored<SearchConditionMediaTypeContext>(statement.column_text(1), name, "media context");
          auto media =
              stored<SearchConditionMediaTypeMediaType>(statement.column_text(2), name, "media type");
          if (context && media) condition = SearchConditionMediaType::create(*type, *context, *media);
          break;
        }
        case 2:
          if (auto state = stored<SearchConditionFlaggedState>(statement.column_text(1), name, "flag state"))
            condition = SearchConditionFlagged::create(*type, *state);
          break;
        case 3: {
          auto context =
              stored<SearchConditionModifiedContext>(statement.column_text(1), name, "modified context");
          auto state = stored<SearchConditionModifiedState>(statement.column_text(2), name, "modified state");
          if (context && state) condition = SearchConditionModified::create(*type, *context, *state);
          break;
        }
        case 4:
          if (auto context =
                  stored<SearchConditionRatingContext>(statement.column_text(2), name, "rating context"))
            condition =
                SearchConditionRating::create(*type, rating_unserialize(statement.column_int(1)), *context);
          break;
        case 5:
          if (auto context =
                  stored<SearchConditionDateContext>(statement.column_text(1), name, "date context"))
            condition = SearchConditionDate::create(
                *type, *context, Glib::DateTime::create_now_local(statement.column_int64(2)),
                Glib::DateTime::create_now_local(statement.column_int64(3)));
          break;
      }
      if (condition) conditions.push_back(std::move(condition));
    }
  }
  return conditions;
}

// Changes only the search row: conditions refer to the search by id and need no update.
void SavedSearchDBTable::rename(SavedSearchID search_id, const std::string& new_name) {
  update_text_by_id_2(search_id.id, "name", new_name);
}
