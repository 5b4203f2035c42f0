#pragma once
// The base of every table of the photo library, and the one connection they all share.
//
// Each table class derives from this, has one instance per open connection, made by its get_instance
// (which creates the table with "CREATE TABLE IF NOT EXISTS" and sets the table name), and builds its
// statements on db(). The connection, the transaction depth and the panic handler are
// process-wide and used from the main loop only.
//
// Failures come in two styles, chosen per operation: the plain operations treat a failed step as a
// broken invariant and end the program naming the operation; the operations that throw raise a
// DatabaseError (Glib::Error) whose text reads "(method) [result] - SQLite's message".
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/sqlite/connection.h"
#include "common/sqlite/statement.h"
#include "photos/db/database-error.h"

class DatabaseTable {
 public:
  // The schema version this program writes and expects.
  static constexpr int SCHEMA_VERSION = 21;

  virtual ~DatabaseTable() = default;
  DatabaseTable(const DatabaseTable&) = delete;
  DatabaseTable& operator=(const DatabaseTable&) = delete;

  // Opens the shared connection on the file (":memory:" for an in-memory database), replacing one
  // opened before. A file that SQLite finds damaged is set aside under a new name, never overwritten,
  // and its ".bak" copy takes its place. A file that cannot be opened, written or read afterwards is
  // reported through the panic handler.
  // An empty file beside a backup is damaged too (a start that died while writing it): the backup is
  // restored and the empty file kept aside.
  static void init(const std::string& filename);
  // How long a statement waits for another process's lock on the file before it fails as busy; set
  // before init.
  static int busy_timeout_ms;
  static void terminate();
  // Removes the rollback journal that the connection keeps, emptied, between commits (see init); a
  // later commit makes and removes one of its own. For the program's end.
  static void remove_kept_journal();
  // The shared connection's handle; null before init and after terminate.
  static sqlite3* db();
  static Halcyra::Sqlite::Connection& connection();
  // Depth of the open nested transactions.
  static int in_transaction();

  // The photo program's fatal-error report (a modal dialog, then the end of the process). It is not
  // expected to return; when it does, the process ends anyway. Without one, the message is logged
  // as critical and the process exits with status 1.
  static void set_panic_handler(std::function<void(const std::string& message)> handler);

  // "op: [result] message" at error level, which ends the program.
  [[noreturn]] static void fatal(const std::string& op, int result);
  // The same line at warning level.
  static void warning(const std::string& op, int result);
  // Raises the DatabaseError for the result; OK, ROW and DONE raise nothing.
  static void throw_error(const std::string& method, int result);

  // Schema checks and additions for upgrades. Table and column names come from the program, never
  // from outside.
  static bool has_column(const std::string& table_name, const std::string& column_name);
  static bool has_table(const std::string& table_name);
  static bool add_column(const std::string& table_name, const std::string& column_name,
                         const std::string& column_constraints);
  // True without a change when the table is missing or has the column; else logs upgrade_msg and adds it.
  static bool ensure_column(const std::string& table_name, const std::string& column_name,
                            const std::string& column_constraints, const std::string& upgrade_msg);

  // Nested by a counter: only the outermost pair runs "BEGIN TRANSACTION" and "COMMIT TRANSACTION".
  // A commit that fails rolls the whole transaction back and throws DatabaseError, leaving the depth
  // at 0 with no transaction open.
  static void begin_transaction();
  static void commit_transaction();

  const std::string& get_table_name() const { return table_name_; }

  bool exists_by_id(int64_t id) const;
  // The statement stepped onto the row, for the caller to read `columns` by position; none when the
  // row does not exist.
  std::optional<Halcyra::Sqlite::Statement> select_by_id(int64_t id, const std::string& columns) const;

  // True once the update ran (also when no row has the id); a failed step ends the program.
  bool update_text_by_id(int64_t id, const std::string& column, const std::string& text) const;
  bool update_int_by_id(int64_t id, const std::string& column, int value) const;
  bool update_int64_by_id(int64_t id, const std::string& column, int64_t value) const;
  // The same, raising DatabaseError on a failed step.
  void update_text_by_id_2(int64_t id, const std::string& column, const std::string& text) const;
  void update_int_by_id_2(int64_t id, const std::string& column, int value) const;
  void update_int64_by_id_2(int64_t id, const std::string& column, int64_t value) const;

  // Raises DatabaseError; an id that is not there is no error.
  void delete_by_id(int64_t id) const;
  // 0, logged as critical, when the count cannot be read.
  int get_row_count() const;

 protected:
  DatabaseTable() = default;

  void set_table_name(const std::string& table_name) { table_name_ = table_name; }

  // The table's instance for the open connection: `make` (which creates the table) runs on first
  // use and again after init opens another connection, whose file may not have the table yet.
  template <class Table, class Make>
  static std::shared_ptr<Table> per_connection(Make make) {
    static std::shared_ptr<Table> instance;
    static uint64_t made_for = 0;
    if (!instance || made_for != connection_serial()) {
      instance = make();
      made_for = connection_serial();
    }
    return instance;
  }

  // Prepares on the shared connection; SQL that does not prepare is a programming error and ends the
  // program naming it.
  static Halcyra::Sqlite::Statement prepare(const std::string& sql);
  // Runs a table's CREATE statements on the shared connection; a failure is fatal, reported as `op`.
  static void create_schema(const char* op, std::initializer_list<const char*> statements);
  Halcyra::Sqlite::Statement prepare_update_by_id(int64_t id, const std::string& column) const;
  static bool execute_update_by_id(Halcyra::Sqlite::Statement& statement);

 private:
  static void prepare_db(const std::string& filename);
  // Counts the connections opened; each init opens a new one.
  static uint64_t connection_serial();

  std::string table_name_;
};
