// Feeds arbitrary bytes to the zone-table reader and both of its queries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "map-projection.h"
#include "parser.h"

// Reads the input as a zone table, projects the latitude of each location whose coordinates parse
// and queries three continents; results are dropped, so only a crash or sanitizer report tells of
// a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parser = DateTime::Parser::from_text(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [coordinates, zone] : parser->get_locations()) {
    auto point = DateTime::parse_coordinates(coordinates);
    if (point) DateTime::latitude_to_y(point->latitude, DateTime::MAP_HEIGHT);
  }
  for (const char* continent : {"America", "Europe", "A"}) parser->get_timezones_from_continent(continent);
  return 0;
}
