#include "tests/support/main-loop.h"

namespace Halcyra::Test {

bool run_until(const std::function<bool()>& done, unsigned timeout_ms) {
  GMainContext* ctx = detail::iteration_context(nullptr);
  bool expired = false;
  GSource* timer = g_timeout_source_new(timeout_ms);
  g_source_set_callback(
      timer,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(timer, ctx);
  // The answer is the condition's last one: asked again after the loop, a condition that held for a
  // moment (a foreground process seen between two prompts) could say no.
  bool held = false;
  while (!(held = done()) && !expired) g_main_context_iteration(ctx, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return held;
}

void drain_main_loop() {
  GMainContext* ctx = detail::iteration_context(nullptr);
  while (g_main_context_iteration(ctx, FALSE)) {
  }
}

}  // namespace Halcyra::Test
