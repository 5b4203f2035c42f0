/*
 * Supplies the process-wide clock that reads real time and arms GLib timeout sources on the
 * caller's main context. A timer's function is moved to the heap and owned by its source, so it is
 * freed when the source goes, whether it answered false or was removed by id. Ids are looked up in
 * the context of the calling thread, so a timer must be removed from the same main loop that armed
 * it.
 */
#include "photos/threads/clock.h"

#include <glib.h>

#include <algorithm>

#include "common/awaiters.h"
#include "common/time-scale.h"
#include "photos/threads/detail/main-loop-call.h"
#include "photos/util/time-utilities.h"

namespace {

class MainLoopClock : public Clock {
 public:
  uint64_t now_ms() override { return ::now_ms(); }

  unsigned add_timeout(int priority, unsigned interval_ms, TimerFunc fn) override {
    // A scaled period never reaches 0, which would spin the main loop.
    unsigned scaled = interval_ms == 0 ? 0 : std::max(1u, Halcyra::scaled_ms(interval_ms));
    GSource* source = g_timeout_source_new(scaled);
    g_source_set_priority(source, priority);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          // Stays false if the function throws, so a failing timer ends instead of repeating.
          bool keep = false;
          ThreadsDetail::guarded_call("timer", [&] { keep = (*static_cast<TimerFunc*>(data))(); });
          return keep ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new TimerFunc(std::move(fn)), [](gpointer data) { delete static_cast<TimerFunc*>(data); });
    GMainContext* context = Halcyra::capture_context();
    unsigned id = g_source_attach(source, context);
    // The context holds its own reference once the source is attached.
    g_source_unref(source);
    g_main_context_unref(context);
    return id;
  }

  void remove(unsigned id) override {
    if (id == 0) return;
    GMainContext* context = Halcyra::capture_context();
    if (GSource* source = g_main_context_find_source_by_id(context, id)) g_source_destroy(source);
    g_main_context_unref(context);
  }
};

}  // namespace

std::shared_ptr<Clock> Clock::main_loop() {
  static const std::shared_ptr<Clock> clock = std::make_shared<MainLoopClock>();
  return clock;
}
