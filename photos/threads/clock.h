#pragma once
// Where the main-loop timing types (timed queues, one-shot schedulers) read the time and arm their
// timers. The main-loop clock is the wall clock with GLib timeouts at the suite's test time scale;
// tests give a `ManualClock` instead and move time themselves.
#include <cstdint>
#include <functional>
#include <memory>

class Clock {
 public:
  // Answers true to keep the timer running.
  using TimerFunc = std::function<bool()>;

  virtual ~Clock() = default;

  // Wall-clock milliseconds since the epoch.
  virtual uint64_t now_ms() = 0;
  // A timer on the caller's main loop that runs `fn` every `interval_ms` until `fn` answers false
  // or the timer is removed. Answers its id, never 0.
  virtual unsigned add_timeout(int priority, unsigned interval_ms, TimerFunc fn) = 0;
  // Removes a timer; an id that is no longer armed is ignored.
  virtual void remove(unsigned id) = 0;

  static std::shared_ptr<Clock> main_loop();
};
