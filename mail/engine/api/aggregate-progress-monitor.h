#pragma once
// One monitor over several: in progress while any member is, advancing with the members' average.
// Its progress never falls while it runs, even when a member starts over.
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "mail/engine/api/progress-monitor.h"

namespace Mirel {

class AggregateProgressMonitor : public ProgressMonitor {
 public:
  AggregateProgressMonitor() : ProgressMonitor(ProgressType::AGGREGATED) {}
  static std::shared_ptr<AggregateProgressMonitor> create() {
    return std::make_shared<AggregateProgressMonitor>();
  }

  // Members are held by the aggregate. Adding a member again changes nothing; adding one that is
  // already running starts the aggregate, so that the member's finish is a matched one.
  void add(const std::shared_ptr<ProgressMonitor>& monitor);
  // Finishes the aggregate when it takes away the last running member.
  void remove(const std::shared_ptr<ProgressMonitor>& monitor);

 private:
  void on_member_start();
  void on_member_update(ProgressMonitor& source);
  void on_member_finish();
  bool any_member_in_progress() const;

  struct Member {
    std::shared_ptr<ProgressMonitor> monitor;
    Halcyra::Connections connections;
  };
  std::unordered_map<ProgressMonitor*, Member> members_;
};

}  // namespace Mirel
