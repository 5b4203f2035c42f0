#pragma once
// Clock readings and the local forms of dates and event spans.
#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <string>

// Wall-clock milliseconds since the epoch.
uint64_t now_ms();
// Wall-clock seconds since the epoch.
int64_t now_sec();
time_t now_time_t();
uint64_t timeval_to_ms(const timeval& time);

// True when the locale has no AM/PM designator.
bool is_twentyfour_hr_time_system();

// The date in the long date format, without leading zeros ("Sat Dec 5, 2026"). A formatted date
// holds at most 63 bytes; a date that does not fit comes out empty.
std::string format_local_date(const std::tm& date);
// The span in the shortest form that names both dates: "Sat Dec 5 - 26, 2026" within a month,
// "Sat Nov 28 - Sat Dec 26, 2026" within a year, both long dates across years.
std::string format_local_datespan(const std::tm& from, const std::tm& to);
