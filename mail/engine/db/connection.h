#pragma once
// One open SQLite handle of a database: SQL text and files, prepared statements, pragmas, the busy
// time-out and synchronous transactions, on the suite's SQLite holder, whose failures it raises in the
// database error domain with the database's path and the statement's SQL. A connection is used by one
// thread at a time and locks nothing; it is open from construction to destruction.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/sqlite/connection.h"
#include "mail/engine/db/context.h"
#include "mail/engine/db/db.h"

namespace Mirel::Db {

class Database;
class Result;
class Statement;

class Connection : public Context,
                   public Halcyra::Sqlite::Connection,
                   public std::enable_shared_from_this<Connection> {
 public:
  // Opens `database`'s file with SQLite's open flags; used by the database, which computes them.
  static std::shared_ptr<Connection> create(Database& database, int sqlite_flags,
                                            const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  ~Connection() override;

  Database* get_database() const override { return database_; }
  Connection* get_connection() const override { return const_cast<Connection*>(this); }

  // Runs one or more statements separated by semicolons.
  void exec(const std::string& sql, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // Runs a file's text as SQL; its reads are not cancellable.
  void exec_file(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // A result already stepped to its first row.
  std::shared_ptr<Result> query(const std::string& sql,
                                const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // Each text is prepared once and kept: a statement comes back to the connection when its last
  // reference goes (reset, its bindings and held buffers let go), and a later prepare of the same text
  // takes it again. A statement still in use when the same text is asked for again is not shared.
  std::shared_ptr<Statement> prepare(const std::string& sql);

  void set_busy_timeout_msec(int msec);
  // Its close leaves the write-ahead log as it is, even as the file's last connection: the open's own
  // connection would otherwise checkpoint it, and wait for the disk, while a window waits. `false`
  // gives it back the usual checkpoint at close.
  void keep_log_at_close(bool keep = true);

  bool get_pragma_bool(const std::string& name);
  int get_pragma_int(const std::string& name);
  int64_t get_pragma_int64(const std::string& name);
  std::string get_pragma_string(const std::string& name);
  void set_pragma_bool(const std::string& name, bool value);
  void set_pragma_int(const std::string& name, int value);
  void set_pragma_int64(const std::string& name, int64_t value);
  void set_pragma_string(const std::string& name, const std::string& value);

  int get_user_version_number() { return get_pragma_int("user_version"); }
  void set_user_version_number(int version) { set_pragma_int("user_version", version); }
  int get_schema_version_number() { return get_pragma_int("schema_version"); }
  bool get_foreign_keys() { return get_pragma_bool("foreign_keys"); }
  void set_foreign_keys(bool on) { set_pragma_bool("foreign_keys", on); }
  bool get_recursive_triggers() { return get_pragma_bool("recursive_triggers"); }
  void set_recursive_triggers(bool on) { set_pragma_bool("recursive_triggers", on); }
  bool get_secure_delete() { return get_pragma_bool("secure_delete"); }
  void set_secure_delete(bool on) { set_pragma_bool("secure_delete", on); }
  SynchronousMode get_synchronous();
  void set_synchronous(SynchronousMode mode);
  int64_t get_free_page_count() { return get_pragma_int64("freelist_count"); }
  int64_t get_total_page_count() { return get_pragma_int64("page_count"); }
  int get_page_size() { return get_pragma_int("page_size"); }

  // Begins a transaction of `type`, runs `method` and commits or rolls back as it decides. A method that
  // throws is rolled back and its own error comes out; a commit that fails is rolled back and raised.
  TransactionOutcome exec_transaction(TransactionType type, const TransactionMethod& method,
                                      const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

  // Its two ends, for a caller that holds the database's writer turn itself and may finish on another
  // thread. With `keep_if_busy`, a COMMIT that fails only because other connections still read
  // leaves the transaction open for another try and returns false; any other failed commit is rolled
  // back and raised.
  void begin_transaction(TransactionType type, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  bool end_transaction(TransactionOutcome outcome, bool keep_if_busy = false);
  // Rolls back what is open, logging a failure.
  void roll_back_transaction();

  // "[number] basename of the database file".
  std::string to_string() const;
  int get_number() const { return number_; }

  // "(method path) [err=N] - SQLite's message (sql)", in the database error domain.
  Glib::Error make_error(const char* method, int result, std::string_view sql = {}) const override;

 private:
  struct StatementReturn;

  Connection(Database& database, int number);

  Database* database_;
  int number_;
};

}  // namespace Mirel::Db
