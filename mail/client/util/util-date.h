#pragma once
// The date texts of the conversation list and the message card: a short form relative to now and a
// long absolute one, from format tables translated once at start-up under the time locale.
#include <glibmm/datetime.h>

#include <cstdint>
#include <string>

namespace Date {

enum class ClockFormat { TWELVE_HOURS = 0, TWENTY_FOUR_HOURS = 1, LOCALE_DEFAULT = 2, TOTAL = 3 };

// Where a date lies relative to now.
enum class CoarseDate { NOW = 0, MINUTES, HOURS, TODAY, YESTERDAY, THIS_WEEK, THIS_YEAR, YEARS, FUTURE };

// Builds the format tables at the first call, counts later ones. It switches the message locale for a
// moment, which is unsafe once other threads run: call it at start-up, before any worker starts.
void init();
// Undoes one init(); the last one frees the tables.
void terminate();
int init_count();

// Any value, clamped to a row of the tables (0..2).
int clock_format_to_index(ClockFormat clock_format);

bool same_day(const Glib::DateTime& a, const Glib::DateTime& b);
// `diff` is now minus `datetime` in microseconds.
CoarseDate as_coarse_date(const Glib::DateTime& datetime, const Glib::DateTime& now, int64_t diff);
std::string pretty_print_coarse(CoarseDate coarse_date, ClockFormat clock_format, const Glib::DateTime& datetime,
                                int64_t diff);
// The short text, in local time, relative to the current time or to `now` where given.
std::string pretty_print(const Glib::DateTime& datetime, ClockFormat clock_format);
std::string pretty_print(const Glib::DateTime& datetime, ClockFormat clock_format, const Glib::DateTime& now);
// The long text, in the time zone the date carries.
std::string pretty_print_verbose(const Glib::DateTime& datetime, ClockFormat clock_format);

}  // namespace Date
