#pragma once
// A prepared statement of one connection, on the suite's SQLite statement: binding by 0-based index
// (values always travel as parameters, never as SQL text), executing, resetting and looking up result
// columns. Used on the thread of its connection.
#include <giomm/cancellable.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite/statement.h"
#include "mail/engine/db/context.h"
#include "mail/engine/db/db.h"

namespace Mirel::Memory {
class Buffer;
}

namespace Mirel::Db {

class Connection;
class Result;

class Statement : public Context,
                  public Halcyra::Sqlite::Statement,
                  public std::enable_shared_from_this<Statement> {
 public:
  ~Statement() override;

  Statement* get_statement() const override { return const_cast<Statement*>(this); }
  Connection* get_connection() const override { return connection_; }

  // The SQL being prepared while that is under way (so a preparation error names it), SQLite's copy after.
  std::string get_sql() const;

  int get_column_count() const { return column_count(); }
  std::string get_column_name(int index) const { return column_name(index); }
  // Case-insensitive; the later of two columns of one name wins; -1 when there is none.
  int get_column_index(const std::string& name) { return column_index(name); }

  // A result stepped to its first row.
  std::shared_ptr<Result> exec(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  int64_t exec_insert(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  int exec_get_modified(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});

  Statement& reset(ResetScope scope);

  // Indexes are 0-based. Each returns the statement so that binds chain.
  Statement& bind_double(int index, double value);
  Statement& bind_int(int index, int value);
  Statement& bind_int64(int index, int64_t value);
  Statement& bind_uint(int index, unsigned value);
  Statement& bind_long(int index, long value);
  Statement& bind_bool(int index, bool value);
  Statement& bind_null(int index);
  // -1, the engine's invalid row id, binds NULL.
  Statement& bind_rowid(int index, int64_t rowid);
  // A private copy; null binds NULL.
  Statement& bind_string(int index, const char* value);
  Statement& bind_string(int index, std::string_view value);
  // A buffer that lends its memory as a string is bound without a copy and held as long as the
  // statement; any other is copied; null binds NULL.
  Statement& bind_string_buffer(int index, std::shared_ptr<Memory::Buffer> buffer);

  sigc::signal<void()>& signal_executed() { return signal_executed_; }
  sigc::signal<void()>& signal_resetted() { return signal_resetted_; }
  sigc::signal<void()>& signal_bindings_cleared() { return signal_bindings_cleared_; }

 protected:
  bool rewind_for_reuse() override;

 private:
  friend class Connection;
  friend class Result;

  // Prepares the first statement of `sql`; text after it is ignored. Made and kept by the connection
  // (Connection::prepare), whose references keep it alive while the statement is used.
  static std::unique_ptr<Statement> create(Connection& connection, const std::string& sql);
  Statement(Connection& connection, const std::string& sql);
  std::shared_ptr<Result> step_once(const Glib::RefPtr<Gio::Cancellable>& cancellable);

  Connection* connection_;
  std::vector<std::shared_ptr<Memory::Buffer>> held_buffers_;
  sigc::signal<void()> signal_executed_;
  sigc::signal<void()> signal_resetted_;
  sigc::signal<void()> signal_bindings_cleared_;
  // Counts reset(), which finishes every result still open on the statement.
  uint64_t resets_ = 0;
};

}  // namespace Mirel::Db
