/*
 * Exercises a map that keeps every value as text under a key, with typed setters and getters on
 * top. The tests write through one side and look through the other: get_string shows what a typed
 * setter stored, and set_string plants texts that the typed getters must cope with. Two cases are
 * kept apart throughout, since an absent key gives the caller's default while a number or flag
 * that is present but unreadable gives zero or false.
 */
#include "photos/util/key-value-map.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <string>

namespace {

TEST(KeyValueMap, SettersWriteTheStoredTextForms) {
  KeyValueMap map("adjustments");
  map.set_double("d1", 0.1);
  map.set_double("d2", 2.5);
  map.set_float("f1", 12.5f);
  map.set_float("f2", 0.00001f);
  map.set_int("i", -42);
  map.set_bool("t", true);
  map.set_bool("f", false);
  map.set_point("p", {120, -8});
  map.set_string("s", "plain text");

  // A double is written with up to 17 significant digits, enough to read back the same value,
  // hence the long form of 0.1. Values with a short exact form stay short.
  struct Case {
    const char* key;
    const char* stored;
  } cases[] = {{"d1", "0.10000000000000001"}, {"d2", "2.5"}, {"f1", "12.5"}, {"f2", "1e-05"}, {"i", "-42"},
               {"t", "true"},  {"f", "false"},  {"p", "(120, -8)"}, {"s", "plain text"}};
  for (const Case& c : cases) EXPECT_EQ(map.get_string(c.key), c.stored) << c.key;

  EXPECT_EQ(map.get_double("d1", 9), 0.1);  // bit for bit
  EXPECT_EQ(map.get_float("f2", 9), 0.00001f);
  EXPECT_EQ(map.get_point("p", {}), (KeyValueMap::Point{120, -8}));
}

TEST(KeyValueMap, NumbersUseADecimalPointWhateverTheLocale) {
  // The locale belongs to the whole process, so it is set back to "C" at the end for the tests
  // that follow.
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "de_DE.utf8 not installed";
  // Confirms that the locale really uses a comma; without that the checks below would prove
  // nothing.
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  KeyValueMap map("straighten");
  map.set_float("f", 12.5f);
  map.set_double("angle", -3.75);
  EXPECT_EQ(map.get_string("f"), "12.5");
  EXPECT_EQ(map.get_string("angle"), "-3.75");
  EXPECT_EQ(map.get_float("f", 0), 12.5f);
  EXPECT_EQ(map.get_double("angle", 0), -3.75);
  std::setlocale(LC_ALL, "C");
}

// Getters read whatever text is stored, as the text forms say, without checking which setter wrote it.
TEST(KeyValueMap, GettersReadForeignAndBrokenTexts) {
  // Numbers are read as far as they fit: "12.5" is 12 as an int, and "1e3" is 1 as an int but 1000
  // as a double. Ints out of range stop at INT_MAX or INT_MIN. Only the exact text "true" is true.
  struct Case {
    const char* stored;
    int as_int;
    double as_double;
    bool as_bool;
  } cases[] = {
      {"12.5", 12, 12.5, false},  {"  -7 apples", -7, -7, false}, {"+3", 3, 3, false},
      {"abc", 0, 0, false},       {"", 0, 0, false},              {"1", 1, 1, false},
      {"True", 0, 0, false},      {"true", 0, 0, true},           {"1e3", 1, 1000, false},
      {"99999999999", INT_MAX, 99999999999.0, false},            {"-99999999999", INT_MIN, -99999999999.0, false},
  };
  for (const Case& c : cases) {
    KeyValueMap map("crop");
    map.set_string("k", c.stored);
    // The default 77 matches no expected value, so "abc" giving 0 shows that a stored text never
    // falls back to it.
    EXPECT_EQ(map.get_int("k", 77), c.as_int) << '"' << c.stored << '"';
    EXPECT_EQ(map.get_double("k", 77), c.as_double) << '"' << c.stored << '"';
    EXPECT_EQ(map.get_bool("k", true), c.as_bool) << '"' << c.stored << '"';
  }
}

TEST(KeyValueMap, PointPattern) {
  const KeyValueMap::Point def{5, 6};
  // The opening bracket is required but the closing one is not, so "(3, 4" is read. Blanks may
  // stand before a number but not before the comma, so "(1 , 2)" gives the default, as does any
  // other text that does not match.
  struct Case {
    const char* stored;
    KeyValueMap::Point expected;
  } cases[] = {
      {"(120, -8)", {120, -8}}, {"(120,-8)", {120, -8}}, {"( 1,  2)", {1, 2}}, {"(3, 4", {3, 4}},
      {"120, -8", def},         {"(1 , 2)", def},        {"(1)", def},         {"(a, b)", def},
      {"", def},
  };
  for (const Case& c : cases) {
    KeyValueMap map("redeye");
    map.set_string("center0", c.stored);
    EXPECT_EQ(map.get_point("center0", def), c.expected) << '"' << c.stored << '"';
  }
}

TEST(KeyValueMap, AbsentKeysGiveTheDefaults) {
  KeyValueMap map("crop");
  EXPECT_FALSE(map.has_key("left"));
  EXPECT_EQ(map.get_int("left", -1), -1);
  EXPECT_EQ(map.get_double("angle", 1.5), 1.5);
  // The same absent key is asked for with another type and default, so the first lookup must not
  // have stored 1.5.
  EXPECT_EQ(map.get_float("angle", 2.5f), 2.5f);
  EXPECT_TRUE(map.get_bool("b", true));
  EXPECT_EQ(map.get_point("p", {1, 2}), (KeyValueMap::Point{1, 2}));
  EXPECT_EQ(map.get_string("s"), std::nullopt);
  EXPECT_EQ(map.get_string("s", "fallback"), "fallback");
}

TEST(KeyValueMap, SettingAgainReplacesAndCopiesAreIndependent) {
  auto map = KeyValueMap::create("crop");
  map->set_int("left", 1);
  map->set_int("left", 2);
  map->set_int("top", 3);
  EXPECT_EQ(map->get_keys(), (std::set<std::string>{"left", "top"}));
  EXPECT_EQ(map->get_int("left", 0), 2);

  std::shared_ptr<KeyValueMap> copy = map->copy();
  EXPECT_EQ(copy->get_group(), "crop");
  // One changed key and one new key in the copy: neither may show in the source map, while the
  // untouched top is still carried over.
  copy->set_int("left", 10);
  copy->set_int("right", 20);
  EXPECT_EQ(map->get_int("left", 0), 2);
  EXPECT_FALSE(map->has_key("right"));
  EXPECT_EQ(copy->get_int("top", 0), 3);
}

}  // namespace
