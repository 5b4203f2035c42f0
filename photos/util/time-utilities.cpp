/*
 * Reads the wall clock in several units and turns dates into display text. The date functions take
 * their patterns from Resources, pass them through format_time and strip leading zeros last.
 */
#include "time-utilities.h"

#include <glib.h>

#include "photos/util/resources.h"
#include "photos/util/string-utilities.h"

namespace {

std::string format_time(const std::string& format, const std::tm& date) {
  char buffer[64];
  // strftime leaves the buffer undefined when the result does not fit (or is empty); both read as
  // the empty text.
  size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &date);
  return std::string(buffer, length);
}

}  // namespace

uint64_t now_ms() { return static_cast<uint64_t>(g_get_real_time()) / 1000; }

int64_t now_sec() { return g_get_real_time() / G_USEC_PER_SEC; }

time_t now_time_t() { return static_cast<time_t>(now_sec()); }

uint64_t timeval_to_ms(const timeval& time) {
  // Part milliseconds are cut off: 2 s and 345678 µs give 2345.
  return static_cast<uint64_t>(time.tv_sec) * 1000 + static_cast<uint64_t>(time.tv_usec) / 1000;
}

bool is_twentyfour_hr_time_system() {
  // Any moment would do, since only the presence of a designator counts, not which half of the day
  // it names.
  time_t epoch = 0;
  std::tm local{};
  localtime_r(&epoch, &local);
  return format_time("%p", local).empty();
}

std::string format_local_date(const std::tm& date) {
  return string_strip_leading_zeroes(format_time(Resources::get_long_date_format_string(), date));
}

std::string format_local_datespan(const std::tm& from, const std::tm& to) {
  std::string from_format, to_format;
  // The year is compared first, because December 2025 and December 2026 share tm_mon but need both
  // years shown.
  if (from.tm_year != to.tm_year) {
    from_format = Resources::get_long_date_format_string();
    to_format = from_format;
  } else if (from.tm_mon == to.tm_mon) {
    from_format = Resources::get_start_multiday_span_format_string();
    to_format = Resources::get_end_multiday_span_format_string();
  } else {
    from_format = Resources::get_start_multimonth_span_format_string();
    to_format = Resources::get_end_multimonth_span_format_string();
  }
  // Each date gets its own 64-byte buffer, so the limit applies per date and not to the joined
  // span.
  return string_strip_leading_zeroes(format_time(from_format, from) + " - " + format_time(to_format, to));
}
