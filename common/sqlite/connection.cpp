/*
 * Holds one SQLite handle with a cache of prepared statements, and turns failed results into
 * errors through the owner's ErrorMap. A statement from prepare_kept carries a KeptReturn deleter,
 * so letting go of it runs keep, which rewinds it and files it under its text for the next
 * take_kept. The mutex guards the cache alone, not the handle. Both close and the destructor empty
 * the cache before the handle goes.
 */
#include "common/sqlite/connection.h"

#include "common/printf.h"
#include "common/sqlite/statement.h"

namespace Halcyra::Sqlite {

bool configure_process() {
  // sqlite3_config() refuses with MISUSE once SQLite is initialised; sqlite3_initialize() after it
  // makes the setting hold for every connection of the process.
  static const bool configured = [] {
    const bool off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    sqlite3_initialize();
    return off;
  }();
  return configured;
}

void Connection::Closer::operator()(sqlite3* handle) const {
  // _v2 defers the close while a statement handed out is still unfinalized instead of failing.
  sqlite3_close_v2(handle);
}

void Connection::KeptReturn::operator()(Statement* statement) const {
  connection->keep(std::unique_ptr<Statement>(statement));
}

Connection::Connection(const ErrorMap& errors)
    : errors_(&errors), kept_(std::make_unique<KeptStatements>()) {}

Connection::~Connection() { drop_kept(); }

int Connection::open(const std::string& path, int flags) {
  close();
  configure_process();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned from here on, so the failure path closes the handle on return, after its message has
  // been copied.
  std::unique_ptr<sqlite3, Closer> handle(raw);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    // SQLite hands back a handle even when the open fails; it only carries the reason.
    closed_code_ = rc;
    closed_message_ = handle ? sqlite3_errmsg(handle.get()) : sqlite3_errstr(rc);
    return rc;
  }
  handle_ = std::move(handle);
  if (busy_timeout_ != 0) sqlite3_busy_timeout(handle_.get(), busy_timeout_);
  return rc;
}

void Connection::close() {
  drop_kept();
  handle_.reset();
}

void Connection::drop_kept() {
  // Declared before the guard, so it is destroyed after the unlock and the statements are
  // finalized outside the mutex.
  std::list<KeptStatements::Entry> dropped;
  std::lock_guard guard(kept_->lock);
  kept_->by_sql.clear();
  dropped.swap(kept_->order);
}

int Connection::exec(const char* sql) {
  if (!handle_) return closed_code_;
  return sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr);
}

int Connection::set_busy_timeout_msec(int msec) {
  if (busy_timeout_ == msec) return SQLITE_OK;
  if (handle_) {
    const int rc = sqlite3_busy_timeout(handle_.get(), msec);
    if (rc != SQLITE_OK) return rc;
  }
  // Stored only once SQLite has accepted it; with no handle it is just remembered, and open
  // applies it.
  busy_timeout_ = msec;
  return SQLITE_OK;
}

std::string Connection::error_message() const {
  if (!handle_) return closed_message_;
  return sqlite3_errmsg(handle_.get());
}

int64_t Connection::get_last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_.get()); }
int Connection::get_last_modified_rows() const { return sqlite3_changes(handle_.get()); }
int Connection::get_total_modified_rows() const { return sqlite3_total_changes(handle_.get()); }
bool Connection::get_autocommit() const { return !handle_ || sqlite3_get_autocommit(handle_.get()) != 0; }

std::unique_ptr<Statement> Connection::take_kept(const std::string& sql) {
  std::lock_guard guard(kept_->lock);
  auto it = kept_->by_sql.find(sql);
  if (it == kept_->by_sql.end()) return nullptr;
  // The entry stays behind with a null statement, so a second request of this text also gets null
  // and prepare_kept makes another.
  return std::move(it->second->statement);
}

void Connection::keep(std::unique_ptr<Statement> statement) {
  if (!statement || statement->connection_ != this || !statement->rewind_for_reuse()) return;
  std::unique_ptr<Statement> dropped;
  std::lock_guard guard(kept_->lock);
  KeptStatements& cache = *kept_;
  auto it = cache.by_sql.find(statement->get_text());
  if (it != cache.by_sql.end()) {
    auto entry = it->second;
    // Another statement of the same text came back first: that one is kept.
    if (entry->statement) {
      dropped = std::move(statement);
      return;
    }
    entry->statement = std::move(statement);
    // splice relinks the node without moving it, so the iterator in by_sql stays valid.
    cache.order.splice(cache.order.begin(), cache.order, entry);
    return;
  }
  std::string text = statement->get_text();
  cache.order.push_front({std::move(text), std::move(statement)});
  // The key views the text inside the list node, not the local string, whose contents have been
  // moved away.
  cache.by_sql.emplace(cache.order.front().text, cache.order.begin());
  if (cache.order.size() > KEPT_CAPACITY) {
    // The map entry goes before the node, since its key points into the node's text. With 96 kept,
    // a 97th text pushes out the last one; if that statement is out at the time, it comes back as
    // a new entry.
    cache.by_sql.erase(cache.order.back().text);
    dropped = std::move(cache.order.back().statement);
    cache.order.pop_back();
  }
}

Connection::Kept Connection::prepare_kept(const std::string& sql) {
  std::unique_ptr<Statement> statement = take_kept(sql);
  if (!statement) statement = std::make_unique<Statement>(*this, sql);
  return Kept(statement.release(), KeptReturn{this});
}

Glib::Error Connection::make_error(const char* method, int result, std::string_view) const {
  // The message is read from the handle now, so another SQLite call made after the failure can
  // replace it. On a connection never opened, method "exec" with result 14 gives "(exec) [14] -
  // database is not open".
  return errors_->domain().make(errors_->code_for(result),
                                format("(%s) [%d] - %s", method, result, error_message().c_str()));
}

void Connection::raise(const char* method, int result, std::string_view sql) const {
  throw make_error(method, result, sql);
}

int Connection::check(const char* method, int result, std::string_view sql) const {
  if (is_failure(result)) raise(method, result, sql);
  return result;
}

}  // namespace Halcyra::Sqlite
