#include <gtest/gtest.h>

#include <string>

#include "common/log.h"

namespace {

// Counts how often a log line's argument was computed.
int evaluations = 0;
const char* counted(const char* text) {
  ++evaluations;
  return text;
}

GLogWriterOutput swallow(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

// A process takes one log writer: each case installs its own (cases run in processes of their own).
struct LevelFilterTest : ::testing::Test {
  void SetUp() override { evaluations = 0; }
  void TearDown() override { Halcyra::Log::set_level_filter(nullptr); }
  static void swallow_lines() { g_log_set_writer_func(swallow, nullptr, nullptr); }
};

TEST_F(LevelFilterTest, ArgumentsOfDroppedLevelsAreNotEvaluated) {
  swallow_lines();
  Halcyra::Log::set_level_filter([](const char*, GLogLevelFlags level) { return !(level & G_LOG_LEVEL_DEBUG); });
  HLOG_DEBUG("%s", counted("dropped"));
  HLOG_INFO("%s", counted("kept"));
  HLOG_WARNING("%s", counted("kept"));
  EXPECT_EQ(evaluations, 2);
}

TEST_F(LevelFilterTest, WithoutFilterEveryLineIsFormatted) {
  swallow_lines();
  HLOG_DEBUG("%s", counted("a"));
  HLOG_MESSAGE("%s", counted("b"));
  EXPECT_EQ(evaluations, 2);
}

TEST_F(LevelFilterTest, FilterSeesTheDomain) {
  Halcyra::Log::set_level_filter([](const char* domain, GLogLevelFlags) { return domain == nullptr; });
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  EXPECT_FALSE(Halcyra::Log::enabled("other", G_LOG_LEVEL_DEBUG));
}

// The standard writer drops debug lines unless G_MESSAGES_DEBUG asks for them, and so does its filter.
TEST_F(LevelFilterTest, StandardWriterFollowsMessagesDebug) {
  g_unsetenv("G_MESSAGES_DEBUG");
  Halcyra::Log::install_standard_writer();
  EXPECT_FALSE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_WARNING));
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  g_unsetenv("G_MESSAGES_DEBUG");
}

}  // namespace
