#pragma once
// One prepared statement, finalized with its holder: typed binding (values only ever travel as
// parameters, never as SQL text), stepping, and typed column reads. Positions of parameters count from
// 1 and columns from 0, as SQLite counts them. Used on the thread of its connection.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Halcyra::Sqlite {

class Connection;

class Statement {
 public:
  // An empty holder: no statement, every step fails as MISUSE.
  Statement() = default;
  // Prepares the first statement of `sql` (text after it is ignored); prepare_code() says how that went.
  // Without an open connection it carries the connection's closed code, and every step fails with it.
  // Text with no statement in it (blank, or only a comment) prepares to no handle, with code OK.
  Statement(Connection& connection, std::string_view sql);
  // The statement, or an empty holder with `result` set when it does not prepare.
  static Statement prepare(Connection& connection, std::string_view sql, int& result);
  virtual ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepare_code() const { return prepare_code_; }
  bool ok() const { return prepare_code_ == SQLITE_OK; }
  explicit operator bool() const { return static_cast<bool>(handle_); }
  sqlite3_stmt* get_handle() const { return handle_.get(); }
  Connection* get_connection() const { return connection_; }
  // The text as it was given to prepare, which is what kept statements are found by.
  const std::string& get_text() const { return text_; }
  // SQLite's copy of the statement's text; empty without a handle.
  std::string sql() const;

  // SQLITE_ROW, SQLITE_DONE or the failure.
  int step();
  // Rewinds, keeping the bindings; returns the result of the last step, as SQLite does.
  int reset();
  int clear_bindings();

  // A bind that fails raises the connection's error for it. Each returns the statement, so binds chain.
  Statement& bind_int(int position, int value);
  Statement& bind_int64(int position, int64_t value);
  Statement& bind_double(int position, double value);
  Statement& bind_null(int position);
  // A private copy; an empty view binds the empty text, not NULL.
  Statement& bind_text(int position, std::string_view value);
  // Not copied: `value` must stay alive and unchanged until the statement is reset or rebound.
  Statement& bind_static_text(int position, const char* value);
  // NULL for none: the writing half of column_nullable_text.
  Statement& bind_nullable_text(int position, const std::optional<std::string>& value);

  int column_count() const;
  std::string column_name(int column) const;
  // Case-insensitive (UTF-8 lower case); the later of two columns of one name wins; -1 when there is none.
  int column_index(const std::string& name);
  int column_type(int column) const;
  bool column_is_null(int column) const { return column_type(column) == SQLITE_NULL; }
  int column_int(int column) const;
  int64_t column_int64(int column) const;
  double column_double(int column) const;
  // Borrowed from SQLite until the next step, reset or finalization; null for NULL.
  const char* column_chars(int column) const;
  int column_bytes(int column) const;
  // Every byte of the value; the empty text for NULL.
  std::string column_text(int column) const;
  // None for NULL.
  std::optional<std::string> column_nullable_text(int column) const;

 protected:
  // Back to a freshly prepared state for its next user: rewound, bindings cleared. False when it cannot
  // be, and the statement is then not kept. A statement type that holds more per use lets go of it here.
  virtual bool rewind_for_reuse();
  friend class Connection;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* handle) const { sqlite3_finalize(handle); }
  };
  void check_bind(const char* method, int result) const;

  Connection* connection_ = nullptr;
  std::string text_;
  std::unique_ptr<sqlite3_stmt, Finalizer> handle_;
  int prepare_code_ = SQLITE_MISUSE;
  bool column_map_built_ = false;
  // By lower-cased name.
  std::unordered_map<std::string, int> column_map_;
};

}  // namespace Halcyra::Sqlite
