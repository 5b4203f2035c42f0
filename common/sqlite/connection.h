#pragma once
// One SQLite handle, closed with its holder: opening, plain SQL, the busy time-out, the statements it
// keeps for reuse, and its failures as Glib::Error in the owner's domain. Used by one thread at a time,
// though a kept statement may come back from another.
#include <glibmm/error.h>
#include <sqlite3.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/sqlite/error-map.h"

namespace Halcyra::Sqlite {

class Statement;

// Turns SQLite's global memory statistics off for the process, before SQLite initialises itself: with
// them on, every allocation of every connection takes one process-wide mutex, which the store's
// worker threads then queue on. Nothing of ours reads the statistics. Runs once, at the first open;
// false when SQLite was initialised before it (by another library), and the statistics stay on.
bool configure_process();

class Connection {
 public:
  explicit Connection(const ErrorMap& errors = default_error_map());
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens `path` with SQLite's open flags, closing any handle before. A failed open leaves no handle,
  // and error_message() keeps SQLite's reason; a file busy at open is still a usable handle (the busy
  // time-out governs later statements) and is kept, though BUSY is returned.
  int open(const std::string& path, int flags);
  void close();
  bool is_open() const { return static_cast<bool>(handle_); }
  // Owned by the connection; for registering SQL functions, tokenizers, hooks.
  sqlite3* get_handle() const { return handle_.get(); }

  // Runs one or more statements without results; the closed code while there is no handle.
  int exec(const char* sql);
  int exec(const std::string& sql) { return exec(sql.c_str()); }

  // How long a statement waits for another connection's lock before it fails as busy; kept across a
  // reopen. Setting the value already in force does nothing.
  int set_busy_timeout_msec(int msec);
  int get_busy_timeout_msec() const { return busy_timeout_; }

  // SQLite's message for the last failure; while closed, the reason the last open failed.
  std::string error_message() const;
  // The code a statement gets when there is no handle to run it on.
  int closed_code() const { return closed_code_; }

  int64_t get_last_insert_rowid() const;
  int get_last_modified_rows() const;
  int get_total_modified_rows() const;
  // False while a transaction is open.
  bool get_autocommit() const;

  // Kept statements. Each text is prepared once and kept: a statement given back (reset, its bindings
  // cleared) is taken again by the next request of the same text. A statement in use is not shared: a
  // second request of its text while it is out prepares another. The oldest goes when the cache is full.
  // Null when none of `sql` is kept.
  std::unique_ptr<Statement> take_kept(const std::string& sql);
  // Drops it instead when it cannot be made reusable, or when one of its text is kept already.
  void keep(std::unique_ptr<Statement> statement);
  struct KeptReturn {
    Connection* connection;
    void operator()(Statement* statement) const;
  };
  using Kept = std::unique_ptr<Statement, KeptReturn>;
  // A kept statement of `sql`, or a new one; it comes back to the cache when the holder goes, so it must
  // not outlive the connection. One that did not prepare is not kept.
  Kept prepare_kept(const std::string& sql);
  static constexpr size_t KEPT_CAPACITY = 96;

  const ErrorMap& get_error_map() const { return *errors_; }
  // The error for a failed `result` of `method` in this connection's domain; by default it reads
  // "(method) [result] - SQLite's message". `sql` is the statement's text, when there is one.
  virtual Glib::Error make_error(const char* method, int result, std::string_view sql = {}) const;
  [[noreturn]] void raise(const char* method, int result, std::string_view sql = {}) const;
  // Raises for a failed result; returns the others.
  int check(const char* method, int result, std::string_view sql = {}) const;

 private:
  struct Closer {
    void operator()(sqlite3* handle) const;
  };
  // A text's entry stays while its statement is out, empty, so giving it back allocates nothing.
  struct KeptStatements {
    struct Entry {
      std::string text;
      std::unique_ptr<Statement> statement;  // null while out
    };
    std::mutex lock;
    std::list<Entry> order;  // the most recently returned first
    // Keyed by the text held in its own entry.
    std::unordered_map<std::string_view, std::list<Entry>::iterator> by_sql;
  };

  void drop_kept();

  const ErrorMap* errors_;
  int busy_timeout_ = 0;
  int closed_code_ = SQLITE_CANTOPEN;
  std::string closed_message_ = "database is not open";
  std::unique_ptr<sqlite3, Closer> handle_;
  // After the handle, so the kept statements are finalized before it closes.
  std::unique_ptr<KeptStatements> kept_;
};

}  // namespace Halcyra::Sqlite
