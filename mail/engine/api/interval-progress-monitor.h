#pragma once
// A monitor that maps a running count within [min, max] to a fraction. Nothing clamps the fraction:
// callers keep the count within the interval; an increment that would leave it is logged and dropped.
#include <cstdint>
#include <memory>

#include "mail/engine/api/progress-monitor.h"

namespace Mirel {

class IntervalProgressMonitor : public ProgressMonitor {
 public:
  IntervalProgressMonitor(ProgressType type, int32_t min_interval, int32_t max_interval)
      : ProgressMonitor(type), min_(min_interval), max_(max_interval) {}
  static std::shared_ptr<IntervalProgressMonitor> create(ProgressType type, int32_t min_interval,
                                                         int32_t max_interval) {
    return std::make_shared<IntervalProgressMonitor>(type, min_interval, max_interval);
  }

  // Only while idle.
  void set_interval(int32_t min_interval, int32_t max_interval);
  // Only while in progress; the running count plus `count` must lie within the interval.
  void increment(int32_t count);
  // Starts the running count at 0 again.
  void notify_start() override;

 private:
  int32_t min_;
  int32_t max_;
  int32_t count_ = 0;
};

}  // namespace Mirel
