/*
 * Takes one statement through prepare, bind, step and column reads. A failed prepare is
 * remembered: binding and stepping then return prepare_code_, and column reads give zero or empty
 * text.
 */
#include "sqlite-statement.h"

#include "sqlite-connection.h"

namespace Vindle {

SqliteStatement::SqliteStatement(const SqliteConnection& db, std::string_view sql) {
  if (!db.is_open()) {
    prepare_code_ = db.closed_code();
    return;
  }
  sqlite3_stmt* raw = nullptr;
  // The length is passed along, so sql needs no terminating NUL.
  prepare_code_ = sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  stmt_.reset(raw);
  // Empty SQL prepares to no statement; that is nothing this daemon can run.
  if (prepare_code_ == SQLITE_OK && !stmt_) prepare_code_ = SQLITE_MISUSE;
}

int SqliteStatement::bind_text(int index, std::string_view value) {
  if (!stmt_) return prepare_code_;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may be gone before step() runs.
  return sqlite3_bind_text64(stmt_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::step() {
  if (!stmt_) return prepare_code_;
  return sqlite3_step(stmt_.get());
}

void SqliteStatement::reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_.get());
  // sqlite3_reset keeps bound values; without this call the last run's text would carry over.
  sqlite3_clear_bindings(stmt_.get());
}

int SqliteStatement::column_count() const { return stmt_ ? sqlite3_column_count(stmt_.get()) : 0; }

std::string SqliteStatement::column_name(int column) const {
  const char* name = stmt_ ? sqlite3_column_name(stmt_.get(), column) : nullptr;
  return name ? name : "";
}

std::string SqliteStatement::column_text(int column) const {
  if (!stmt_) return {};
  // Text comes before its length, because converting the value can change the byte count.
  const auto* text = sqlite3_column_text(stmt_.get(), column);
  if (!text) return {};
  // Blobs may hold NULs; keep every byte.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

}  // namespace Vindle
