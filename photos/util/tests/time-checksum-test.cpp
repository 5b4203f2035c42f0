/*
 * Checks date formatting, the clock and MD5 helpers, and the fetch of the date formats at
 * start-up. Many of these results depend on the process-wide locale, so the fixture returns to "C"
 * before each of its tests and the last test sets it for itself. Clock values cannot be known
 * beforehand and are bracketed between two readings, while digests are compared with fixed texts
 * or with each other.
 */
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

#include "photos/util/checksum.h"
#include "photos/util/processors.h"
#include "photos/util/resources.h"
#include "photos/util/time-utilities.h"
#include "tests/support/test-env.h"

namespace {

class TimeAndChecksum : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    // Also undoes the German locale that TwentyFourHourLocales leaves behind.
    std::setlocale(LC_ALL, "C");
  }
};

// A calendar date with its weekday filled in, as the formats print it.
std::tm date(int year, int month, int day) {
  // struct tm counts years from 1900 and months from 0. Going to seconds and back, both in UTC,
  // computes the weekday, so the machine's time zone cannot shift the date.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  time_t seconds = timegm(&t);
  gmtime_r(&seconds, &t);
  return t;
}

TEST_F(TimeAndChecksum, DatesAndSpans) {
  EXPECT_EQ(format_local_date(date(2009, 3, 5)), "Thu Mar 5, 2009");
  // The end date repeats only what differs: the same month leaves the day and year, another month
  // adds weekday and month, and another year puts the year on both sides.
  struct Case {
    std::tm from, to;
    const char* expected;
  } cases[] = {
      {date(2009, 3, 5), date(2009, 3, 20), "Thu Mar 5 - 20, 2009"},
      {date(2009, 3, 5), date(2009, 4, 1), "Thu Mar 5 - Wed Apr 1, 2009"},
      {date(2009, 3, 5), date(2010, 3, 5), "Thu Mar 5, 2009 - Fri Mar 5, 2010"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_local_datespan(c.from, c.to), c.expected);
}

TEST_F(TimeAndChecksum, TwentyFourHourLocales) {
  EXPECT_FALSE(is_twentyfour_hr_time_system());  // C has AM and PM
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "de_DE.utf8 not installed";
  EXPECT_TRUE(is_twentyfour_hr_time_system());
}

TEST_F(TimeAndChecksum, Clock) {
  // now_ms() is read between two now_sec() calls, so its whole seconds must lie within them even
  // if a second passes meanwhile.
  int64_t before = now_sec();
  uint64_t ms = now_ms();
  int64_t after = now_sec();
  EXPECT_GE(ms / 1000, static_cast<uint64_t>(before));
  EXPECT_LE(ms / 1000, static_cast<uint64_t>(after));
  // 12 * 1000 + 345; the remaining 678 microseconds are cut off, not rounded up.
  EXPECT_EQ(timeval_to_ms(timeval{12, 345678}), 12345u);
  EXPECT_GE(number_of_processors(), 1);
}

TEST_F(TimeAndChecksum, Md5OfBuffersAndFiles) {
  const std::string abc = "abc";
  EXPECT_EQ(md5_binary({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
            "900150983cd24fb0d6963f7d28e17f72");
  // An empty buffer gives an empty text, whereas the empty file below gives the MD5 digest of zero
  // bytes.
  EXPECT_EQ(md5_binary({}), "");

  // Spans several read blocks and ends in a partial one.
  std::string content;
  // The i / 256 term shifts the pattern from one run of 256 bytes to the next, so a misplaced read
  // is likely to change the digest.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7 + i / 256);
  std::string path = Halcyra::Test::temp_dir() + "/photo.jpg";
  Glib::file_set_contents(path, content);
  EXPECT_EQ(md5_file(Gio::File::create_for_path(path)),
            md5_binary({reinterpret_cast<const uint8_t*>(content.data()), content.size()}));

  std::string empty_path = Halcyra::Test::temp_dir() + "/empty";
  Glib::file_set_contents(empty_path, "");
  EXPECT_EQ(md5_file(Gio::File::create_for_path(empty_path)), "d41d8cd98f00b204e9800998ecf8427e");

  try {
    md5_file(Gio::File::create_for_path(Halcyra::Test::temp_dir() + "/missing"));
    ADD_FAILURE() << "no error for a missing file";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::NOT_FOUND);
  }
}

}  // namespace

namespace {

// The start-up fetch switches the message locale and sets LANGUAGE aside only while it translates.
TEST(ResourcesFormats, TheStartUpFetchRestoresTheLocaleAndLanguage) {
  std::setlocale(LC_ALL, "C");
  g_setenv("LANGUAGE", "de:fr", TRUE);
  // Copied into a string because a later setlocale call may overwrite the text that the pointer
  // refers to.
  const std::string messages = std::setlocale(LC_MESSAGES, nullptr);
  Resources::fetch_lc_time_format();
  EXPECT_STREQ(g_getenv("LANGUAGE"), "de:fr");
  EXPECT_EQ(std::string(std::setlocale(LC_MESSAGES, nullptr)), messages);
  // No translation is installed: the formats are the program's own.
  EXPECT_EQ(Resources::get_long_date_format_string(), "%a %b %d, %Y");
  EXPECT_EQ(Resources::get_start_multiday_span_format_string(), "%a %b %d");
  EXPECT_EQ(Resources::get_end_multiday_span_format_string(), "%d, %Y");
  EXPECT_EQ(Resources::get_end_multimonth_span_format_string(), "%a %b %d, %Y");
}

}  // namespace
