#pragma once
// Internals shared by the background jobs and their pools.
#include <functional>

namespace ThreadsDetail {

// Runs a callback on the main loop; what it throws is logged (it would otherwise cross GLib's C
// dispatch), a cancellation is not.
void guarded_call(const char* what, const std::function<void()>& fn);

// Runs `blocking` (which waits for worker threads) while delivering, on this thread, the notifications
// that workers wait on (interlocked ones and those posted before them), when this thread owns the
// main context: otherwise a pool shut down from the main loop would wait for a job that waits for
// the main loop.
void wait_delivering_interlocked(const std::function<void()>& blocking);

}  // namespace ThreadsDetail
