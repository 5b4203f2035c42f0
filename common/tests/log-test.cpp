#include <gtest/gtest.h>

#include <string>

#include "common/log.h"
#include "tests/support/log-capture.h"

namespace {

// Counts how often a log line's argument was computed.
int evaluations = 0;
const char* counted(const char* text) {
  ++evaluations;
  return text;
}

// GLib takes one log writer per process, and all cases may run in one: they share the test support's,
// which keeps the lines off the output.
struct LevelFilterTest : ::testing::Test {
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    evaluations = 0;
  }
  void TearDown() override { Halcyra::Log::set_level_filter(nullptr); }
};

TEST_F(LevelFilterTest, ArgumentsOfDroppedLevelsAreNotEvaluated) {
  Halcyra::Log::set_level_filter([](const char*, GLogLevelFlags level) { return !(level & G_LOG_LEVEL_DEBUG); });
  HLOG_DEBUG("%s", counted("dropped"));
  HLOG_INFO("%s", counted("kept"));
  HLOG_WARNING("%s", counted("kept"));
  EXPECT_EQ(evaluations, 2);
}

TEST_F(LevelFilterTest, WithoutFilterEveryLineIsFormatted) {
  HLOG_DEBUG("%s", counted("a"));
  HLOG_MESSAGE("%s", counted("b"));
  EXPECT_EQ(evaluations, 2);
}

TEST_F(LevelFilterTest, FilterSeesTheDomain) {
  Halcyra::Log::set_level_filter([](const char* domain, GLogLevelFlags) { return domain == nullptr; });
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  EXPECT_FALSE(Halcyra::Log::enabled("other", G_LOG_LEVEL_DEBUG));
}

// The standard filter drops debug lines unless G_MESSAGES_DEBUG asks for them, as its writer does.
TEST_F(LevelFilterTest, StandardWriterFollowsMessagesDebug) {
  g_unsetenv("G_MESSAGES_DEBUG");
  Halcyra::Log::set_level_filter(Halcyra::Log::standard_level_filter);
  EXPECT_FALSE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_WARNING));
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  g_unsetenv("G_MESSAGES_DEBUG");
}

}  // namespace
