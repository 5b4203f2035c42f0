/*
 * Forwards SQL trace lines to the engine's logging and holds the slow-step threshold that
 * Result::next compares with each step's time.
 */
#include "mail/engine/db/detail/db-log.h"

#include <atomic>

#include "mail/engine/common/logging.h"

namespace Mirel::Db::detail {

namespace {
// In seconds, one value for the whole process; relaxed access suffices because no other data is
// published through it.
std::atomic<double> slow_step{1.0};
}  // namespace

bool sql_logging_enabled() { return Logging::is_any_enabled(LoggingFlag::SQL); }

void log_sql(const std::string& line) { Logging::debug(LoggingFlag::SQL, "%s", line.c_str()); }

double slow_step_seconds() { return slow_step.load(std::memory_order_relaxed); }
void set_slow_step_seconds(double seconds) { slow_step.store(seconds, std::memory_order_relaxed); }

}  // namespace Mirel::Db::detail
