/*
 * Tests how the zone table is read and queried. Most tests hand the parser a few lines of text, so
 * the exact entries, warnings and shown names are known; others use the machine's own table and
 * check only what holds whatever its edition, such as prefixes and non-empty continents. Lines
 * pass from text to parsed entries, and the continent query then turns these into a map from shown
 * name to zone name.
 */
#include "parser.h"

#include <gtest/gtest.h>

#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

using DateTime::Parser;
using Halcyra::Test::LogCapture;

// Latitude has two digits of degrees and longitude three, each followed by minutes and optionally
// seconds. The sign applies to the whole value: -3436 is -(34 + 36 / 60) = -34.6, not -33.4. Both
// parts need a sign, and minutes of 99 or a latitude of 95 are refused.
TEST(ZoneTable, CoordinatesReadDegreesMinutesAndSeconds) {
  struct Case {
    const char* text;
    bool valid;
    double latitude, longitude;
  } cases[] = {
      {"+4852+00220", true, 48 + 52 / 60.0, 2 + 20 / 60.0},
      {"-3436-05827", true, -(34 + 36 / 60.0), -(58 + 27 / 60.0)},
      {"+404251-0740023", true, 40 + 42 / 60.0 + 51 / 3600.0, -(74 + 0 / 60.0 + 23 / 3600.0)},
      {"+4852", false, 0, 0},
      {"4852+00220", false, 0, 0},
      {"+48a2+00220", false, 0, 0},
      {"+4899+00220", false, 0, 0},  // 99 minutes
      {"+9500+00000", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto point = DateTime::parse_coordinates(c.text);
    ASSERT_EQ(point.has_value(), c.valid) << c.text;
    // Refused texts have nothing to compare; the zeros in their rows are only fillers.
    if (!point) continue;
    EXPECT_NEAR(point->latitude, c.latitude, 1e-9) << c.text;
    EXPECT_NEAR(point->longitude, c.longitude, 1e-9) << c.text;
  }
}

TEST(ZoneTable, MalformedLinesAreSkippedWithAWarning) {
  LogCapture::install(true);
  auto parser = Parser::from_text(
      "# comment\n"
      "FR\t+4852+00220\tEurope/Paris\n"
      "XX\tnot coordinates\tEurope/Nowhere\n"
      "YY\t+1234+01234\n"
      "\n"
      "DE\t+5230+01322\tEurope/Berlin\tmost of Germany\textra\r\n");
  // Stops the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(parser->lines().size(), 2u);
  EXPECT_EQ(parser->lines()[0].zone, "Europe/Paris");
  // The comment keeps any further tabs; the line end is not part of it.
  EXPECT_EQ(parser->lines()[1].comment, "most of Germany\textra");
  EXPECT_TRUE(LogCapture::contains("zone table line 3 is not a zone entry", G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(LogCapture::contains("zone table line 4 is not a zone entry", G_LOG_LEVEL_WARNING));
  auto locations = parser->get_locations();
  EXPECT_EQ(locations.size(), 2u);
  // Keyed by the coordinates as written in the table. The size is checked first, since looking up
  // a missing key would add it.
  EXPECT_EQ(locations["+5230+01322"], "Europe/Berlin");
}

// A comment is added only when it tells something: "most locations", "mainland" and "Panama" for
// the city Panama are dropped, while "Eastern (most areas)" stays although it also says "most".
// Americaless shows that the continent must be the whole part before the slash and not just a
// prefix.
TEST(ZoneTable, ContinentQueryFormatsCitiesAndAddsTellingComments) {
  auto parser = Parser::from_text(
      "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)\n"
      "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
      "CA\t+4339-07923\tAmerica/Toronto\tmost locations\n"
      "MX\t+1924-09909\tAmerica/Mexico_City\tCentral Mexico\n"
      "EC\t-0210-07950\tAmerica/Guayaquil\tmainland\n"
      "XX\t+0000+00000\tAmericaless\n"
      "PA\t+0858-07932\tAmerica/Panama\tPanama\n"
      "FR\t+4852+00220\tEurope/Paris\n");
  auto zones = parser->get_timezones_from_continent("America");
  std::map<std::string, std::string> expected{
      {"Argentina, Buenos Aires - Buenos Aires (BA, CF)", "America/Argentina/Buenos_Aires"},
      {"New York - Eastern (most areas)", "America/New_York"},
      {"Toronto", "America/Toronto"},
      {"Mexico City - Central Mexico", "America/Mexico_City"},
      {"Guayaquil", "America/Guayaquil"},
      {"Panama", "America/Panama"},
  };
  EXPECT_EQ(zones, expected);
  EXPECT_TRUE(parser->get_timezones_from_continent("Asia").empty());
}

// Takes the zone name without its continent; each slash becomes a comma and a space, each
// underscore a space.
TEST(ZoneTable, FormatCity) {
  EXPECT_EQ(Parser::format_city("Argentina/Buenos_Aires"), "Argentina, Buenos Aires");
  EXPECT_EQ(Parser::format_city("North_Dakota/New_Salem"), "North Dakota, New Salem");
  EXPECT_EQ(Parser::format_city("Paris"), "Paris");
}

TEST(ZoneTable, TheMachinesTableGivesEveryContinentItsZones) {
  auto parser = Parser::get_default();
  // Repeated calls hand out the same parser object.
  EXPECT_EQ(parser.get(), Parser::get_default().get());
  auto america = parser->get_timezones_from_continent("America");
  bool buenos_aires = false;
  for (const auto& [display, zone] : america) {
    // rfind() with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(zone.rfind("America", 0), 0u) << zone;
    if (zone == "America/Argentina/Buenos_Aires") {
      buenos_aires = true;
      // Only the start is compared, because the comment after it depends on the machine's table.
      EXPECT_EQ(display.rfind("Argentina, Buenos Aires", 0), 0u) << display;
    }
  }
  EXPECT_TRUE(buenos_aires);
  for (const char* continent : {"Africa", "Asia", "Europe", "Indian", "Pacific", "Australia"})
    EXPECT_FALSE(parser->get_timezones_from_continent(continent).empty()) << continent;
}

TEST(ZoneTable, MissingFileLeavesAnEmptyTable) {
  LogCapture::install(true);
  std::string path = Halcyra::Test::temp_dir() + "/no-zone.tab";
  // A missing file still yields a parser, so the caller gets an empty table and not a null
  // pointer.
  auto parser = Parser::from_file(path);
  EXPECT_TRUE(parser->lines().empty());
  EXPECT_TRUE(LogCapture::contains(path + " doesn't exist !", G_LOG_LEVEL_CRITICAL));
}

}  // namespace
