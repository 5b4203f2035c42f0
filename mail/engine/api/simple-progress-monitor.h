#pragma once
// A monitor advanced by fractions; it never passes 1.0.
#include <memory>

#include "mail/engine/api/progress-monitor.h"

namespace Mirel {

class SimpleProgressMonitor : public ProgressMonitor {
 public:
  explicit SimpleProgressMonitor(ProgressType type) : ProgressMonitor(type) {}
  static std::shared_ptr<SimpleProgressMonitor> create(ProgressType type) {
    return std::make_shared<SimpleProgressMonitor>(type);
  }

  // `value` > 0 while in progress; the change reported is the change applied after capping at 1.0.
  void increment(double value);
};

}  // namespace Mirel
