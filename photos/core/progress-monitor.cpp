/*
 * Wraps a progress callback so that several counted steps, or one step of unknown length, report
 * against a total fixed up front. Both wrappers ignore the total and flag they receive, pass true
 * as the flag, and return the wrapped callback's answer, or true when it is empty.
 */
#include <cinttypes>

#include "common/log.h"
#include "photos/core/aggregate-progress-monitor.h"
#include "photos/core/unknown-total-monitor.h"

bool null_progress_monitor(uint64_t, uint64_t, bool) { return true; }

UnknownTotalMonitor::UnknownTotalMonitor(uint64_t host_total, ProgressMonitor wrapped)
    : host_total_(host_total), wrapped_(std::move(wrapped)) {}

bool UnknownTotalMonitor::monitor(uint64_t count, uint64_t, bool) {
  return wrapped_ ? wrapped_(count, host_total_, true) : true;
}

// The callback holds a bare pointer to this object, which must outlive it.
ProgressMonitor UnknownTotalMonitor::as_monitor() {
  return [this](uint64_t count, uint64_t total, bool flag) { return monitor(count, total, flag); };
}

AggregateProgressMonitor::AggregateProgressMonitor(uint64_t total_count, ProgressMonitor wrapped)
    : total_count_(total_count), wrapped_(std::move(wrapped)) {}

void AggregateProgressMonitor::next_step(const std::string& name) {
  HLOG_DEBUG("next step: %s (%" PRIu64 "/%" PRIu64 ")", name.c_str(), aggregate_count_, total_count_);
  // Makes the next report add its whole count, not a difference.
  last_count_ = NO_REPORT;
}

// With a total of 10, reports of 1 and 3, then next_step and a report of 2, pass on 1, 3 and 5.
bool AggregateProgressMonitor::monitor(uint64_t count, uint64_t, bool) {
  // Unsigned on purpose: a step whose count goes backwards wraps and is then clamped to the total.
  if (last_count_ == NO_REPORT)
    aggregate_count_ += count;
  else
    aggregate_count_ += count - last_count_;
  if (aggregate_count_ > total_count_) aggregate_count_ = total_count_;
  last_count_ = count;
  return wrapped_ ? wrapped_(aggregate_count_, total_count_, true) : true;
}

ProgressMonitor AggregateProgressMonitor::as_monitor() {
  return [this](uint64_t count, uint64_t total, bool flag) { return monitor(count, total, flag); };
}
