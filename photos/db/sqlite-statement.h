#pragma once
// An owned prepared SQLite statement, finalized when the holder goes. Values are bound by position
// (from 1) and always as copies; columns are read by position (from 0).
//
// A value that cannot be bound is a programming error (a wrong position or type), so binding ends the
// program naming the statement instead of returning a result nobody checks.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt* owned) : stmt_(owned) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Prepares the whole text on the connection; an empty holder and the result code on failure.
  static SqliteStatement prepare(sqlite3* db, const std::string& sql, int& result);

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  std::string sql() const;

  int step();
  int reset();

  void bind_int(int position, int value);
  void bind_int64(int position, int64_t value);
  void bind_double(int position, double value);
  void bind_text(int position, std::string_view value);
  void bind_null(int position);
  // NULL for none: the writing half of column_nullable_text.
  void bind_nullable_text(int position, const std::optional<std::string>& value);

  int column_count() const;
  int column_type(int column) const;
  int column_int(int column) const;
  int64_t column_int64(int column) const;
  double column_double(int column) const;
  // The empty text for NULL.
  std::string column_text(int column) const;
  // None for NULL.
  std::optional<std::string> column_nullable_text(int column) const;

 private:
  void check_bind(int result, int position) const;

  sqlite3_stmt* stmt_ = nullptr;
};
