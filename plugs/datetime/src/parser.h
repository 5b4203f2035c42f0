#pragma once
// The zone table ("/usr/share/zoneinfo/zone.tab"): one reader per module, filled once. Lines are
// tab-separated: country code, ISO 6709 coordinates, zone identifier, optional comment.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DateTime {

inline constexpr const char* GETTEXT_DOMAIN = "halcyra-datetime-plug";
inline constexpr const char* ZONE_TABLE_PATH = "/usr/share/zoneinfo/zone.tab";

struct Coordinates {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

// ISO 6709 "+DDMM[SS]+DDDMM[SS]"; empty when the text is not of that form.
std::optional<Coordinates> parse_coordinates(std::string_view text);

class Parser {
 public:
  struct Line {
    std::string coordinates, zone, comment;
  };

  // The module's parser, read from ZONE_TABLE_PATH on first use.
  static std::shared_ptr<Parser> get_default();

  // Reads `path`; a missing file or a read error is logged and leaves what was read.
  static std::shared_ptr<Parser> from_file(const std::string& path);
  // The table's text; a line that is not a comment and not a zone entry is skipped with a warning
  // naming its number.
  static std::shared_ptr<Parser> from_text(std::string_view text);

  // Coordinates text → zone, one entry per line (a later line with the same coordinates wins).
  std::map<std::string, std::string> get_locations() const;
  // Display text (the formatted city, with the comment where it says more) → zone, for the zones
  // whose identifier begins with `continent`.
  std::map<std::string, std::string> get_timezones_from_continent(const std::string& continent) const;
  // "_" becomes a blank, then every "/" becomes ", ".
  static std::string format_city(std::string city);

  const std::vector<Line>& lines() const { return lines_; }

 private:
  void add_text(std::string_view text);
  std::vector<Line> lines_;
  int line_number_ = 0;
};

}  // namespace DateTime
