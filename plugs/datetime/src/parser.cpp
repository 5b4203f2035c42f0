/*
 * Turns the zone table's text into entries and answers lookups from them. Whole files and
 * in-memory text both pass line by line through add_text, which checks an entry and stores its
 * fields as raw text. The lookups build a new map from those stored lines on each call, so a
 * caller may keep or change the result freely. Coordinates stay text here, and whoever needs
 * numbers runs parse_coordinates again.
 */
#include "parser.h"

#include <glib.h>
#include <glib/gi18n-lib.h>

#include <cmath>
#include <fstream>

#include "common/log.h"

namespace DateTime {

namespace {

// The last field takes the whole rest of the line, tabs included, so with a limit of 4 a comment
// that contains a tab stays in one piece. The views point into `line` and are valid only as long
// as its text is.
std::vector<std::string_view> split_fields(std::string_view line, size_t max_fields) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < max_fields) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

// `digits` of degrees, then two of minutes and optionally two of seconds, after a sign.
std::optional<double> parse_angle(std::string_view text, size_t degree_digits) {
  // The length alone tells whether seconds are present: 5 or 7 characters for a latitude, 6 or 8
  // for a longitude.
  if (text.size() != 1 + degree_digits + 2 && text.size() != 1 + degree_digits + 4) return std::nullopt;
  if (text[0] != '+' && text[0] != '-') return std::nullopt;
  for (char c : text.substr(1))
    if (c < '0' || c > '9') return std::nullopt;
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  int degrees = number(1, degree_digits);
  int minutes = number(1 + degree_digits, 2);
  // In "+513030" the seconds start at index 3 + 2 = 5, after the sign, two degree digits and two
  // minute digits.
  int seconds = text.size() > 1 + degree_digits + 2 ? number(3 + degree_digits, 2) : 0;
  if (minutes > 59 || seconds > 59) return std::nullopt;
  double value = degrees + minutes / 60.0 + seconds / 3600.0;
  // The sign is applied last, to the whole angle, so "-00007" gives -0.1167 although its degrees
  // are zero and carry no sign of their own.
  return text[0] == '-' ? -value : value;
}

// Without a translation gettext returns the pointer it was given, so the result may point into
// `text` and must be copied while `text` lives.
const char* translate(const std::string& text) { return g_dgettext(GETTEXT_DOMAIN, text.c_str()); }

}  // namespace

// "+513030-0000731" splits at index 7 into 51 + 30/60 + 30/3600 = 51.5083 and -(7/60 + 31/3600) =
// -0.1253.
std::optional<Coordinates> parse_coordinates(std::string_view text) {
  // The longitude starts at the second sign.
  size_t second = text.find_first_of("+-", 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto latitude = parse_angle(text.substr(0, second), 2);
  auto longitude = parse_angle(text.substr(second), 3);
  // The digit checks alone would let through "+9030" (90.5°) or a longitude of 999°, so the range
  // is tested on the finished values.
  if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180)
    return std::nullopt;
  return Coordinates{*latitude, *longitude};
}

std::shared_ptr<Parser> Parser::get_default() {
  static const std::shared_ptr<Parser> parser = from_file(ZONE_TABLE_PATH);
  return parser;
}

std::shared_ptr<Parser> Parser::from_file(const std::string& path) {
  auto parser = std::make_shared<Parser>();
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    HLOG_CRITICAL("%s doesn't exist !", path.c_str());
    // An empty parser, not null, so callers can run the lookups without a check and simply get
    // empty maps.
    return parser;
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) parser->add_text(line);
  // Reaching the end normally sets both the eof and the fail bit, so a failure counts here only
  // without eof.
  if (in.bad() || (!in.eof() && in.fail()))
    HLOG_CRITICAL("%s: reading stopped after line %d", path.c_str(), parser->line_number_);
  return parser;
}

std::shared_ptr<Parser> Parser::from_text(std::string_view text) {
  auto parser = std::make_shared<Parser>();
  while (!text.empty()) {
    size_t end = text.find('\n');
    // When no newline is left `end` is npos and substr takes the remainder. Text that ends in a
    // newline leaves nothing over, so no extra empty line is counted.
    parser->add_text(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parser;
}

void Parser::add_text(std::string_view line) {
  // Counted before anything is skipped, so the number in a warning matches the line in the file,
  // comments and blanks included.
  ++line_number_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return;
  auto fields = split_fields(line, 4);
  if (fields.size() < 3 || fields[2].empty() || !parse_coordinates(fields[1])) {
    HLOG_WARNING("zone table line %d is not a zone entry, skipped", line_number_);
    return;
  }
  lines_.push_back(Line{std::string(fields[1]), std::string(fields[2]),
                        fields.size() > 3 ? std::string(fields[3]) : std::string()});
}

std::map<std::string, std::string> Parser::get_locations() const {
  std::map<std::string, std::string> locations;
  for (const auto& line : lines_) locations[line.coordinates] = line.zone;
  return locations;
}

std::map<std::string, std::string> Parser::get_timezones_from_continent(const std::string& continent) const {
  std::map<std::string, std::string> zones;
  if (continent.empty()) {
    HLOG_CRITICAL("continent != NULL");
    return zones;
  }
  for (const auto& line : lines_) {
    // The prefix is compared with the untranslated identifier, so `continent` must be untranslated
    // too.
    if (line.zone.compare(0, continent.size(), continent) != 0) continue;
    std::string translated = translate(line.zone);
    size_t slash = translated.find('/');
    if (slash == std::string::npos) continue;
    // The name is cut at the translation's own first slash: "America/Argentina/Buenos_Aires"
    // leaves "Argentina/Buenos_Aires", shown as "Argentina, Buenos Aires".
    std::string display = format_city(translated.substr(slash + 1));
    if (!line.comment.empty() && line.comment != "mainland" && line.comment != "most locations") {
      // The comment is known to be non-empty here, which matters because gettext answers an empty
      // string with the catalogue's header.
      std::string comment = translate(line.comment);
      if (comment != display) display += " - " + format_city(comment);
    }
    // The display text is the key, so of two zones with the same text the later line stays.
    zones[display] = line.zone;
  }
  return zones;
}

std::string Parser::format_city(std::string city) {
  std::string out;
  for (char c : city) {
    if (c == '_')
      out += ' ';
    else if (c == '/')
      out += ", ";
    else
      out += c;
  }
  return out;
}

}  // namespace DateTime
