#pragma once
// The one adapter at the C boundary: no C++ exception leaves an exported function, a virtual slot
// called from C, a signal handler, a thread entry or a main-loop callback.
#include <exception>
#include <utility>

#include "common/log.h"

namespace Sonque {

template <class R, class F>
R guarded(const char* where, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    HLOG_CRITICAL("%s: unexpected error: %s", where, e.what());
  } catch (...) {
    HLOG_CRITICAL("%s: unexpected error", where);
  }
  return fallback;
}

template <class F>
void guarded(const char* where, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& e) {
    HLOG_CRITICAL("%s: unexpected error: %s", where, e.what());
  } catch (...) {
    HLOG_CRITICAL("%s: unexpected error", where);
  }
}

}  // namespace Sonque
