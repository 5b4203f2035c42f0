#pragma once
// Where the Db layer's log lines go: the SQL trace under the engine's "sql" logging flag, and the
// slow-step threshold.
#include <string>

namespace Mirel::Db::detail {

bool sql_logging_enabled();
// A trace line of the "sql" flag, at debug level.
void log_sql(const std::string& line);

// Steps slower than this (seconds) are logged whatever the flags; settable so tests need not wait.
double slow_step_seconds();
void set_slow_step_seconds(double seconds);

}  // namespace Mirel::Db::detail
