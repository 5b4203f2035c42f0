#pragma once
// One open SQLite handle of a database: SQL text and files, prepared statements, pragmas, the busy
// time-out and synchronous transactions. A connection is used by one thread at a time and locks
// nothing; it is open from construction to destruction.
#include <giomm/cancellable.h>
#include <giomm/file.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mail/engine/db/context.h"
#include "mail/engine/db/db.h"

struct sqlite3;

namespace Mirel::Db {

class Database;
class Result;
class Statement;

class Connection : public Context, public std::enable_shared_from_this<Connection> {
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

  int get_busy_timeout_msec() const { return busy_timeout_; }
  void set_busy_timeout_msec(int msec);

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

  int64_t get_last_insert_rowid() const;
  int get_last_modified_rows() const;
  int get_total_modified_rows() const;

  // "[number] basename of the database file".
  std::string to_string() const;
  int get_number() const { return number_; }

  // The raw handle, for preparers that register SQL functions or tokenizers; owned by the connection.
  sqlite3* get_handle() const { return handle_.get(); }
  // SQLite's message for the last failure on this handle.
  const char* error_message() const;

 private:
  struct HandleCloser {
    void operator()(sqlite3* handle) const;
  };

  struct StatementCache;
  struct StatementReturn;

  Connection(Database& database, int number);
  void take_back(Statement* statement);

  Database* database_;
  int number_;
  int busy_timeout_ = 0;
  std::unique_ptr<sqlite3, HandleCloser> handle_;
  // After the handle, so the kept statements are finalized before it closes.
  std::unique_ptr<StatementCache> statements_;
};

}  // namespace Mirel::Db
