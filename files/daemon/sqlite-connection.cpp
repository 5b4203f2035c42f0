#include "sqlite-connection.h"

namespace Vindle {

int SqliteConnection::open(const std::string& path) {
  close();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, Closer> handle(raw);
  if (rc != SQLITE_OK) {
    // SQLite hands back a handle even when the open fails; it only carries the reason.
    closed_code_ = rc;
    closed_message_ = handle ? sqlite3_errmsg(handle.get()) : sqlite3_errstr(rc);
    return rc;
  }
  db_ = std::move(handle);
  return SQLITE_OK;
}

void SqliteConnection::close() { db_.reset(); }

int SqliteConnection::exec(const char* sql) {
  if (!db_) return closed_code_;
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
}

std::string SqliteConnection::error_message() const {
  if (!db_) return closed_message_;
  return sqlite3_errmsg(db_.get());
}

}  // namespace Vindle
