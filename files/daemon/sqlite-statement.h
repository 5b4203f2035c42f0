#pragma once
// One prepared statement, finalized with its owner. Values are only ever bound as parameters.
#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace Vindle {

class SqliteConnection;

class SqliteStatement {
 public:
  // Prepares `sql` on `db`; prepare_code() tells whether that worked. Without an open connection
  // the statement carries the connection's closed code, and every step fails with it.
  SqliteStatement(const SqliteConnection& db, std::string_view sql);

  int prepare_code() const { return prepare_code_; }
  bool ok() const { return prepare_code_ == SQLITE_OK; }

  // Binds text to the 1-based parameter `index`.
  int bind_text(int index, std::string_view value);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Clears the bindings and rewinds, to run the statement again.
  void reset();

  // Rewinds the statement when it goes out of scope, so a kept statement holds no read transaction
  // open between calls.
  class Rewind {
   public:
    explicit Rewind(SqliteStatement& statement) : statement_(statement) {}
    ~Rewind() { statement_.reset(); }
    Rewind(const Rewind&) = delete;
    Rewind& operator=(const Rewind&) = delete;

   private:
    SqliteStatement& statement_;
  };

  int column_count() const;
  std::string column_name(int column) const;
  // The column's value as text; an empty string for NULL.
  std::string column_text(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
  int prepare_code_;
};

}  // namespace Vindle
