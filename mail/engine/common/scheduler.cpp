/*
 * Runs callbacks from the main loop, once or for as long as they return true, and hands out
 * handles that can cancel them. start() ties an instance to its GSource: the source owns the
 * instance through a heap-held shared_ptr, and the instance keeps its own reference to the source
 * in source_. That field being null means the schedule is over, whether by run() or cancel(). Both
 * clear it before finish(), which makes holders let go and leads to the dead signal.
 */
#include "mail/engine/common/scheduler.h"

#include <exception>

#include "common/awaiters.h"
#include "common/log.h"
#include "common/time-scale.h"

namespace Mirel::Scheduler {

namespace {
void drop_owner(gpointer data) { delete static_cast<std::shared_ptr<ScheduledInstance>*>(data); }

GSource* timer_source(uint64_t msec) {
  // Whole-second timers may be coalesced; under a test time scale the exact scaled delay matters more.
  if (Halcyra::time_scale() == 1.0 && msec % 1000 == 0)
    return g_timeout_source_new_seconds(unsigned(msec / 1000));
  return g_timeout_source_new(Halcyra::scaled_ms(msec));
}
}  // namespace

std::shared_ptr<ScheduledInstance> ScheduledInstance::start(Callback callback, GSource* source,
                                                            int priority) {
  std::shared_ptr<ScheduledInstance> self(new ScheduledInstance(std::move(callback)));
  g_source_set_priority(source, priority);
  // The source owns the instance while it exists, so a dropped handle never loses the callback.
  g_source_set_callback(source, &ScheduledInstance::run, new std::shared_ptr<ScheduledInstance>(self),
                        drop_owner);
  // Keeps the reference from creation; attaching adds the context's own, so source_ stays valid
  // until run(), cancel() or the destructor drops it.
  self->source_ = source;
  GMainContext* context = Halcyra::capture_context();
  g_source_attach(source, context);
  g_main_context_unref(context);
  return self;
}

std::shared_ptr<ScheduledInstance> ScheduledInstance::new_on_idle(Callback callback, int priority) {
  return start(std::move(callback), g_idle_source_new(), priority);
}

std::shared_ptr<ScheduledInstance> ScheduledInstance::new_after_msec(unsigned msec, Callback callback,
                                                                     int priority) {
  // Keeps millisecond timing even for whole seconds; only new_after_sec() can get the coalescing
  // timer.
  return start(std::move(callback), g_timeout_source_new(Halcyra::scaled_ms(msec)), priority);
}

std::shared_ptr<ScheduledInstance> ScheduledInstance::new_after_sec(unsigned sec, Callback callback,
                                                                    int priority) {
  // Widened before the multiplication: from 4294968 seconds on, the product would overflow 32
  // bits.
  return start(std::move(callback), timer_source(uint64_t(sec) * 1000), priority);
}

ScheduledInstance::~ScheduledInstance() {
  // Still set here only if neither run() nor cancel() ended the schedule, as both clear it first.
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

gboolean ScheduledInstance::run(gpointer data) {
  auto self = *static_cast<std::shared_ptr<ScheduledInstance>*>(data);
  if (!self->source_) return G_SOURCE_REMOVE;
  // The callback may cancel its own instance; it must not be destroyed while it runs.
  Callback callback = std::move(self->callback_);
  // Stays false when the callback throws, so a failing repeating callback is not run again.
  bool again = false;
  if (callback) {
    try {
      again = callback();
    } catch (const Glib::Error& e) {
      HLOG_CRITICAL("scheduled callback failed: %s", e.what().c_str());
    } catch (const std::exception& e) {
      HLOG_CRITICAL("scheduled callback failed: %s", e.what());
    } catch (...) {
      HLOG_CRITICAL("scheduled callback failed with an unknown exception");
    }
  }
  if (again && self->source_) {
    self->callback_ = std::move(callback);
    return G_SOURCE_CONTINUE;
  }
  if (!self->source_) return G_SOURCE_REMOVE;  // cancelled from inside the callback
  // Cleared before finish(), since on_freed() emits dead only once source_ is null.
  g_source_unref(std::exchange(self->source_, nullptr));
  self->finish();
  return G_SOURCE_REMOVE;
}

void ScheduledInstance::cancel() {
  if (!source_) return;
  // Destroying the source deletes its shared_ptr, perhaps the last one, and finish() still uses
  // the object.
  auto keep = shared_from_this();
  callback_ = nullptr;
  GSource* source = std::exchange(source_, nullptr);
  g_source_destroy(source);
  g_source_unref(source);
  finish();
}

void ScheduledInstance::finish() {
  if (is_freed())
    dead_.emit();
  else
    signal_release_now().emit();  // the last handle to let go emits "freed", which leads to "dead"
}

void ScheduledInstance::on_freed() {
  // Holders may all let go while the callback is still due; dead then waits for finish().
  if (!source_) dead_.emit();
}

Scheduled::Scheduled(std::shared_ptr<ScheduledInstance> instance) : SmartReference(std::move(instance)) {}

void Scheduled::cancel() {
  // A null reference, or one of another type, makes this do nothing.
  if (auto instance = std::dynamic_pointer_cast<ScheduledInstance>(get_reference())) instance->cancel();
}

std::shared_ptr<Scheduled> schedule_instance(std::shared_ptr<ScheduledInstance> instance) {
  return std::make_shared<Scheduled>(std::move(instance));
}

std::shared_ptr<Scheduled> on_idle(Callback callback, int priority) {
  return schedule_instance(ScheduledInstance::new_on_idle(std::move(callback), priority));
}

std::shared_ptr<Scheduled> after_msec(unsigned msec, Callback callback, int priority) {
  return schedule_instance(ScheduledInstance::new_after_msec(msec, std::move(callback), priority));
}

std::shared_ptr<Scheduled> after_sec(unsigned sec, Callback callback, int priority) {
  return schedule_instance(ScheduledInstance::new_after_sec(sec, std::move(callback), priority));
}

Halcyra::Task<void> sleep_async(unsigned seconds) { co_await Halcyra::timeout_ms(uint64_t(seconds) * 1000); }

Halcyra::Task<void> sleep_ms_async(unsigned msec) { co_await Halcyra::timeout_ms(msec); }

}  // namespace Mirel::Scheduler
