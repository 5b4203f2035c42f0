#include "tests/support/case-alone.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/process.h"

namespace Halcyra::Test {

void run_case_alone(const std::vector<std::string>& launcher) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv = launcher;
  argv.push_back(self);
  argv.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  // Bounded as ctest bounds the slowest case alone.
  auto alone = run_command(argv, {}, std::chrono::seconds(300));
  // One that skips there (this machine lacks what it needs) skips here, for the same reason.
  if (alone.exit_status == 0 && alone.out.find("[  SKIPPED ] 1 test") != std::string::npos)
    GTEST_SKIP() << "alone in a process of its own:\n" << alone.out;
  EXPECT_EQ(alone.exit_status, 0) << "the case alone in a process of its own:\n" << alone.out << alone.err;
  EXPECT_NE(alone.out.find("[  PASSED  ] 1 test."), std::string::npos)
      << "the process of its own did not run it:\n"
      << alone.out;
}

}  // namespace Halcyra::Test
