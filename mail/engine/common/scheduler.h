#pragma once
// Callbacks that run later on the main loop, once from the idle queue or after a delay, without the
// caller having to keep anything: the main-loop source owns its instance until the callback is done,
// so a handle may be dropped at once. A kept handle is a smart reference that breaks when the
// callback has finished or was cancelled. Delays honour the test time scale.
#include <glib.h>

#include <functional>
#include <memory>

#include "common/task.h"
#include "mail/engine/common/reference-semantics.h"
#include "mail/engine/common/smart-reference.h"

namespace Mirel::Scheduler {

// Returns true to run again (at the next idle turn or interval), false when done.
using Callback = std::function<bool()>;

class ScheduledInstance : public ReferenceSemantics, public std::enable_shared_from_this<ScheduledInstance> {
 public:
  static std::shared_ptr<ScheduledInstance> new_on_idle(Callback callback, int priority);
  static std::shared_ptr<ScheduledInstance> new_after_msec(unsigned msec, Callback callback, int priority);
  static std::shared_ptr<ScheduledInstance> new_after_sec(unsigned sec, Callback callback, int priority);
  ~ScheduledInstance() override;

  // Removes the pending source; the callback never runs (again) and every handle breaks. A no-op when
  // nothing is pending.
  void cancel();
  bool is_pending() const { return source_ != nullptr; }

  // The instance is finished and no handle uses it any more.
  sigc::signal<void()>& signal_dead() { return dead_; }

 protected:
  explicit ScheduledInstance(Callback callback) : callback_(std::move(callback)) {}
  void on_freed() override;

 private:
  static std::shared_ptr<ScheduledInstance> start(Callback callback, GSource* source, int priority);
  static gboolean run(gpointer data);
  void finish();

  Callback callback_;
  GSource* source_ = nullptr;
  sigc::signal<void()> dead_;
};

// The caller's handle on one scheduled callback.
class Scheduled : public SmartReference {
 public:
  explicit Scheduled(std::shared_ptr<ScheduledInstance> instance);
  // Cancels the callback if this handle is still attached; otherwise nothing.
  void cancel();
};

std::shared_ptr<Scheduled> on_idle(Callback callback, int priority);
std::shared_ptr<Scheduled> after_msec(unsigned msec, Callback callback, int priority);
// Whole seconds; the main loop may coalesce such timers.
std::shared_ptr<Scheduled> after_sec(unsigned sec, Callback callback, int priority);
// Wraps an instance that has started its source in a new handle.
std::shared_ptr<Scheduled> schedule_instance(std::shared_ptr<ScheduledInstance> instance);

// Complete after the delay at default priority; never raise.
Halcyra::Task<void> sleep_async(unsigned seconds);
Halcyra::Task<void> sleep_ms_async(unsigned msec);

}  // namespace Mirel::Scheduler
