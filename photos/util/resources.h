#pragma once
// The translated strftime formats in which the photo program writes dates and the date spans of its
// events, looked up once in the program's translation domain and kept; the English texts stand where
// no translation is installed.
#include <array>
#include <string>
#include <vector>

#include "photos/model/rating.h"

namespace Resources {

// The rating texts, built once from their translated templates. The program calls it before either
// mode starts; the texts below build them on first use otherwise.
void init();
inline void terminate() {}

// The about dialog's authors.
extern const std::vector<std::string> AUTHORS;

// Texts of the tag and search commands and menus; a tag is named by its last path component where
// the texts say "Tag".
std::string add_tags_label(const std::vector<std::string>& paths);
std::string delete_tag_menu(const std::string& name);
std::string delete_tag_label(const std::string& name);
std::string rename_tag_menu(const std::string& name);
std::string rename_tag_label(const std::string& old_name, const std::string& new_name);
std::string tag_photos_label(const std::string& name, int count);
std::string untag_photos_menu(const std::string& name, int count);
std::string untag_photos_label(const std::string& name, int count);
std::string rename_tag_exists_message(const std::string& name);
std::string rename_search_exists_message(const std::string& name);
std::string rename_search_label(const std::string& old_name, const std::string& new_name);
std::string delete_search_label(const std::string& name);
std::string launch_editor_failed(const std::string& error_message);
std::string jump_to_file_failed(const std::string& error_message);

// Rating texts of menus, labels, combo boxes and progress lines.
std::string rating_menu(Rating rating);
std::string rating_label(Rating rating);
std::string rating_combo_box(Rating rating);
std::string rating_progress(Rating rating);
// The search filter's rating menu: "★ or Better" ... for one to four stars, "★★★★★" for five.
std::string display_or_higher_menu(int stars);
std::string display_or_higher_tooltip(int stars);
// By the search filter's stored rating-filter value (0 no filter ... 14 five stars only).
std::string get_rating_filter_tooltip(int rating_filter);
// -1 to 5 as they are, anything else 0 (unrated).
int rating_int(Rating rating);
Rating int_to_rating(int value);

// Translates the formats in the time locale's language. The program calls it once at start-up, on the
// main thread before any worker runs, because it switches the process's message locale meanwhile;
// without it the formats are taken in the message language at first use.
void fetch_lc_time_format();

// The percentage that stands for 0 to 5 stars in an image's rating-percent tag.
inline constexpr std::array<int, 6> rating_thresholds = {0, 1, 25, 50, 75, 99};

// "4:05 PM" and "4:05:09 PM": times of day.
std::string get_hh_mm_format_string();
std::string get_hh_mm_ss_format_string();
// "Sat Dec 26, 2026": a date standing alone, and each end of a span across years.
std::string get_long_date_format_string();
// "Sat Dec 5" - "26, 2026": the two ends of a span within one month.
std::string get_start_multiday_span_format_string();
std::string get_end_multiday_span_format_string();
// "Sat Nov 28" - "Sat Dec 26, 2026": the two ends of a span across months of one year.
std::string get_start_multimonth_span_format_string();
std::string get_end_multimonth_span_format_string();

}  // namespace Resources
