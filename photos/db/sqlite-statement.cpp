/*
 * Gives a prepared statement of the SQLite C API a single owner that can be moved but not copied.
 * The usual path is prepare, bind, step, then read the columns of the current row; a stepped
 * statement must be reset before it is bound again, or the bind fails and ends the program.
 * Results of prepare, step and reset go back to the caller, who has to look at them.
 */
#include "sqlite-statement.h"

#include "common/log.h"

// Finalizing a null handle does nothing, so empty and moved-from holders need no test.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this test, moving a holder onto itself would finalize the statement and then lose the
  // handle.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

SqliteStatement SqliteStatement::prepare(sqlite3* db, const std::string& sql, int& result) {
  sqlite3_stmt* stmt = nullptr;
  result = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return SqliteStatement();
  }
  return SqliteStatement(stmt);
}

std::string SqliteStatement::sql() const {
  const char* text = stmt_ ? sqlite3_sql(stmt_) : nullptr;
  return text ? text : "";
}

int SqliteStatement::step() { return sqlite3_step(stmt_); }

// Bound values survive a reset. The code returned repeats the error of the last step, if it
// failed.
int SqliteStatement::reset() { return sqlite3_reset(stmt_); }

void SqliteStatement::check_bind(int result, int position) const {
  if (result != SQLITE_OK)
    HLOG_FATAL("binding %d of \"%s\": assertion failed: (%s) [%d]", position, sql().c_str(),
               "res == Sqlite.OK", result);
}

void SqliteStatement::bind_int(int position, int value) {
  check_bind(sqlite3_bind_int(stmt_, position, value), position);
}

void SqliteStatement::bind_int64(int position, int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, position, value), position);
}

void SqliteStatement::bind_double(int position, double value) {
  check_bind(sqlite3_bind_double(stmt_, position, value), position);
}

void SqliteStatement::bind_text(int position, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so the view may die
  // right after. The explicit length means the text needs no terminating zero.
  check_bind(sqlite3_bind_text64(stmt_, position, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
             position);
}

void SqliteStatement::bind_null(int position) { check_bind(sqlite3_bind_null(stmt_, position), position); }

int SqliteStatement::column_count() const { return sqlite3_column_count(stmt_); }

int SqliteStatement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

int SqliteStatement::column_int(int column) const { return sqlite3_column_int(stmt_, column); }

int64_t SqliteStatement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double SqliteStatement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string SqliteStatement::column_text(int column) const {
  // The text must be fetched before its size: this call may convert the value to UTF-8, and the
  // byte count then refers to the converted form. Using that count also keeps embedded zero bytes.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

void SqliteStatement::bind_nullable_text(int position, const std::optional<std::string>& value) {
  if (value)
    bind_text(position, *value);
  else
    bind_null(position);
}

std::optional<std::string> SqliteStatement::column_nullable_text(int column) const {
  // Tested before the text is read, because column_text turns NULL into an empty text and the two
  // could no longer be told apart.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return column_text(column);
}
