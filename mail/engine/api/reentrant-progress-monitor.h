#pragma once
// A monitor that counts nested starts: it starts at the first and finishes at the matching last
// finish. A finish without a start does nothing.
#include <cstdint>
#include <memory>

#include "mail/engine/api/progress-monitor.h"

namespace Mirel {

class ReentrantProgressMonitor : public ProgressMonitor {
 public:
  explicit ReentrantProgressMonitor(ProgressType type) : ProgressMonitor(type) {}
  static std::shared_ptr<ReentrantProgressMonitor> create(ProgressType type) {
    return std::make_shared<ReentrantProgressMonitor>(type);
  }

  void notify_start() override;
  void notify_finish() override;

 private:
  int32_t count_ = 0;
};

}  // namespace Mirel
