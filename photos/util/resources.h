#pragma once
// The translated strftime formats in which the photo program writes dates and the date spans of its
// events, looked up once in the program's translation domain and kept; the English texts stand where
// no translation is installed.
#include <array>
#include <string>

namespace Resources {

// Translates the formats in the time locale's language. The program calls it once at start-up, on the
// main thread before any worker runs, because it switches the process's message locale meanwhile;
// without it the formats are taken in the message language at first use.
void fetch_lc_time_format();

// The percentage that stands for 0 to 5 stars in an image's rating-percent tag.
inline constexpr std::array<int, 6> rating_thresholds = {0, 1, 25, 50, 75, 99};

// "Sat Dec 26, 2026": a date standing alone, and each end of a span across years.
std::string get_long_date_format_string();
// "Sat Dec 5" - "26, 2026": the two ends of a span within one month.
std::string get_start_multiday_span_format_string();
std::string get_end_multiday_span_format_string();
// "Sat Nov 28" - "Sat Dec 26, 2026": the two ends of a span across months of one year.
std::string get_start_multimonth_span_format_string();
std::string get_end_multimonth_span_format_string();

}  // namespace Resources
