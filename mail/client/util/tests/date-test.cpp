// Date texts against a fixed now, in the C locale and in German.
#include <gtest/gtest.h>

#include <clocale>

#include "mail/client/util/util-date.h"
#include "mail/client/util/util-international.h"

namespace {

// Dates are built in the machine's own zone, so the conversion to local time in pretty_print
// leaves their fields alone and the expected texts hold in whatever zone the tests run.
Glib::DateTime local(int year, int month, int day, int hour, int minute, double seconds = 0) {
  return Glib::DateTime::create_local(year, month, day, hour, minute, seconds);
}

// The locale belongs to the whole process, so TearDown puts it back to C for the next test.
// SetUp's init() therefore builds the tables before a test changes the locale.
class DateTexts : public ::testing::Test {
 protected:
  void SetUp() override { Date::init(); }
  void TearDown() override {
    Date::terminate();
    setlocale(LC_ALL, "C");
  }
  const Glib::DateTime now = local(2026, 6, 17, 14, 0);  // a Wednesday
};

TEST_F(DateTexts, RelativeTextsFollowTheBucketsOfTheDay) {
  struct Case {
    Glib::DateTime when;
    Date::ClockFormat format;
    const char* text;
  };
  // Rows sit close to the borders. 13:59:00.5 is 59.5 seconds before now and still "Now"; 13:59:00
  // is a full 60 and gives "1m ago". Minutes are cut but hours rounded: 12:30 is 1.5 hours back
  // and gives "2h ago", 12:31 gives "1h ago". At 02:00 the distance reaches 12 hours and the clock
  // time takes over.
  const Case cases[] = {
      {local(2026, 6, 17, 13, 59, 0.5), Date::ClockFormat::TWELVE_HOURS, "Now"},
      {local(2026, 6, 17, 15, 0), Date::ClockFormat::TWELVE_HOURS, "Now"},  // later today
      {local(2026, 6, 17, 13, 59, 0), Date::ClockFormat::TWELVE_HOURS, "1m ago"},
      {local(2026, 6, 17, 13, 0, 0.000001), Date::ClockFormat::TWELVE_HOURS, "59m ago"},
      {local(2026, 6, 17, 13, 0), Date::ClockFormat::TWELVE_HOURS, "1h ago"},
      {local(2026, 6, 17, 12, 30), Date::ClockFormat::TWELVE_HOURS, "2h ago"},
      {local(2026, 6, 17, 12, 31), Date::ClockFormat::TWELVE_HOURS, "1h ago"},
      {local(2026, 6, 17, 2, 0, 0.000001), Date::ClockFormat::TWELVE_HOURS, "12h ago"},
      {local(2026, 6, 17, 2, 0), Date::ClockFormat::TWELVE_HOURS, "\u2007" "2:00 am"},
      {local(2026, 6, 17, 1, 5), Date::ClockFormat::TWENTY_FOUR_HOURS, "01:05"},
      {local(2026, 6, 17, 1, 5), Date::ClockFormat::TOTAL, "\u2007" "1:05 am"},
      {local(2026, 6, 17, 1, 5), static_cast<Date::ClockFormat>(7), "\u2007" "1:05 am"},
      {local(2026, 6, 17, 1, 5), static_cast<Date::ClockFormat>(-1), "\u2007" "1:05 am"},
      {local(2026, 6, 16, 23, 59), Date::ClockFormat::TWELVE_HOURS, "Yesterday"},
      {local(2026, 6, 11, 0, 0), Date::ClockFormat::TWELVE_HOURS, "Thursday"},
      {local(2026, 6, 10, 13, 0), Date::ClockFormat::TWELVE_HOURS, "Jun 10"},
      {local(2026, 6, 18, 9, 0), Date::ClockFormat::TWELVE_HOURS, "06/18/26"},  // a later day
      {local(2025, 12, 20, 9, 0), Date::ClockFormat::TWELVE_HOURS, "12/20/25"},
  };
  // Clock formats outside 0..2 are clamped: 3 and 7 use the locale-default row and -1 the
  // twelve-hour row, which read the same in the C locale.
  for (const auto& c : cases)
    EXPECT_EQ(Date::pretty_print(c.when, c.format, now), c.text) << c.when.format("%F %T.%f").raw();
}

TEST_F(DateTexts, WeeksAndYearsAtTheirBorders) {
  // Two minutes before this moment is already another day, so the calendar day decides before the
  // elapsed time does.
  const auto just_after_midnight = local(2026, 6, 17, 0, 1);
  EXPECT_EQ(Date::pretty_print(local(2026, 6, 16, 23, 59), Date::ClockFormat::TWELVE_HOURS, just_after_midnight),
            "Yesterday");
  // Six days after June 10 is June 16, one day short of now, so the weekday name no longer
  // applies.
  EXPECT_EQ(Date::pretty_print(local(2026, 6, 10, 23, 59), Date::ClockFormat::TWELVE_HOURS, just_after_midnight),
            "Jun 10");
  // The week is tested before the year: December 30 plus six days passes January 2 and gives a
  // weekday, while December 20 falls short and shows its year.
  const auto second_of_january = local(2027, 1, 2, 12, 0);
  EXPECT_EQ(Date::pretty_print(local(2026, 12, 30, 9, 0), Date::ClockFormat::TWELVE_HOURS, second_of_january),
            "Wednesday");
  EXPECT_EQ(Date::pretty_print(local(2026, 12, 20, 9, 0), Date::ClockFormat::TWELVE_HOURS, second_of_january),
            "12/20/26");
}

TEST_F(DateTexts, VerboseTextKeepsTheDatesOwnZone) {
  // The long text skips the conversion to local time, so 21:07 at +09:00 stays 21:07 wherever the
  // test runs.
  const auto tokyo = Glib::DateTime::create(Glib::TimeZone::create("+09:00"), 2026, 3, 4, 21, 7, 0);
  EXPECT_EQ(Date::pretty_print_verbose(tokyo, Date::ClockFormat::TWELVE_HOURS), "March 4, 2026 9:07 pm");
  EXPECT_EQ(Date::pretty_print_verbose(tokyo, Date::ClockFormat::TWENTY_FOUR_HOURS), "March 4, 2026 21:07");
}

TEST_F(DateTexts, TheTimeLocaleNamesDaysAndDates) {
  // The tables were already built in SetUp. The weekday and %x formats still come out in German
  // because they are filled in under the time locale in force when a date is formatted.
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the tests need the de_DE.UTF-8 locale";
  EXPECT_EQ(Date::pretty_print(local(2026, 6, 11, 0, 0), Date::ClockFormat::TWELVE_HOURS, now), "Donnerstag");
  EXPECT_EQ(Date::pretty_print(local(2025, 12, 20, 9, 0), Date::ClockFormat::TWELVE_HOURS, now), "20.12.2025");
  EXPECT_EQ(Date::pretty_print(local(2026, 6, 17, 1, 30), Date::ClockFormat::TWENTY_FOUR_HOURS, now), "01:30");
}

TEST_F(DateTexts, InitIsCountedAndLeavesTheLocaleAsItWas) {
  g_setenv("LANGUAGE", "fr", TRUE);
  setlocale(LC_ALL, "en_US.UTF-8");
  // With messages and time set to different locales, a message locale left under the time locale's
  // name would show.
  setlocale(LC_TIME, "de_DE.UTF-8");
  // The fixture has called init() already, so the count goes from 1 to 2 here and back to 1 below,
  // which keeps the tables.
  Date::init();
  EXPECT_STREQ(g_getenv("LANGUAGE"), "fr");
  EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "en_US.UTF-8");
  Date::terminate();
  // The fixture's init still holds the tables.
  EXPECT_EQ(Date::pretty_print(local(2026, 6, 17, 1, 30), Date::ClockFormat::TWENTY_FOUR_HOURS, now), "01:30");
  g_unsetenv("LANGUAGE");
}

TEST(CoarseDate, SameDayReadsEachDateInItsOwnZone) {
  // The two instants are 42 hours apart, yet both calendars read January 2. No fixture is needed,
  // as same_day does not use the tables.
  const auto a = Glib::DateTime::create(Glib::TimeZone::create("+10:00"), 2026, 1, 2, 1, 0, 0);
  const auto b = Glib::DateTime::create(Glib::TimeZone::create("-10:00"), 2026, 1, 2, 23, 0, 0);
  EXPECT_TRUE(Date::same_day(a, b));
  EXPECT_FALSE(Date::same_day(a, b.add_days(1)));
}

}  // namespace
