/*
 * Runs the configuration facades over two engines: the GSettings one, for round trips,
 * announcements and absent schemas, and an in-memory map whose properties can be made to fail. One
 * table of settings, each row holding a setter and two checks, drives both the test with schemas
 * and the one without. A listener struct counts signals by name, so a test can demand that the
 * expected ones fired and no others. The GSettings tests choose their schemas before they build
 * the engine. The colour tests at the end seed or inspect the map directly, to tell what the
 * facade holds from what the engine stores.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>
#include <set>

#include "photos/config/config-facade.h"
#include "photos/config/gsettings-configuration-engine.h"
#include "photos/config/tests/config-test-support.h"
#include "photos/imaging/image-utilities.h"

namespace {

using P = ConfigurableProperty;
using Halcyra::Test::LogCapture;

// One row of the table. The callbacks take the facade as an argument, so the same row works on a
// facade with schemas and on one without. The set callback must write something the fallback check
// would reject, or a setter that stored nothing could go unnoticed.
struct Setting {
  const char* name;
  std::function<void(ConfigurationFacade&)> set;       // writes a value other than the default
  std::function<bool(ConfigurationFacade&)> written;   // reads that value back
  std::function<bool(ConfigurationFacade&)> fallback;  // reads the fallback
};

// The name is used both as a string for traces and pasted into set_ and get_ calls, so it must
// match the facade's method names exactly. The value written is the negated fallback: a row with
// fallback true writes false and expects false back.
#define BOOL_SETTING(name, fb)                                                                     \
  Setting {                                                                                        \
#name, [](ConfigurationFacade& f) { f.set_##name(!(fb)); },                                      \
        [](ConfigurationFacade& f) { return f.get_##name() == !(fb); },                              \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb); } \
  }
// Adding 17 moves the value away from its fallback whatever that is: 128 is written as 145, and -1
// as 16.
#define INT_SETTING(name, fb)                                                                      \
  Setting {                                                                                        \
#name, [](ConfigurationFacade& f) { f.set_##name((fb) + 17); },                                  \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb) + 17; },                          \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb); } \
  }
// The exact comparison works because both sides evaluate the same expression, so 0.3 + 1.5 gives
// the same bits when written and when checked. It also demands that the engine returns a double
// unchanged.
#define DOUBLE_SETTING(name, fb)                                                                   \
  Setting {                                                                                        \
#name, [](ConfigurationFacade& f) { f.set_##name((fb) + 1.5); },                                 \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb) + 1.5; },                         \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb); } \
  }
// Adjacent literals join, so the row for import_dir writes "text of import_dir". Each text row
// gets its own value, which would expose two settings sharing one key.
#define TEXT_SETTING(name, fb)                                                                     \
  Setting {                                                                                        \
#name, [](ConfigurationFacade& f) { f.set_##name("text of " #name); },                           \
        [](ConfigurationFacade& f) { return f.get_##name() == "text of " #name; },                   \
        [](ConfigurationFacade& f) { return f.get_##name() == (fb); } \
  }

// Built once, on first use, and shared by the tests. Rows whose value is an enum, a pair of values
// or a specially formatted text are spelled out by hand, since the macros cover only plain values.
// A new facade setting needs a row here, and also an entry in announced_as if writing it emits a
// signal.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> all = {
      BOOL_SETTING(auto_import_from_library, false),
      BOOL_SETTING(commit_metadata_to_masters, false),
      {"desktop_background", [](ConfigurationFacade& f) { f.set_desktop_background("/tmp/a.jpg"); },
       [](ConfigurationFacade& f) { return f.get_desktop_background() == "/tmp/a.jpg"; },
       [](ConfigurationFacade& f) { return f.get_desktop_background() == ""; }},
      {"directory_pattern", [](ConfigurationFacade& f) { f.set_directory_pattern("%Y/%m"); },
       [](ConfigurationFacade& f) { return f.get_directory_pattern() == "%Y/%m"; },
       [](ConfigurationFacade& f) { return f.get_directory_pattern() == ""; }},
      TEXT_SETTING(directory_pattern_custom, ""),
      {"direct_window_state",
       [](ConfigurationFacade& f) { f.set_direct_window_state(true, Dimensions(640, 480)); },
       [](ConfigurationFacade& f) {
         // Both parts are checked together, so a setter that stored only the flag or only the size
         // would fail.
         auto s = f.get_direct_window_state();
         return s.maximize && s.dimensions == Dimensions(640, 480);
       },
       [](ConfigurationFacade& f) {
         // The fallback for a window is not maximized at 1024 by 768, the same as for the library
         // window further down.
         auto s = f.get_direct_window_state();
         return !s.maximize && s.dimensions == Dimensions(1024, 768);
       }},
      BOOL_SETTING(display_basic_properties, true),
      BOOL_SETTING(display_extended_properties, false),
      BOOL_SETTING(display_sidebar, false),
      BOOL_SETTING(display_metadata_sidebar, false),
      BOOL_SETTING(display_search_bar, false),
      BOOL_SETTING(display_photo_ratings, true),
      BOOL_SETTING(display_photo_tags, true),
      BOOL_SETTING(display_photo_titles, false),
      BOOL_SETTING(display_photo_comments, false),
      BOOL_SETTING(display_event_comments, false),
      {"event_photos_sort", [](ConfigurationFacade& f) { f.set_event_photos_sort(true, 5); },
       [](ConfigurationFacade& f) {
         // The setter's two arguments come back as two fields. Both 5 and true differ from the
         // fallback of 2 and false, so neither half can pass by accident.
         auto s = f.get_event_photos_sort();
         return s.ascending && s.sort_by == 5;
       },
       [](ConfigurationFacade& f) {
         auto s = f.get_event_photos_sort();
         return !s.ascending && s.sort_by == 2;
       }},
      BOOL_SETTING(events_sort_ascending, false),
      TEXT_SETTING(external_photo_app, ""),
      TEXT_SETTING(external_raw_app, ""),
      {"default_raw_developer",
       [](ConfigurationFacade& f) { f.set_default_raw_developer(RawDeveloper::LUMBRA); },
       [](ConfigurationFacade& f) { return f.get_default_raw_developer() == RawDeveloper::LUMBRA; },
       [](ConfigurationFacade& f) { return f.get_default_raw_developer() == RawDeveloper::CAMERA; }},
      BOOL_SETTING(hide_photos_already_imported, true),
      TEXT_SETTING(import_dir, ""),
      BOOL_SETTING(keep_relativity, true),
      INT_SETTING(last_crop_height, 1),
      INT_SETTING(last_crop_menu_choice, 0),
      INT_SETTING(last_crop_width, 1),
      TEXT_SETTING(last_used_service, ""),
      TEXT_SETTING(last_used_dataimports_service, ""),
      {"library_photos_sort", [](ConfigurationFacade& f) { f.set_library_photos_sort(true, 7); },
       [](ConfigurationFacade& f) {
         // Uses 7 where the event row uses 5, so the two sort settings cannot be confused with
         // each other.
         auto s = f.get_library_photos_sort();
         return s.ascending && s.sort_by == 7;
       },
       [](ConfigurationFacade& f) {
         auto s = f.get_library_photos_sort();
         return !s.ascending && s.sort_by == 2;
       }},
      {"library_window_state",
       [](ConfigurationFacade& f) { f.set_library_window_state(true, Dimensions(800, 600)); },
       [](ConfigurationFacade& f) {
         // The size differs from the 640 by 480 of the direct window, so mixing up the two
         // windows' keys would show.
         auto s = f.get_library_window_state();
         return s.maximize && s.dimensions == Dimensions(800, 600);
       },
       [](ConfigurationFacade& f) {
         auto s = f.get_library_window_state();
         return !s.maximize && s.dimensions == Dimensions(1024, 768);
       }},
      BOOL_SETTING(modify_originals, false),
      INT_SETTING(photo_thumbnail_scale, 128),
      DOUBLE_SETTING(printing_content_height, 5.0),
      INT_SETTING(printing_content_layout, 0),
      INT_SETTING(printing_content_ppi, 600),
      INT_SETTING(printing_content_units, 0),
      DOUBLE_SETTING(printing_content_width, 7.0),
      INT_SETTING(printing_images_per_page, 0),
      BOOL_SETTING(printing_match_aspect_ratio, true),
      BOOL_SETTING(printing_print_titles, false),
      INT_SETTING(printing_size_selection, 0),
      TEXT_SETTING(printing_titles_font, "Sans Bold 12"),
      BOOL_SETTING(show_welcome_dialog, true),
      INT_SETTING(sidebar_position, 180),
      INT_SETTING(metadata_sidebar_position, -1),
      DOUBLE_SETTING(slideshow_delay, 3.0),
      DOUBLE_SETTING(slideshow_transition_delay, 0.3),
      TEXT_SETTING(slideshow_transition_effect_id, "org.halcyra.photos.transitions.null"),
      BOOL_SETTING(slideshow_show_title, false),
      {"use_24_hour_time", [](ConfigurationFacade& f) { f.set_use_24_hour_time(true); },
       [](ConfigurationFacade& f) { return f.get_use_24_hour_time(); },
       // The C locale writes AM and PM.
       [](ConfigurationFacade& f) { return !f.get_use_24_hour_time(); }},
      BOOL_SETTING(use_lowercase_filenames, false),
      INT_SETTING(video_interpreter_state_cookie, -1),
  };
  return all;
}

// Everything the facade announces, by signal.
struct Announcements {
  // Holds an entry only for signals that fired since the last clear, which lets a test compare the
  // whole map instead of checking each name.
  std::map<std::string, int> counts;
  Halcyra::Connections connections;
  explicit Announcements(ConfigurationFacade& f) {
    // Builds one handler per signal name. The handlers keep a pointer to this object, so it must
    // stay at the same address while they are connected; copying or moving it would leave them
    // counting into the old one. The names are string literals and outlive the handlers.
    auto count = [this](const char* name) { return [this, name] { ++counts[name]; }; };
    connections +=
        f.signal_auto_import_from_library_changed().connect(count("auto-import-from-library-changed"));
    // No row in the table writes the background colour, so this one is connected to catch a signal
    // that should not fire.
    connections += f.signal_bg_color_name_changed().connect(count("bg-color-name-changed"));
    connections +=
        f.signal_commit_metadata_to_masters_changed().connect(count("commit-metadata-to-masters-changed"));
    connections += f.signal_events_sort_ascending_changed().connect(count("events-sort-ascending-changed"));
    connections += f.signal_external_app_changed().connect(count("external-app-changed"));
    connections += f.signal_import_directory_changed().connect(count("import-directory-changed"));
  }
};

TEST(ConfigurationFacade, EverySettingRoundTripsAndOnlySixAreAnnounced) {
  ConfigTest::use_test_schemas();
  std::setlocale(LC_ALL, "C");
  LogCapture::install(true);
  ConfigurationFacade facade(std::make_shared<GSettingsConfigurationEngine>());
  // Declared after the facade, so it is destroyed before the facade whose signals it listens to.
  Announcements heard(facade);
  // Six settings map to five signals, because the photo and the raw application share
  // external-app-changed. Settings not listed here must stay silent.
  const std::map<std::string, std::string> announced_as = {
      {"auto_import_from_library", "auto-import-from-library-changed"},
      {"commit_metadata_to_masters", "commit-metadata-to-masters-changed"},
      {"events_sort_ascending", "events-sort-ascending-changed"},
      {"external_photo_app", "external-app-changed"},
      {"external_raw_app", "external-app-changed"},
      {"import_dir", "import-directory-changed"},
  };
  for (const Setting& s : settings()) {
    SCOPED_TRACE(s.name);
    // Cleared before each write, as the comparison below covers the whole map and a count left
    // from the previous row would break it.
    heard.counts.clear();
    s.set(facade);
    EXPECT_TRUE(s.written(facade));
    auto it = announced_as.find(s.name);
    if (it == announced_as.end()) {
      EXPECT_TRUE(heard.counts.empty());
    } else {
      // Comparing whole maps checks three things at once: the right signal fired, it fired once,
      // and no other signal fired with it.
      EXPECT_EQ(heard.counts, (std::map<std::string, int>{{it->second, 1}}));
    }
  }
  // Writing the folder already stored is announced again.
  heard.counts.clear();
  // This is the text the import_dir row wrote in the loop above, so the stored value does not
  // change here.
  facade.set_import_dir("text of import_dir");
  EXPECT_EQ(heard.counts["import-directory-changed"], 1);
  // Covers the whole test: no read or write above may have fallen back through an engine error.
  EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL), 0);
}

TEST(ConfigurationFacade, TheWallpaperWritesItsUriAndZoom) {
  ConfigTest::use_test_schemas();
  ConfigurationFacade facade(std::make_shared<GSettingsConfigurationEngine>());
  facade.set_desktop_background("/tmp/a.jpg");
  // Reads the desktop's keys directly rather than through the facade, so a matching mistake in the
  // facade's setter and getter cannot hide. g_settings_new ends the process if the schema is not
  // installed.
  GSettings* settings = g_settings_new("org.gnome.desktop.background");
  gchar* uri = g_settings_get_string(settings, "picture-uri");
  gchar* mode = g_settings_get_string(settings, "picture-options");
  EXPECT_STREQ(uri, "file:///tmp/a.jpg");
  EXPECT_STREQ(mode, "zoom");
  // g_settings_get_string returns a newly allocated copy that the caller must free.
  g_free(uri);
  g_free(mode);
  g_object_unref(settings);
}

TEST(ConfigurationFacade, EmptyTextsAndNoneConvert) {
  ConfigTest::use_test_schemas();
  ConfigurationFacade facade(std::make_shared<GSettingsConfigurationEngine>());
  // A real pattern is stored first, so the empty result below proves that nullopt cleared it and
  // not merely that nothing was ever set.
  facade.set_directory_pattern("%Y");
  facade.set_directory_pattern(std::nullopt);
  // Nullopt is not the same as an empty text here: the table's fallback check for this setting
  // expects an optional that holds "".
  EXPECT_EQ(facade.get_directory_pattern(), std::nullopt);
  facade.set_plugin_string("sharing", "test-plugin", "user_name", std::nullopt);
  // The default "x" must not appear. A key written as none counts as set, so the read gives
  // nullopt; the default is only for a key without an answer.
  EXPECT_EQ(facade.get_plugin_string("sharing", "test-plugin", "user_name", "x"), std::nullopt);
  facade.set_plugin_string("sharing", "test-plugin", "user_name", "me");
  EXPECT_EQ(facade.get_plugin_string("sharing", "test-plugin", "user_name", "x"), "me");
}

// Without the program's schemas every read falls back with one critical line naming the engine.
TEST(ConfigurationFacade, AMissingSchemaFallsBackWithOneCriticalLinePerAccess) {
  CONFIG_TEST_USE_NO_SCHEMAS();
  // The fallback of use_24_hour_time depends on the locale, and its row expects false, which holds
  // for the C locale.
  std::setlocale(LC_ALL, "C");
  LogCapture::install(true);
  ConfigurationFacade facade(std::make_shared<GSettingsConfigurationEngine>());
  Announcements heard(facade);
  for (const Setting& s : settings()) {
    // The wallpaper keys are the desktop's own schema, installed with the system.
    if (std::string(s.name) == "desktop_background") continue;
    SCOPED_TRACE(s.name);
    LogCapture::clear();
    EXPECT_TRUE(s.fallback(facade));
    // Exactly one line is expected even for rows made of several properties. A window state covers
    // a flag, a width and a height, but the first failure ends the read, so the later properties
    // add no lines.
    const int lines = ConfigTest::count_lines(
        G_LOG_LEVEL_CRITICAL, "configuration engine 'GSettings' reports ENGINE_ERROR: schema '");
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL, "' is not installed"), 1);
    // Clears the lines of the read, so that the count below belongs to the write alone.
    LogCapture::clear();
    s.set(facade);
    // The same rule holds for writes: a setting of several properties gives up at the first one
    // that fails and logs once.
    EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL, "reports ENGINE_ERROR"), 1);
  }
  EXPECT_TRUE(heard.counts.empty()) << "a failed write was announced";
}

// An engine over a map, with properties that fail on request.
class MapEngine : public ConfigurationEngine {
 public:
  // The type stored must be exactly the one the getter asks for, or std::get throws
  // std::bad_variant_access. That is why the tests wrap their numbers in int32_t.
  std::map<P, std::variant<bool, int32_t, double, std::string>> values;
  std::set<P> failing;

  std::string get_name() const override { return "Map"; }
  template <class T>
  T read(P p) {
    // Tested before the lookup, so a property listed as failing raises an error even when it has a
    // value. Both raise calls must leave the function, since the last line dereferences the
    // iterator.
    if (failing.count(p))
      ConfigurationError::domain().raise(ConfigurationError::ENGINE_ERROR, "failing " + to_string(p));
    auto it = values.find(p);
    if (it == values.end())
      ConfigurationError::domain().raise(ConfigurationError::PROPERTY_HAS_NO_VALUE, "unset " + to_string(p));
    return std::get<T>(it->second);
  }
  template <class T>
  void write(P p, T v) {
    // Raising before the assignment leaves the old value, or its absence, untouched and sends no
    // notification. Tests rely on this to see which writes took effect.
    if (failing.count(p))
      ConfigurationError::domain().raise(ConfigurationError::ENGINE_ERROR, "failing " + to_string(p));
    // Stored before the notification, so a listener that reads the property back gets the new
    // value.
    values[p] = v;
    notify_property_changed(p);
  }
  int32_t get_int_property(P p) override { return read<int32_t>(p); }
  void set_int_property(P p, int32_t v) override { write(p, v); }
  std::optional<std::string> get_string_property(P p) override { return read<std::string>(p); }
  void set_string_property(P p, const std::string& v) override { write(p, v); }
  bool get_bool_property(P p) override { return read<bool>(p); }
  void set_bool_property(P p, bool v) override { write(p, v); }
  double get_double_property(P p) override { return read<double>(p); }
  void set_double_property(P p, double v) override { write(p, v); }
  // Plugin settings are not modelled: getters hand back the caller's default and setters drop the
  // value. Plugin behaviour is tested over GSettings instead.
  bool get_plugin_bool(const std::string&, const std::string&, const std::string&, bool d) override {
    return d;
  }
  void set_plugin_bool(const std::string&, const std::string&, const std::string&, bool) override {}
  double get_plugin_double(const std::string&, const std::string&, const std::string&, double d) override {
    return d;
  }
  void set_plugin_double(const std::string&, const std::string&, const std::string&, double) override {}
  int32_t get_plugin_int(const std::string&, const std::string&, const std::string&, int32_t d) override {
    return d;
  }
  void set_plugin_int(const std::string&, const std::string&, const std::string&, int32_t) override {}
  std::optional<std::string> get_plugin_string(const std::string&, const std::string&, const std::string&,
                                               const std::optional<std::string>& d) override {
    return d;
  }
  void set_plugin_string(const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
  void unset_plugin_key(const std::string&, const std::string&, const std::string&) override {}
  FuzzyPropertyState is_plugin_enabled(const std::string&) override { return FuzzyPropertyState::UNKNOWN; }
  void set_plugin_enabled(const std::string&, bool) override {}
};

TEST(ConfigurationFacade, CompositeSettingsKeepWhatWasReadBeforeTheFirstFailure) {
  LogCapture::install(true);
  auto engine = std::make_shared<MapEngine>();
  ConfigurationFacade facade(engine);
  // The sort column is left out on purpose, so the event sort below meets an unset property rather
  // than a failing one.
  engine->values = {{P::LIBRARY_WINDOW_MAXIMIZE, true},
                    {P::LIBRARY_WINDOW_WIDTH, int32_t(640)},
                    {P::EVENT_PHOTOS_SORT_ASCENDING, true}};
  engine->failing = {P::LIBRARY_WINDOW_HEIGHT};
  auto state = facade.get_library_window_state();
  EXPECT_TRUE(state.maximize);
  // Width 640 is stored, yet the result is neither 640 by 768 nor any other mix: width and height
  // are replaced together or not at all, while the flag already read is kept.
  EXPECT_EQ(state.dimensions, Dimensions(1024, 768));
  EXPECT_TRUE(
      LogCapture::contains("configuration engine 'Map' reports ENGINE_ERROR: failing LIBRARY_WINDOW_HEIGHT",
                           G_LOG_LEVEL_CRITICAL));
  LogCapture::clear();
  auto sort = facade.get_event_photos_sort();
  EXPECT_TRUE(sort.ascending);
  // The direction comes from the engine and the column from the fallback, 2. An unset property is
  // ordinary, so it is logged as a message and not as critical.
  EXPECT_EQ(sort.sort_by, 2);
  EXPECT_TRUE(LogCapture::contains(
      "configuration engine 'Map' reports PROPERTY_HAS_NO_VALUE error: unset EVENT_PHOTOS_SORT_BY",
      G_LOG_LEVEL_MESSAGE));

  // A negative stored side becomes 0.
  engine->failing.clear();
  engine->values[P::LIBRARY_WINDOW_HEIGHT] = int32_t(-5);
  // Each side is limited by itself: -5 becomes 0 while the width keeps its 640.
  EXPECT_EQ(facade.get_library_window_state().dimensions, Dimensions(640, 0));

  // Writes stop at the first failure.
  engine->failing = {P::DIRECT_WINDOW_WIDTH};
  // Only the width fails. The flag is written before it and stays; the height comes after it and
  // is never tried. Nothing is rolled back.
  facade.set_direct_window_state(true, Dimensions(1, 2));
  EXPECT_TRUE(engine->values.count(P::DIRECT_WINDOW_MAXIMIZE));
  EXPECT_FALSE(engine->values.count(P::DIRECT_WINDOW_HEIGHT));
  // The wallpaper's mode follows only a stored file.
  engine->failing = {P::DESKTOP_BACKGROUND_FILE};
  facade.set_desktop_background("/x.jpg");
  // A mode without its file would restyle whatever wallpaper is already there.
  EXPECT_FALSE(engine->values.count(P::DESKTOP_BACKGROUND_MODE));
  // A stored developer name the program does not know reads as the camera's.
  engine->values[P::RAW_DEVELOPER_DEFAULT] = std::string("SOMEONE");
  // The engine returns this value without an error, so the fallback comes from interpreting the
  // name and not from a failed read.
  EXPECT_EQ(facade.get_default_raw_developer(), RawDeveloper::CAMERA);
}

// A background name and the two colours derived from it. A null name means the property is left
// unset.
struct ColorCase {
  const char* name;
  const char* unselected;
  const char* border;
};

TEST(ConfigFacade, ColoursFollowTheBackgroundsRedLevel) {
  LogCapture::install(true);
  // The two near-equal reds bracket the switch from dark to light, 155/255 and 158/255. Green and
  // blue are zero in both, so #9E0000 counts as light although it is a deep red: only the red
  // channel decides.
  const ColorCase cases[] = {
      {nullptr, "#FFF", "#AAA"},                                      // no name: "#444", dark
      {"not a colour", "#FFF", "#AAA"}, {"#9B0000", "#FFF", "#AAA"},  // red 0.6078: dark
      {"#9E0000", "#000", "#999"},                                    // red 0.6196: light
      {"#ffffff", "#000", "#999"},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(none)");
    // A new engine and facade for each case, so the unset case cannot see a colour from another
    // one.
    auto engine = std::make_shared<MapEngine>();
    // Converted explicitly, because a bare char pointer can select the bool alternative of the
    // variant under older language rules.
    if (c.name) engine->values[P::BG_COLOR_NAME] = std::string(c.name);
    ConfigFacade facade(engine);
    GdkRGBA text = facade.get_unselected_color(), text_expected = parse_color(c.unselected);
    EXPECT_TRUE(gdk_rgba_equal(&text, &text_expected));
    GdkRGBA border = facade.get_border_color(), expected = parse_color(c.border);
    EXPECT_TRUE(gdk_rgba_equal(&border, &expected));
    // The selection colours depend only on the argument, so they are the same for dark and light
    // backgrounds.
    GdkRGBA selected = facade.get_selected_color(true), sel_expected = parse_color("#08c");
    EXPECT_TRUE(gdk_rgba_equal(&selected, &sel_expected));
    GdkRGBA unfocused = facade.get_selected_color(false), unf_expected = parse_color("#888");
    EXPECT_TRUE(gdk_rgba_equal(&unfocused, &unf_expected));
  }
}

TEST(ConfigFacade, SettingTheBackgroundStoresAGreyOfItsRedLevelAndAnnouncesColours) {
  LogCapture::install(true);
  auto engine = std::make_shared<MapEngine>();
  ConfigFacade facade(engine);
  int colours = 0;
  sigc::connection c = facade.signal_colors_changed().connect([&] { ++colours; });
  facade.set_bg_color(GdkRGBA{0.5, 0.9, 0.1, 1.0});
  // Red 0.5 times 255 is 127.5, cut down to 127, which is 7F; rounding would have given 80. Green
  // 0.9 and blue 0.1 are dropped, and the red level fills all three channels.
  EXPECT_EQ(std::get<std::string>(engine->values[P::BG_COLOR_NAME]), "#7F7F7F");
  EXPECT_EQ(colours, 1);
  GdkRGBA text = facade.get_unselected_color(), white = parse_color("#FFF");
  // A red of about 0.5 is below the switch point, so the text is white. Full red below crosses it
  // and turns the text black.
  EXPECT_TRUE(gdk_rgba_equal(&text, &white));
  facade.set_bg_color(GdkRGBA{1.0, 0.0, 0.0, 1.0});
  EXPECT_EQ(std::get<std::string>(engine->values[P::BG_COLOR_NAME]), "#FFFFFF");
  text = facade.get_unselected_color();
  GdkRGBA black = parse_color("#000");
  EXPECT_TRUE(gdk_rgba_equal(&text, &black));
  // Emptying the engine proves that commit_bg_color writes the colour the facade holds itself, and
  // not one read back from the engine.
  engine->values.clear();
  facade.commit_bg_color();
  EXPECT_EQ(std::get<std::string>(engine->values[P::BG_COLOR_NAME]), "#FFFFFF");
  // Two calls to set_bg_color and one commit, each announced once.
  EXPECT_EQ(colours, 3);
  c.disconnect();
}

TEST(ConfigFacade, TheSingletonIsOneFacadeOverGSettings) {
  ConfigTest::use_test_schemas();
  auto a = ConfigFacade::get_instance();
  // Both calls must give the same object, not just equal ones.
  EXPECT_EQ(a, ConfigFacade::get_instance());
  EXPECT_EQ(a->get_engine()->get_name(), "GSettings");
  int colours = 0;
  sigc::connection c = a->signal_colors_changed().connect([&] { ++colours; });
  // Not stored by GSettings, but announced, so the grid follows.
  a->set_bg_color_name("#222");
  EXPECT_EQ(colours, 1);
  // The singleton outlives this test, while the handler refers to the local counter, so it must be
  // disconnected before the counter goes out of scope.
  c.disconnect();
}

}  // namespace
