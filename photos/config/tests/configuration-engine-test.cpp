/*
 * Tests the engine against real GSettings with the tests' own compiled schemas. The cases mostly
 * write through the engine and read through a separate settings object, or the other way round, so
 * a mistake shared by getter and setter can't hide. A listener on the engine's signal counts
 * announcements, and captured log lines show the plug-in failures that are not raised. The schema
 * folder has to be set before GSettings is first used in the process, which is why a static
 * initializer does it as well as the cases.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <variant>

#include "photos/config/gsettings-configuration-engine.h"
#include "photos/config/tests/config-test-support.h"
#include "tests/support/main-loop.h"

namespace {

// Before main, so before anything makes settings.
[[maybe_unused]] const bool test_schemas_first = (ConfigTest::use_test_schemas(), true);

using P = ConfigurableProperty;
using Halcyra::Test::LogCapture;

// Fixed numbers are expected here because the engine's table is indexed by the enum value. A
// property inserted or moved in the enum alone shifts the later numbers and shows up here, before
// settings land under wrong keys.
TEST(ConfigurableProperties, NamesAndNicksFollowTheTableOrder) {
  EXPECT_EQ(to_string(P::AUTO_IMPORT_FROM_LIBRARY), "AUTO_IMPORT_FROM_LIBRARY");
  EXPECT_EQ(to_string(static_cast<P>(60)), "VIDEO_INTERPRETER_STATE_COOKIE");
  EXPECT_EQ(static_cast<int>(P::DISPLAY_EVENT_COMMENTS), 11);
  EXPECT_EQ(static_cast<int>(P::DISPLAY_PHOTO_COMMENTS), 19);
  EXPECT_EQ(static_cast<int>(P::SIDEBAR_POSITION), 52);
  EXPECT_EQ(static_cast<int>(P::METADATA_SIDEBAR_POSITION), 53);
  EXPECT_EQ(NUM_CONFIGURABLE_PROPERTIES, 61);
  // A nick is not the GSettings key: this one is "direct-window-maximize", while the engine's
  // table has "direct-maximize".
  EXPECT_EQ(to_nick(P::DIRECT_WINDOW_MAXIMIZE), "direct-window-maximize");
  EXPECT_EQ(to_nick(P::USE_24_HOUR_TIME), "use-24-hour-time");
  EXPECT_EQ(ConfigurationError::domain().name(), std::string("configuration_error-quark"));
}

TEST(ConfigurablePropertiesDeathTest, TheCountIsNoProperty) {
  // The death test runs the call in a child process and looks for the message in its error output,
  // so the test program itself lives on.
  EXPECT_DEATH(to_string(P::NUM_PROPERTIES), "unknown ConfigurableProperty enumeration value");
}

// The value each property is set to: never its schema default, so a write that is lost shows.
using Value = std::variant<bool, int, double, std::string>;
// The type in the schema chooses the alternative, and through it the setter the test calls.
// Numbers and most texts contain the property's index or name, so a write that lands under another
// property's key is noticed: index 9 gives 1009 as an integer and 9.25 as a double. Quarters are
// exact in binary, so the doubles can be compared with EXPECT_EQ.
Value test_value(P p, const GVariantType* type) {
  const int i = static_cast<int>(p);
  if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) return i % 2 == 0;
  if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) return 1000 + i;
  if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) return 0.25 + i;
  // The desktop's schema allows only a fixed set of words for this key, so a made-up text would be
  // refused.
  if (p == P::DESKTOP_BACKGROUND_MODE) return std::string("spanned");
  return "value of " + to_string(p);
}

// Every stored property is written in the type of its key and read back from GSettings itself, and
// each write is announced once.
TEST(GSettingsEngine, EveryPropertyRoundTripsInItsSchemaAndKey) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  int announced = 0;
  P last = P::NUM_PROPERTIES;
  engine.signal_property_changed().connect([&](P p) {
    ++announced;
    last = p;
  });
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < NUM_CONFIGURABLE_PROPERTIES; ++i) {
    const P p = static_cast<P>(i);
    SCOPED_TRACE(to_string(p));
    const std::string& schema_id = GSettingsConfigurationEngine::schema_of(p);
    const std::string& key = GSettingsConfigurationEngine::key_of(p);
    // Without a key there is no type to look up and nothing to read back, so this property only
    // has its place checked here.
    if (p == P::BG_COLOR_NAME) {
      EXPECT_EQ(schema_id, "org.halcyra.photos.preferences.ui");
      EXPECT_TRUE(key.empty());
      continue;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id.c_str(), TRUE);
    ASSERT_NE(schema, nullptr) << schema_id;
    ASSERT_TRUE(g_settings_schema_has_key(schema, key.c_str())) << key;
    GSettingsSchemaKey* schema_key = g_settings_schema_get_key(schema, key.c_str());
    // The type belongs to the schema key, so the value is worked out before that key is released.
    const Value value = test_value(p, g_settings_schema_key_get_value_type(schema_key));
    g_settings_schema_key_unref(schema_key);
    g_settings_schema_unref(schema);

    const int before = announced;
    // A second settings object shows what is really stored, past the engine's own getter.
    GSettings* settings = g_settings_new(schema_id.c_str());
    if (auto* b = std::get_if<bool>(&value)) {
      engine.set_bool_property(p, *b);
      EXPECT_EQ(engine.get_bool_property(p), *b);
      EXPECT_EQ(bool(g_settings_get_boolean(settings, key.c_str())), *b);
    } else if (auto* n = std::get_if<int>(&value)) {
      engine.set_int_property(p, *n);
      EXPECT_EQ(engine.get_int_property(p), *n);
      EXPECT_EQ(g_settings_get_int(settings, key.c_str()), *n);
    } else if (auto* d = std::get_if<double>(&value)) {
      engine.set_double_property(p, *d);
      EXPECT_EQ(engine.get_double_property(p), *d);
      EXPECT_EQ(g_settings_get_double(settings, key.c_str()), *d);
    } else {
      const std::string& s = std::get<std::string>(value);
      engine.set_string_property(p, s);
      EXPECT_EQ(engine.get_string_property(p), s);
      gchar* stored = g_settings_get_string(settings, key.c_str());
      // The engine's getter has cut the prefix off again, so only the raw value shows that the
      // wallpaper is kept as a URI.
      EXPECT_EQ(std::string(stored), p == P::DESKTOP_BACKGROUND_FILE ? "file://" + s : s);
      g_free(stored);
    }
    g_object_unref(settings);
    // Exactly one more, also for the file settings. Those could be announced twice, by the setter
    // and by the watcher, if the watcher did not recognise the engine's own write.
    EXPECT_EQ(announced, before + 1);
    EXPECT_EQ(last, p);
  }
}

// Another program's change to a library file setting is announced once, as a write of the program's
// own is; one that leaves the value as it was is not.
TEST(GSettingsEngine, OutsideChangesToTheFileSettingsAreAnnounced) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  std::vector<P> announced;
  engine.signal_property_changed().connect([&](P p) { announced.push_back(p); });
  // Plays the part of the other program: it writes to the same store without going through the
  // engine.
  GSettings* elsewhere = g_settings_new("org.halcyra.photos.preferences.files");
  // The new value is the opposite of the current one, so the first write is a real change whatever
  // was stored before. The second write repeats it and must add nothing.
  const bool before = engine.get_bool_property(P::COMMIT_METADATA_TO_MASTERS);
  g_settings_set_boolean(elsewhere, "commit-metadata", !before);
  g_settings_set_boolean(elsewhere, "commit-metadata", !before);
  // Some stores deliver the notification only from the main loop, so it has to run before the
  // announcements are counted.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(announced, std::vector<P>{P::COMMIT_METADATA_TO_MASTERS});
  EXPECT_EQ(engine.get_bool_property(P::COMMIT_METADATA_TO_MASTERS), !before);
  announced.clear();
  // The reverse case: the engine's own write is announced by the setter. Running the loop
  // afterwards lets a late notification arrive, which must not add a second entry.
  engine.set_bool_property(P::AUTO_IMPORT_FROM_LIBRARY, true);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(announced, std::vector<P>{P::AUTO_IMPORT_FROM_LIBRARY});
  g_object_unref(elsewhere);
}

TEST(GSettingsEngine, TheBackgroundColourNameIsAnnouncedButNotStored) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  int announced = 0;
  engine.signal_property_changed().connect([&](P) { ++announced; });
  engine.set_string_property(P::BG_COLOR_NAME, "#123456");
  EXPECT_EQ(announced, 1);
  // No value comes back, although "#123456" was just set: listeners are told of the change and
  // have to get the colour elsewhere.
  EXPECT_EQ(engine.get_string_property(P::BG_COLOR_NAME), std::nullopt);
}

TEST(GSettingsEngine, TheWallpaperIsAFileUriAndShortTextsReadAsNone) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  GSettings* settings = g_settings_new("org.gnome.desktop.background");
  const struct {
    const char* stored;
    std::optional<std::string> read;
  } cases[] = {{"file:///home/u/p.jpg", "/home/u/p.jpg"},
               {"file://", ""},
               {"abcdef", std::nullopt},
               {"", std::nullopt},
               {"http://x/y", "x/y"}};
  for (const auto& c : cases) {
    g_settings_set_string(settings, "picture-uri", c.stored);
    EXPECT_EQ(engine.get_string_property(P::DESKTOP_BACKGROUND_FILE), c.read) << c.stored;
  }
  g_object_unref(settings);
}

TEST(GSettingsEngine, AMissingSchemaOrKeyRaisesAnEngineErrorAndAnnouncesNothing) {
  // Comes before the engine is made, since the engine's constructor already makes GSettings read
  // its schemas. It has to stand in the test body itself, because the skip inside it returns from
  // the function it is in.
  CONFIG_TEST_USE_NO_SCHEMAS();
  GSettingsConfigurationEngine engine;
  int announced = 0;
  engine.signal_property_changed().connect([&](P) { ++announced; });
  try {
    // The key check raises before the write and before notify_stored, which is why the count of
    // announcements below stays at 0.
    engine.set_bool_property(P::DISPLAY_SIDEBAR, true);
    FAIL() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(ConfigurationError::domain().matches(error, ConfigurationError::ENGINE_ERROR));
    EXPECT_EQ(error.what(), "schema 'org.halcyra.photos.preferences.ui' is not installed");
  }
  EXPECT_THROW(engine.get_int_property(P::LIBRARY_WINDOW_WIDTH), Glib::Error);
  EXPECT_EQ(announced, 0);
}

// Here the schema is installed and only the key is absent, so the second of the two error messages
// is expected. The 7 that comes back is the caller's default, and the logged name has dashes, as
// the key is converted before it is checked.
TEST(GSettingsEngine, AKeyTheSchemaLacksIsNamed) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  LogCapture::install(true);
  // A plug-in reaches the key check with its own key names.
  EXPECT_EQ(engine.get_plugin_int("sharing", "test-plugin", "no_such_key", 7), 7);
  EXPECT_EQ(
      ConfigTest::count_lines(
          G_LOG_LEVEL_CRITICAL,
          "GSettingsConfigurationEngine: error: schema 'org.halcyra.photos.sharing.test-plugin' does not "
          "define key 'no-such-key'"),
      1);
}

// The name builders are static, so this needs neither an engine nor schemas.
TEST(GSettingsEngine, PluginNames) {
  using E = GSettingsConfigurationEngine;
  EXPECT_EQ(E::get_plugin_enable_disable_name("org.halcyra.photos.publishing.facebook"),
            "publishing-facebook");
  // White space alone is trimmed to nothing and then treated like an empty id.
  EXPECT_EQ(E::get_plugin_enable_disable_name("   "), "default");
  EXPECT_EQ(E::get_plugin_enable_disable_name(""), "default");
  EXPECT_EQ(E::make_plugin_schema_name("sharing", "facebook"), "org.halcyra.photos.sharing.facebook");
  // The id is trimmed and its slash replaced, giving "a-b.c", and only then does the dot become a
  // dash.
  EXPECT_EQ(E::make_plugin_schema_name("sharing", " a/b.c "), "org.halcyra.photos.sharing.a-b-c");
  EXPECT_EQ(E::make_plugin_schema_name("transitions", ""), "org.halcyra.photos.transitions.default");
  EXPECT_EQ(E::make_gsettings_key("max_size"), "max-size");
  EXPECT_EQ(E::make_gsettings_key("a__b_"), "a--b-");
}

TEST(GSettingsEngine, PluginKeysRoundTripAndResetWithoutAnnouncements) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  LogCapture::install(true);
  int announced = 0;
  engine.signal_property_changed().connect([&](P) { ++announced; });
  engine.set_plugin_int("sharing", "test-plugin", "max_size", 2048);
  // Each default passed to a getter differs from the value just written, so a read that failed and
  // fell back would be noticed.
  EXPECT_EQ(engine.get_plugin_int("sharing", "test-plugin", "max_size", 1), 2048);
  engine.set_plugin_bool("sharing", "test-plugin", "strip_metadata", true);
  EXPECT_TRUE(engine.get_plugin_bool("sharing", "test-plugin", "strip_metadata", false));
  engine.set_plugin_double("sharing", "test-plugin", "quality", 0.75);
  EXPECT_EQ(engine.get_plugin_double("sharing", "test-plugin", "quality", 0), 0.75);
  engine.set_plugin_string("sharing", "test-plugin", "user_name", "someone");
  EXPECT_EQ(engine.get_plugin_string("sharing", "test-plugin", "user_name", std::nullopt), "someone");
  engine.unset_plugin_key("sharing", "test-plugin", "max_size");
  // The 1024 can only be the schema's default: the written value was 2048 and the caller's default
  // is 1. So the reset worked and the read did not fall back.
  EXPECT_EQ(engine.get_plugin_int("sharing", "test-plugin", "max_size", 1), 1024);
  EXPECT_EQ(announced, 0);
  // No critical line so far, so the two counted at the end come from the two failing reads below.
  EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL), 0);

  // A plug-in without a schema: the default, one critical line per access, nothing raised.
  EXPECT_EQ(engine.get_plugin_string("sharing", "other", "user_name", std::nullopt), std::nullopt);
  EXPECT_EQ(engine.get_plugin_string("sharing", "other", "user_name", "d"), "d");
  EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL,
                                    "GSettingsConfigurationEngine: error: schema "
                                    "'org.halcyra.photos.sharing.other' is not installed"),
            2);
}

TEST(GSettingsEngine, PluginSwitches) {
  ConfigTest::use_test_schemas();
  GSettingsConfigurationEngine engine;
  LogCapture::install(true);
  // The id is shortened to the key "transitions-null". Nothing in this case has written it yet,
  // and the call takes no default, so the answer comes from GSettings.
  EXPECT_EQ(engine.is_plugin_enabled("org.halcyra.photos.transitions.null"), FuzzyPropertyState::ENABLED);
  engine.set_plugin_enabled("org.halcyra.photos.transitions.null", false);
  EXPECT_EQ(engine.is_plugin_enabled("org.halcyra.photos.transitions.null"), FuzzyPropertyState::DISABLED);
  // A plug-in from outside has no key of its own: unknown until switched, then kept beside the
  // others' switches, and never a critical line.
  EXPECT_EQ(engine.is_plugin_enabled("org.test.outside"), FuzzyPropertyState::UNKNOWN);
  engine.set_plugin_enabled("org.test.outside", true);
  engine.set_plugin_enabled("org.test.other", false);
  GSettingsConfigurationEngine later;
  EXPECT_EQ(later.is_plugin_enabled("org.test.outside"), FuzzyPropertyState::ENABLED);
  EXPECT_EQ(later.is_plugin_enabled("org.test.other"), FuzzyPropertyState::DISABLED);
  later.set_plugin_enabled("org.test.outside", false);
  EXPECT_EQ(engine.is_plugin_enabled("org.test.outside"), FuzzyPropertyState::DISABLED);
  EXPECT_EQ(engine.is_plugin_enabled("org.test.other"), FuzzyPropertyState::DISABLED);
  EXPECT_EQ(engine.is_plugin_enabled("org.halcyra.photos.transitions.null"), FuzzyPropertyState::DISABLED);
  EXPECT_EQ(ConfigTest::count_lines(G_LOG_LEVEL_CRITICAL), 0);
}

}  // namespace
