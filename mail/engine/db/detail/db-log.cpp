#include "mail/engine/db/detail/db-log.h"

#include <atomic>

#include "common/log.h"

namespace Mirel::Db::detail {

namespace {
std::atomic<bool> sql_flag{false};
std::atomic<double> slow_step{1.0};
}  // namespace

bool sql_logging_enabled() { return sql_flag.load(std::memory_order_relaxed); }
void set_sql_logging(bool enabled) { sql_flag.store(enabled, std::memory_order_relaxed); }

void log_sql(const std::string& line) { HLOG_DEBUG("%s", line.c_str()); }

double slow_step_seconds() { return slow_step.load(std::memory_order_relaxed); }
void set_slow_step_seconds(double seconds) { slow_step.store(seconds, std::memory_order_relaxed); }

}  // namespace Mirel::Db::detail
