#pragma once
// A clock that moves only when told: timers armed on it fire inside advance(), in the order of the
// time they fall due (equal times by priority, then by arming order), each seeing now_ms() at its own
// due time. For tests of everything that takes a `Clock`; main loop only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "photos/threads/clock.h"

class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t start_ms = 1'700'000'000'000);

  uint64_t now_ms() override { return now_; }
  unsigned add_timeout(int priority, unsigned interval_ms, TimerFunc fn) override;
  void remove(unsigned id) override;

  // Moves time forward by `ms`, firing every timer that falls due on the way.
  void advance(uint64_t ms);
  // Moves to the next due time and fires what is due then; false when no timer is armed.
  bool advance_to_next();

  int get_timer_count() const { return static_cast<int>(timers_.size()); }
  // When the next timer falls due.
  std::optional<uint64_t> next_due() const;
  // Interval of an armed timer.
  std::optional<unsigned> interval_of(unsigned id) const;

 private:
  struct Timer {
    int priority;
    unsigned interval;
    uint64_t due;
    uint64_t order;
    std::shared_ptr<TimerFunc> fn;
  };

  // The armed timer to fire first among those due by `limit`, or 0.
  unsigned first_due(uint64_t limit) const;
  void fire(unsigned id);

  uint64_t now_;
  unsigned next_id_ = 1;
  uint64_t next_order_ = 0;
  std::map<unsigned, Timer> timers_;
};
