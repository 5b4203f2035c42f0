#pragma once
// The zoom levels every view shares and the icon size in pixels each one stands for.
#include <optional>
#include <string_view>

namespace Vindle {

enum class ZoomLevel {
  SMALLEST = 0,
  SMALLER = 1,
  SMALL = 2,
  NORMAL = 3,
  LARGE = 4,
  LARGER = 5,
  HUGE = 6,
  HUGER = 7,
  LARGEST = 8,
};

constexpr int ZOOM_LEVEL_MIN = 0;
constexpr int ZOOM_LEVEL_MAX = 8;

// Icon size in pixels of a level; a level outside 0..8 is clamped into it.
int zoom_level_to_icon_size(ZoomLevel level);
int zoom_level_to_icon_size(int level);

// The nick used in settings ("smallest" ... "largest"), and back.
const char* to_string(ZoomLevel level);
std::optional<ZoomLevel> zoom_level_from_string(std::string_view nick);

}  // namespace Vindle
