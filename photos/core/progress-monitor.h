#pragma once
// The progress callback of long operations: (current count, total count, whether it may run pending
// main-loop events) answering true to go on and false to ask the caller to stop.
#include <cstdint>
#include <functional>

using ProgressMonitor = std::function<bool(uint64_t current, uint64_t total, bool do_event_loop)>;

// A monitor that ignores its report and always asks to go on.
bool null_progress_monitor(uint64_t current, uint64_t total, bool do_event_loop = true);
