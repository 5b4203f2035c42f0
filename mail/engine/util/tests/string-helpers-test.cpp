#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "mail/engine/util/trillian.h"
#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-numeric.h"
#include "mail/engine/util/util-string.h"
#include "mail/engine/util/util-time.h"
#include "tests/support/log-capture.h"

using namespace Mirel;

TEST(AsciiTest, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ABC", "abc", 0}, {"a", "B", -1}, {"Content-Type", "content-TYPE", 0}, {"ab", "abc", -1},
      {"abc", "ab", 1},  {"\xc3", "a", -1}, {"\xc3", "Z", -1}, {"", "", 0},   {"[", "a", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int r = Ascii::stricmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(Ascii::stri_equal(c.a, c.b), c.sign == 0);
    if (c.sign == 0) {
      EXPECT_EQ(Ascii::stri_hash(c.a), Ascii::stri_hash(c.b));
    }
  }
  // Only ASCII letters fold: the two forms of a-umlaut stay apart.
  EXPECT_FALSE(Ascii::stri_equal("\xc3\xa4", "\xc3\x84"));
  EXPECT_EQ(Ascii::strcmp("a", "b"), -1);
  EXPECT_TRUE(Ascii::str_equal("x", "x"));
  EXPECT_FALSE(Ascii::str_equal("x", "X"));
  EXPECT_NE(Ascii::str_hash("x"), Ascii::str_hash("X"));

  EXPECT_TRUE(Ascii::nullable_stri_equal(std::nullopt, std::nullopt));
  EXPECT_FALSE(Ascii::nullable_stri_equal(std::nullopt, std::string("a")));
  EXPECT_TRUE(Ascii::nullable_stri_equal(std::string("PLAIN"), std::string("plain")));
  EXPECT_EQ(Ascii::nullable_stri_hash(std::nullopt), 0u);
  // The rotate-XOR stream hash: 'a' then 'b' is (0x61 << 4) ^ 0x62.
  EXPECT_EQ(Ascii::str_hash("ab"), (0x61u << 4) ^ 0x62u);
  EXPECT_EQ(Ascii::stri_hash("AB"), (0x61u << 4) ^ 0x62u);
}

TEST(AsciiTest, Scanning) {
  EXPECT_EQ(Ascii::index_of("a=b", '='), 1);
  EXPECT_EQ(Ascii::index_of("ab", '='), -1);

  int index = 0;
  char ch = 'x';
  EXPECT_FALSE(Ascii::get_next_char("", index, &ch));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ch, '\0');
  index = 0;
  EXPECT_TRUE(Ascii::get_next_char("ok", index, &ch));
  EXPECT_EQ(ch, 'o');
  EXPECT_TRUE(Ascii::get_next_char("ok", index));
  EXPECT_FALSE(Ascii::get_next_char("ok", index, &ch));
  EXPECT_EQ(index, 3);

  EXPECT_EQ(Ascii::strdown("MiXeD-\xc3\x84"), "mixed-\xc3\x84");
  EXPECT_EQ(Ascii::strup("MiXeD-\xc3\xa4"), "MIXED-\xc3\xa4");

  for (auto [text, numeric] : {std::pair{"123", true}, {" 42 ", true}, {"", false}, {"   ", false},
                               {"4a", false}, {"1 2", true}, {"-1", false}, {"\t7\r\n", true}})
    EXPECT_EQ(Ascii::is_numeric(text), numeric) << '"' << text << '"';
  EXPECT_EQ(Ascii::digit_to_int('7'), 7);
  EXPECT_EQ(Ascii::digit_to_int('0'), 0);
  EXPECT_EQ(Ascii::digit_to_int('x'), -1);
}

TEST(StringTest, EmptinessAndCharacters) {
  EXPECT_TRUE(String::is_empty(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(String::is_empty(""));
  EXPECT_FALSE(String::is_empty(" "));
  EXPECT_TRUE(String::is_empty_or_whitespace(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(String::is_empty_or_whitespace(" \t\r\n\v\f"));
  EXPECT_FALSE(String::is_empty_or_whitespace(" x "));

  EXPECT_EQ(String::count_char("a\xc3\xa9" "b\xc3\xa9", 0xE9), 2);
  EXPECT_EQ(String::count_char("abc", 'z'), 0);
  // Broken bytes are passed over, never read beyond.
  EXPECT_EQ(String::count_char("\xe0\xa4", 'a'), 0);
  const gunichar specials[] = {'<', 0x2603};
  EXPECT_TRUE(String::contains_any_char("snow \xe2\x98\x83", specials));
  EXPECT_FALSE(String::contains_any_char("plain", specials));
  EXPECT_FALSE(String::contains_any_char("plain", std::span<const gunichar>()));
}

TEST(StringTest, UnicodeCaseFolding) {
  EXPECT_TRUE(String::stri_equal("Gr\xc3\x9c\xc3\x9f" "E", "gr\xc3\xbc\xc3\x9f" "e"));
  EXPECT_EQ(String::stri_hash("\xc3\x84rger"), String::stri_hash("\xc3\xa4RGER"));
  EXPECT_EQ(String::stri_cmp("ABC", "abd"), -1);
  EXPECT_EQ(String::stri_cmp("\xc3\x84", "\xc3\xa4"), 0);
  // Text off the wire that is not UTF-8 still compares, without tripping over itself.
  EXPECT_TRUE(String::stri_equal("A\xff", "a\xff"));
  EXPECT_FALSE(String::stri_equal("\xe0", "x"));
  // Broken sequences, a truncated one at the end too, become replacement characters.
  EXPECT_EQ(String::down("N\xdc\x92N@\xf0\xff"), "n\xdc\x92n@\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(String::down("\xc3\x84" "B\xfa"), "\xc3\xa4" "b\xef\xbf\xbd");
  // Plain ASCII and text that folds to it hash alike: the Kelvin sign folds to "k".
  EXPECT_TRUE(String::stri_equal("\xe2\x84\xaa", "K"));
  EXPECT_EQ(String::stri_hash("\xe2\x84\xaa"), String::stri_hash("K"));
  EXPECT_EQ(String::stri_hash("\\Flagged"), g_str_hash("\\flagged"));
}

TEST(StringTest, ReduceWhitespace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a\t\tb \r\n c  ", "a b c"},
      {"\t\t\t", ""},
      {"", ""},
      {"one", "one"},
      {"a\vb", "a\vb"},
      {"\f a  b \v", "a b"},
      {"x\n\n\ny", "x y"},
  };
  for (const auto& c : cases) EXPECT_EQ(String::reduce_whitespace(c.in), c.out) << '"' << c.in << '"';
}

TEST(StringTest, SafeByteSubstring) {
  const std::string a_e = "a\xc3\xa9";
  EXPECT_EQ(String::safe_byte_substring(a_e, 2), "a");
  EXPECT_EQ(String::safe_byte_substring(a_e, 3), a_e);
  EXPECT_EQ(String::safe_byte_substring(a_e, 10), a_e);
  EXPECT_EQ(String::safe_byte_substring(a_e, 0), "");
  const std::string emoji = "\xf0\x9f\x98\x80x";
  EXPECT_EQ(String::safe_byte_substring(emoji, 3), "");
  EXPECT_EQ(String::safe_byte_substring(emoji, 4), "\xf0\x9f\x98\x80");
}

TEST(NumericTest, ClampsAndRanges) {
  EXPECT_EQ(Numeric::int_floor(3, 5), 5);
  EXPECT_EQ(Numeric::int_floor(7, 5), 7);
  EXPECT_EQ(Numeric::int64_floor(-1, 0), 0);
  EXPECT_EQ(Numeric::int_ceiling(7, 5), 5);
  EXPECT_EQ(Numeric::int64_ceiling(INT64_MAX, 10), 10);
  EXPECT_EQ(Numeric::uint_ceiling(3, 5), 3u);
  EXPECT_TRUE(Numeric::int_in_range_inclusive(5, 5, 6));
  EXPECT_FALSE(Numeric::int_in_range_exclusive(5, 5, 6));
  EXPECT_TRUE(Numeric::int64_in_range_exclusive(5, 4, 6));
  EXPECT_FALSE(Numeric::int64_in_range_inclusive(7, 4, 6));
  for (auto [value, rounded] : {std::pair{0, 0}, {1, 10}, {20, 20}, {21, 30}, {99, 100}})
    EXPECT_EQ(Numeric::int_round_up(value, 10), rounded) << value;
  // A unit that is not positive is a caller's bug: reported, never a division by zero.
  Halcyra::Test::LogCapture::install(true);
  EXPECT_EQ(Numeric::int_round_up(7, 0), 7);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("unit > 0", G_LOG_LEVEL_CRITICAL));
  EXPECT_EQ(Numeric::int64_compare(1, 2), -1);
  EXPECT_EQ(Numeric::int64_compare(INT64_MAX, INT64_MIN), 1);
  EXPECT_EQ(Numeric::int64_compare(3, 3), 0);
}

TEST(TimeTest, DateTimeGivesTheInstant) {
  // A process zone far from the dates' own zones: reading wall-clock fields as local time would
  // be off by hours.
  setenv("TZ", "America/New_York", 1);
  tzset();
  struct Case {
    const char* zone;
    int hour;
    time_t expected;
  } cases[] = {
      {"+02:00", 12, 1709287200},  // 2024-03-01T10:00:00Z
      {"UTC", 10, 1709287200},
      {"-08:00", 2, 1709287200},
  };
  for (const auto& c : cases) {
    auto dt = Glib::DateTime::create(Glib::TimeZone::create(c.zone), 2024, 3, 1, c.hour, 0, 0);
    EXPECT_EQ(Time::datetime_to_time_t(dt), c.expected) << c.zone;
  }
  // A date in summer time of a zone with daylight saving.
  auto summer = Glib::DateTime::create(Glib::TimeZone::create("Europe/Berlin"), 2024, 7, 1, 12, 0, 0);
  EXPECT_EQ(Time::datetime_to_time_t(summer), 1719828000);  // 2024-07-01T10:00:00Z
}

TEST(TrillianTest, Values) {
  EXPECT_EQ(to_int(Trillian::UNKNOWN), -1);
  EXPECT_EQ(to_int(Trillian::FALSE_), 0);
  EXPECT_EQ(to_int(Trillian::TRUE_), 1);
  EXPECT_EQ(trillian_from_int(2), Trillian::UNKNOWN);
  EXPECT_EQ(trillian_from_int(-1), Trillian::UNKNOWN);
  EXPECT_EQ(trillian_from_int(0), Trillian::FALSE_);
  EXPECT_EQ(trillian_from_int(1), Trillian::TRUE_);
  EXPECT_EQ(trillian_from_boolean(true), Trillian::TRUE_);
  EXPECT_TRUE(to_boolean(Trillian::UNKNOWN, true));
  EXPECT_FALSE(to_boolean(Trillian::UNKNOWN, false));
  EXPECT_FALSE(to_boolean(Trillian::FALSE_, true));
  EXPECT_TRUE(to_boolean(Trillian::TRUE_, false));

  struct Case {
    Trillian value;
    bool certain, uncertain, possible, impossible;
    const char* text;
  } cases[] = {
      {Trillian::TRUE_, true, false, true, false, "true"},
      {Trillian::FALSE_, false, true, false, true, "false"},
      {Trillian::UNKNOWN, false, true, true, false, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_certain(c.value), c.certain);
    EXPECT_EQ(is_uncertain(c.value), c.uncertain);
    EXPECT_EQ(is_possible(c.value), c.possible);
    EXPECT_EQ(is_impossible(c.value), c.impossible);
    EXPECT_EQ(to_string(c.value), c.text);
  }
}
