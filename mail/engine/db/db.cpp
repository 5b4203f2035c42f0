/*
 * Turns the layer's enums into SQL keywords and readable names, passes on SQLite's library-wide
 * queries, and converts SQLite result codes into exceptions. A result code goes through
 * throw_on_error, which hands success codes back and gives the rest to make_database_error_for,
 * which asks the context for its database, connection and statement to build the message. No state
 * is kept in these functions; the shared cache switch lives inside SQLite.
 */
#include "mail/engine/db/db.h"

#include <giomm/error.h>
#include <glib.h>
#include <sqlite3.h>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/context.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/statement.h"

namespace Mirel::Db {

// The read and write aliases share values with these names (RO is 0, RW is 1, WR and WO are 2), so
// they land in the same cases; giving an alias its own case would be a duplicate and not compile.
const char* transaction_type_sql(TransactionType type) {
  switch (type) {
    case TransactionType::IMMEDIATE:
      return "BEGIN IMMEDIATE";
    case TransactionType::EXCLUSIVE:
      return "BEGIN EXCLUSIVE";
    default:
      return "BEGIN DEFERRED";
  }
}

std::string transaction_type_to_string(TransactionType type) {
  switch (type) {
    case TransactionType::DEFERRED:
      return "DEFERRED";
    case TransactionType::IMMEDIATE:
      return "IMMEDIATE";
    case TransactionType::EXCLUSIVE:
      return "EXCLUSIVE";
  }
  // Reached only by a number cast to the enum without a name there: 7 gives "(unknown: 7)".
  return Halcyra::format("(unknown: %d)", static_cast<int>(type));
}

// SUCCESS and DONE equal COMMIT and so commit too; a value outside the enum rolls back.
const char* transaction_outcome_sql(TransactionOutcome outcome) {
  return outcome == TransactionOutcome::COMMIT ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION";
}

std::string transaction_outcome_to_string(TransactionOutcome outcome) {
  switch (outcome) {
    case TransactionOutcome::ROLLBACK:
      return "rollback";
    case TransactionOutcome::COMMIT:
      return "commit";
  }
  return Halcyra::format("(unknown: %d)", static_cast<int>(outcome));
}

const char* synchronous_mode_sql(SynchronousMode mode) {
  switch (mode) {
    case SynchronousMode::OFF:
      return "off";
    case SynchronousMode::NORMAL:
      return "normal";
    default:
      return "full";
  }
}

SynchronousMode synchronous_mode_parse(const std::string& str) {
  // ASCII folding does not depend on the locale, so "OFF" becomes "off" everywhere. The returned
  // string is ours to free.
  gchar* lower = g_ascii_strdown(str.c_str(), -1);
  std::string s(lower);
  g_free(lower);
  if (s == "off") return SynchronousMode::OFF;
  if (s == "normal") return SynchronousMode::NORMAL;
  return SynchronousMode::FULL;
}

bool threadsafe() { return sqlite3_threadsafe() != 0; }
const char* sqlite_version() { return sqlite3_libversion(); }
int sqlite_version_number() { return sqlite3_libversion_number(); }

bool set_shared_cache_mode(bool enabled) {
  // Deprecated in SQLite, but still the switch for the whole process.
  return sqlite3_enable_shared_cache(enabled ? 1 : 0) == SQLITE_OK;
}

void check_cancelled(const char* method, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  // A null cancellable means the operation cannot be cancelled.
  if (cancellable && cancellable->is_cancelled())
    throw Gio::Error(Gio::Error::CANCELLED,
                     Halcyra::format("%s cancelled", (method && *method) ? method : "Operation"));
}

// Each part that the context cannot supply is left empty, so a null context still gives a usable
// error: method "X", result 5 and sql "SELECT 1" make "(X ) [err=5] (SELECT 1)".
Glib::Error make_database_error_for(const Context* context, const char* method, int result, const char* sql) {
  const Database* database = context ? context->get_database() : nullptr;
  std::string path = database ? database->get_path() : std::string();
  std::string location = (method && *method) ? Halcyra::format("(%s %s) ", method, path.c_str())
                                             : Halcyra::format("(%s) ", path.c_str());
  const Connection* connection = context ? context->get_connection() : nullptr;
  std::string message =
      connection ? Halcyra::format(" - %s", connection->error_message().c_str()) : std::string();
  // The statement's own SQL wins; the `sql` argument serves only when the context has no
  // statement.
  const Statement* statement = context ? context->get_statement() : nullptr;
  std::string sql_part;
  if (statement)
    sql_part = Halcyra::format(" (%s)", statement->get_sql().c_str());
  else if (sql && *sql)
    sql_part = Halcyra::format(" (%s)", sql);

  std::string text = Halcyra::format("%s[err=%d]%s%s", location.c_str(), result, message.c_str(), sql_part.c_str());
  // The one failure a user can mend is said in words, wherever the store is used; what SQLite said
  // stays in the log.
  if ((result & 0xff) == SQLITE_FULL) {
    // Log before replacing the text, as the new wording drops the result code, SQLite's message
    // and the SQL. The mask above keeps the primary code, which extended codes carry in their low
    // byte.
    HLOG_DEBUG("%s", text.c_str());
    text = path.empty() ? std::string(kDiskFullPrefix) + "cannot grow"
                        : Halcyra::format("%s%s cannot grow", kDiskFullPrefix, path.c_str());
  }
  return make_database_error(database_error_for_sqlite(result), text);
}

int throw_on_error(const Context* context, const char* method, int result, const char* sql) {
  // ROW and DONE come back unchanged because callers need to tell them apart: Result::next ends on
  // anything but ROW.
  if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return result;
  throw make_database_error_for(context, method, result, sql);
}

}  // namespace Mirel::Db
