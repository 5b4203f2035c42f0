#pragma once
// Whether the running test has failed, so that a server fixture going away shows the end of its log.
// The fixtures do not depend on a test framework: test programs install the probe (see
// gtest-failure-probe.cpp); without one, as in a benchmark, nothing counts as failed.
namespace Halcyra::Test {

using FailureProbe = bool (*)();
void set_failure_probe(FailureProbe probe);
bool current_test_failed();

}  // namespace Halcyra::Test
