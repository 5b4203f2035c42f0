/*
 * Keeps at most one pending run of a callback, as either an idle source or a clock timer. Both
 * routes end in run(), which clears the pending state before calling out, and cancel() drops
 * whichever is armed.
 */
#include "photos/threads/one-shot-scheduler.h"

#include "common/awaiters.h"
#include "photos/threads/detail/main-loop-call.h"

OneShotScheduler::OneShotScheduler(std::string name, std::function<void()> callback,
                                   std::shared_ptr<Clock> clock)
    : name_(std::move(name)),
      callback_(std::move(callback)),
      clock_(clock ? std::move(clock) : Clock::main_loop()) {}

OneShotScheduler::~OneShotScheduler() { cancel(); }

void OneShotScheduler::at_priority_idle(int priority) {
  if (is_scheduled()) return;
  idle_ = g_idle_source_new();
  g_source_set_priority(idle_, priority);
  // The source holds a bare pointer to this object, so the destructor has to cancel it.
  g_source_set_callback(idle_, &OneShotScheduler::on_idle, this, nullptr);
  GMainContext* context = Halcyra::capture_context();
  g_source_attach(idle_, context);
  g_main_context_unref(context);
}

// With `reschedule` the delay starts over: 200 ms asked at 0 and again at 150 runs at 350, not
// 200.
void OneShotScheduler::priority_after_timeout(int priority, unsigned msec, bool reschedule) {
  if (is_scheduled()) {
    if (!reschedule) return;
    cancel();
  }
  timer_ = clock_->add_timeout(priority, msec, [this] {
    run();
    return false;
  });
}

void OneShotScheduler::cancel() {
  if (idle_) {
    // Destroying detaches the source from its context; the unref then gives up the reference kept
    // since creation.
    g_source_destroy(idle_);
    g_source_unref(idle_);
    idle_ = nullptr;
  }
  if (timer_) {
    clock_->remove(timer_);
    timer_ = 0;
  }
}

gboolean OneShotScheduler::on_idle(gpointer self) {
  static_cast<OneShotScheduler*>(self)->run();
  return G_SOURCE_REMOVE;
}

void OneShotScheduler::run() {
  // The source ends with this run; forget it first so the callback can schedule again.
  if (idle_) {
    g_source_unref(idle_);
    idle_ = nullptr;
  }
  timer_ = 0;
  // The callback may destroy this scheduler: touch nothing of it afterwards.
  std::string name = name_;
  // A copy, since the member would die with the scheduler during the call.
  auto callback = callback_;
  ThreadsDetail::guarded_call(name.c_str(), callback);
}
