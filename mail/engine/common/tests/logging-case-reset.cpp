// Linked into every mail-engine test program: each case starts with the logging state of a fresh
// process even when the program runs all its cases in one process (by hand, without a filter), so
// the flags one case turns on and the stream it names are not the next case's.
#include <gtest/gtest.h>

#include "mail/engine/common/logging.h"

namespace {

class LoggingReset : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { Mirel::Logging::reset_for_tests(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LoggingReset);
  return true;
}();

}  // namespace
