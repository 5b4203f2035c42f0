/*
 * Turns a date header in one fixed layout, such as "Tue, 05 Mar 2024 14:30:00 +0100", into seconds
 * since 1970 in UTC, and gives nullopt for text that departs from it. The parser works from the
 * front of a string_view: small helpers check a piece and take it off, so each step relies on the
 * one before having left the text at the right place. The day name may be left out, and it is not
 * compared with the date.
 */
#include "mail/engine/rfc822/detail/standard-date.h"

#include <cstring>

namespace Mirel::RFC822::Detail {

namespace {

const char DAY_NAMES[] = "MonTueWedThuFriSatSun";
const char MONTH_NAMES[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// The index of the three letters at `at` in `names`, or -1.
int name_index(const char* names, int count, std::string_view at) {
  for (int i = 0; i < count; ++i)
    if (at.compare(0, 3, names + 3 * i, 3) == 0) return i;
  return -1;
}

// `count` digits at the front of `text`, taken off it; -1 when they are not all there.
int take_number(std::string_view& text, size_t count) {
  if (text.size() < count) return -1;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool take(std::string_view& text, char ch) {
  if (text.empty() || text.front() != ch) return false;
  text.remove_prefix(1);
  return true;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t days_from_civil(int year, int month, int day) {
  // The year is counted from March, which puts the leap day at its end. For 1970-01-01 the year
  // becomes 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 +
  // 135080 - 719468 is 0.
  year -= month <= 2;
  const int64_t era = year / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<int64_t> parse_standard_date(std::string_view text) {
  if (text.size() >= 5 && text[3] == ',') {
    if (name_index(DAY_NAMES, 7, text) < 0 || text[4] != ' ') return std::nullopt;
    text.remove_prefix(5);
  }
  const size_t day_digits = text.size() > 1 && is_digit(text[1]) ? 2 : 1;
  const int day = take_number(text, day_digits);
  if (day < 1 || !take(text, ' ') || text.size() < 4 || text[3] != ' ') return std::nullopt;
  const int month = name_index(MONTH_NAMES, 12, text) + 1;
  if (month < 1) return std::nullopt;
  text.remove_prefix(4);
  const int year = take_number(text, 4);
  // By now month is 1 to 12, as days_in_month() needs for its table; a failed take_number() gives
  // -1 and falls to the 1970 limit.
  if (year < 1970 || day > days_in_month(year, month) || !take(text, ' ')) return std::nullopt;
  const int hour = take_number(text, 2);
  if (hour < 0 || hour > 23 || !take(text, ':')) return std::nullopt;
  const int minute = take_number(text, 2);
  if (minute < 0 || minute > 59 || !take(text, ':')) return std::nullopt;
  const int second = take_number(text, 2);
  if (second < 0 || second > 59 || !take(text, ' ') || text.size() != 5) return std::nullopt;
  const int sign = text[0] == '+' ? 1 : text[0] == '-' ? -1 : 0;
  text.remove_prefix(1);
  const int zone_hours = take_number(text, 2), zone_minutes = take_number(text, 2);
  if (sign == 0 || zone_hours < 0 || zone_hours > 23 || zone_minutes < 0 || zone_minutes > 59)
    return std::nullopt;
  // The offset is east of UTC, hence subtracted below: 14:30 at +0100 has offset 3600 and means
  // 13:30 UTC.
  const int64_t offset = sign * (zone_hours * 3600 + zone_minutes * 60);
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

}  // namespace Mirel::RFC822::Detail
