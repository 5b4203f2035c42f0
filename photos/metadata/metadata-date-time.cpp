/*
 * Converts between seconds since the epoch and the date texts of image metadata. EXIF texts go
 * through from_exif_date_time, which tries the strict colon form, then loose digit groups, and
 * hands the six fields to mktime as local time; to_exif_date_time goes the other way with
 * localtime_r. XMP texts are parsed and formatted by GLib. The from_ methods raise an error on a
 * text they cannot read, while the bool and string conversions report failure by false or an empty
 * text.
 */
#include "metadata-date-time.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>

namespace {

// A cursor over the text with the few scanf rules the two date forms need, without scanf's undefined
// behaviour on numbers too long for an int: over-long digit runs saturate instead.
class Scanner {
 public:
  // Keeps a reference, so the text must outlive the scanner.
  explicit Scanner(const std::string& text) : text_(text) {}

  void skip_blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  // Blanks, an optional sign, then at least one and at most `width` characters of number (the sign
  // counts towards the width, as in scanf).
  bool number(int& value, size_t width = SIZE_MAX) {
    skip_blanks();
    size_t used = 0;
    bool negative = false;
    // A sign is taken only where the width leaves room for a digit after it; with a width of 1 it
    // would use up the whole field.
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+') && width > 1) {
      negative = text_[pos_] == '-';
      ++pos_, ++used;
    }
    int64_t magnitude = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && used < width && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Capping after each digit also keeps the 64-bit product from overflowing, however long the
      // run of digits.
      magnitude = std::min<int64_t>(magnitude * 10 + (text_[pos_] - '0'), INT_MAX);
      ++pos_, ++used, ++digits;
    }
    // The value is left untouched here, though blanks and a sign may already have been consumed.
    if (digits == 0) return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// Stops at the first mismatch, leaving the fields before it filled in. Text after the seconds is
// not looked at.
bool scan_exif_form(const std::string& text, int fields[6]) {
  Scanner scanner(text);
  return scanner.number(fields[0]) && scanner.literal(':') && scanner.number(fields[1]) &&
         scanner.literal(':') && scanner.number(fields[2]) &&
         (scanner.skip_blanks(), scanner.number(fields[3])) && scanner.literal(':') &&
         scanner.number(fields[4]) && scanner.literal(':') && scanner.number(fields[5]);
}

// Turns every non-digit into a blank, so separators and minus signs vanish and the widths alone
// split unbroken digits: "20100514123456" gives 2010, 05, 14, 12, 34, 56. A text with fewer than
// six groups fails.
bool scan_digit_groups(const std::string& text, int fields[6]) {
  std::string digits = text;
  for (char& c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) c = ' ';
  Scanner scanner(digits);
  static const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i)
    if (!scanner.number(fields[i], widths[i])) return false;
  return true;
}

}  // namespace

const Halcyra::ErrorDomain& MetadataDateTimeError::domain() {
  static const Halcyra::ErrorDomain domain("metadata_date_time_error-quark");
  return domain;
}

MetadataDateTime MetadataDateTime::from_exif(const std::string& label) {
  int64_t timestamp = 0;
  if (!from_exif_date_time(label, timestamp))
    MetadataDateTimeError::domain().raise(MetadataDateTimeError::INVALID_FORMAT,
                                          label + " is not EXIF format date/time");
  return MetadataDateTime(timestamp);
}

MetadataDateTime MetadataDateTime::from_xmp(const std::string& label) {
  // A text without a zone is local time, as the EXIF forms are. XMP allows a date without a time
  // ("2016-02-03"): that day's midnight.
  bool date_only = label.size() == 10 && label[4] == '-' && label[7] == '-' &&
                   std::all_of(label.begin(), label.end(),
                               [](char c) { return c == '-' || std::isdigit(static_cast<unsigned char>(c)); });
  // The ISO 8601 parser needs a time part, so "2016-02-03" is passed on as "2016-02-03T00:00:00".
  std::string text = date_only ? label + "T00:00:00" : label;
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  if (!parsed)
    MetadataDateTimeError::domain().raise(MetadataDateTimeError::INVALID_FORMAT,
                                          label + " is not XMP format date/time");
  int64_t seconds = g_date_time_to_unix(parsed);
  g_date_time_unref(parsed);
  return MetadataDateTime(seconds);
}

MetadataDateTime MetadataDateTime::from_iptc(const std::string&, const std::string&) {
  MetadataDateTimeError::domain().raise(MetadataDateTimeError::UNSUPPORTED_FORMAT,
                                        "IPTC date/time format not currently supported");
}

std::string MetadataDateTime::get_xmp_label() const {
  GDateTime* utc = g_date_time_new_from_unix_utc(timestamp_);
  // GLib returns null for a time outside the years it can represent.
  if (!utc) return "";
  gchar* text = g_date_time_format(utc, "%Y-%m-%dT%H:%M:%SZ");
  g_date_time_unref(utc);
  std::string label = text ? text : "";
  g_free(text);
  return label;
}

bool MetadataDateTime::from_exif_date_time(const std::string& text, int64_t& timestamp) {
  timestamp = 0;
  int fields[6] = {};
  // The second form starts again from the beginning of the text and, when it succeeds, overwrites
  // whatever the first left in the fields.
  if (!scan_exif_form(text, fields) && !scan_digit_groups(text, fields)) return false;
  int year = fields[0], month = fields[1], day = fields[2], hour = fields[3], minute = fields[4],
      second = fields[5];
  if (year <= 1900 || month <= 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets the C library decide whether daylight saving applied on that date; 0 would shift summer
  // times by the saving.
  tm.tm_isdst = -1;
  time_t converted = mktime(&tm);
  // -1 is also one real second (the epoch's eve); anywhere else it means the fields overflowed.
  if (converted == static_cast<time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
    return false;
  timestamp = converted;
  return true;
}

std::string MetadataDateTime::to_exif_date_time(int64_t timestamp) {
  time_t seconds = static_cast<time_t>(timestamp);
  std::tm tm{};
  if (!localtime_r(&seconds, &tm)) return "";
  char text[64];
  size_t length = strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
  return std::string(text, length);
}
