/*
 * Prepares SQL for one connection, binds parameters and runs the statement through Result, which
 * does the stepping. Binds come first, then an exec method, then reset() before the next run. Each
 * reset raises a count that open results compare with their own to learn that they are over.
 * Signals tell listeners of executions, resets and cleared bindings.
 */
#include "mail/engine/db/statement.h"

#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-string-buffer.h"

namespace Mirel::Db {

Statement::Statement(Connection& connection, const std::string& sql)
    : Halcyra::Sqlite::Statement(connection, sql), connection_(&connection) {}

Statement::~Statement() = default;

std::unique_ptr<Statement> Statement::create(Connection& connection, const std::string& sql) {
  std::unique_ptr<Statement> statement(new Statement(connection, sql));
  // Preparation is checked here, not in the constructor, so that the error is built from a
  // complete object whose get_sql() can name the text.
  statement->throw_on_error("Statement.ctor", statement->prepare_code(), sql.c_str());
  return statement;
}

// Buffers are let go only after the base has rewound, because text bound without a copy points
// into their memory. The slots go too, or those of the previous user would fire for the next.
bool Statement::rewind_for_reuse() {
  if (!Halcyra::Sqlite::Statement::rewind_for_reuse()) return false;
  held_buffers_.clear();
  signal_executed_.clear();
  signal_resetted_.clear();
  signal_bindings_cleared_.clear();
  return true;
}

std::string Statement::get_sql() const {
  // While it prepares (so a preparation error names it) the text given; SQLite's copy after.
  return get_handle() ? sql() : get_text();
}

std::shared_ptr<Result> Statement::step_once(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  // shared_from_this() needs a shared owner, so the pointer from create() has to be turned into a
  // shared_ptr before anything is executed. If the first step throws, the executed signal is not
  // sent.
  auto result = Result::create(shared_from_this(), cancellable);
  signal_executed_.emit();
  return result;
}

std::shared_ptr<Result> Statement::exec(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  return step_once(cancellable);
}

int64_t Statement::exec_insert(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto result = Result::create(shared_from_this(), cancellable);
  // This drops the Result; it does not reset the statement, whose reset count stays as it is.
  result.reset();
  // Read before the signal goes out, since a slot could insert another row on this connection and
  // change the answer.
  int64_t rowid = connection_->get_last_insert_rowid();
  signal_executed_.emit();
  return rowid;
}

int Statement::exec_get_modified(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto result = Result::create(shared_from_this(), cancellable);
  result.reset();
  // Taken ahead of the signal for the same reason as the row id in exec_insert().
  int modified = connection_->get_last_modified_rows();
  signal_executed_.emit();
  return modified;
}

Statement& Statement::reset(ResetScope scope) {
  if (scope == ResetScope::CLEAR_BINDINGS) throw_on_error("Statement.clear_bindings", clear_bindings());
  throw_on_error("Statement.reset", Halcyra::Sqlite::Statement::reset());
  // Counted only when the calls above succeeded, and before the signals, so that slots already see
  // the old results as finished.
  ++resets_;
  if (scope == ResetScope::CLEAR_BINDINGS) signal_bindings_cleared_.emit();
  signal_resetted_.emit();
  return *this;
}

Statement& Statement::bind_double(int index, double value) {
  // SQLite numbers parameters from 1, so index 0 here is its parameter 1. Result columns count
  // from 0 on both sides and need no shift.
  Halcyra::Sqlite::Statement::bind_double(index + 1, value);
  return *this;
}

Statement& Statement::bind_int(int index, int value) {
  Halcyra::Sqlite::Statement::bind_int(index + 1, value);
  return *this;
}

Statement& Statement::bind_int64(int index, int64_t value) {
  Halcyra::Sqlite::Statement::bind_int64(index + 1, value);
  return *this;
}

// Widened first, because 4000000000 would turn negative as an int; Result::uint_at() reads it back
// unchanged.
Statement& Statement::bind_uint(int index, unsigned value) {
  return bind_int64(index, static_cast<int64_t>(static_cast<uint64_t>(value)));
}

Statement& Statement::bind_long(int index, long value) { return bind_int64(index, value); }

Statement& Statement::bind_bool(int index, bool value) { return bind_int(index, value ? 1 : 0); }

Statement& Statement::bind_null(int index) {
  Halcyra::Sqlite::Statement::bind_null(index + 1);
  return *this;
}

Statement& Statement::bind_rowid(int index, int64_t rowid) {
  return rowid == -1 ? bind_null(index) : bind_int64(index, rowid);
}

Statement& Statement::bind_string(int index, const char* value) {
  if (!value) return bind_null(index);
  return bind_string(index, std::string_view(value));
}

Statement& Statement::bind_string(int index, std::string_view value) {
  bind_text(index + 1, value);
  return *this;
}

Statement& Statement::bind_string_buffer(int index, std::shared_ptr<Memory::Buffer> buffer) {
  if (!buffer) return bind_string(index, static_cast<const char*>(nullptr));
  if (auto* unowned = dynamic_cast<Memory::UnownedStringBuffer*>(buffer.get())) {
    bind_static_text(index + 1, unowned->to_unowned_string());
    // The statement now refers to the buffer's memory, so the buffer is kept here. Neither reset()
    // nor binding the index again releases it; that happens in rewind_for_reuse() or on
    // destruction.
    held_buffers_.push_back(std::move(buffer));
    return *this;
  }
  bind_text(index + 1, buffer->to_string());
  return *this;
}

}  // namespace Mirel::Db
