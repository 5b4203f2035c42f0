#include "mail/engine/db/connection.h"

#include <giomm/error.h>
#include <glib.h>
#include <sqlite3.h>

#include <atomic>
#include <list>
#include <mutex>
#include <unordered_map>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"

namespace Mirel::Db {

namespace {
// Numbers count up from 0 in construction order across every database of the process.
std::atomic<int> next_connection_number{0};

std::string lower_ascii(const std::string& s) {
  gchar* lower = g_ascii_strdown(s.c_str(), -1);
  std::string out(lower);
  g_free(lower);
  return out;
}
}  // namespace

void Connection::HandleCloser::operator()(sqlite3* handle) const {
  // _v2 defers the close while a statement is still unfinalized instead of failing.
  sqlite3_close_v2(handle);
}

// Statements kept for reuse, the most recently returned first; the oldest goes when it is full.
struct Connection::StatementCache {
  static constexpr size_t CAPACITY = 96;
  using Entry = std::pair<std::string, std::unique_ptr<Statement>>;
  // A statement may be let go of on another thread than the one using the connection.
  std::mutex lock;
  std::list<Entry> order;
  std::unordered_map<std::string, std::list<Entry>::iterator> by_sql;
};

// Holds the connection for as long as a statement of it is in use, and not a moment longer: the
// deleter itself lives on while the statement's weak reference to its old owner does.
struct Connection::StatementReturn {
  std::shared_ptr<Connection> connection;
  void operator()(Statement* statement) {
    auto owner = std::move(connection);
    owner->take_back(statement);
  }
};

Connection::Connection(Database& database, int number)
    : database_(&database), number_(number), statements_(std::make_unique<StatementCache>()) {}

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::create(Database& database, int sqlite_flags,
                                               const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  std::shared_ptr<Connection> cx(new Connection(database, next_connection_number.fetch_add(1)));
  check_cancelled("Connection.ctor", cancellable);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(database.get_path().c_str(), &handle, sqlite_flags, nullptr);
  // Keep the handle even on failure: it carries SQLite's message for the error below.
  cx->handle_.reset(handle);
  try {
    cx->throw_on_error("Connection.ctor", rc);
  } catch (const Glib::Error& error) {
    // A busy file at open is still a usable handle; the busy time-out governs later statements.
    if (!(is_database_error(error, DatabaseError::BUSY) && handle)) throw;
  }
  return cx;
}

const char* Connection::error_message() const { return sqlite3_errmsg(handle_.get()); }

void Connection::exec(const std::string& sql, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  check_cancelled("Connection.exec", cancellable);
  // One statement (BEGIN, COMMIT, a savepoint) runs from the kept statements instead of being parsed
  // again each time; text that does not prepare runs as before, so its error reads the same.
  std::shared_ptr<Statement> statement;
  const size_t semicolon = sql.find(';');
  if (semicolon == std::string::npos || sql.find_first_not_of(" \t\r\n;", semicolon) == std::string::npos) {
    try {
      statement = prepare(sql);
    } catch (const Glib::Error&) {
    }
  }
  if (statement) {
    if (sqlite3_stmt* handle = statement->get_handle()) {
      int rc;
      while ((rc = sqlite3_step(handle)) == SQLITE_ROW) {
      }
      throw_on_error("Connection.exec", rc == SQLITE_DONE ? SQLITE_OK : rc, sql.c_str());
    }
  } else {
    throw_on_error("Connection.exec", sqlite3_exec(handle_.get(), sql.c_str(), nullptr, nullptr, nullptr),
                   sql.c_str());
  }
  log("exec:\n\t%s", sql.c_str());
}

void Connection::exec_file(const Glib::RefPtr<Gio::File>& file,
                           const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  check_cancelled("Connection.exec_file", cancellable);
  char* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_load_contents(file->gobj(), nullptr, &contents, &length, nullptr, &error))
    throw Glib::Error(error);
  // Every line ending (LF, CR, CRLF) becomes one line feed.
  std::string sql;
  sql.reserve(length + 1);
  std::string_view text(contents, length);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    sql.append(text.substr(start, end - start));
    sql.push_back('\n');
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  g_free(contents);
  exec(sql, cancellable);
}

std::shared_ptr<Result> Connection::query(const std::string& sql,
                                          const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  return prepare(sql)->exec(cancellable);
}

std::shared_ptr<Statement> Connection::prepare(const std::string& sql) {
  std::unique_ptr<Statement> statement;
  {
    std::lock_guard guard(statements_->lock);
    if (auto it = statements_->by_sql.find(sql); it != statements_->by_sql.end()) {
      statement = std::move(it->second->second);
      statements_->order.erase(it->second);
      statements_->by_sql.erase(it);
    }
  }
  if (!statement) statement = Statement::create(*this, sql);
  return std::shared_ptr<Statement>(statement.release(), StatementReturn{shared_from_this()});
}

void Connection::take_back(Statement* raw) {
  std::unique_ptr<Statement> statement(raw);
  if (!statement->make_reusable()) return;
  std::unique_ptr<Statement> dropped;
  std::lock_guard guard(statements_->lock);
  auto& cache = *statements_;
  // Another statement of the same text came back first: that one is kept.
  if (cache.by_sql.count(statement->get_cache_key())) return;
  std::string key = statement->get_cache_key();
  cache.order.emplace_front(key, std::move(statement));
  cache.by_sql.emplace(std::move(key), cache.order.begin());
  if (cache.order.size() > StatementCache::CAPACITY) {
    cache.by_sql.erase(cache.order.back().first);
    dropped = std::move(cache.order.back().second);
    cache.order.pop_back();
  }
}

void Connection::set_busy_timeout_msec(int msec) {
  if (busy_timeout_ == msec) return;
  throw_on_error("Database.set_busy_timeout", sqlite3_busy_timeout(handle_.get(), msec));
  busy_timeout_ = msec;
}

bool Connection::get_pragma_bool(const std::string& name) {
  std::string response = get_pragma_string(name);
  std::string lower = lower_ascii(response);
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") return true;
  if (lower == "0" || lower == "no" || lower == "false" || lower == "off") return false;
  HLOG_DEBUG("Db.Connection.get_pragma_bool: unknown PRAGMA boolean response \"%s\"", response.c_str());
  return false;
}

int Connection::get_pragma_int(const std::string& name) { return query("PRAGMA " + name)->int_at(0); }

int64_t Connection::get_pragma_int64(const std::string& name) { return query("PRAGMA " + name)->int64_at(0); }

std::string Connection::get_pragma_string(const std::string& name) {
  return query("PRAGMA " + name)->nonnull_string_at(0);
}

void Connection::set_pragma_bool(const std::string& name, bool value) {
  exec(Halcyra::format("PRAGMA %s=%s", name.c_str(), value ? "true" : "false"));
}

void Connection::set_pragma_int(const std::string& name, int value) {
  exec(Halcyra::format("PRAGMA %s=%d", name.c_str(), value));
}

void Connection::set_pragma_int64(const std::string& name, int64_t value) {
  exec(Halcyra::format("PRAGMA %s=%s", name.c_str(), Halcyra::format("%" G_GINT64_FORMAT, value).c_str()));
}

void Connection::set_pragma_string(const std::string& name, const std::string& value) {
  exec(Halcyra::format("PRAGMA %s=%s", name.c_str(), value.c_str()));
}

SynchronousMode Connection::get_synchronous() {
  // SQLite answers with the mode's number, not its word; parsing the word would read every answer,
  // "1" for normal included, as full.
  std::string answer = get_pragma_string("synchronous");
  if (answer == "0") return SynchronousMode::OFF;
  if (answer == "1") return SynchronousMode::NORMAL;
  return synchronous_mode_parse(answer);
}

void Connection::set_synchronous(SynchronousMode mode) {
  set_pragma_string("synchronous", synchronous_mode_sql(mode));
}

TransactionOutcome Connection::exec_transaction(TransactionType type, const TransactionMethod& method,
                                                const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  const char* begin = transaction_type_sql(type);
  try {
    exec(begin, cancellable);
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error))
      HLOG_DEBUG("Connection.exec_transaction: unable to %s: %s", begin, error.what().c_str());
    throw;
  }

  // Ends the transaction whatever happened; the closing statement never takes the cancellable, so a
  // cancellation during the method still ends it cleanly.
  auto roll_back = [this] {
    try {
      exec(transaction_outcome_sql(TransactionOutcome::ROLLBACK));
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Connection.exec_transaction: Unable to %s transaction: %s", "rollback",
                 error.what().c_str());
    }
  };

  TransactionOutcome outcome;
  try {
    outcome = method(*this, cancellable);
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error))
      HLOG_DEBUG("Connection.exec_transaction: transaction threw error: %s", error.what().c_str());
    roll_back();
    throw;
  } catch (...) {
    roll_back();
    throw;
  }

  try {
    exec(transaction_outcome_sql(outcome));
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Connection.exec_transaction: Unable to %s transaction: %s",
               transaction_outcome_to_string(outcome).c_str(), error.what().c_str());
    if (outcome != TransactionOutcome::COMMIT) return outcome;
    // A commit that did not happen lost the method's work: say so. SQLite leaves the transaction open
    // after a failed COMMIT (a busy reader, say), so end it before the connection is used again.
    if (!sqlite3_get_autocommit(handle_.get())) roll_back();
    throw;
  }
  return outcome;
}

int64_t Connection::get_last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_.get()); }
int Connection::get_last_modified_rows() const { return sqlite3_changes(handle_.get()); }
int Connection::get_total_modified_rows() const { return sqlite3_total_changes(handle_.get()); }

std::string Connection::to_string() const {
  std::string base = database_->get_db_file()->get_basename();
  return Halcyra::format("[%d] %s", number_, base.c_str());
}

}  // namespace Mirel::Db
