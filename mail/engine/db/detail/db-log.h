#pragma once
// Where the Db layer's log lines go. The engine's run-time logging flags are not there yet; until they
// are, the "sql" flag is this process-wide switch and the lines go through the suite's log macros.
// Switching to the engine's flags changes sql_logging_enabled() and nothing else.
#include <string>

namespace Mirel::Db::detail {

bool sql_logging_enabled();
void set_sql_logging(bool enabled);

// A trace line of the "sql" flag, at debug level.
void log_sql(const std::string& line);

// Steps slower than this (seconds) are logged whatever the flags; settable so tests need not wait.
double slow_step_seconds();
void set_slow_step_seconds(double seconds);

}  // namespace Mirel::Db::detail
