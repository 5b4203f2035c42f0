/*
 * Calls a function and turns what it throws into a critical log line naming the callback, so the
 * caller carries on as after a normal return.
 */
#include "photos/threads/detail/main-loop-call.h"

#include <glibmm/error.h>

#include <exception>

#include "common/awaiters.h"
#include "common/log.h"

namespace ThreadsDetail {

void guarded_call(const char* what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Glib::Error& e) {
    // The message tells which callback failed through `what`.
    if (!Halcyra::is_cancelled(e)) HLOG_CRITICAL("The %s callback failed: %s", what, e.what().c_str());
  } catch (const std::exception& e) {
    HLOG_CRITICAL("The %s callback failed: %s", what, e.what());
  } catch (...) {
    HLOG_CRITICAL("The %s callback failed", what);
  }
}

}  // namespace ThreadsDetail
