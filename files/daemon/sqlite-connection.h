#pragma once
// One SQLite connection, closed with its owner. Failures come back as SQLite result codes with
// SQLite's own message, because the daemon reports exactly those to its callers' logs.
#include <sqlite3.h>

#include <memory>
#include <string>

namespace Vindle {

class SqliteConnection {
 public:
  SqliteConnection() = default;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens `path` for reading and writing, creating it when missing. Any previous connection is
  // closed first, so a failed open leaves none.
  int open(const std::string& path);
  void close();
  bool is_open() const { return static_cast<bool>(db_); }

  // Runs SQL without results (pragmas, fixed statements).
  int exec(const char* sql);

  // The message of the last failure; while closed, the reason the last open failed.
  std::string error_message() const;
  // The code a statement gets when there is no connection to run it on.
  int closed_code() const { return closed_code_; }

  sqlite3* get() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
  int closed_code_ = SQLITE_CANTOPEN;
  std::string closed_message_ = "database is not open";
};

}  // namespace Vindle
