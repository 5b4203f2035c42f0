/*
 * Ties a SQLite savepoint to a scope: the constructor opens it, and the destructor undoes it
 * unless release succeeded.
 */
#include "common/sqlite/savepoint.h"

#include "common/sqlite/connection.h"

namespace Halcyra::Sqlite {

namespace {
std::string quoted_identifier(const std::string& name) {
  std::string out = "\"";
  // An inner quote is doubled: a"b becomes "a""b".
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
}  // namespace

Savepoint::Savepoint(Connection& connection, const std::string& name)
    : connection_(connection), quoted_(quoted_identifier(name)) {
  const std::string sql = "SAVEPOINT " + quoted_;
  // When this raises, the destructor does not run, so no savepoint is rolled back that was never
  // opened.
  connection_.check("savepoint", connection_.exec(sql), sql);
}

Savepoint::~Savepoint() {
  if (!open_) return;
  // Nothing to report to: the caller is already leaving with its own failure.
  connection_.exec("ROLLBACK TO " + quoted_);
  // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE removes it.
  connection_.exec("RELEASE " + quoted_);
}

void Savepoint::release() {
  const std::string sql = "RELEASE " + quoted_;
  connection_.check("release savepoint", connection_.exec(sql), sql);
  open_ = false;
}

}  // namespace Halcyra::Sqlite
