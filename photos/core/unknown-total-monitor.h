#pragma once
// Reports a step's counts against a fixed host total, whatever total the step itself reports.
#include <cstdint>

#include "photos/core/progress-monitor.h"

class UnknownTotalMonitor {
 public:
  UnknownTotalMonitor(uint64_t host_total, ProgressMonitor wrapped);
  virtual ~UnknownTotalMonitor() = default;

  // Usable as a progress monitor; the given total is ignored.
  bool monitor(uint64_t count, uint64_t total, bool do_event_loop = true);
  ProgressMonitor as_monitor();

 private:
  uint64_t host_total_;
  ProgressMonitor wrapped_;
};
