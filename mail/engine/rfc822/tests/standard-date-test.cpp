// The quick reading of the standard Date form against GMime's general one: wherever the quick one
// answers, GMime gives the same instant; wherever GMime refuses, so does the quick one, and the date
// is refused as before.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/printf.h"
#include "mail/engine/rfc822/detail/standard-date.h"
#include "mail/engine/rfc822/rfc822-date.h"
#include "mail/engine/rfc822/rfc822.h"

namespace Mirel::RFC822 {
namespace {

// GMime's instant, or nothing when it does not read the text; 0 counts as not read, as Date does.
std::optional<int64_t> general(const std::string& text) {
  init();
  GDateTime* parsed = g_mime_utils_header_decode_date(text.c_str());
  if (!parsed) return std::nullopt;
  const int64_t seconds = g_date_time_to_unix(parsed);
  g_date_time_unref(parsed);
  if (seconds == 0) return std::nullopt;
  return seconds;
}

void expect_agrees(const std::string& text) {
  SCOPED_TRACE("\"" + text + "\"");
  const auto quick = Detail::parse_standard_date(text);
  if (quick && *quick != 0) {
    EXPECT_EQ(general(text), quick);
  }
  // The whole of Date::create: the same instant, or the same refusal.
  std::optional<int64_t> created;
  try {
    created = Date::create(text)->get_as_time_t();
  } catch (const Glib::Error&) {
  }
  EXPECT_EQ(created, general(text));
}

TEST(StandardDate, TheStandardFormIsReadQuicklyAndAsGMimeReadsIt) {
  const char* standard[] = {
      "Mon, 7 Dec 2026 08:00:00 +0000", "Tue, 05 Mar 2024 14:30:00 +0100", "5 Mar 2024 14:30:00 -0500",
      "Sun, 29 Feb 2032 23:59:59 +0530", "Thu, 1 Jan 1970 00:00:01 +0000", "Fri, 31 Dec 9999 23:59:59 -2359",
      // A day name that does not fit the date is not checked, by either.
      "Sat, 7 Dec 2026 08:00:00 +0000", "Wed, 1 Jan 2025 00:00:00 -0000", "Wed, 1 Jan 2025 00:00:00 +2300",
  };
  for (const char* text : standard) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Detail::parse_standard_date(text).has_value());
    expect_agrees(text);
  }
}

TEST(StandardDate, OtherFormsGoToGMimeAndReadAsBefore) {
  const char* other[] = {
      // Obsolete zones, missing parts, two-digit and three-digit years.
      "Mon, 7 Dec 2026 08:00:00 GMT", "Mon, 7 Dec 2026 08:00:00 EST", "Mon, 7 Dec 2026 08:00:00 Z",
      "Mon, 7 Dec 2026 08:00 +0000", "7 Dec 26 08:00:00 +0000", "7 Dec 126 08:00:00 +0000",
      "Mon, 7 Dec 2026 08:00:00", "Mon 7 Dec 2026 08:00:00 +0000", "Monday, 7 Dec 2026 08:00:00 +0000",
      // Odd spacing and case, comments and trailing text.
      "Mon,  7 Dec 2026 08:00:00 +0000", "Mon,7 Dec 2026 08:00:00 +0000", " Mon, 7 Dec 2026 08:00:00 +0000",
      "Mon, 7 Dec 2026 08:00:00 +0000 ", "Mon, 7 Dec 2026 08:00:00 +0000 (UTC)", "mon, 7 dec 2026 08:00:00 +0000",
      "Mon, 7 DEC 2026 08:00:00 +0000", "Mon, 7 Dec 2026  08:00:00 +0000", "Mon, 7 Dec 2026 8:00:00 +0000",
      "Mon, 7 Dec 2026 08:00:00 +00", "Mon, 7 Dec 2026 08:00:00 +00000", "Mon, 7 Dec 2026 08:00:00 0000",
      // Out of range.
      "Mon, 0 Dec 2026 08:00:00 +0000", "Mon, 32 Dec 2026 08:00:00 +0000", "Mon, 31 Apr 2026 08:00:00 +0000",
      "Mon, 29 Feb 2026 08:00:00 +0000", "Mon, 29 Feb 2100 08:00:00 +0000", "Mon, 7 Dec 2026 24:00:00 +0000",
      "Mon, 7 Dec 2026 08:60:00 +0000", "Mon, 7 Dec 2026 08:00:60 +0000", "Mon, 7 Dec 2026 08:00:00 +0060",
      "Mon, 7 Dec 2026 08:00:00 +2400", "Mon, 7 Dec 2026 08:00:00 +9999", "Mon, 7 Dec 1969 08:00:00 +0000",
      "Mon, 7 Dec 10000 08:00:00 +0000", "Thu, 1 Jan 1970 00:00:00 +0000", "Mon, 7 Foo 2026 08:00:00 +0000",
      // Garbage.
      "", ",", "Mon,", "Mon, ", "7", "7 Dec", "7 Dec 2026", "Mon, 7 Dec 2026 08:00:00 +", "\xff\xfe",
      "Mon, 7 Dec 2026 08:00:00 +0a00", "Mon, 7 Dec 20x6 08:00:00 +0000", "2026-12-07T08:00:00Z",
  };
  for (const char* text : other) expect_agrees(text);
  // The quick reading leaves these alone: they keep whatever GMime makes of them.
  for (const char* text : {"Mon, 7 Dec 2026 08:00:00 GMT", "7 Dec 26 08:00:00 +0000",
                           "Mon, 29 Feb 2026 08:00:00 +0000", "Mon, 7 Dec 2026 08:00:00 +0000 "})
    EXPECT_FALSE(Detail::parse_standard_date(text).has_value()) << text;
}

// Every field across and just past its range, in many combinations: both readings agree on each.
TEST(StandardDate, BothReadingsAgreeAcrossTheFieldsRanges) {
  const char* names[] = {"", "Mon, ", "Sun, ", "Xyz, "};
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "Jun", "Sep", "Nov", "Dec", "Jux"};
  const int days[] = {0, 1, 9, 10, 28, 29, 30, 31, 32, 99};
  const int years[] = {1969, 1970, 1999, 2000, 2024, 2100, 2400, 9999};
  const char* times[] = {"00:00:00", "23:59:59", "12:34:56", "24:00:00", "12:60:00", "12:00:60", "1:00:00"};
  const char* zones[] = {"+0000", "-0000", "+0100", "-0500", "+0530", "-0930", "+1400", "-1200",
                         "+2359", "-2359", "+2400", "+0060", "+0099", "+99"};
  uint32_t state = 1;
  auto pick = [&](size_t count) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % count;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    const int day = days[pick(std::size(days))];
    texts.push_back(Halcyra::format(pick(2) ? "%s%d %s %d %s %s" : "%s%02d %s %d %s %s", names[pick(std::size(names))],
                                    day, months[pick(std::size(months))], years[pick(std::size(years))],
                                    times[pick(std::size(times))], zones[pick(std::size(zones))]));
  }
  int quick = 0;
  for (const auto& text : texts) {
    expect_agrees(text);
    if (Detail::parse_standard_date(text)) ++quick;
  }
  // The combinations include plenty of the standard form, so the quick reading was really compared.
  EXPECT_GT(quick, 200);
}

}  // namespace
}  // namespace Mirel::RFC822
