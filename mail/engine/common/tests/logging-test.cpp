/*
 * Checks the logger from outside: which calls write a line, what form it has, and when nothing is
 * written. The fixture's cases point the logger at a temporary file, log through the various entry
 * points, then read the file back and split its lines into prefix, clock time, seconds and
 * message. Flags, stream and timer are shared by the whole process, so a case that logs resets
 * them first, in the fixture's set-up or by itself.
 */
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "common/log.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/common/logging.h"
#include "tests/support/test-env.h"

using Mirel::LoggingFlag;
namespace Logging = Mirel::Logging;

namespace {

// The writer sends lines to a real file the test reads back.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logging::reset_for_tests();  // each case starts from the state of a fresh process
    path_ = Halcyra::Test::temp_dir() + "/debug.log";
    out_ = fopen(path_.c_str(), "w+");
    ASSERT_NE(out_, nullptr);
    Logging::init();
    Logging::log_to(out_);
  }
  void TearDown() override {
    // Detach before closing: the logger would otherwise keep a pointer to a closed FILE, and a
    // line logged before the next set-up would be written to it.
    Logging::log_to(nullptr);
    fclose(out_);
  }
  std::vector<std::string> lines() {
    fflush(out_);
    std::string text = Glib::file_get_contents(path_);
    std::vector<std::string> out;
    size_t start = 0;
    // Text after the last newline is not returned, so an unfinished line lowers the count instead
    // of showing up as a shorter line.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(text.substr(start, nl - start));
    return out;
  }
  // Splits "<prefix> HH:MM:SS <seconds> <message>"; false when the line is not of that form.
  static bool parse(const std::string& line, std::string& prefix, double& elapsed, std::string& message) {
    if (line.size() < 7 || line[6] != ' ') return false;
    prefix = line.substr(0, 6);
    int h, m, s, used = 0;
    char frac[16];
    if (sscanf(line.c_str() + 7, "%2d:%2d:%2d %lf%n", &h, &m, &s, &elapsed, &used) != 4) return false;
    // The scan also takes one-digit fields and leading blanks, so it is these fixed positions that
    // insist on two characters per field.
    if (line.compare(7 + 2, 1, ":") != 0 || line.compare(7 + 5, 1, ":") != 0 || line[7 + 8] != ' ')
      return false;
    // Six decimals exactly, then one blank and the message.
    size_t dot = line.find('.', 7 + 9);
    // Up to 15 digits are read, so a seventh decimal is seen and refused.
    if (dot == std::string::npos || sscanf(line.c_str() + dot + 1, "%15[0-9]", frac) != 1 ||
        std::string(frac).size() != 6)
      return false;
    size_t after = dot + 7;
    // In " [deb] 12:34:56 0.000123 hi" the clock starts at 7, the seconds at 16 and the dot is at
    // 17, so after is 24. The scan used 17 characters from 7 on, which gives 24 too, and the
    // message starts at 25.
    if (size_t(7 + used) != after || after >= line.size() || line[after] != ' ') return false;
    message = line.substr(after + 1);
    return h < 24 && m < 60 && s < 61;
  }
  static double elapsed_of(const std::string& line) {
    std::string p, m;
    double e = -1;
    return parse(line, p, e, m) ? e : -1;
  }
  std::string path_;
  FILE* out_ = nullptr;
};

}  // namespace

TEST(LoggingFlags, Tests) {
  using F = LoggingFlag;
  Logging::reset_for_tests();
  EXPECT_TRUE(Logging::flag_is_all_set(F::SQL | F::NETWORK, F::SQL));
  EXPECT_FALSE(Logging::flag_is_all_set(F::SQL, F::SQL | F::NETWORK));
  EXPECT_TRUE(Logging::flag_is_any_set(F::SQL, F::SQL | F::NETWORK));
  // Asking about no flags at all: "any" is false, while "all", two checks below, is true.
  EXPECT_FALSE(Logging::flag_is_any_set(F::SQL, LoggingFlag{}));
  EXPECT_EQ(Logging::get_flags(), F::NONE) << "the none group is on from the start";
  EXPECT_TRUE(Logging::are_all_flags_set(LoggingFlag{}));
  Logging::enable_flags(F::SQL);
  Logging::enable_flags(F::REPLAY);
  EXPECT_TRUE(Logging::are_all_flags_set(F::SQL | F::REPLAY));
  Logging::disable_flags(F::SQL);
  EXPECT_EQ(Logging::get_flags(), F::NONE | F::REPLAY);
  // Replaces the whole set, NONE included: that is a flag of its own, not the empty value.
  Logging::set_flags(F::DESERIALIZER);
  EXPECT_EQ(Logging::get_flags(), F::DESERIALIZER);
  EXPECT_STREQ(Mirel::to_string(F::FOLDER_NORMALIZATION), "folder-normalization");
  EXPECT_EQ(Mirel::logging_flag_from_string("network"), F::NETWORK);
  EXPECT_FALSE(Mirel::logging_flag_from_string("all"));
}

TEST_F(LoggingTest, GroupsDecideWhatIsWritten) {
  Logging::debug(LoggingFlag::NONE, "shown %d", 1);
  Logging::debug(LoggingFlag::SQL, "hidden %d", 2);
  int evaluated = 0;
  MIREL_LOG_DEBUG(LoggingFlag::SQL, "hidden %d", ++evaluated);
  EXPECT_EQ(evaluated, 0) << "an off group does not even evaluate the arguments";
  Logging::enable_flags(LoggingFlag::SQL);
  // The first evaluation, hence "statement 1" below; had the off group counted too, the line would
  // end in 2.
  MIREL_LOG_DEBUG(LoggingFlag::SQL, "statement %d", ++evaluated);
  // Two separate reasons for silence: first the group is on but there is no stream, then the
  // stream is back but the group is off. Neither line turns up later, so two remain.
  Logging::log_to(nullptr);
  Logging::warning(LoggingFlag::NONE, "no stream, no line");
  Logging::log_to(out_);
  Logging::disable_flags(LoggingFlag::NONE);
  Logging::message(LoggingFlag::NONE, "silenced");
  auto got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find(" shown 1"), std::string::npos);
  EXPECT_NE(got[1].find(" statement 1"), std::string::npos);
}

TEST_F(LoggingTest, EveryLevelOfTheDefaultDomainGetsItsPrefix) {
  Logging::debug(LoggingFlag::NONE, "a debug line");
  Logging::message(LoggingFlag::NONE, "a message");
  Logging::warning(LoggingFlag::NONE, "a warning");
  Logging::critical(LoggingFlag::NONE, "a critical");
  g_info("an info");
  HLOG_WARNING("from the engine");
  g_log("Other-Domain", G_LOG_LEVEL_MESSAGE, "not ours");
  auto got = lines();
  ASSERT_EQ(got.size(), 6u);
  const std::pair<const char*, const char*> expected[] = {
      {" [deb]", "a debug line"}, {" [msg]", "a message"}, {"*[wrn]", "a warning"},
      {"![crt]", "a critical"},   {" [inf]", "an info"},
  };
  for (size_t i = 0; i < 5; ++i) {
    std::string prefix, message;
    double elapsed;
    ASSERT_TRUE(parse(got[i], prefix, elapsed, message)) << got[i];
    EXPECT_EQ(prefix, expected[i].first);
    EXPECT_EQ(message, expected[i].second);
  }
  std::string prefix, message;
  double elapsed;
  ASSERT_TRUE(parse(got[5], prefix, elapsed, message)) << got[5];
  EXPECT_EQ(prefix, "*[wrn]");
  EXPECT_EQ(message.rfind("logging-test.cpp:", 0), 0u) << "engine lines keep their location";
  EXPECT_NE(message.find(": from the engine"), std::string::npos);
}

TEST_F(LoggingTest, EachLineShowsTheGapBeforeIt) {
  Logging::init();  // a second call changes nothing
  EXPECT_EQ(Logging::init_count(), 2u);
  Logging::debug(LoggingFlag::NONE, "first");
  g_usleep(300 * 1000);  // the figure measures real time passing
  Logging::debug(LoggingFlag::NONE, "second");
  Logging::debug(LoggingFlag::NONE, "third");
  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_GE(elapsed_of(got[1]), 0.3);
  EXPECT_LT(elapsed_of(got[1]), 5.0);
  // The first line's gap depends on the set-up and is left unchecked. If the timer ran on from the
  // first line, the third figure would be no smaller than the second.
  EXPECT_LT(elapsed_of(got[2]), elapsed_of(got[1])) << "the timer restarts after every line";
}

TEST_F(LoggingTest, LinesFromWorkerThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Logging::debug(LoggingFlag::NONE, "thread %d line %d end", t, i);
    });
  // The writers must be done before the file is read, or the count of 4 * 200 lines would depend
  // on timing. The order between threads is left open.
  for (auto& t : threads) t.join();
  auto got = lines();
  ASSERT_EQ(got.size(), 800u);
  for (auto& l : got) {
    std::string prefix, message;
    double elapsed;
    int t, i;
    char end[4] = {};
    ASSERT_TRUE(parse(l, prefix, elapsed, message)) << l;
    ASSERT_EQ(sscanf(message.c_str(), "thread %d line %d %3s", &t, &i, end), 3) << l;
    ASSERT_STREQ(end, "end") << l;
  }
}

TEST(Logging, NoStreamMeansNoOutputButFatalLinesStillSayWhy) {
  Logging::reset_for_tests();
  Logging::init();
  EXPECT_EQ(Logging::stream(), nullptr);
  // The child process starts the program afresh for this case instead of going on from a bare
  // fork. The expected text is matched against what the child writes to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Logging::error(LoggingFlag::NONE, "store is corrupt: %s", "index"), "store is corrupt: index");
}

TEST(BaseObject, DumpSaysThereIsNoTracking) {
  std::string path = Halcyra::Test::temp_dir() + "/dump.txt";
  FILE* f = fopen(path.c_str(), "w");
  Mirel::BaseObject::dump(f);
  fclose(f);
  EXPECT_EQ(Glib::file_get_contents(path), "Reference tracking disabled.\n");
}
