/*
 * Maps zoom levels to pixel sizes and to setting names through two tables indexed by the level's
 * number. Lookups by level clamp the index first, while the lookup by name searches the table and
 * can fail.
 */
#include "platform/files-core/core/zoom-level.h"

#include <algorithm>
#include <array>

namespace Vindle {
namespace {

// Sizes of the freedesktop icon theme's usual steps, so themed icons come out unscaled.
constexpr std::array<int, 9> kIconSizes = {16, 24, 32, 48, 64, 96, 128, 192, 256};
// The position is the enum value, so both tables must keep the order of ZoomLevel and get a new
// entry together.
constexpr std::array<const char*, 9> kNicks = {"smallest", "smaller", "small", "normal", "large",
                                               "larger",   "huge",    "huger", "largest"};

}  // namespace

// Level 3 gives 48; -1 is clamped to 0 and gives 16, and 12 is clamped to 8 and gives 256.
int zoom_level_to_icon_size(int level) {
  return kIconSizes[static_cast<size_t>(std::clamp(level, ZOOM_LEVEL_MIN, ZOOM_LEVEL_MAX))];
}

int zoom_level_to_icon_size(ZoomLevel level) { return zoom_level_to_icon_size(static_cast<int>(level)); }

const char* to_string(ZoomLevel level) {
  return kNicks[static_cast<size_t>(std::clamp(static_cast<int>(level), ZOOM_LEVEL_MIN, ZOOM_LEVEL_MAX))];
}

// Matches the whole name, case included; unknown or empty text gives nullopt, leaving the fallback
// to the caller.
std::optional<ZoomLevel> zoom_level_from_string(std::string_view nick) {
  for (size_t i = 0; i < kNicks.size(); ++i)
    if (nick == kNicks[i]) return static_cast<ZoomLevel>(i);
  return std::nullopt;
}

}  // namespace Vindle
