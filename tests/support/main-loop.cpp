#include "tests/support/main-loop.h"

#include <optional>
#include <string>

#include "tests/support/process.h"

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
  // The condition may change with no event of this loop (a window of another process maps, a program
  // under test ends): it is asked again at least this often. Not much oftener: many conditions ask a
  // server's tool (doveadm) each time, and asked many times a second they starve the loop they wait on.
  GSource* tick = g_timeout_source_new(250);
  g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, ctx);
  // The answer is the condition's last one: asked again after the loop, a condition that held for a
  // moment (a foreground process seen between two prompts) could say no.
  bool held = false;
  // A program under test that died will not bring what the test waits for: the wait ends, and the
  // test fails saying how the program ended.
  std::optional<std::string> ended;
  while (!(held = done()) && !expired && !(ended = program_under_test_ended()))
    g_main_context_iteration(ctx, TRUE);
  g_source_destroy(tick);
  g_source_unref(tick);
  g_source_destroy(timer);
  g_source_unref(timer);
  if (ended) report_failure(*ended);
  return held;
}

void drain_main_loop() {
  GMainContext* ctx = detail::iteration_context(nullptr);
  while (g_main_context_iteration(ctx, FALSE)) {
  }
}

}  // namespace Halcyra::Test
