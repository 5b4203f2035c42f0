#include "mail/engine/db/statement.h"

#include <sqlite3.h>

#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/memory/buffer.h"
#include "mail/engine/memory/unowned-string-buffer.h"

namespace Mirel::Db {

void Statement::HandleFinalizer::operator()(sqlite3_stmt* handle) const { sqlite3_finalize(handle); }

Statement::Statement(Connection& connection, std::string cache_key)
    : connection_(&connection), cache_key_(std::move(cache_key)) {}

Statement::~Statement() = default;

std::unique_ptr<Statement> Statement::create(Connection& connection, const std::string& sql) {
  std::unique_ptr<Statement> statement(new Statement(connection, sql));
  statement->preparing_sql_ = sql;
  sqlite3_stmt* handle = nullptr;
  int rc = sqlite3_prepare_v2(statement->connection_->get_handle(), sql.c_str(), -1, &handle, nullptr);
  statement->handle_.reset(handle);
  statement->throw_on_error("Statement.ctor", rc, sql.c_str());
  statement->preparing_sql_.clear();
  return statement;
}

bool Statement::make_reusable() {
  if (!handle_ || sqlite3_reset(handle_.get()) != SQLITE_OK ||
      sqlite3_clear_bindings(handle_.get()) != SQLITE_OK)
    return false;
  held_buffers_.clear();
  signal_executed_.clear();
  signal_resetted_.clear();
  signal_bindings_cleared_.clear();
  return true;
}

std::string Statement::get_sql() const {
  if (!preparing_sql_.empty()) return preparing_sql_;
  const char* sql = handle_ ? sqlite3_sql(handle_.get()) : nullptr;
  return sql ? sql : "";
}

int Statement::get_column_count() const { return sqlite3_column_count(handle_.get()); }

std::string Statement::get_column_name(int index) const {
  const char* name = sqlite3_column_name(handle_.get(), index);
  return name ? name : "";
}

int Statement::get_column_index(const std::string& name) {
  if (!column_map_built_) {
    int count = get_column_count();
    for (int i = 0; i < count; ++i) {
      std::string column = get_column_name(i);
      if (!column.empty()) column_map_.insert_or_assign(column, i);
    }
    column_map_built_ = true;
  }
  auto it = column_map_.find(name);
  return it == column_map_.end() ? -1 : it->second;
}

std::shared_ptr<Result> Statement::step_once(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto result = Result::create(shared_from_this(), cancellable);
  signal_executed_.emit();
  return result;
}

std::shared_ptr<Result> Statement::exec(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  return step_once(cancellable);
}

int64_t Statement::exec_insert(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto result = Result::create(shared_from_this(), cancellable);
  result.reset();
  int64_t rowid = connection_->get_last_insert_rowid();
  signal_executed_.emit();
  return rowid;
}

int Statement::exec_get_modified(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  auto result = Result::create(shared_from_this(), cancellable);
  result.reset();
  int modified = connection_->get_last_modified_rows();
  signal_executed_.emit();
  return modified;
}

Statement& Statement::reset(ResetScope scope) {
  if (scope == ResetScope::CLEAR_BINDINGS)
    throw_on_error("Statement.clear_bindings", sqlite3_clear_bindings(handle_.get()));
  throw_on_error("Statement.reset", sqlite3_reset(handle_.get()));
  if (scope == ResetScope::CLEAR_BINDINGS) signal_bindings_cleared_.emit();
  signal_resetted_.emit();
  return *this;
}

Statement& Statement::bind_double(int index, double value) {
  throw_on_error("Statement.bind_double", sqlite3_bind_double(handle_.get(), index + 1, value));
  return *this;
}

Statement& Statement::bind_int(int index, int value) {
  throw_on_error("Statement.bind_int", sqlite3_bind_int(handle_.get(), index + 1, value));
  return *this;
}

Statement& Statement::bind_int64(int index, int64_t value) {
  throw_on_error("Statement.bind_int64", sqlite3_bind_int64(handle_.get(), index + 1, value));
  return *this;
}

Statement& Statement::bind_uint(int index, unsigned value) {
  return bind_int64(index, static_cast<int64_t>(static_cast<uint64_t>(value)));
}

Statement& Statement::bind_long(int index, long value) { return bind_int64(index, value); }

Statement& Statement::bind_bool(int index, bool value) { return bind_int(index, value ? 1 : 0); }

Statement& Statement::bind_null(int index) {
  throw_on_error("Statement.bind_null", sqlite3_bind_null(handle_.get(), index + 1));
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
  // "" must bind an empty text, not NULL: SQLite reads a null pointer as NULL.
  throw_on_error("Statement.bind_string",
                 sqlite3_bind_text64(handle_.get(), index + 1, value.empty() ? "" : value.data(),
                                     value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_string_buffer(int index, std::shared_ptr<Memory::Buffer> buffer) {
  if (!buffer) return bind_string(index, static_cast<const char*>(nullptr));
  if (auto* unowned = dynamic_cast<Memory::UnownedStringBuffer*>(buffer.get())) {
    const char* text = unowned->to_unowned_string();
    throw_on_error("Statement.bind_string_buffer",
                   sqlite3_bind_text(handle_.get(), index + 1, text, -1, SQLITE_STATIC));
    held_buffers_.push_back(std::move(buffer));
    return *this;
  }
  std::string copy = buffer->to_string();
  throw_on_error("Statement.bind_string_buffer",
                 sqlite3_bind_text64(handle_.get(), index + 1, copy.c_str(), copy.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8));
  return *this;
}

}  // namespace Mirel::Db
