/*
 * Turns dates into display text in two steps: as_coarse_date places a date in a bucket by its
 * distance from now, and pretty_print_coarse picks the wording or format for that bucket.
 * pretty_print joins the two after moving both dates to local time, while pretty_print_verbose
 * skips the buckets. The formats live in one shared table set, filled by the first init() and
 * dropped by the last terminate(), so init() has to come before a text is asked for.
 */
#include "mail/client/util/util-date.h"

#include <glib.h>
#include <glib/gi18n.h>

#include <array>
#include <clocale>
#include <cmath>
#include <optional>

#include "common/log.h"
#include "common/printf.h"
#include "mail/client/util/util-international.h"

namespace Date {
namespace {

struct Tables {
  // Rows are indexed by clock_format_to_index(): twelve hours, twenty-four hours, locale default.
  // verbose uses the same order.
  std::array<std::string, 3> time_of_day;
  std::string same_year;
  std::string other_year;
  std::array<std::string, 3> verbose;
};

int init_count_ = 0;
std::optional<Tables> tables;

// gettext returns the msgid itself when there is no translation, so an untranslated format still
// works as a format.
const char* lookup(const char* msgid) { return g_dgettext(International::TEXT_DOMAIN, msgid); }
// The context gives the locale-default entries a translation of their own, although their msgid
// equals that of the twelve-hour entry.
const char* lookup_in_context(const char* context, const char* msgid) {
  return g_dpgettext2(International::TEXT_DOMAIN, context, msgid);
}

std::string format_date(const Glib::DateTime& datetime, const std::string& format) {
  return datetime.format(format).raw();
}

const Tables& current_tables() {
  if (!tables) HLOG_FATAL("date texts used before Date::init() or after the last Date::terminate()");
  return *tables;
}

}  // namespace

void init() {
  if (init_count_++ != 0) return;
  // The formats follow the time locale, not the message language: translate them under LC_TIME's name.
  const char* messages = setlocale(LC_MESSAGES, nullptr);
  // Copied because the string setlocale returns may be overwritten by a later setlocale call, and
  // init() makes more of them before restoring.
  std::optional<std::string> saved_messages;
  if (messages) saved_messages = messages;
  const char* time = setlocale(LC_TIME, nullptr);
  std::optional<std::string> saved_time;
  if (time) saved_time = time;
  std::optional<std::string> saved_language;
  // GNU gettext puts LANGUAGE ahead of LC_MESSAGES, so it has to be out of the way while the
  // formats are looked up.
  if (const char* language = g_getenv("LANGUAGE")) {
    saved_language = language;
    g_unsetenv("LANGUAGE");
  }
  // With English messages and a German time locale, the lookups below use the German catalogue.
  if (saved_time) setlocale(LC_MESSAGES, saved_time->c_str());

  Tables t;
  t.time_of_day = {lookup("%l:%M %P"), lookup("%H:%M"), lookup_in_context("Default clock format", "%l:%M %P")};
  t.same_year = lookup("%b %-e");
  t.other_year = lookup("%x");
  t.verbose = {lookup("%B %-e, %Y %-l:%M %P"), lookup("%B %-e, %Y %-H:%M"),
               lookup_in_context("Default full date", "%B %-e, %Y %-l:%M %P")};
  tables = std::move(t);

  if (saved_messages) setlocale(LC_MESSAGES, saved_messages->c_str());
  if (saved_language) g_setenv("LANGUAGE", saved_language->c_str(), TRUE);
}

void terminate() {
  // Tests the value before the decrement, so the tables go when the count falls from 1 to 0.
  if (init_count_-- == 1) tables.reset();
}

int init_count() { return init_count_; }

int clock_format_to_index(ClockFormat clock_format) {
  const int value = static_cast<int>(clock_format);
  // TOTAL (3) becomes 2 and -1 becomes 0, which keeps the index inside the three-row arrays.
  return value < 0 ? 0 : value > 2 ? 2 : value;
}

bool same_day(const Glib::DateTime& a, const Glib::DateTime& b) {
  if (!a || !b) {
    HLOG_CRITICAL("Date::same_day: assertion 'a != NULL && b != NULL' failed");
    return false;
  }
  // Each date is read in the zone it carries, so callers who mean the local day must convert
  // first, as pretty_print does.
  return a.get_year() == b.get_year() && a.get_month() == b.get_month() &&
         a.get_day_of_month() == b.get_day_of_month();
}

CoarseDate as_coarse_date(const Glib::DateTime& datetime, const Glib::DateTime& now, int64_t diff) {
  if (!datetime || !now) {
    HLOG_CRITICAL("Date::as_coarse_date: assertion 'datetime != NULL && now != NULL' failed");
    return CoarseDate::NOW;
  }
  constexpr int64_t minute = 60 * G_TIME_SPAN_SECOND, hour = 60 * minute;
  if (same_day(datetime, now)) {
    // A time later today has a negative diff and also ends up here, as NOW.
    if (diff < minute) return CoarseDate::NOW;
    if (diff < hour) return CoarseDate::MINUTES;
    if (diff >= 12 * hour) return CoarseDate::TODAY;
    return CoarseDate::HOURS;
  }
  if (datetime.compare(now) > 0) return CoarseDate::FUTURE;
  // Adds a calendar day instead of testing for 24 hours, so 23:59 is yesterday at 00:01.
  if (same_day(datetime.add_days(1), now)) return CoarseDate::YESTERDAY;
  // Covers the six days before today, so a weekday name cannot mean the same weekday a week ago.
  // With now on the 17th, the 11th still counts and the 10th does not.
  const Glib::DateTime week = datetime.add_days(6);
  if (same_day(week, now) || week.compare(now) >= 0) return CoarseDate::THIS_WEEK;
  return datetime.get_year() != now.get_year() ? CoarseDate::YEARS : CoarseDate::THIS_YEAR;
}

std::string pretty_print_coarse(CoarseDate coarse_date, ClockFormat clock_format, const Glib::DateTime& datetime,
                                int64_t diff) {
  if (!datetime) {
    HLOG_CRITICAL("Date::pretty_print_coarse: assertion 'datetime != NULL' failed");
    return {};
  }
  const Tables& t = current_tables();
  switch (coarse_date) {
    case CoarseDate::NOW:
      return lookup("Now");
    case CoarseDate::MINUTES: {
      // Cuts to whole minutes: 119 seconds give 1. Hours below are rounded instead, so 90 minutes
      // give 2 and just under 12 hours gives 12.
      const long n = long(diff / (60 * G_TIME_SPAN_SECOND));
      return Halcyra::format(ngettext("%dm ago", "%dm ago", n), int(n));
    }
    case CoarseDate::HOURS: {
      const long n = std::lround(double(diff) / double(G_TIME_SPAN_HOUR));
      return Halcyra::format(ngettext("%dh ago", "%dh ago", n), int(n));
    }
    case CoarseDate::TODAY:
      return format_date(datetime, t.time_of_day[clock_format_to_index(clock_format)]);
    case CoarseDate::YESTERDAY:
      return lookup("Yesterday");
    case CoarseDate::THIS_WEEK:
      return format_date(datetime, lookup("%A"));
    case CoarseDate::THIS_YEAR:
      return format_date(datetime, t.same_year);
    // YEARS and FUTURE both come here, so a date after today is shown with its year.
    default:
      return format_date(datetime, t.other_year);
  }
}

std::string pretty_print(const Glib::DateTime& datetime, ClockFormat clock_format) {
  if (!datetime) {
    HLOG_CRITICAL("Date::pretty_print: assertion 'datetime != NULL' failed");
    return {};
  }
  return pretty_print(datetime, clock_format, Glib::DateTime::create_now_local());
}

std::string pretty_print(const Glib::DateTime& datetime, ClockFormat clock_format, const Glib::DateTime& now) {
  if (!datetime || !now) {
    HLOG_CRITICAL("Date::pretty_print: assertion 'datetime != NULL' failed");
    return {};
  }
  // Both dates need the same zone because the buckets compare calendar fields. The difference is
  // between instants and does not depend on the zone.
  const Glib::DateTime local = datetime.to_local();
  const Glib::DateTime local_now = now.to_local();
  const int64_t diff = local_now.difference(local);
  return pretty_print_coarse(as_coarse_date(local, local_now, diff), clock_format, local, diff);
}

std::string pretty_print_verbose(const Glib::DateTime& datetime, ClockFormat clock_format) {
  if (!datetime) {
    HLOG_CRITICAL("Date::pretty_print_verbose: assertion 'datetime != NULL' failed");
    return {};
  }
  return format_date(datetime, current_tables().verbose[clock_format_to_index(clock_format)]);
}

}  // namespace Date
