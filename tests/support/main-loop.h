#pragma once
// Running the main loop in tests until something happens, with a bound so a fault fails instead of
// hanging.
#include <glib.h>

#include <functional>

#include "common/awaiters.h"

namespace Halcyra::Test {

// Iterates the thread-default main context until `done()` holds or `timeout_ms` of real time passed.
// Returns whether `done()` held when it was last asked.
bool run_until(const std::function<bool()>& done, unsigned timeout_ms = 20000);

// Runs a task to its end like Halcyra::run_until_complete, failing (throwing) after `timeout_ms`. A task
// that outlives its time-out keeps running and writes its end into state of its own, not into this
// call's dead frame.
template <class T>
T run_task(Task<T> task, unsigned timeout_ms = 60000) {
  auto state = std::make_shared<detail::RunState<T>>();
  detail::drive(std::move(task), state);
  if (!run_until([&] { return state->done; }, timeout_ms))
    throw std::runtime_error("task did not finish in time");
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Iterates the main context until no source is ready (what is already due has run).
void drain_main_loop();

}  // namespace Halcyra::Test
