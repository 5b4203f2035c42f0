#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "common/log.h"

namespace {

// Counts how often a log line's argument was computed.
int evaluations = 0;
const char* counted(const char* text) {
  ++evaluations;
  return text;
}

// GLib takes one log writer per process, and all cases may run in one: the first case installs it, and
// each case chooses what it does with the lines.
using CaseWriter = GLogWriterOutput (*)(GLogLevelFlags, const GLogField*, gsize, gpointer);
std::atomic<CaseWriter> case_writer{nullptr};

GLogWriterOutput swallow(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

GLogWriterOutput dispatch(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
  CaseWriter writer = case_writer.load();
  return writer ? writer(level, fields, n, data) : g_log_writer_standard_streams(level, fields, n, data);
}

struct LevelFilterTest : ::testing::Test {
  void SetUp() override {
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(dispatch, nullptr, nullptr); });
    evaluations = 0;
    case_writer = nullptr;
  }
  void TearDown() override {
    Halcyra::Log::set_level_filter(nullptr);
    case_writer = nullptr;
  }
  static void swallow_lines() { case_writer = swallow; }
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

// The standard writer drops debug lines unless G_MESSAGES_DEBUG asks for them, and so does its filter
// (install_standard_writer's two halves, here behind the process's one writer).
TEST_F(LevelFilterTest, StandardWriterFollowsMessagesDebug) {
  g_unsetenv("G_MESSAGES_DEBUG");
  case_writer = Halcyra::Log::write_standard;
  Halcyra::Log::set_level_filter(Halcyra::Log::standard_level_filter);
  EXPECT_FALSE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_WARNING));
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  EXPECT_TRUE(Halcyra::Log::enabled(nullptr, G_LOG_LEVEL_DEBUG));
  g_unsetenv("G_MESSAGES_DEBUG");
}

}  // namespace
