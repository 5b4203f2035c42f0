/*
 * Turns a configurable property into text. The name comes from a table indexed by the property's
 * numeric value, and the nick is derived from that name, so the two cannot drift apart. The error
 * domain shared by configuration errors is supplied here as well.
 */
#include "configurable-property.h"

#include <glib.h>

#include <array>

#include "common/log.h"

namespace {

// The order must match the enumeration, because the lookup goes by position alone; an entry out of
// place gives its neighbours wrong names. The array's size comes from the property count, so a
// surplus name fails to compile, but a lacking one leaves a null pointer at the end.
constexpr std::array<const char*, NUM_CONFIGURABLE_PROPERTIES> NAMES = {
    "AUTO_IMPORT_FROM_LIBRARY",
    "BG_COLOR_NAME",
    "COMMIT_METADATA_TO_MASTERS",
    "DESKTOP_BACKGROUND_FILE",
    "DESKTOP_BACKGROUND_MODE",
    "DIRECTORY_PATTERN",
    "DIRECTORY_PATTERN_CUSTOM",
    "DIRECT_WINDOW_HEIGHT",
    "DIRECT_WINDOW_MAXIMIZE",
    "DIRECT_WINDOW_WIDTH",
    "DISPLAY_BASIC_PROPERTIES",
    "DISPLAY_EVENT_COMMENTS",
    "DISPLAY_EXTENDED_PROPERTIES",
    "DISPLAY_SIDEBAR",
    "DISPLAY_METADATA_SIDEBAR",
    "DISPLAY_SEARCH_BAR",
    "DISPLAY_PHOTO_RATINGS",
    "DISPLAY_PHOTO_TAGS",
    "DISPLAY_PHOTO_TITLES",
    "DISPLAY_PHOTO_COMMENTS",
    "EVENT_PHOTOS_SORT_ASCENDING",
    "EVENT_PHOTOS_SORT_BY",
    "EVENTS_SORT_ASCENDING",
    "EXTERNAL_PHOTO_APP",
    "EXTERNAL_RAW_APP",
    "HIDE_PHOTOS_ALREADY_IMPORTED",
    "IMPORT_DIR",
    "KEEP_RELATIVITY",
    "LAST_CROP_HEIGHT",
    "LAST_CROP_MENU_CHOICE",
    "LAST_CROP_WIDTH",
    "LAST_USED_SERVICE",
    "LAST_USED_DATAIMPORTS_SERVICE",
    "LIBRARY_PHOTOS_SORT_ASCENDING",
    "LIBRARY_PHOTOS_SORT_BY",
    "LIBRARY_WINDOW_HEIGHT",
    "LIBRARY_WINDOW_MAXIMIZE",
    "LIBRARY_WINDOW_WIDTH",
    "MODIFY_ORIGINALS",
    "PHOTO_THUMBNAIL_SCALE",
    "PRINTING_CONTENT_HEIGHT",
    "PRINTING_CONTENT_LAYOUT",
    "PRINTING_CONTENT_PPI",
    "PRINTING_CONTENT_UNITS",
    "PRINTING_CONTENT_WIDTH",
    "PRINTING_IMAGES_PER_PAGE",
    "PRINTING_MATCH_ASPECT_RATIO",
    "PRINTING_PRINT_TITLES",
    "PRINTING_SIZE_SELECTION",
    "PRINTING_TITLES_FONT",
    "RAW_DEVELOPER_DEFAULT",
    "SHOW_WELCOME_DIALOG",
    "SIDEBAR_POSITION",
    "METADATA_SIDEBAR_POSITION",
    "SLIDESHOW_DELAY",
    "SLIDESHOW_TRANSITION_DELAY",
    "SLIDESHOW_TRANSITION_EFFECT_ID",
    "SLIDESHOW_SHOW_TITLE",
    "USE_24_HOUR_TIME",
    "USE_LOWERCASE_FILENAMES",
    "VIDEO_INTERPRETER_STATE_COOKIE",
};

}  // namespace

std::string to_string(ConfigurableProperty property) {
  const int index = static_cast<int>(property);
  // The range is tested first because indexing the array does no check of its own.
  if (index < 0 || index >= NUM_CONFIGURABLE_PROPERTIES)
    HLOG_FATAL("unknown ConfigurableProperty enumeration value");
  return NAMES[index];
}

std::string to_nick(ConfigurableProperty property) {
  std::string nick = to_string(property);
  // "USE_24_HOUR_TIME" becomes "use-24-hour-time". The ASCII conversion ignores the locale, so a
  // nick is the same on every system.
  for (char& c : nick) c = c == '_' ? '-' : g_ascii_tolower(c);
  return nick;
}

const Halcyra::ErrorDomain& ConfigurationError::domain() {
  // Being static, the domain is built once, at the first call, and every caller gets a reference
  // to the same object.
  static const Halcyra::ErrorDomain domain("configuration_error-quark");
  return domain;
}
