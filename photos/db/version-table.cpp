/*
 * Reads and writes the library's schema version and the program version stored beside it.
 * set_version first calls get_version to learn whether a row exists, and inserts or updates
 * accordingly; update_version only updates. A result code that SQLite should not give for the
 * statement ends in fatal rather than in an exception raised here.
 */
#include "version-table.h"

#include "common/printf.h"

std::shared_ptr<VersionTable> VersionTable::get_instance() {
  return per_connection<VersionTable>([] {
    create_schema("create version table",
                  {"CREATE TABLE IF NOT EXISTS VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, "
                   "app_version "
                   "TEXT, user_data TEXT NULL)"});
    std::shared_ptr<VersionTable> table(new VersionTable());
    table->set_table_name("VersionTable");
    return table;
  });
}

VersionTable::Version VersionTable::get_version() {
  Halcyra::Sqlite::Statement statement =
      prepare("SELECT schema_version, app_version FROM VersionTable ORDER BY schema_version DESC LIMIT 1");
  int result = statement.step();
  // An empty table yields the default Version, whose schema_version of -1 is what set_version
  // tests for.
  if (result == SQLITE_DONE) return {};
  if (result != SQLITE_ROW) fatal("get_version", result);
  return {statement.column_int(0), statement.column_nullable_text(1)};
}

void VersionTable::set_version(int schema_version, const std::string& app_version,
                               const std::optional<std::string>& user_data) {
  // Both statements take the same three values in the same order, so the binds below serve either
  // one. On a new library get_version gives -1 and a row is inserted; with a stored version of 5
  // that row is rewritten instead.
  Halcyra::Sqlite::Statement statement =
      prepare(get_version().schema_version == -1
                  ? "INSERT INTO VersionTable (schema_version, app_version, user_data) VALUES (?,?, ?)"
                  : "UPDATE VersionTable SET schema_version=?, app_version=?, user_data=?");
  statement.bind_int(1, schema_version);
  statement.bind_text(2, app_version);
  if (user_data)
    statement.bind_text(3, *user_data);
  else
    statement.bind_null(3);
  int result = statement.step();
  if (result != SQLITE_DONE)
    fatal(Halcyra::format("set_version %d %s %s", schema_version, app_version.c_str(),
                          user_data ? user_data->c_str() : "(null)"),
          result);
}

void VersionTable::update_version(int schema_version, const std::string& app_version) {
  // Without a row this changes nothing and still ends in SQLITE_DONE, so set_version has to have
  // inserted one before.
  Halcyra::Sqlite::Statement statement = prepare("UPDATE VersionTable SET schema_version=?, app_version=?");
  statement.bind_int(1, schema_version);
  statement.bind_text(2, app_version);
  int result = statement.step();
  if (result != SQLITE_DONE) fatal(Halcyra::format("update_version %d", schema_version), result);
}
