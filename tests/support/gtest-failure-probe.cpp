// Compiled into every test program (an interface source of halcyra-test-support): a static library
// member that nothing references would be left out of the link, and its installer with it.
#include <gtest/gtest.h>

#include "tests/support/failure-probe.h"
#include "tests/support/process.h"

namespace {
const bool installed = [] {
  Halcyra::Test::set_failure_probe([] { return ::testing::Test::HasFailure(); });
  Halcyra::Test::set_failure_reporter([](const std::string& text) { ADD_FAILURE() << text; });
  return true;
}();
}  // namespace
