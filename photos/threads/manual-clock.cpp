/*
 * Simulates timers on a time value that moves on request. Advancing picks the earliest due timer
 * again and again, sets the time to its due moment and runs it, then lands on the target. From
 * 1000, a 300 ms timer and an advance of 1000 give runs at 1300, 1600 and 1900, ending at 2000.
 */
#include "photos/threads/manual-clock.h"

#include <tuple>

ManualClock::ManualClock(uint64_t start_ms) : now_(start_ms) {}

unsigned ManualClock::add_timeout(int priority, unsigned interval_ms, TimerFunc fn) {
  // Ids start at 1, which leaves 0 free to mean that nothing is due and so end the loop in
  // advance().
  unsigned id = next_id_++;
  timers_.emplace(id, Timer{priority, interval_ms, now_ + interval_ms, next_order_++,
                            std::make_shared<TimerFunc>(std::move(fn))});
  return id;
}

void ManualClock::remove(unsigned id) { timers_.erase(id); }

unsigned ManualClock::first_due(uint64_t limit) const {
  unsigned best = 0;
  const Timer* best_timer = nullptr;
  for (const auto& [id, timer] : timers_) {
    if (timer.due > limit) continue;
    if (!best_timer || std::tie(timer.due, timer.priority, timer.order) <
                           std::tie(best_timer->due, best_timer->priority, best_timer->order)) {
      best = id;
      best_timer = &timer;
    }
  }
  return best;
}

void ManualClock::fire(unsigned id) {
  Timer& timer = timers_.at(id);
  // An overdue timer runs at the current time, so the clock is not set back.
  if (timer.due > now_) now_ = timer.due;
  // The callback may remove its own timer or arm others, so hold the function and look again after.
  auto fn = timer.fn;
  bool keep = (*fn)();
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (!keep) {
    timers_.erase(it);
    return;
  }
  // A zero interval still moves on, so advance() cannot loop forever on one instant.
  it->second.due = now_ + (it->second.interval ? it->second.interval : 1);
  // A fresh order number puts it behind timers already waiting with the same due time and
  // priority.
  it->second.order = next_order_++;
}

void ManualClock::advance(uint64_t ms) {
  uint64_t target = now_ + ms;
  while (unsigned id = first_due(target)) fire(id);
  now_ = target;
}

bool ManualClock::advance_to_next() {
  auto due = next_due();
  if (!due) return false;
  // A timer already due gives a step of 0, which still fires it.
  advance(*due > now_ ? *due - now_ : 0);
  return true;
}

std::optional<uint64_t> ManualClock::next_due() const {
  std::optional<uint64_t> best;
  for (const auto& [id, timer] : timers_)
    if (!best || timer.due < *best) best = timer.due;
  return best;
}

std::optional<unsigned> ManualClock::interval_of(unsigned id) const {
  auto it = timers_.find(id);
  if (it == timers_.end()) return std::nullopt;
  return it->second.interval;
}
