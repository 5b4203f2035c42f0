#include "resources.h"

#include <glib.h>

namespace {

constexpr const char* TRANSLATION_DOMAIN = "halcyra-photos";

std::string translated(const char* msgid) { return g_dgettext(TRANSLATION_DOMAIN, msgid); }

}  // namespace

namespace Resources {

std::string get_long_date_format_string() {
  /* Translators: a date standing alone, in strftime notation */
  static const std::string format = translated("%a %b %d, %Y");
  return format;
}

std::string get_start_multiday_span_format_string() {
  /* Translators: the first date of a span within one month, in strftime notation */
  static const std::string format = translated("%a %b %d");
  return format;
}

std::string get_end_multiday_span_format_string() {
  /* Translators: the last date of a span within one month, in strftime notation */
  static const std::string format = translated("%d, %Y");
  return format;
}

std::string get_start_multimonth_span_format_string() {
  /* Translators: the first date of a span across months of one year, in strftime notation */
  static const std::string format = translated("%a %b %d");
  return format;
}

std::string get_end_multimonth_span_format_string() { return get_long_date_format_string(); }

}  // namespace Resources
