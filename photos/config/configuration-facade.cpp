/*
 * Ties the program's settings to a ConfigurableProperty and a fallback, and passes the access on
 * to a shared engine. Plain settings go through the get_ and set_ helpers, where a Glib::Error
 * ends in on_configuration_error instead of reaching the caller. Window states, sort orders, the
 * directory pattern and the clock format have try blocks of their own, because a single ready-made
 * fallback does not fit them. Plug-in settings are forwarded with no try at all. In the other
 * direction, the engine's change notice enters on_property_changed and leaves as a signal without
 * arguments, so a receiver calls the getter to learn the new value.
 */
#include "configuration-facade.h"

#include <glibmm/error.h>

#include <ctime>

#include "common/log.h"

using P = ConfigurableProperty;

// Shares ownership of the engine, which must not be null: the accessors dereference engine_
// without a further check. The signal members are already constructed when the body runs, so a
// notice that arrives right after the connect finds them ready.
ConfigurationFacade::ConfigurationFacade(std::shared_ptr<ConfigurationEngine> engine)
    : engine_(std::move(engine)) {
  // The member is tested, not the parameter: std::move has emptied the parameter by now, so
  // testing that would fail for a valid engine too.
  if (!engine_) HLOG_FATAL("configuration_facade_construct: assertion failed: (%s)", "engine != NULL");
  // mem_fun binds a plain this and does not keep the facade alive, while the shared engine may
  // live longer. The connection is therefore held in a member, which ties it to the facade's own
  // lifetime.
  engine_connection_ = engine_->signal_property_changed().connect(
      sigc::mem_fun(*this, &ConfigurationFacade::on_property_changed));
}

// Common end of the failed accesses: it picks the log level and text from the error and leaves the
// fallback to the caller. It returns normally, which read and the composite getters rely on to
// reach their own return.
void ConfigurationFacade::on_configuration_error(const Glib::Error& error) {
  const std::string name = engine_->get_name();
  // A code has meaning only within its domain. An error from another library may carry the same
  // number as PROPERTY_HAS_NO_VALUE, so the domain is checked before the code is compared, and a
  // foreign error ends in the last branch.
  const bool ours = ConfigurationError::domain().matches(error);
  // A missing value gets a plain message, while engine failures and unknown errors are logged as
  // critical. For example, get_sidebar_position on a property without a value logs this message
  // and then returns 180.
  if (ours && error.code() == ConfigurationError::PROPERTY_HAS_NO_VALUE)
    HLOG_MESSAGE("configuration engine '%s' reports PROPERTY_HAS_NO_VALUE error: %s", name.c_str(),
                 error.what().c_str());
  else if (ours && error.code() == ConfigurationError::ENGINE_ERROR)
    HLOG_CRITICAL("configuration engine '%s' reports ENGINE_ERROR: %s", name.c_str(), error.what().c_str());
  else
    HLOG_CRITICAL("configuration engine '%s' reports unknown error: %s", name.c_str(), error.what().c_str());
}

// Runs inside the engine's own emission and maps seven properties onto six signals. If the engine
// announces writes at once, a receiver that writes a setting in its handler re-enters this method
// before the first emission has finished.
void ConfigurationFacade::on_property_changed(ConfigurableProperty p) {
  HLOG_DEBUG("ConfigurationFacade: engine reports property '%s' changed.", to_string(p).c_str());
  switch (p) {
    case P::AUTO_IMPORT_FROM_LIBRARY:
      auto_import_from_library_changed_.emit();
      break;
    case P::BG_COLOR_NAME:
      bg_color_name_changed_.emit();
      break;
    case P::COMMIT_METADATA_TO_MASTERS:
      commit_metadata_to_masters_changed_.emit();
      break;
    case P::EVENTS_SORT_ASCENDING:
      events_sort_ascending_changed_.emit();
      break;
    // Both applications share one signal, so a receiver is not told which of them changed and has
    // to read both.
    case P::EXTERNAL_PHOTO_APP:
    case P::EXTERNAL_RAW_APP:
      external_app_changed_.emit();
      break;
    case P::IMPORT_DIR:
      import_directory_changed_.emit();
      break;
    // Other properties, such as window sizes and printing choices, change without a signal from
    // the facade. Announcing one more takes a case here, a signal member and its accessor.
    default:
      break;
  }
}

// The typed accessors: the engine's value or, when it raises, the fallback after one logged line.

template <class T, class Value>
T ConfigurationFacade::read(P p, const T& fallback, Value (ConfigurationEngine::*getter)(P)) {
  // T is what the caller gets and Value is what the engine's getter returns; the conversion
  // between them happens in the return statement, inside the try. Only Glib::Error is caught, so
  // an exception of another kind goes on to the caller.
  try {
    // The ->* operator is not overloaded for shared_ptr, hence the raw pointer, which is used for
    // this call only.
    return (engine_.get()->*getter)(p);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
    return fallback;
  }
}

// T is deduced from the value and from the setter's parameter, and the two must agree; set_int
// names int32_t outright so that they do. True means that the setter came back without a
// Glib::Error. The set_bool, set_int and set_double helpers drop the result, so their callers
// learn of a failure only from the log.
template <class T>
bool ConfigurationFacade::write(P p, const T& value, void (ConfigurationEngine::*setter)(P, T)) {
  try {
    (engine_.get()->*setter)(p, value);
    return true;
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
    return false;
  }
}

bool ConfigurationFacade::get_bool(P p, bool fallback) {
  return read(p, fallback, &ConfigurationEngine::get_bool_property);
}
void ConfigurationFacade::set_bool(P p, bool value) {
  write(p, value, &ConfigurationEngine::set_bool_property);
}
// Naming int32_t fixes the type used towards the engine, and int is converted on the way in and
// out. Where int has 32 bits no value changes.
int ConfigurationFacade::get_int(P p, int fallback) {
  return read<int32_t>(p, fallback, &ConfigurationEngine::get_int_property);
}
void ConfigurationFacade::set_int(P p, int value) {
  write<int32_t>(p, value, &ConfigurationEngine::set_int_property);
}
double ConfigurationFacade::get_double(P p, double fallback) {
  return read(p, fallback, &ConfigurationEngine::get_double_property);
}
void ConfigurationFacade::set_double(P p, double value) {
  write(p, value, &ConfigurationEngine::set_double_property);
}
// T is the optional itself, so "" and none stay different fallbacks: get_bg_color_name passes "",
// get_default_raw_developer passes none. A none from the engine would pass through as well, which
// is why the getters returning a plain string add value_or.
std::optional<std::string> ConfigurationFacade::get_string(P p, const std::optional<std::string>& fallback) {
  return read(p, fallback, &ConfigurationEngine::get_string_property);
}
// Calls the engine directly, because write accepts only a setter that takes T by value. The result
// matters to set_desktop_background, which goes on only after true; the other setters ignore it.
bool ConfigurationFacade::set_string(P p, const std::string& value) {
  try {
    engine_->set_string_property(p, value);
    return true;
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
    return false;
  }
}

// Composite settings: read in order, the first failure ends the reading and keeps what was read.

ConfigurationFacade::WindowState ConfigurationFacade::get_window_state(P maximize, P width, P height) {
  // Starts with the struct's defaults, so whatever is not read below still has a value.
  WindowState state;
  try {
    state.maximize = engine_->get_bool_property(maximize);
    // Both sides are read into locals before dimensions is assigned, so a stored width never ends
    // up beside the default height. With maximize stored as true, width as 1400 and a failing
    // height, the result is true with 1024 by 768.
    const int w = engine_->get_int_property(width);
    const int h = engine_->get_int_property(height);
    state.dimensions = Dimensions(w, h);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
  }
  return state;
}

// Three separate writes share one try, and nothing is undone on failure. If the width fails,
// maximize has already been written, the height is not attempted and one line is logged, so a
// later read can pair the new flag with the earlier size.
void ConfigurationFacade::set_window_state(P maximize, P width, P height, bool value,
                                           const Dimensions& dimensions) {
  try {
    engine_->set_bool_property(maximize, value);
    engine_->set_int_property(width, dimensions.width);
    engine_->set_int_property(height, dimensions.height);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
  }
}

// If ascending fails, sort_by is not read either and the result is false with 2. If only sort_by
// fails, the stored direction is kept beside the default 2.
ConfigurationFacade::SortState ConfigurationFacade::get_sort(P ascending, P sort_by) {
  SortState state;
  try {
    state.ascending = engine_->get_bool_property(ascending);
    state.sort_by = engine_->get_int_property(sort_by);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
  }
  return state;
}

// The direction is written first, so a failure there leaves sort_by untouched. The sort number is
// handed on as given, without a range check in this class.
void ConfigurationFacade::set_sort(P ascending, P sort_by, bool value, int sort_by_value) {
  try {
    engine_->set_bool_property(ascending, value);
    engine_->set_int_property(sort_by, sort_by_value);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
  }
}

// The settings, in their table's order.

bool ConfigurationFacade::get_auto_import_from_library() {
  return get_bool(P::AUTO_IMPORT_FROM_LIBRARY, false);
}
void ConfigurationFacade::set_auto_import_from_library(bool v) { set_bool(P::AUTO_IMPORT_FROM_LIBRARY, v); }
// The fallback "" makes a filled optional, so a failed read gives an empty name and not none.
std::optional<std::string> ConfigurationFacade::get_bg_color_name() {
  return get_string(P::BG_COLOR_NAME, "");
}
void ConfigurationFacade::set_bg_color_name(const std::string& color_name) {
  set_string(P::BG_COLOR_NAME, color_name);
}
bool ConfigurationFacade::get_commit_metadata_to_masters() {
  return get_bool(P::COMMIT_METADATA_TO_MASTERS, false);
}
void ConfigurationFacade::set_commit_metadata_to_masters(bool v) {
  set_bool(P::COMMIT_METADATA_TO_MASTERS, v);
}

std::optional<std::string> ConfigurationFacade::get_desktop_background() {
  return get_string(P::DESKTOP_BACKGROUND_FILE, "");
}
void ConfigurationFacade::set_desktop_background(const std::string& filename) {
  // The mode is written only after the file name was accepted, so a failed first write leaves the
  // mode as it was. If the second write fails, the new file name stays and the caller learns of it
  // only from the log.
  if (set_string(P::DESKTOP_BACKGROUND_FILE, filename)) set_string(P::DESKTOP_BACKGROUND_MODE, "zoom");
}

std::optional<std::string> ConfigurationFacade::get_directory_pattern() {
  // get_string would not do here: with "" as its fallback, a stored "" and a failed read would
  // look the same afterwards, yet the first has to become none and the second has to stay "". A
  // stored "%Y/%m" comes back unchanged.
  try {
    std::optional<std::string> pattern = engine_->get_string_property(P::DIRECTORY_PATTERN);
    if (!pattern || pattern->empty()) return std::nullopt;
    return pattern;
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
    return "";
  }
}
// Counterpart of the getter: none is written as "" and so reads back as none. Passing "" has the
// same effect.
void ConfigurationFacade::set_directory_pattern(const std::optional<std::string>& s) {
  set_string(P::DIRECTORY_PATTERN, s.value_or(""));
}
// Unlike get_directory_pattern, this folds the ways of having no text into one: the fallback
// covers a failed read, value_or covers a none from the engine, and both give "".
std::string ConfigurationFacade::get_directory_pattern_custom() {
  return get_string(P::DIRECTORY_PATTERN_CUSTOM, "").value_or("");
}
void ConfigurationFacade::set_directory_pattern_custom(const std::string& s) {
  set_string(P::DIRECTORY_PATTERN_CUSTOM, s);
}

// The direct window and the library window use the same helper with three properties each, so
// their states are stored apart but share the WindowState defaults.
ConfigurationFacade::WindowState ConfigurationFacade::get_direct_window_state() {
  return get_window_state(P::DIRECT_WINDOW_MAXIMIZE, P::DIRECT_WINDOW_WIDTH, P::DIRECT_WINDOW_HEIGHT);
}
void ConfigurationFacade::set_direct_window_state(bool maximize, const Dimensions& dimensions) {
  set_window_state(P::DIRECT_WINDOW_MAXIMIZE, P::DIRECT_WINDOW_WIDTH, P::DIRECT_WINDOW_HEIGHT, maximize,
                   dimensions);
}

// The display switches do not share one fallback: basic properties, ratings and tags fall back to
// true, the others to false. The fallback counts only when the read fails, so a stored false is
// returned as false.
bool ConfigurationFacade::get_display_basic_properties() {
  return get_bool(P::DISPLAY_BASIC_PROPERTIES, true);
}
void ConfigurationFacade::set_display_basic_properties(bool v) { set_bool(P::DISPLAY_BASIC_PROPERTIES, v); }
bool ConfigurationFacade::get_display_extended_properties() {
  return get_bool(P::DISPLAY_EXTENDED_PROPERTIES, false);
}
void ConfigurationFacade::set_display_extended_properties(bool v) {
  set_bool(P::DISPLAY_EXTENDED_PROPERTIES, v);
}
bool ConfigurationFacade::get_display_sidebar() { return get_bool(P::DISPLAY_SIDEBAR, false); }
void ConfigurationFacade::set_display_sidebar(bool v) { set_bool(P::DISPLAY_SIDEBAR, v); }
bool ConfigurationFacade::get_display_metadata_sidebar() {
  return get_bool(P::DISPLAY_METADATA_SIDEBAR, false);
}
void ConfigurationFacade::set_display_metadata_sidebar(bool v) { set_bool(P::DISPLAY_METADATA_SIDEBAR, v); }
bool ConfigurationFacade::get_display_search_bar() { return get_bool(P::DISPLAY_SEARCH_BAR, false); }
void ConfigurationFacade::set_display_search_bar(bool v) { set_bool(P::DISPLAY_SEARCH_BAR, v); }
bool ConfigurationFacade::get_display_photo_ratings() { return get_bool(P::DISPLAY_PHOTO_RATINGS, true); }
void ConfigurationFacade::set_display_photo_ratings(bool v) { set_bool(P::DISPLAY_PHOTO_RATINGS, v); }
bool ConfigurationFacade::get_display_photo_tags() { return get_bool(P::DISPLAY_PHOTO_TAGS, true); }
void ConfigurationFacade::set_display_photo_tags(bool v) { set_bool(P::DISPLAY_PHOTO_TAGS, v); }
bool ConfigurationFacade::get_display_photo_titles() { return get_bool(P::DISPLAY_PHOTO_TITLES, false); }
void ConfigurationFacade::set_display_photo_titles(bool v) { set_bool(P::DISPLAY_PHOTO_TITLES, v); }
bool ConfigurationFacade::get_display_photo_comments() { return get_bool(P::DISPLAY_PHOTO_COMMENTS, false); }
void ConfigurationFacade::set_display_photo_comments(bool v) { set_bool(P::DISPLAY_PHOTO_COMMENTS, v); }
bool ConfigurationFacade::get_display_event_comments() { return get_bool(P::DISPLAY_EVENT_COMMENTS, false); }
void ConfigurationFacade::set_display_event_comments(bool v) { set_bool(P::DISPLAY_EVENT_COMMENTS, v); }

// This pair is independent of the events' own direction below, which is a single property. A
// change here emits no signal from the facade, while a change of EVENTS_SORT_ASCENDING does.
ConfigurationFacade::SortState ConfigurationFacade::get_event_photos_sort() {
  return get_sort(P::EVENT_PHOTOS_SORT_ASCENDING, P::EVENT_PHOTOS_SORT_BY);
}
void ConfigurationFacade::set_event_photos_sort(bool ascending, int sort_by) {
  set_sort(P::EVENT_PHOTOS_SORT_ASCENDING, P::EVENT_PHOTOS_SORT_BY, ascending, sort_by);
}
bool ConfigurationFacade::get_events_sort_ascending() { return get_bool(P::EVENTS_SORT_ASCENDING, false); }
void ConfigurationFacade::set_events_sort_ascending(bool v) { set_bool(P::EVENTS_SORT_ASCENDING, v); }
// An empty result may be a stored "", a none from the engine or a failed read; only the last
// leaves a log line.
std::string ConfigurationFacade::get_external_photo_app() {
  return get_string(P::EXTERNAL_PHOTO_APP, "").value_or("");
}
void ConfigurationFacade::set_external_photo_app(const std::string& app) {
  set_string(P::EXTERNAL_PHOTO_APP, app);
}
std::string ConfigurationFacade::get_external_raw_app() {
  return get_string(P::EXTERNAL_RAW_APP, "").value_or("");
}
void ConfigurationFacade::set_external_raw_app(const std::string& app) {
  set_string(P::EXTERNAL_RAW_APP, app);
}

RawDeveloper ConfigurationFacade::get_default_raw_developer() {
  // With none as the fallback, a failed read skips the parsing. CAMERA is then reached in two
  // ways: there is no text, or raw_developer_from_string does not know the text, in which case
  // nothing is logged here.
  std::optional<std::string> stored = get_string(P::RAW_DEVELOPER_DEFAULT, std::nullopt);
  if (!stored) return RawDeveloper::CAMERA;
  return raw_developer_from_string(*stored).value_or(RawDeveloper::CAMERA);
}
// The developer is stored by name. The getter can return it only if raw_developer_from_string
// accepts what raw_developer_to_string wrote, so the two have to change together; otherwise the
// choice reads back as CAMERA.
void ConfigurationFacade::set_default_raw_developer(RawDeveloper developer) {
  set_string(P::RAW_DEVELOPER_DEFAULT, raw_developer_to_string(developer));
}

bool ConfigurationFacade::get_hide_photos_already_imported() {
  return get_bool(P::HIDE_PHOTOS_ALREADY_IMPORTED, true);
}
void ConfigurationFacade::set_hide_photos_already_imported(bool v) {
  set_bool(P::HIDE_PHOTOS_ALREADY_IMPORTED, v);
}
std::string ConfigurationFacade::get_import_dir() { return get_string(P::IMPORT_DIR, "").value_or(""); }
void ConfigurationFacade::set_import_dir(const std::string& import_dir) {
  set_string(P::IMPORT_DIR, import_dir);
}
bool ConfigurationFacade::get_keep_relativity() { return get_bool(P::KEEP_RELATIVITY, true); }
void ConfigurationFacade::set_keep_relativity(bool v) { set_bool(P::KEEP_RELATIVITY, v); }
// Crop height and width are separate settings, each with the fallback 1. With a stored width of 3
// and a failing height the caller gets 3 by 1, so the two numbers need not come from the same
// crop.
int ConfigurationFacade::get_last_crop_height() { return get_int(P::LAST_CROP_HEIGHT, 1); }
void ConfigurationFacade::set_last_crop_height(int v) { set_int(P::LAST_CROP_HEIGHT, v); }
int ConfigurationFacade::get_last_crop_menu_choice() { return get_int(P::LAST_CROP_MENU_CHOICE, 0); }
void ConfigurationFacade::set_last_crop_menu_choice(int v) { set_int(P::LAST_CROP_MENU_CHOICE, v); }
int ConfigurationFacade::get_last_crop_width() { return get_int(P::LAST_CROP_WIDTH, 1); }
void ConfigurationFacade::set_last_crop_width(int v) { set_int(P::LAST_CROP_WIDTH, v); }
std::string ConfigurationFacade::get_last_used_service() {
  return get_string(P::LAST_USED_SERVICE, "").value_or("");
}
void ConfigurationFacade::set_last_used_service(const std::string& name) {
  set_string(P::LAST_USED_SERVICE, name);
}
std::string ConfigurationFacade::get_last_used_dataimports_service() {
  return get_string(P::LAST_USED_DATAIMPORTS_SERVICE, "").value_or("");
}
void ConfigurationFacade::set_last_used_dataimports_service(const std::string& name) {
  set_string(P::LAST_USED_DATAIMPORTS_SERVICE, name);
}

ConfigurationFacade::SortState ConfigurationFacade::get_library_photos_sort() {
  return get_sort(P::LIBRARY_PHOTOS_SORT_ASCENDING, P::LIBRARY_PHOTOS_SORT_BY);
}
void ConfigurationFacade::set_library_photos_sort(bool ascending, int sort_by) {
  set_sort(P::LIBRARY_PHOTOS_SORT_ASCENDING, P::LIBRARY_PHOTOS_SORT_BY, ascending, sort_by);
}
ConfigurationFacade::WindowState ConfigurationFacade::get_library_window_state() {
  return get_window_state(P::LIBRARY_WINDOW_MAXIMIZE, P::LIBRARY_WINDOW_WIDTH, P::LIBRARY_WINDOW_HEIGHT);
}
void ConfigurationFacade::set_library_window_state(bool maximize, const Dimensions& dimensions) {
  set_window_state(P::LIBRARY_WINDOW_MAXIMIZE, P::LIBRARY_WINDOW_WIDTH, P::LIBRARY_WINDOW_HEIGHT, maximize,
                   dimensions);
}

bool ConfigurationFacade::get_modify_originals() { return get_bool(P::MODIFY_ORIGINALS, false); }
void ConfigurationFacade::set_modify_originals(bool v) { set_bool(P::MODIFY_ORIGINALS, v); }
// The 128 replaces a failed read only. A stored number is returned as it is and the setter applies
// no range, so limits on the scale are left to the caller and the engine.
int ConfigurationFacade::get_photo_thumbnail_scale() { return get_int(P::PHOTO_THUMBNAIL_SCALE, 128); }
void ConfigurationFacade::set_photo_thumbnail_scale(int v) { set_int(P::PHOTO_THUMBNAIL_SCALE, v); }
// Content height and width are read one at a time, unlike a window's dimensions. With a stored
// width of 10.0 and a failing height the caller sees 10.0 by 5.0, a mix of stored and fallback
// values.
double ConfigurationFacade::get_printing_content_height() {
  return get_double(P::PRINTING_CONTENT_HEIGHT, 5.0);
}
void ConfigurationFacade::set_printing_content_height(double v) { set_double(P::PRINTING_CONTENT_HEIGHT, v); }
int ConfigurationFacade::get_printing_content_layout() { return get_int(P::PRINTING_CONTENT_LAYOUT, 0); }
void ConfigurationFacade::set_printing_content_layout(int v) { set_int(P::PRINTING_CONTENT_LAYOUT, v); }
int ConfigurationFacade::get_printing_content_ppi() { return get_int(P::PRINTING_CONTENT_PPI, 600); }
void ConfigurationFacade::set_printing_content_ppi(int v) { set_int(P::PRINTING_CONTENT_PPI, v); }
int ConfigurationFacade::get_printing_content_units() { return get_int(P::PRINTING_CONTENT_UNITS, 0); }
void ConfigurationFacade::set_printing_content_units(int v) { set_int(P::PRINTING_CONTENT_UNITS, v); }
double ConfigurationFacade::get_printing_content_width() {
  return get_double(P::PRINTING_CONTENT_WIDTH, 7.0);
}
void ConfigurationFacade::set_printing_content_width(double v) { set_double(P::PRINTING_CONTENT_WIDTH, v); }
int ConfigurationFacade::get_printing_images_per_page() { return get_int(P::PRINTING_IMAGES_PER_PAGE, 0); }
void ConfigurationFacade::set_printing_images_per_page(int v) { set_int(P::PRINTING_IMAGES_PER_PAGE, v); }
bool ConfigurationFacade::get_printing_match_aspect_ratio() {
  return get_bool(P::PRINTING_MATCH_ASPECT_RATIO, true);
}
void ConfigurationFacade::set_printing_match_aspect_ratio(bool v) {
  set_bool(P::PRINTING_MATCH_ASPECT_RATIO, v);
}
bool ConfigurationFacade::get_printing_print_titles() { return get_bool(P::PRINTING_PRINT_TITLES, false); }
void ConfigurationFacade::set_printing_print_titles(bool v) { set_bool(P::PRINTING_PRINT_TITLES, v); }
int ConfigurationFacade::get_printing_size_selection() { return get_int(P::PRINTING_SIZE_SELECTION, 0); }
void ConfigurationFacade::set_printing_size_selection(int v) { set_int(P::PRINTING_SIZE_SELECTION, v); }
// Two defaults at different levels: a failed read gives "Sans Bold 12", a font description of
// family, style and size, while a none from the engine gives "". A caller therefore has to cope
// with an empty font name.
std::string ConfigurationFacade::get_printing_titles_font() {
  return get_string(P::PRINTING_TITLES_FONT, "Sans Bold 12").value_or("");
}
void ConfigurationFacade::set_printing_titles_font(const std::string& font) {
  set_string(P::PRINTING_TITLES_FONT, font);
}
bool ConfigurationFacade::get_show_welcome_dialog() { return get_bool(P::SHOW_WELCOME_DIALOG, true); }
void ConfigurationFacade::set_show_welcome_dialog(bool v) { set_bool(P::SHOW_WELCOME_DIALOG, v); }
int ConfigurationFacade::get_sidebar_position() { return get_int(P::SIDEBAR_POSITION, 180); }
void ConfigurationFacade::set_sidebar_position(int v) { set_int(P::SIDEBAR_POSITION, v); }
// This fallback is negative, unlike the 180 of get_sidebar_position, so a caller must be ready for
// -1 before using the result as a position.
int ConfigurationFacade::get_metadata_sidebar_position() { return get_int(P::METADATA_SIDEBAR_POSITION, -1); }
void ConfigurationFacade::set_metadata_sidebar_position(int v) { set_int(P::METADATA_SIDEBAR_POSITION, v); }
double ConfigurationFacade::get_slideshow_delay() { return get_double(P::SLIDESHOW_DELAY, 3.0); }
void ConfigurationFacade::set_slideshow_delay(double v) { set_double(P::SLIDESHOW_DELAY, v); }
// Read apart from the slideshow delay, whose fallback is 3.0. The two values are not compared
// here, so a caller that needs one to be shorter than the other checks that itself.
double ConfigurationFacade::get_slideshow_transition_delay() {
  return get_double(P::SLIDESHOW_TRANSITION_DELAY, 0.3);
}
void ConfigurationFacade::set_slideshow_transition_delay(double v) {
  set_double(P::SLIDESHOW_TRANSITION_DELAY, v);
}
// The named effect is given only after a failed read; a stored "" is returned as "".
std::string ConfigurationFacade::get_slideshow_transition_effect_id() {
  return get_string(P::SLIDESHOW_TRANSITION_EFFECT_ID, "org.halcyra.photos.transitions.null").value_or("");
}
void ConfigurationFacade::set_slideshow_transition_effect_id(const std::string& id) {
  set_string(P::SLIDESHOW_TRANSITION_EFFECT_ID, id);
}
bool ConfigurationFacade::get_slideshow_show_title() { return get_bool(P::SLIDESHOW_SHOW_TITLE, false); }
void ConfigurationFacade::set_slideshow_show_title(bool v) { set_bool(P::SLIDESHOW_SHOW_TITLE, v); }

bool ConfigurationFacade::get_use_24_hour_time() {
  // Written out instead of calling get_bool, whose fallback argument would have to be worked out
  // before each read. Here the locale is asked only after the engine has failed.
  try {
    return engine_->get_bool_property(P::USE_24_HOUR_TIME);
  } catch (const Glib::Error& error) {
    on_configuration_error(error);
    // A locale that writes no AM/PM designator counts the hours to 24.
    std::time_t epoch = 0;
    // localtime_r fills this local object, where localtime would hand out a buffer shared by the
    // whole process.
    std::tm local{};
    localtime_r(&epoch, &local);
    // The text is examined rather than strftime's return value, because a return of 0 can mean an
    // empty result as well as one that does not fit.
    char designator[64] = "";
    // The %p conversion follows the process's LC_TIME locale. Only whether a designator exists
    // matters, so the moment formatted can be any, and the epoch serves.
    std::strftime(designator, sizeof designator, "%p", &local);
    // In the "C" locale the designator is "AM" or "PM", so the result is false. In a locale that
    // defines none the buffer holds "" and the result is true.
    return designator[0] == '\0';
  }
}
void ConfigurationFacade::set_use_24_hour_time(bool v) { set_bool(P::USE_24_HOUR_TIME, v); }
bool ConfigurationFacade::get_use_lowercase_filenames() {
  return get_bool(P::USE_LOWERCASE_FILENAMES, false);
}
void ConfigurationFacade::set_use_lowercase_filenames(bool v) { set_bool(P::USE_LOWERCASE_FILENAMES, v); }
// A stored -1 cannot be told from a failed read except by the log line.
int ConfigurationFacade::get_video_interpreter_state_cookie() {
  return get_int(P::VIDEO_INTERPRETER_STATE_COOKIE, -1);
}
void ConfigurationFacade::set_video_interpreter_state_cookie(int v) {
  set_int(P::VIDEO_INTERPRETER_STATE_COOKIE, v);
}

// Plug-in settings: the engine settles its own failures.

bool ConfigurationFacade::get_plugin_bool(const std::string& domain, const std::string& id,
                                          const std::string& key, bool def) {
  // No error is caught in the plug-in group, and def is given to the engine instead of being
  // applied here. These methods therefore depend on the engine not raising; an exception from it
  // would reach the caller.
  return engine_->get_plugin_bool(domain, id, key, def);
}
void ConfigurationFacade::set_plugin_bool(const std::string& domain, const std::string& id,
                                          const std::string& key, bool value) {
  engine_->set_plugin_bool(domain, id, key, value);
}
double ConfigurationFacade::get_plugin_double(const std::string& domain, const std::string& id,
                                              const std::string& key, double def) {
  return engine_->get_plugin_double(domain, id, key, def);
}
void ConfigurationFacade::set_plugin_double(const std::string& domain, const std::string& id,
                                            const std::string& key, double value) {
  engine_->set_plugin_double(domain, id, key, value);
}
int ConfigurationFacade::get_plugin_int(const std::string& domain, const std::string& id,
                                        const std::string& key, int def) {
  return engine_->get_plugin_int(domain, id, key, def);
}
void ConfigurationFacade::set_plugin_int(const std::string& domain, const std::string& id,
                                         const std::string& key, int value) {
  engine_->set_plugin_int(domain, id, key, value);
}
std::optional<std::string> ConfigurationFacade::get_plugin_string(const std::string& domain,
                                                                  const std::string& id,
                                                                  const std::string& key,
                                                                  const std::optional<std::string>& def) {
  std::optional<std::string> value = engine_->get_plugin_string(domain, id, key, def);
  // The test also covers the default: if def is "" and the engine hands it back, the caller gets
  // none. A non-empty text passes unchanged.
  if (value && value->empty()) return std::nullopt;
  return value;
}
void ConfigurationFacade::set_plugin_string(const std::string& domain, const std::string& id,
                                            const std::string& key, const std::optional<std::string>& value) {
  // The engine is given a plain text, so none has to become ""; get_plugin_string turns that back
  // into none. The difference between "" and none is thus lost in storage.
  engine_->set_plugin_string(domain, id, key, value.value_or(""));
}
void ConfigurationFacade::unset_plugin_key(const std::string& domain, const std::string& id,
                                           const std::string& key) {
  // Not the same as set_plugin_string with none, which writes "" under the key; this asks the
  // engine to drop the key.
  engine_->unset_plugin_key(domain, id, key);
}
// The engine's own state type is passed on instead of being reduced to a bool, so the caller
// decides how to treat an answer that is not a clear yes or no.
FuzzyPropertyState ConfigurationFacade::is_plugin_enabled(const std::string& id) {
  return engine_->is_plugin_enabled(id);
}
void ConfigurationFacade::set_plugin_enabled(const std::string& id, bool enabled) {
  engine_->set_plugin_enabled(id, enabled);
}
