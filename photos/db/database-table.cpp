#include "database-table.h"

#include <giomm/file.h>
#include <giomm/init.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "common/log.h"
#include "common/printf.h"
#include "photos/util/file-utilities.h"

namespace {

const Halcyra::Sqlite::ErrorMap library_errors{
    &DatabaseError::domain,
    [](int result) { return int(DatabaseError::code_for(result).value_or(DatabaseError::GENERAL)); }};

// Its close is deferred while a statement handed out by select_by_id is still alive.
Halcyra::Sqlite::Connection library(library_errors);
int transaction_depth = 0;
uint64_t connections_opened = 0;
std::function<void(const std::string&)> panic_handler;
// The connection is opened without SQLite's own mutex, which every column read would take: only the
// thread that opened it may use it.
std::thread::id owner_thread;

constexpr const char* MEMORY_DATABASE = ":memory:";

// Preparing it reads the schema, so it fails on a file that is not a readable database.
constexpr const char* PROBE_SQL =
    "CREATE TABLE IF NOT EXISTS VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version "
    "TEXT, "
    "user_data TEXT NULL)";

[[noreturn]] void panic(const std::string& message) {
  if (panic_handler) {
    panic_handler(message);
  } else {
    HLOG_CRITICAL("%s", message.c_str());
  }
  std::exit(1);
}

std::string current_message() { return library.error_message(); }

void check_owner_thread() {
#ifndef NDEBUG
  if (std::this_thread::get_id() != owner_thread)
    HLOG_FATAL("the photo database is used off the thread that opened it");
#endif
}

// Only these results mean the file itself is broken. Anything else (a lock held by another process, a
// permission problem, a full disk) says nothing about the contents, and restoring over it would throw
// away everything written since the backup.
bool is_damaged_database(int result) {
  int primary = result & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void try_remove(const Glib::RefPtr<Gio::File>& file) {
  try {
    file->remove();
  } catch (const Glib::Error&) {
  }
}

// Puts filename.bak in the place of the damaged filename, which is moved aside under a name of its
// own; nothing is overwritten or deleted. A failed step undoes the earlier ones, so a failure leaves
// the files as they were.
bool restore_from_backup(const std::string& filename) {
  Glib::RefPtr<Gio::File> target = Gio::File::create_for_path(filename);
  Glib::RefPtr<Gio::File> backup = Gio::File::create_for_path(filename + ".bak");
  if (backup->query_file_type() != Gio::FILE_TYPE_REGULAR) {
    HLOG_WARNING("No backup %s to restore the damaged photo database from", backup->get_path().c_str());
    return false;
  }

  // Copy first, next to the target, so the final step is a rename within one folder.
  Glib::RefPtr<Gio::File> staged = Gio::File::create_for_path(filename + ".restoring");
  try {
    backup->copy(staged, Gio::FILE_COPY_OVERWRITE);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to copy %s: %s", backup->get_path().c_str(), error.what().c_str());
    try_remove(staged);
    return false;
  }

  Glib::RefPtr<Gio::File> aside;
  try {
    bool collision = false;
    aside = generate_unique_file(target->get_parent(), target->get_basename() + ".damaged", collision);
  } catch (const Glib::Error&) {
  }
  if (!aside) {
    HLOG_WARNING("Unable to find a name to keep the damaged photo database %s under", filename.c_str());
    try_remove(staged);
    return false;
  }

  // The claimed name is an empty placeholder of ours, so replacing it loses nothing.
  try {
    target->move(aside, Gio::FILE_COPY_OVERWRITE);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to move %s aside: %s", filename.c_str(), error.what().c_str());
    try_remove(staged);
    try_remove(aside);
    return false;
  }
  try {
    staged->move(target, Gio::FILE_COPY_NONE);
  } catch (const Glib::Error& error) {
    HLOG_WARNING("Unable to move %s into place: %s", staged->get_path().c_str(), error.what().c_str());
    try {
      aside->move(target, Gio::FILE_COPY_NONE);
    } catch (const Glib::Error& undo_error) {
      HLOG_CRITICAL("Unable to move %s back: %s", aside->get_path().c_str(), undo_error.what().c_str());
    }
    try_remove(staged);
    return false;
  }
  HLOG_WARNING("Photo database %s was damaged: restored it from %s and kept the damaged file as %s",
               filename.c_str(), backup->get_path().c_str(), aside->get_path().c_str());
  return true;
}

bool is_regular_of_size(const std::string& path, bool empty) {
  try {
    auto info = Gio::File::create_for_path(path)->query_info(G_FILE_ATTRIBUTE_STANDARD_TYPE
                                                             "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                             Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
    return info->get_file_type() == Gio::FILE_TYPE_REGULAR && (info->get_size() == 0) == empty;
  } catch (const Glib::Error&) {
    return false;
  }
}

bool is_empty_beside_backup(const std::string& filename) {
  return is_regular_of_size(filename, true) && is_regular_of_size(filename + ".bak", false);
}

}  // namespace

int DatabaseTable::busy_timeout_ms = 5000;

void DatabaseTable::set_panic_handler(std::function<void(const std::string& message)> handler) {
  panic_handler = std::move(handler);
}

sqlite3* DatabaseTable::db() {
  check_owner_thread();
  return library.get_handle();
}

Halcyra::Sqlite::Connection& DatabaseTable::connection() {
  check_owner_thread();
  return library;
}

int DatabaseTable::in_transaction() { return transaction_depth; }

uint64_t DatabaseTable::connection_serial() { return connections_opened; }

void DatabaseTable::prepare_db(const std::string& filename) {
  ++connections_opened;
  owner_thread = std::this_thread::get_id();
  int result = library.open(filename, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  if (result != SQLITE_OK)
    panic(
        Halcyra::format("Unable to open/create photo database %s: error code %d", filename.c_str(), result));
  // Another process that only reads the library (a backup, a viewer) holds its lock for a moment; a
  // commit meanwhile waits for it instead of failing and discarding the whole batch.
  library.set_busy_timeout_msec(busy_timeout_ms);

  if (filename == MEMORY_DATABASE) return;
  Glib::RefPtr<Gio::FileInfo> info;
  try {
    info = Gio::File::create_for_path(filename)->query_info(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
  } catch (const Glib::Error& error) {
    panic(Halcyra::format("Error accessing database file:\n %s\n\nError was: \n%s", filename.c_str(),
                          error.what().c_str()));
  }
  if (!info->get_attribute_boolean(G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE))
    panic(Halcyra::format("Unable to write to photo database file:\n %s", filename.c_str()));
}

void DatabaseTable::init(const std::string& filename) {
  Gio::init();
  // SQLite takes an empty file for a new library, which would hide every photo the backup still has.
  if (filename != MEMORY_DATABASE && is_empty_beside_backup(filename)) restore_from_backup(filename);
  prepare_db(filename);

  int result = SQLITE_OK;
  Halcyra::Sqlite::Statement probe = Halcyra::Sqlite::Statement::prepare(library, PROBE_SQL, result);
  if (!probe) {
    std::string message = current_message();
    if (filename == MEMORY_DATABASE || !is_damaged_database(result))
      panic(Halcyra::format("Unable to read photo database %s: error code %d (%s)", filename.c_str(), result,
                            message.c_str()));
    library.close();
    restore_from_backup(filename);
    prepare_db(filename);
    probe = Halcyra::Sqlite::Statement::prepare(library, PROBE_SQL, result);
    if (!probe)
      panic(Halcyra::format(
          "Photo database %s is damaged and could not be restored from its backup: error code %d (%s)",
          filename.c_str(), result, current_message().c_str()));
  }

  result = library.exec("PRAGMA synchronous=OFF");
  if (result != SQLITE_OK) warning("Unable to disable synchronous mode", result);
  // Made and removed at each commit, the rollback journal took a fresh inode each time, and on a busy
  // disk the commit waited on the main loop for the file system to read that inode's block. It is
  // emptied instead, and stays until the program ends; an empty journal is never rolled back.
  result = library.exec("PRAGMA journal_mode=TRUNCATE");
  if (result != SQLITE_OK) warning("Unable to keep the rollback journal", result);
}

void DatabaseTable::terminate() {
  remove_kept_journal();
  library.close();
}

void DatabaseTable::remove_kept_journal() { library.exec("PRAGMA journal_mode=DELETE"); }

void DatabaseTable::fatal(const std::string& op, int result) {
  HLOG_FATAL("%s: [%d] %s", op.c_str(), result, current_message().c_str());
}

void DatabaseTable::warning(const std::string& op, int result) {
  HLOG_WARNING("%s: [%d] %s", op.c_str(), result, current_message().c_str());
}

void DatabaseTable::throw_error(const std::string& method, int result) {
  if (Halcyra::Sqlite::is_failure(result)) library.raise(method.c_str(), result);
}

void DatabaseTable::create_schema(const char* op, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) {
    Halcyra::Sqlite::Statement create = prepare(sql);
    int result = create.step();
    if (result != SQLITE_DONE) fatal(op, result);
  }
}

Halcyra::Sqlite::Statement DatabaseTable::prepare(const std::string& sql) {
  check_owner_thread();
  int result = SQLITE_OK;
  Halcyra::Sqlite::Statement statement = Halcyra::Sqlite::Statement::prepare(library, sql, result);
  if (!statement)
    HLOG_FATAL("preparing \"%s\": assertion failed: (%s) [%d] %s", sql.c_str(), "res == Sqlite.OK", result,
               current_message().c_str());
  return statement;
}

bool DatabaseTable::has_column(const std::string& table_name, const std::string& column_name) {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("PRAGMA table_info(%s)", table_name.c_str()));
  for (;;) {
    int result = statement.step();
    if (result == SQLITE_DONE) return false;
    if (result != SQLITE_ROW) fatal("has_column " + table_name, result);
    if (statement.column_text(1) == column_name) return true;
  }
}

bool DatabaseTable::has_table(const std::string& table_name) {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("PRAGMA table_info(%s)", table_name.c_str()));
  return statement.step() != SQLITE_DONE;
}

bool DatabaseTable::add_column(const std::string& table_name, const std::string& column_name,
                               const std::string& column_constraints) {
  // SQLite refuses a duplicate or otherwise impossible column when preparing, not when stepping; both
  // are the same failure to the upgrade that asked.
  std::string sql = Halcyra::format("ALTER TABLE %s ADD COLUMN %s %s", table_name.c_str(),
                                    column_name.c_str(), column_constraints.c_str());
  check_owner_thread();
  int result = SQLITE_OK;
  Halcyra::Sqlite::Statement statement = Halcyra::Sqlite::Statement::prepare(library, sql, result);
  if (statement) result = statement.step();
  if (result != SQLITE_DONE) {
    HLOG_CRITICAL("Unable to add column %s %s %s: (%d) %s", table_name.c_str(), column_name.c_str(),
                  column_constraints.c_str(), result, current_message().c_str());
    return false;
  }
  return true;
}

bool DatabaseTable::ensure_column(const std::string& table_name, const std::string& column_name,
                                  const std::string& column_constraints, const std::string& upgrade_msg) {
  if (!has_table(table_name) || has_column(table_name, column_name)) return true;
  HLOG_MESSAGE("%s", upgrade_msg.c_str());
  return add_column(table_name, column_name, column_constraints);
}

void DatabaseTable::begin_transaction() {
  if (transaction_depth++ != 0) return;
  check_owner_thread();
  int result = library.exec("BEGIN TRANSACTION");
  if (result != SQLITE_OK) fatal("begin_transaction", result);
}

void DatabaseTable::commit_transaction() {
  if (transaction_depth <= 0) HLOG_FATAL("commit_transaction: assertion failed: (%s)", "in_transaction > 0");
  if (--transaction_depth > 0) return;
  check_owner_thread();
  int result = library.exec("COMMIT TRANSACTION");
  if (result == SQLITE_OK) return;
  Glib::Error error = library.make_error("commit_transaction", result);
  // A failed COMMIT can leave the transaction open, and the next begin would then fail for good:
  // end it, so the depth of 0 matches the connection.
  if (!library.get_autocommit()) {
    int rollback = library.exec("ROLLBACK TRANSACTION");
    if (rollback != SQLITE_OK) warning("Unable to roll back the failed commit", rollback);
  }
  throw error;
}

bool DatabaseTable::exists_by_id(int64_t id) const {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("SELECT id FROM %s WHERE id=?", table_name_.c_str()));
  statement.bind_int64(1, id);
  int result = statement.step();
  if (result != SQLITE_ROW && result != SQLITE_DONE)
    fatal(Halcyra::format("exists_by_id [%s] %s", std::to_string(id).c_str(), table_name_.c_str()), result);
  return result == SQLITE_ROW;
}

std::optional<Halcyra::Sqlite::Statement> DatabaseTable::select_by_id(int64_t id,
                                                                      const std::string& columns) const {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("SELECT %s FROM %s WHERE id=?", columns.c_str(), table_name_.c_str()));
  statement.bind_int64(1, id);
  int result = statement.step();
  if (result != SQLITE_ROW && result != SQLITE_DONE)
    fatal(Halcyra::format("select_by_id [%s] %s %s", std::to_string(id).c_str(), table_name_.c_str(),
                          columns.c_str()),
          result);
  if (result != SQLITE_ROW) return std::nullopt;
  return statement;
}

Halcyra::Sqlite::Statement DatabaseTable::prepare_update_by_id(int64_t id, const std::string& column) const {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("UPDATE %s SET %s=? WHERE id=?", table_name_.c_str(), column.c_str()));
  statement.bind_int64(2, id);
  return statement;
}

bool DatabaseTable::execute_update_by_id(Halcyra::Sqlite::Statement& statement) {
  int result = statement.step();
  if (result != SQLITE_DONE) fatal("execute_update_by_id", result);
  return true;
}

bool DatabaseTable::update_text_by_id(int64_t id, const std::string& column, const std::string& text) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_text(1, text);
  return execute_update_by_id(statement);
}

bool DatabaseTable::update_int_by_id(int64_t id, const std::string& column, int value) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_int(1, value);
  return execute_update_by_id(statement);
}

bool DatabaseTable::update_int64_by_id(int64_t id, const std::string& column, int64_t value) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_int64(1, value);
  return execute_update_by_id(statement);
}

void DatabaseTable::update_text_by_id_2(int64_t id, const std::string& column,
                                        const std::string& text) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_text(1, text);
  int result = statement.step();
  if (result != SQLITE_DONE)
    throw_error(
        Halcyra::format("DatabaseTable.update_text_by_id_2 %s.%s", table_name_.c_str(), column.c_str()),
        result);
}

void DatabaseTable::update_int_by_id_2(int64_t id, const std::string& column, int value) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_int(1, value);
  int result = statement.step();
  if (result != SQLITE_DONE)
    throw_error(
        Halcyra::format("DatabaseTable.update_int_by_id_2 %s.%s", table_name_.c_str(), column.c_str()),
        result);
}

void DatabaseTable::update_int64_by_id_2(int64_t id, const std::string& column, int64_t value) const {
  Halcyra::Sqlite::Statement statement = prepare_update_by_id(id, column);
  statement.bind_int64(1, value);
  int result = statement.step();
  if (result != SQLITE_DONE)
    throw_error(
        Halcyra::format("DatabaseTable.update_int64_by_id_2 %s.%s", table_name_.c_str(), column.c_str()),
        result);
}

void DatabaseTable::delete_by_id(int64_t id) const {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("DELETE FROM %s WHERE id=?", table_name_.c_str()));
  statement.bind_int64(1, id);
  int result = statement.step();
  if (result != SQLITE_DONE) throw_error(table_name_ + ".remove", result);
}

int DatabaseTable::get_row_count() const {
  Halcyra::Sqlite::Statement statement =
      prepare(Halcyra::format("SELECT COUNT(id) AS RowCount FROM %s", table_name_.c_str()));
  int result = statement.step();
  if (result != SQLITE_ROW) {
    HLOG_CRITICAL("Unable to retrieve row count on %s: (%d) %s", table_name_.c_str(), result,
                  current_message().c_str());
    return 0;
  }
  return statement.column_int(0);
}
