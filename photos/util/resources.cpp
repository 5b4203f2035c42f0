/*
 * Looks up the program's texts in its translation domain and fills names, stars and error messages
 * into them. Two tables are kept once built, each behind its own once flag: the strftime formats
 * and the rating texts, both in the language in force when they were built. The command texts are
 * translated anew at each call. For the formats the first caller decides: fetch_lc_time_format has
 * to come before any format getter, because both use the same flag and the later one changes
 * nothing.
 */
#include "resources.h"

#include <glib.h>

#include <clocale>
#include <mutex>
#include <optional>

#include "common/printf.h"
#include "photos/model/hierarchical-tag-utilities.h"

namespace {

constexpr const char* TRANSLATION_DOMAIN = "halcyra-photos";

std::string translated(const char* msgid) { return g_dgettext(TRANSLATION_DOMAIN, msgid); }

struct Formats {
  std::string hh_mm, hh_mm_ss;
  std::string long_date;
  std::string start_span;
  std::string end_multiday_span;
};

std::once_flag fetched;
Formats formats;

Formats translate_formats() {
  Formats f;
  /* Translators: a date standing alone, in strftime notation */
  f.long_date = translated("%a %b %d, %Y");
  /* Translators: a time of day in hours and minutes, in strftime notation */
  f.hh_mm = translated("%-I:%M %p");
  /* Translators: a time of day with seconds, in strftime notation */
  f.hh_mm_ss = translated("%-I:%M:%S %p");
  /* Translators: the first date of a span, in strftime notation */
  f.start_span = translated("%a %b %d");
  /* Translators: the last date of a span within one month, in strftime notation */
  f.end_multiday_span = translated("%d, %Y");
  return f;
}

// The formats follow the time locale, not the message language: messages are switched to the time
// locale (and a LANGUAGE list set aside) while they are translated. setlocale changes the whole
// process, so this runs once, at start-up on the main thread, before any worker exists.
void fetch_with_time_locale() {
  std::optional<std::string> language;
  // GNU gettext lets LANGUAGE outrank the message locale, so it has to go while the formats are
  // translated. The value is copied first because the pointer from g_getenv may not survive a
  // change to the environment.
  if (const char* value = g_getenv("LANGUAGE")) {
    language = value;
    g_unsetenv("LANGUAGE");
  }
  std::optional<std::string> messages;
  // The next setlocale call may overwrite the returned string, so the name is copied for the way
  // back.
  if (const char* current = std::setlocale(LC_MESSAGES, nullptr)) messages = current;
  const char* time_locale = std::setlocale(LC_TIME, nullptr);
  // The temporary string keeps the name intact during the very call that reads it. With LC_TIME at
  // de_DE.UTF-8 and messages at en_US.UTF-8, the formats come out in German if that translation is
  // installed, while later texts stay English.
  if (time_locale) std::setlocale(LC_MESSAGES, std::string(time_locale).c_str());
  formats = translate_formats();
  // Locale and LANGUAGE both have to go back, or texts translated later would follow the time
  // locale too.
  if (messages) std::setlocale(LC_MESSAGES, messages->c_str());
  if (language) g_setenv("LANGUAGE", language->c_str(), TRUE);
}

const Formats& get_formats() {
  // Without the start-up fetch (a test, a tool) the formats are taken in the message language, and
  // the locale is left alone.
  std::call_once(fetched, [] { formats = translate_formats(); });
  return formats;
}

// The rating texts: one to five stars filled into their templates.
struct RatingTexts {
  // Slot 0 belongs to one star and slot 4 to five, so readers index with the star count minus one.
  std::array<std::string, 5> menu, label, progress, display_menu, display_tooltip;
};

// Each star takes three bytes in UTF-8, so stars(3) is nine bytes long; a count of 0 gives the
// empty text.
std::string stars(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xe2\x98\x85";  // U+2605 BLACK STAR
  return text;
}

std::once_flag ratings_built;
RatingTexts rating_texts;

const RatingTexts& ratings() {
  std::call_once(ratings_built, [] {
    // The translated templates serve as format strings with one argument, so a translation has to
    // keep exactly one %s.
    const std::string label = translated("Rate %s");
    const std::string progress = translated("Setting rating to %s");
    const std::string or_better = translated("%s or Better");
    const std::string tooltip = translated("Only show photos with a rating of %s or better");
    const std::string tooltip_five = translated("Only show photos with a rating of %s");
    for (int n = 1; n <= 5; ++n) {
      const std::string s = stars(n);
      const size_t i = n - 1;
      rating_texts.menu[i] = s;
      rating_texts.label[i] = Halcyra::format(label.c_str(), s.c_str());
      rating_texts.progress[i] = Halcyra::format(progress.c_str(), s.c_str());
      // Nothing ranks above five stars, so the last slot holds the bare stars and its tooltip
      // comes from the template without "or better".
      rating_texts.display_menu[i] = n < 5 ? Halcyra::format(or_better.c_str(), s.c_str()) : s;
      rating_texts.display_tooltip[i] = Halcyra::format((n < 5 ? tooltip : tooltip_five).c_str(), s.c_str());
    }
  });
  return rating_texts;
}

// Zero covers every value outside one to five, which lets the rating functions test the result as
// a condition and then use n - 1 as a valid slot.
int stars_of(Rating rating) {
  const int n = static_cast<int>(rating);
  return n >= 1 && n <= 5 ? n : 0;
}

// The argument is filled in after the translation and is never itself read as a format, so a tag
// named "50%s" appears unchanged.
std::string fill(const char* msgid, const std::string& a) { return Halcyra::format(translated(msgid).c_str(), a.c_str()); }

std::string fill(const char* msgid, const std::string& a, const std::string& b) {
  return Halcyra::format(translated(msgid).c_str(), a.c_str(), b.c_str());
}

std::string basename(const std::string& path) { return HierarchicalTagUtilities::get_basename(path); }

}  // namespace

namespace Resources {

const std::vector<std::string> AUTHORS = {"Ada Lindqvist", "Tomas Okafor", "Mira Castellanos", "Jun Hayashi",
                                          "Noor Haddad"};

// Called for its effect alone: the returned reference is dropped, the filled table remains.
void init() { ratings(); }

// Only one or two tags are named; an empty list and three or more get the general text. This is
// the only text here that shortens a path, the others show the name as passed.
std::string add_tags_label(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return fill("Add Tag \"%s\"", basename(paths[0]));
  if (paths.size() == 2) return fill("Add Tags \"%s\" and \"%s\"", basename(paths[0]), basename(paths[1]));
  return translated("Add Tags");
}

std::string delete_tag_menu(const std::string& name) { return fill("_Delete Tag \"%s\"", name); }
std::string delete_tag_label(const std::string& name) { return fill("Delete Tag \"%s\"", name); }
std::string rename_tag_menu(const std::string& name) { return fill("Re_name Tag \"%s\"...", name); }
std::string rename_tag_label(const std::string& old_name, const std::string& new_name) {
  return fill("Rename Tag \"%s\" to \"%s\"", old_name, new_name);
}
// The count only picks singular or plural and does not appear in the text; 0 takes the plural.
std::string tag_photos_label(const std::string& name, int count) {
  return fill(count == 1 ? "Tag Photo as \"%s\"" : "Tag Photos as \"%s\"", name);
}
std::string untag_photos_menu(const std::string& name, int count) {
  return fill(count == 1 ? "Remove Tag \"%s\" From _Photo" : "Remove Tag \"%s\" From _Photos", name);
}
std::string untag_photos_label(const std::string& name, int count) {
  return fill(count == 1 ? "Remove Tag \"%s\" From Photo" : "Remove Tag \"%s\" From Photos", name);
}
std::string rename_tag_exists_message(const std::string& name) {
  return fill("Unable to rename tag to \"%s\" because the tag already exists.", name);
}
std::string rename_search_exists_message(const std::string& name) {
  return fill("Unable to rename search to \"%s\" because the search already exists.", name);
}
std::string rename_search_label(const std::string& old_name, const std::string& new_name) {
  return fill("Rename Search \"%s\" to \"%s\"", old_name, new_name);
}
std::string delete_search_label(const std::string& name) { return fill("Delete Search \"%s\"", name); }
std::string launch_editor_failed(const std::string& error_message) {
  return fill("Unable to launch editor: %s", error_message);
}
std::string jump_to_file_failed(const std::string& error_message) {
  return fill("Unable to open in file manager: %s", error_message);
}

// The stars are tried first; of what is left, REJECTED has its own text and any other value counts
// as unrated.
std::string rating_menu(Rating rating) {
  if (int n = stars_of(rating)) return ratings().menu[n - 1];
  return translated(rating == Rating::REJECTED ? "_Rejected" : "_Unrated");
}

std::string rating_label(Rating rating) {
  if (int n = stars_of(rating)) return ratings().label[n - 1];
  return translated(rating == Rating::REJECTED ? "Rate Rejected" : "Rate Unrated");
}

std::string rating_combo_box(Rating rating) {
  if (int n = stars_of(rating)) return ratings().menu[n - 1];
  if (rating == Rating::REJECTED) return translated("Rejected");
  return translated(rating == Rating::UNRATED ? "Unrated" : "_Unrated");
}

std::string rating_progress(Rating rating) {
  if (int n = stars_of(rating)) return ratings().progress[n - 1];
  return translated(rating == Rating::REJECTED ? "Setting as rejected" : "Setting as unrated");
}

// stars has to be 1 to 5. For 0 the index -1 turns into a huge unsigned number, so at() throws
// std::out_of_range, as it does for 6.
std::string display_or_higher_menu(int stars) { return ratings().display_menu.at(stars - 1); }

std::string display_or_higher_tooltip(int stars) { return ratings().display_tooltip.at(stars - 1); }

std::string get_rating_filter_tooltip(int rating_filter) {
  switch (rating_filter) {
    case 1: return translated("Show all photos, including rejected");
    // Filters 3 to 6 stand for one to four stars or better: 5 gives slot 2, the tooltip with three
    // stars. The case labels keep the index in range.
    case 3: case 4: case 5: case 6: return ratings().display_tooltip[rating_filter - 3];
    case 7: case 14: return ratings().display_tooltip[4];
    case 8: return translated("Show only rejected photos");
    default: return translated("Show all photos");
  }
}

int rating_int(Rating rating) {
  const int n = static_cast<int>(rating);
  return n >= -1 && n <= 5 ? n : 0;
}

// The range is tested before the cast, so a stored 9 becomes UNRATED rather than an enum value
// outside the known ones.
Rating int_to_rating(int value) { return value >= -1 && value <= 5 ? static_cast<Rating>(value) : Rating::UNRATED; }

void fetch_lc_time_format() { std::call_once(fetched, fetch_with_time_locale); }

std::string get_long_date_format_string() { return get_formats().long_date; }

std::string get_hh_mm_format_string() { return get_formats().hh_mm; }

std::string get_hh_mm_ss_format_string() { return get_formats().hh_mm_ss; }

std::string get_start_multiday_span_format_string() { return get_formats().start_span; }

std::string get_end_multiday_span_format_string() { return get_formats().end_multiday_span; }

// Both kinds of span open with weekday, month and day. Only the ends differ, since an end in
// another month has to name that month.
std::string get_start_multimonth_span_format_string() { return get_formats().start_span; }

std::string get_end_multimonth_span_format_string() { return get_long_date_format_string(); }

}  // namespace Resources
