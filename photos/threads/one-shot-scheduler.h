#pragma once
// Coalesces repeated requests into one deferred run of a callback on the main loop: while a run is
// pending, further idle requests change nothing, and timeout requests either leave the first request
// in place or, with `reschedule`, restart the delay. The pending mark is cleared before the callback
// runs, so the callback may schedule the next run (or destroy the scheduler). Destroying the
// scheduler cancels its pending run. Main loop only.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "photos/threads/clock.h"

class OneShotScheduler {
 public:
  OneShotScheduler(std::string name, std::function<void()> callback, std::shared_ptr<Clock> clock = {});
  OneShotScheduler(const OneShotScheduler&) = delete;
  OneShotScheduler& operator=(const OneShotScheduler&) = delete;
  ~OneShotScheduler();

  const std::string& get_name() const { return name_; }
  bool is_scheduled() const { return idle_ != nullptr || timer_ != 0; }

  void at_idle() { at_priority_idle(G_PRIORITY_DEFAULT_IDLE); }
  // Nothing when a run of either kind is pending.
  void at_priority_idle(int priority);

  void after_timeout(unsigned msec, bool reschedule) {
    priority_after_timeout(G_PRIORITY_DEFAULT, msec, reschedule);
  }
  // Without `reschedule` a pending run wins; with it the pending run is replaced by this one.
  void priority_after_timeout(int priority, unsigned msec, bool reschedule);

  void cancel();

 private:
  static gboolean on_idle(gpointer self);
  void run();

  std::string name_;
  std::function<void()> callback_;
  std::shared_ptr<Clock> clock_;
  GSource* idle_ = nullptr;
  unsigned timer_ = 0;
};
