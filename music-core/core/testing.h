#pragma once
// Seams for the library's own tests (linked statically); the exported interface has none.
#include <atomic>
#include <functional>

namespace Sonque::Testing {

// Called on a pass's worker thread before it evaluates; set before any pass starts.
extern std::function<void()> pass_started_on_worker;
// Passes started since the process began.
extern std::atomic<unsigned> passes_started;

}  // namespace Sonque::Testing
