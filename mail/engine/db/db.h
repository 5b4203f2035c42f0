#pragma once
// The vocabulary of the Db layer (transaction types and outcomes, synchronous modes, reset scopes) and
// its process-wide functions.
#include <giomm/cancellable.h>
#include <glibmm/error.h>

#include <functional>
#include <string>

namespace Mirel::Db {

class Connection;
class Context;

enum class TransactionType {
  DEFERRED = 0,
  RO = 0,
  IMMEDIATE = 1,
  RW = 1,
  EXCLUSIVE = 2,
  WR = 2,
  WO = 2,
};
// "BEGIN DEFERRED", "BEGIN IMMEDIATE" or "BEGIN EXCLUSIVE"; any unknown value begins deferred.
const char* transaction_type_sql(TransactionType type);
std::string transaction_type_to_string(TransactionType type);

enum class TransactionOutcome {
  ROLLBACK = 0,
  COMMIT = 1,
  SUCCESS = 1,
  FAILURE = 0,
  DONE = 1,
};
const char* transaction_outcome_sql(TransactionOutcome outcome);
std::string transaction_outcome_to_string(TransactionOutcome outcome);

enum class SynchronousMode { OFF = 0, NORMAL = 1, FULL = 2 };
const char* synchronous_mode_sql(SynchronousMode mode);
// Anything but "off" and "normal" (in any letter case) is full, the safe choice.
SynchronousMode synchronous_mode_parse(const std::string& str);

enum class ResetScope { SAVE_BINDINGS = 0, CLEAR_BINDINGS = 1 };

// A transaction method runs its statements on the connection it is given and decides the outcome; the
// Db layer begins, commits and rolls back around it. It may throw, which rolls back.
using TransactionMethod =
    std::function<TransactionOutcome(Connection&, const Glib::RefPtr<Gio::Cancellable>&)>;

bool threadsafe();
const char* sqlite_version();
int sqlite_version_number();
bool set_shared_cache_mode(bool enabled);

// Throws G_IO_ERROR_CANCELLED "<method> cancelled" ("Operation cancelled" without a name).
void check_cancelled(const char* method, const Glib::RefPtr<Gio::Cancellable>& cancellable);

// Returns `result` when it is OK, ROW or DONE; otherwise throws the database error for it, with the
// location, SQLite's message and the SQL taken from `context`'s chain.
int throw_on_error(const Context* context, const char* method, int result, const char* sql = nullptr);
// That error, for a result that is a failure.
Glib::Error make_database_error_for(const Context* context, const char* method, int result,
                                    const char* sql = nullptr);

}  // namespace Mirel::Db
