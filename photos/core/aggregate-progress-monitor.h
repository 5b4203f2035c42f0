#pragma once
// Turns the progress of a sequence of steps, each counting from 0 towards its own total, into one
// progress against the sum of all steps.
#include <cstdint>
#include <limits>
#include <string>

#include "photos/core/progress-monitor.h"

class AggregateProgressMonitor {
 public:
  AggregateProgressMonitor(uint64_t total_count, ProgressMonitor wrapped);
  virtual ~AggregateProgressMonitor() = default;

  void next_step(const std::string& name);
  // Usable as a progress monitor for the current step; the given total is ignored.
  bool monitor(uint64_t count, uint64_t total, bool do_event_loop = true);
  ProgressMonitor as_monitor();

 private:
  static constexpr uint64_t NO_REPORT = std::numeric_limits<uint64_t>::max();

  uint64_t total_count_;
  ProgressMonitor wrapped_;
  uint64_t aggregate_count_ = 0;
  uint64_t last_count_ = NO_REPORT;
};
