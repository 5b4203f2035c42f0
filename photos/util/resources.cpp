#include "resources.h"

#include <glib.h>

#include <clocale>
#include <mutex>
#include <optional>

namespace {

constexpr const char* TRANSLATION_DOMAIN = "halcyra-photos";

std::string translated(const char* msgid) { return g_dgettext(TRANSLATION_DOMAIN, msgid); }

struct Formats {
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
  if (const char* value = g_getenv("LANGUAGE")) {
    language = value;
    g_unsetenv("LANGUAGE");
  }
  std::optional<std::string> messages;
  if (const char* current = std::setlocale(LC_MESSAGES, nullptr)) messages = current;
  const char* time_locale = std::setlocale(LC_TIME, nullptr);
  if (time_locale) std::setlocale(LC_MESSAGES, std::string(time_locale).c_str());
  formats = translate_formats();
  if (messages) std::setlocale(LC_MESSAGES, messages->c_str());
  if (language) g_setenv("LANGUAGE", language->c_str(), TRUE);
}

const Formats& get_formats() {
  // Without the start-up fetch (a test, a tool) the formats are taken in the message language, and
  // the locale is left alone.
  std::call_once(fetched, [] { formats = translate_formats(); });
  return formats;
}

}  // namespace

namespace Resources {

void fetch_lc_time_format() { std::call_once(fetched, fetch_with_time_locale); }

std::string get_long_date_format_string() { return get_formats().long_date; }

std::string get_start_multiday_span_format_string() { return get_formats().start_span; }

std::string get_end_multiday_span_format_string() { return get_formats().end_multiday_span; }

std::string get_start_multimonth_span_format_string() { return get_formats().start_span; }

std::string get_end_multimonth_span_format_string() { return get_long_date_format_string(); }

}  // namespace Resources
