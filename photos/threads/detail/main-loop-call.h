#pragma once
// Internals shared by the background jobs and their pools.
#include <functional>

namespace ThreadsDetail {

// Runs a callback on the main loop; what it throws is logged (it would otherwise cross GLib's C
// dispatch), a cancellation is not.
void guarded_call(const char* what, const std::function<void()>& fn);

}  // namespace ThreadsDetail
