/*
 * Turns a server's INTERNALDATE text into a zoned date-time and back. Decoding refuses empty or
 * overlong text, reads the fields with a fixed-position scan or else sscanf, checks ranges and
 * month name, and leaves it to GLib to decide whether the day exists. The received text travels
 * with the value, so writing it out reproduces what the server sent, while a value made from a
 * date-time is formatted on demand. Equality, hash and ordering use the instant alone and ignore
 * that text.
 */
#include "mail/engine/imap/message/internal-date.h"

#include <glib.h>

#include <cstdio>
#include <cstring>

#include "common/printf.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/parameter.h"
#include "mail/engine/util/util-ascii.h"
#include "mail/engine/util/util-time.h"

namespace Mirel::Imap {

namespace {

const char* const MONTHS_LOWER[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `pattern` holds one "%s" where the month goes; filled by hand so the locale never names the month.
std::string format_with_month(const Glib::DateTime& value, const char* pattern) {
  // Callers write "%%s", which the date formatter reduces to a literal "%s", the mark replaced
  // below: "%d-%%s-%Y" becomes "05-%s-2020" and then "05-Mar-2020".
  std::string text = value.format(pattern).raw();
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, MONTHS[value.get_month() - 1]);
  return text;
}

// The form servers send ("dd-Mon-yyyy hh:mm:ss +zzzz", the day maybe space-padded) read as the
// sscanf below reads it, without its cost; false for anything else, which sscanf then reads.
bool scan_canonical(const std::string& text, int& day, char* month, int& year, int& hour, int& minute,
                    int& second, char* zone) {
  const char* p = text.c_str();
  size_t n = text.size();
  // A padded text such as " 5-Mar-2020 14:03:09 +0100" has 26 characters; without the space it is
  // the 25-character form with a one-digit day.
  if (n == 26 && p[0] == ' ') {
    ++p;
    --n;
  }
  if (n != 25 && n != 26) return false;
  auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  auto number = [&](const char* at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (at[i] - '0');
    return value;
  };
  // One or two day digits, then fixed places.
  const int day_digits = static_cast<int>(n) - 24;
  // Everything from the first dash on takes 24 characters, so a length of 25 means one day digit
  // and 26 means two. The offsets below count from that dash: month at 1, year at 5, hour at 10,
  // zone at 19.
  const char* q = p + day_digits;
  static const char PATTERN[] = "-aaa-dddd dd:dd:dd sdddd";
  for (int i = 0; PATTERN[i]; ++i) {
    const char want = PATTERN[i], ch = q[i];
    if (want == 'd'   ? !digit(ch)
        : want == 'a' ? !((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
        : want == 's' ? ch != '+' && ch != '-'
                      : ch != want)
      return false;
  }
  for (int i = 0; i < day_digits; ++i)
    if (!digit(p[i])) return false;
  // Outputs are written only after the whole shape has matched, so a refused text leaves the
  // caller's defaults in place for sscanf.
  day = number(p, day_digits);
  std::memcpy(month, q + 1, 3);
  month[3] = '\0';
  year = number(q + 5, 4);
  hour = number(q + 10, 2);
  minute = number(q + 13, 2);
  second = number(q + 16, 2);
  std::memcpy(zone, q + 19, 5);
  zone[5] = '\0';
  return true;
}

}  // namespace

// The time_t is computed from the member because the parameter has already been moved from; value_
// must stay declared before as_time_t_ for this to hold.
InternalDate::InternalDate(Glib::DateTime value, std::optional<std::string> original)
    : value_(std::move(value)),
      original_(std::move(original)),
      as_time_t_(Time::datetime_to_time_t(value_)) {}

std::shared_ptr<InternalDate> InternalDate::decode(std::string_view str) {
  if (str.empty()) throw_error(Error::PARSE_ERROR, "Invalid INTERNALDATE: empty string");
  if (str.size() > MAX_LENGTH)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Invalid INTERNALDATE: too long (%d)", static_cast<int>(str.size())));

  const std::string text(str);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  char month[4] = "";
  char zone[6] = "";
  const int count = scan_canonical(text, day, month, year, hour, minute, second, zone)
                        ? 7
                        : std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %5s", &day, month, &year, &hour,
                                      &minute, &second, zone);
  // Six fields are accepted because the zone may be missing; zone then stays empty and selects
  // local time below.
  if (count != 6 && count != 7)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Invalid INTERNALDATE \"%s\": too few fields (%d)", text.c_str(), count));
  if (day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59 || year <= 1969)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Invalid INTERNALDATE \"%s\": bad numerical range", text.c_str()));

  int month_number = 0;
  // Lowercasing lets "JUL" and "jul" match as well as "Jul".
  const std::string lower = Ascii::strdown(month);
  for (int i = 0; i < 12; ++i) {
    if (lower == MONTHS_LOWER[i]) {
      month_number = i + 1;
      break;
    }
  }
  if (month_number == 0)
    throw_error(Error::PARSE_ERROR, Halcyra::format("Invalid INTERNALDATE \"%s\": bad month", text.c_str()));

  GTimeZone* tz = nullptr;
  if (zone[0] != '\0') {
    // A zone GLib cannot interpret is read as UTC instead of failing the whole date.
    tz = g_time_zone_new_identifier(zone);
    if (!tz) tz = g_time_zone_new_utc();
  } else {
    tz = g_time_zone_new_local();
  }
  GDateTime* dt = g_date_time_new(tz, year, month_number, day, hour, minute, second);
  // The date-time holds its own reference to the zone, so ours can go even when creation failed.
  g_time_zone_unref(tz);
  // The checks above leave the 31st of April, the 29th of February of a common year and years past
  // 9999; each is a text no server should send, reported like any other bad text.
  if (!dt)
    throw_error(Error::PARSE_ERROR,
                Halcyra::format("Invalid INTERNALDATE \"%s\": not a calendar date", text.c_str()));
  // The wrapper takes over the reference to dt, so it is not released here.
  return std::make_shared<InternalDate>(Glib::wrap(dt), text);
}

std::shared_ptr<InternalDate> InternalDate::create_from_date_time(const Glib::DateTime& datetime) {
  return std::make_shared<InternalDate>(datetime, std::nullopt);
}

std::string InternalDate::serialize() const {
  if (original_) return *original_;
  return format_with_month(value_, "%d-%%s-%Y %H:%M:%S %z");
}

std::shared_ptr<Parameter> InternalDate::to_parameter() const {
  return Parameter::get_for_string(serialize());
}

std::string InternalDate::serialize_for_search() const { return format_with_month(value_, "%d-%%s-%Y"); }

std::shared_ptr<Parameter> InternalDate::to_search_parameter() const {
  return Parameter::get_for_string(serialize_for_search());
}

bool InternalDate::equal_to(const InternalDate& other) const {
  return this == &other || g_date_time_equal(value_.gobj(), other.value_.gobj());
}

// GLib hashes the instant, in step with equal_to: 12:00 +0000 and 13:00 +0100 are equal and hash
// alike.
uint32_t InternalDate::hash() const { return g_date_time_hash(value_.gobj()); }

int InternalDate::compare_to(const InternalDate& other) const {
  return g_date_time_compare(value_.gobj(), other.value_.gobj());
}

}  // namespace Mirel::Imap
