/*
 * Keeps one process-wide callback, null until set, which is asked afresh on every query.
 */
#include "tests/support/failure-probe.h"

#include <atomic>

namespace Halcyra::Test {
namespace {
std::atomic<FailureProbe> installed{nullptr};
}

void set_failure_probe(FailureProbe probe) { installed = probe; }

bool current_test_failed() {
  FailureProbe probe = installed;
  return probe && probe();
}

}  // namespace Halcyra::Test
