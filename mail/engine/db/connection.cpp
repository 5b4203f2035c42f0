#include "mail/engine/db/connection.h"

#include <giomm/error.h>
#include <glib.h>

#include <atomic>
#include <optional>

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

// Holds the connection for as long as a statement of it is in use, and not a moment longer: the
// deleter itself lives on while the statement's weak reference to its old owner does.
struct Connection::StatementReturn {
  std::shared_ptr<Connection> connection;
  void operator()(Statement* statement) {
    auto owner = std::move(connection);
    owner->keep(std::unique_ptr<Halcyra::Sqlite::Statement>(statement));
  }
};

Connection::Connection(Database& database, int number)
    : Halcyra::Sqlite::Connection(database_error_map()), database_(&database), number_(number) {}

Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::create(Database& database, int sqlite_flags,
                                               const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  std::shared_ptr<Connection> cx(new Connection(database, next_connection_number.fetch_add(1)));
  check_cancelled("Connection.ctor", cancellable);
  int rc = cx->open(database.get_path(), sqlite_flags);
  // A busy file at open is still a usable handle; the busy time-out governs later statements.
  if (!(rc == SQLITE_BUSY && cx->is_open())) cx->throw_on_error("Connection.ctor", rc);
  return cx;
}

Glib::Error Connection::make_error(const char* method, int result, std::string_view sql) const {
  return make_database_error_for(this, method, result, std::string(sql).c_str());
}

void Connection::exec(const std::string& sql, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  check_cancelled("Connection.exec", cancellable);
  // One statement (BEGIN, COMMIT, a savepoint) runs from the kept statements instead of being parsed
  // again each time; text that does not prepare runs as before, so its error reads the same. Held
  // here alone, it goes back without the shared holder prepare() hands out.
  struct Held {
    Connection& connection;
    std::unique_ptr<Halcyra::Sqlite::Statement> statement;
    ~Held() {
      if (statement) connection.keep(std::move(statement));
    }
  } held{*this, nullptr};
  const size_t semicolon = sql.find(';');
  if (semicolon == std::string::npos || sql.find_first_not_of(" \t\r\n;", semicolon) == std::string::npos) {
    held.statement = take_kept(sql);
    if (!held.statement) {
      try {
        held.statement = Statement::create(*this, sql);
      } catch (const Glib::Error&) {
      }
    }
  }
  if (held.statement) {
    if (held.statement->get_handle()) {
      int rc;
      while ((rc = held.statement->step()) == SQLITE_ROW) {
      }
      throw_on_error("Connection.exec", rc == SQLITE_DONE ? SQLITE_OK : rc, sql.c_str());
    }
  } else {
    throw_on_error("Connection.exec", Halcyra::Sqlite::Connection::exec(sql), sql.c_str());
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
  // Every statement kept on this connection is one of ours: prepare() is the only way in.
  std::unique_ptr<Statement> statement(static_cast<Statement*>(take_kept(sql).release()));
  if (!statement) statement = Statement::create(*this, sql);
  return std::shared_ptr<Statement>(statement.release(), StatementReturn{shared_from_this()});
}

void Connection::set_busy_timeout_msec(int msec) {
  throw_on_error("Database.set_busy_timeout", Halcyra::Sqlite::Connection::set_busy_timeout_msec(msec));
}

void Connection::keep_log_at_close(bool keep) {
  throw_on_error("Database.keep_log_at_close",
                 sqlite3_db_config(get_handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr));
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

void Connection::begin_transaction(TransactionType type, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  const char* begin = transaction_type_sql(type);
  try {
    exec(begin, cancellable);
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error))
      HLOG_DEBUG("Connection.exec_transaction: unable to %s: %s", begin, error.what().c_str());
    throw;
  }
}

// The closing statement never takes the cancellable, so a cancellation during the method still ends
// the transaction cleanly.
void Connection::roll_back_transaction() {
  try {
    exec(transaction_outcome_sql(TransactionOutcome::ROLLBACK));
  } catch (const Glib::Error& error) {
    HLOG_DEBUG("Connection.exec_transaction: Unable to %s transaction: %s", "rollback", error.what().c_str());
  }
}

bool Connection::end_transaction(TransactionOutcome outcome, bool keep_if_busy) {
  try {
    exec(transaction_outcome_sql(outcome));
  } catch (const Glib::Error& error) {
    // SQLite leaves the transaction open after a COMMIT that met a reader's lock.
    if (keep_if_busy && outcome == TransactionOutcome::COMMIT &&
        is_database_error(error, DatabaseError::BUSY) && !get_autocommit())
      return false;
    HLOG_DEBUG("Connection.exec_transaction: Unable to %s transaction: %s",
               transaction_outcome_to_string(outcome).c_str(), error.what().c_str());
    if (outcome != TransactionOutcome::COMMIT) return true;
    // A commit that did not happen lost the method's work: say so, after ending the transaction so
    // the connection can be used again.
    if (!get_autocommit()) roll_back_transaction();
    throw;
  }
  return true;
}

TransactionOutcome Connection::exec_transaction(TransactionType type, const TransactionMethod& method,
                                                const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  std::optional<Halcyra::Sqlite::WriterQueue::Turn> turn;
  if (type != TransactionType::DEFERRED && database_) turn.emplace(database_->get_writer_queue());
  begin_transaction(type, cancellable);
  TransactionOutcome outcome;
  try {
    outcome = method(*this, cancellable);
  } catch (const Glib::Error& error) {
    if (!Halcyra::is_cancelled(error))
      HLOG_DEBUG("Connection.exec_transaction: transaction threw error: %s", error.what().c_str());
    roll_back_transaction();
    throw;
  } catch (...) {
    roll_back_transaction();
    throw;
  }
  end_transaction(outcome);
  return outcome;
}

std::string Connection::to_string() const {
  std::string base = database_->get_db_file()->get_basename();
  return Halcyra::format("[%d] %s", number_, base.c_str());
}

}  // namespace Mirel::Db
