/*
 * Implements the state changes and the arithmetic of the progress monitors. The base switches
 * between idle and in progress and emits the start and finish signals; the simple and interval
 * kinds turn increments into a fraction and report it through notify_update. The aggregate listens
 * to those same signals on its members and derives its own state and average from them, so it
 * depends on a member's state being updated before its signal goes out.
 */
#include "mail/engine/api/progress-monitor.h"

#include <algorithm>

#include "common/log.h"
#include "mail/engine/api/aggregate-progress-monitor.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/api/reentrant-progress-monitor.h"
#include "mail/engine/api/simple-progress-monitor.h"

// A broken precondition is the caller's bug, not a state to carry on from.
#define MIREL_REQUIRE(cond)                                 \
  do {                                                      \
    if (!(cond)) HLOG_FATAL("assertion failed: %s", #cond); \
  } while (0)

namespace Mirel {

std::string to_string(ProgressType type) {
  switch (type) {
    case ProgressType::AGGREGATED:
      return "aggregated";
    case ProgressType::ACTIVITY:
      return "activity";
    case ProgressType::DB_UPGRADE:
      return "db-upgrade";
    case ProgressType::SEARCH_INDEX:
      return "search-index";
    case ProgressType::DB_VACUUM:
      return "db-vacuum";
  }
  // Reached only by a value outside the enumeration; the switch returns for each named one.
  return "aggregated";
}

void ProgressMonitor::notify_start() {
  MIREL_REQUIRE(!get_is_in_progress());
  // Progress and state are set before the signal, so start handlers find a running monitor at 0.0.
  set_progress(0.0);
  set_is_in_progress(true);
  start_.emit();
}

void ProgressMonitor::notify_finish() {
  MIREL_REQUIRE(get_is_in_progress());
  // Cleared before the signal: an aggregate asks its members whether they still run while handling
  // it, and would otherwise count this one and never finish.
  set_is_in_progress(false);
  finish_.emit();
}

void SimpleProgressMonitor::increment(double value) {
  MIREL_REQUIRE(value > 0.0 && get_is_in_progress());
  // The change is cut as well as the total, so listeners get the real step: at 0.9, an increment
  // of 0.25 is reported as 0.1.
  if (get_progress() + value > 1.0) value = 1.0 - get_progress();
  set_progress(get_progress() + value);
  notify_update(get_progress(), value, *this);
}

void ReentrantProgressMonitor::notify_start() {
  if (count_++ == 0) ProgressMonitor::notify_start();
}

void ReentrantProgressMonitor::notify_finish() {
  // With a count of 1 this is the matching last finish. With 0 the difference is -1, so nothing
  // finishes and the count is held at 0.
  bool last = count_ - 1 == 0;
  count_ = std::max(count_ - 1, 0);
  if (last) ProgressMonitor::notify_finish();
}

void IntervalProgressMonitor::set_interval(int32_t min_interval, int32_t max_interval) {
  MIREL_REQUIRE(!get_is_in_progress());
  min_ = min_interval;
  max_ = max_interval;
}

void IntervalProgressMonitor::notify_start() {
  // Reset before the base emits its signal, so a start handler that increments counts from 0.
  count_ = 0;
  ProgressMonitor::notify_start();
}

void IntervalProgressMonitor::increment(int32_t count) {
  MIREL_REQUIRE(get_is_in_progress());
  // A count that overshoots (more work found than was counted at the start) is the caller's slip,
  // not a broken invariant: the progress stays as it was.
  const int64_t running = int64_t(count_) + count;
  if (running < min_ || running > max_) {
    HLOG_CRITICAL("increment: running count %lld not within the interval [%d, %d]", (long long)running, min_,
                  max_);
    return;
  }
  count_ = int32_t(running);
  // In [0, 200] with 50 already counted, an increment of 30 gives 80 / 200 = 0.4, a change of
  // 0.15.
  double progress = double(count_ - min_) / double(max_ - min_);
  double change = progress - get_progress();
  set_progress(progress);
  notify_update(progress, change, *this);
}

void AggregateProgressMonitor::add(const std::shared_ptr<ProgressMonitor>& monitor) {
  auto [it, inserted] = members_.try_emplace(monitor.get());
  // A monitor added twice must not be connected twice, or each of its signals would be handled
  // double.
  if (!inserted) return;
  auto& member = it->second;
  member.monitor = monitor;
  member.connections += monitor->signal_start().connect([this] { on_member_start(); });
  member.connections += monitor->signal_update().connect(
      [this](double, double, ProgressMonitor& source) { on_member_update(source); });
  member.connections += monitor->signal_finish().connect([this] { on_member_finish(); });
  // A member already running sent its start signal before the connection was made, so its start is
  // handled here.
  if (monitor->get_is_in_progress()) on_member_start();
}

void AggregateProgressMonitor::remove(const std::shared_ptr<ProgressMonitor>& monitor) {
  auto it = members_.find(monitor.get());
  if (it == members_.end()) return;
  // Finishes the aggregate only if the removed monitor was the last one running; removing an idle
  // one leaves the state alone.
  bool was_running = monitor->get_is_in_progress();
  members_.erase(it);
  if (was_running && !any_member_in_progress() && get_is_in_progress()) notify_finish();
}

bool AggregateProgressMonitor::any_member_in_progress() const {
  return std::any_of(members_.begin(), members_.end(),
                     [](const auto& m) { return m.second.monitor->get_is_in_progress(); });
}

void AggregateProgressMonitor::on_member_start() {
  if (!get_is_in_progress()) notify_start();
}

void AggregateProgressMonitor::on_member_update(ProgressMonitor& source) {
  double sum = 0.0;
  for (const auto& m : members_) sum += m.second.monitor->get_progress();
  double average = sum / double(members_.size());
  // The average takes in idle members and can fall when one restarts; the total then stays put.
  // Members at 0.5 and 0.3 give 0.4; if the first drops to 0.0 the average is 0.15 and the change
  // 0.
  double change = std::max(average - get_progress(), 0.0);
  set_progress(std::min(get_progress() + change, 1.0));
  notify_update(get_progress(), change, source);
}

void AggregateProgressMonitor::on_member_finish() {
  if (!any_member_in_progress() && get_is_in_progress()) notify_finish();
}

}  // namespace Mirel
