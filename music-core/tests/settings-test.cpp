// The settings objects: every key round-trips both ways through the settings backend, the typed
// accessors keep the full ranges, and the added operations.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sonque-core.h"
#include "tests/support/case-alone.h"
#include "tests/support/test-env.h"

namespace {

// Checks the settings objects against separate GSettings objects on the same schemas, so that what
// one side writes is read back on the other. The first test walks a table of keys, with helpers
// that turn GVariant text into property values and back; the later ones call the typed accessors
// for extreme values, copies, the default music folder, custom presets and privacy mode. The
// settings objects are shared within a process, so each test releases the references it got and
// disconnects its handlers, while stored values carry over to the next test.
struct KeyCase {
  const char* schema;
  const char* key;
  // Two values of the key's type, as GVariant text: one set through the object, one from outside.
  const char* ours;
  const char* theirs;
};

// Prints without type annotations, so "int64 5" becomes "5" and "@as []" becomes "[]". Expected
// texts go through here as well, because the table's own spelling would not compare equal.
std::string printed(GVariant* v) {
  gchar* text = g_variant_print(v, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

// Each branch hands back a reference that the caller must release. A schema that is neither of the
// first two gets the equalizer object.
GObject* object_for(const std::string& schema) {
  if (schema == "org.halcyra.sonque.saved-state") return G_OBJECT(sonque_settings_saved_state_get_default());
  if (schema == "org.halcyra.sonque.settings") return G_OBJECT(sonque_settings_main_get_default());
  return G_OBJECT(sonque_settings_equalizer_get_default());
}

// The property's value in the key's GVariant text form.
std::string property_as_variant(GObject* object, GSettings* settings, const char* key) {
  GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), key);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line leaves.
  EXPECT_NE(pspec, nullptr) << key;
  if (!pspec) return "";
  GValue v = G_VALUE_INIT;
  g_value_init(&v, pspec->value_type);
  g_object_get_property(object, key, &v);
  GVariant* variant = nullptr;
  // An enum key is stored as a string holding the value's nick, so the property's number is turned
  // into its nick before comparing. A number the enum does not know shows as "?".
  if (G_TYPE_IS_ENUM(pspec->value_type)) {
    GEnumValue* e =
        g_enum_get_value(G_ENUM_CLASS(g_type_class_peek(pspec->value_type)), g_value_get_enum(&v));
    variant = g_variant_new_string(e ? e->value_nick : "?");
  } else {
    // Read just for its type, which tells the conversion what kind of GVariant to make.
    GVariant* current = g_settings_get_value(settings, key);
    variant = g_dbus_gvalue_to_gvariant(&v, g_variant_get_type(current));
    g_variant_unref(current);
  }
  g_value_unset(&v);
  // A new string is floating, a converted value a full reference already: either is ours once.
  std::string out = printed(g_variant_take_ref(variant));
  g_variant_unref(variant);
  return out;
}

// The way back from property_as_variant: a nick is looked up in the enum, and other values are
// converted as they are.
void set_property_from_variant(GObject* object, const char* key, GVariant* value) {
  GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), key);
  GValue v = G_VALUE_INIT;
  if (G_TYPE_IS_ENUM(pspec->value_type)) {
    g_value_init(&v, pspec->value_type);
    GEnumValue* e = g_enum_get_value_by_nick(G_ENUM_CLASS(g_type_class_peek(pspec->value_type)),
                                             g_variant_get_string(value, nullptr));
    g_value_set_enum(&v, e->value);
  } else {
    // This call initialises the GValue itself and needs it still zeroed, which is why g_value_init
    // is called in the enum branch alone.
    g_dbus_gvariant_to_gvalue(value, &v);
  }
  g_object_set_property(object, key, &v);
  g_value_unset(&v);
}

// Reads what the backend holds, past the settings object under test.
std::string key_text(GSettings* settings, const char* key) {
  GVariant* v = g_settings_get_value(settings, key);
  std::string out = printed(v);
  g_variant_unref(v);
  return out;
}

void count_notify(GObject*, GParamSpec*, gpointer counter) { ++*static_cast<int*>(counter); }

TEST(Settings, EveryKeyRoundTripsBothWays) {
  // The two values of a row differ, so going from the first to the second is a real change that
  // must be announced. Several rows use the ends of a type's range. "@as []" names its type
  // because an empty array does not show one, and the int64 prefix is needed because a bare number
  // is read as 32 bits.
  const std::vector<KeyCase> cases = {
      {"org.halcyra.sonque.saved-state", "window-width", "2147483647", "-2147483648"},
      {"org.halcyra.sonque.saved-state", "window-height", "480", "0"},
      {"org.halcyra.sonque.saved-state", "window-state", "'fullscreen'", "'maximized'"},
      {"org.halcyra.sonque.saved-state", "sidebar-width", "200", "10"},
      {"org.halcyra.sonque.saved-state", "more-width", "7", "8"},
      {"org.halcyra.sonque.saved-state", "more-visible", "false", "true"},
      {"org.halcyra.sonque.saved-state", "view-mode", "2", "1"},
      {"org.halcyra.sonque.saved-state", "column-browser-width", "300", "301"},
      {"org.halcyra.sonque.saved-state", "column-browser-height", "302", "303"},
      {"org.halcyra.sonque.saved-state", "column-browser-enabled", "true", "false"},
      {"org.halcyra.sonque.saved-state", "show-album-art-in-list-view", "false", "true"},
      {"org.halcyra.sonque.saved-state", "column-browser-visible-columns", "['ALBUM']", "@as []"},
      {"org.halcyra.sonque.saved-state", "column-browser-position", "1", "2"},
      {"org.halcyra.sonque.settings", "music-mount-name", "'Music Disk'", "'Other'"},
      {"org.halcyra.sonque.settings", "music-folder", "'/srv/music'", "'/home/me/Musik'"},
      {"org.halcyra.sonque.settings", "update-folder-hierarchy", "true", "false"},
      {"org.halcyra.sonque.settings", "write-metadata-to-file", "true", "false"},
      {"org.halcyra.sonque.settings", "copy-imported-music", "true", "false"},
      {"org.halcyra.sonque.settings", "close-while-playing", "false", "true"},
      {"org.halcyra.sonque.settings", "last-media-playing", "int64 9223372036854775807",
       "int64 -9223372036854775808"},
      {"org.halcyra.sonque.settings", "last-playlist-playing", "'p:3'", "''"},
      {"org.halcyra.sonque.settings", "last-media-position", "-5", "77"},
      {"org.halcyra.sonque.settings", "shuffle-mode", "'all'", "'off'"},
      {"org.halcyra.sonque.settings", "repeat-mode", "'artist'", "'album'"},
      {"org.halcyra.sonque.settings", "search-string", "'Ä b'", "'c'"},
      {"org.halcyra.sonque.settings", "path-string", "'$ARTIST/$TITLE'", "''"},
      {"org.halcyra.sonque.settings", "plugins-disabled", "['a', 'b']", "['c']"},
      {"org.halcyra.sonque.settings", "minimize-while-playing-shells", "['x']", "@as []"},
      {"org.halcyra.sonque.equalizer", "equalizer-enabled", "true", "false"},
      {"org.halcyra.sonque.equalizer", "auto-switch-preset", "false", "true"},
      {"org.halcyra.sonque.equalizer", "selected-preset", "'Rock'", "'Pop'"},
      {"org.halcyra.sonque.equalizer", "custom-presets", "['A/1/2/3/4/5/6/7/8/9/10']", "@as []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + " " + c.key);
    GObject* object = object_for(c.schema);
    // A second GSettings on the same schema plays the outside program that changes a key.
    GSettings* settings = g_settings_new(c.schema);
    GVariant* ours = g_variant_parse(nullptr, c.ours, nullptr, nullptr, nullptr);
    GVariant* theirs = g_variant_parse(nullptr, c.theirs, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ours && theirs);
    // Kept as text, since both variants are compared more than once.
    const std::string ours_text = printed(ours), theirs_text = printed(theirs);
    int notified = 0;
    // The detail after the colons limits the count to this one property, so a change of another
    // key does not disturb it.
    std::string signal = std::string("notify::") + c.key;
    gulong id = g_signal_connect(object, signal.c_str(), G_CALLBACK(count_notify), &notified);
    std::vector<std::string> changed;
    gulong changed_id =
        g_signal_connect(object, "changed", G_CALLBACK(+[](GObject*, const gchar* key, gpointer out) {
                           // The name is copied into the vector, so it stays valid after the
                           // signal has ended.
                           static_cast<std::vector<std::string>*>(out)->push_back(key);
                         }),
                         &changed);

    set_property_from_variant(object, c.key, ours);
    // Setting the property must announce it exactly once, even though the write also goes through
    // the backend.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(key_text(settings, c.key), ours_text);
    EXPECT_EQ(property_as_variant(object, settings, c.key), ours_text);

    // A late second notification for the object's own write would be counted from here on and make
    // the check below see 2 instead of 1.
    notified = 0;
    g_settings_set_value(settings, c.key, theirs);
    g_settings_sync();
    // Changes may be delivered through the main loop, so whatever is waiting is run here; FALSE
    // keeps it from blocking once nothing is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(property_as_variant(object, settings, c.key), theirs_text);
    EXPECT_EQ(notified, 1);
    ASSERT_FALSE(changed.empty());
    // Just the last name is checked, since the object's own write may have added one before it.
    EXPECT_EQ(changed.back(), c.key);

    // The handlers point at locals of this pass and the object outlives it, so they must go before
    // the pass ends.
    g_signal_handler_disconnect(object, id);
    g_signal_handler_disconnect(object, changed_id);
    g_variant_unref(ours);
    g_variant_unref(theirs);
    g_object_unref(settings);
    g_object_unref(object);
  }
}

TEST(Settings, TypedAccessorsKeepValuesAndCopies) {
  SonqueSettingsMain* main = sonque_settings_main_get_default();
  SonqueSettingsMain* again = sonque_settings_main_get_default();
  // Both calls give the same object, but each gives a reference of its own to release.
  EXPECT_EQ(main, again);
  g_object_unref(again);

  sonque_settings_main_set_last_media_playing(main, G_MININT64);
  EXPECT_EQ(sonque_settings_main_get_last_media_playing(main), G_MININT64);
  sonque_settings_main_set_last_media_position(main, G_MININT);
  EXPECT_EQ(sonque_settings_main_get_last_media_position(main), G_MININT);
  sonque_settings_main_set_repeat_mode(main, SONQUE_SETTINGS_REPEAT_MEDIA);
  EXPECT_EQ(sonque_settings_main_get_repeat_mode(main), SONQUE_SETTINGS_REPEAT_MEDIA);

  // A string is copied; NULL reads back as NULL and is stored as the empty string.
  gchar* text = g_strdup("Rock");
  sonque_settings_main_set_search_string(main, text);
  // Changing and freeing the caller's text shows that the object kept a copy: a kept pointer would
  // not read "Rock" below.
  text[0] = 'X';
  g_free(text);
  EXPECT_STREQ(sonque_settings_main_get_search_string(main), "Rock");
  sonque_settings_main_set_search_string(main, nullptr);
  EXPECT_EQ(sonque_settings_main_get_search_string(main), nullptr);
  // A separate reader, to see the stored form where the accessor gives NULL.
  GSettings* settings = g_settings_new("org.halcyra.sonque.settings");
  gchar* stored = g_settings_get_string(settings, "search-string");
  EXPECT_STREQ(stored, "");
  g_free(stored);

  // An array is copied element by element, as far as its length says.
  gchar* names[] = {g_strdup("one"), g_strdup("two"), g_strdup("three"), nullptr};
  // The length is 2 although three names are there, so "three" must be left out.
  sonque_settings_main_set_plugins_disabled(main, names, 2);
  for (gchar* n : names) g_free(n);
  // Starts at -1, so that a getter which does not set the length is noticed.
  gint length = -1;
  gchar** back = sonque_settings_main_get_plugins_disabled(main, &length);
  ASSERT_EQ(length, 2);
  EXPECT_STREQ(back[0], "one");
  EXPECT_STREQ(back[1], "two");
  // The array ends with a NULL that the length does not count.
  EXPECT_EQ(back[2], nullptr);
  gchar** in_settings = g_settings_get_strv(settings, "plugins-disabled");
  EXPECT_EQ(g_strv_length(in_settings), 2u);
  g_strfreev(in_settings);
  sonque_settings_main_set_plugins_disabled(main, nullptr, 0);
  EXPECT_EQ(sonque_settings_main_get_plugins_disabled(main, &length), nullptr);
  EXPECT_EQ(length, 0);
  g_object_unref(settings);
  g_object_unref(main);
}

TEST(Settings, EmptyMusicFolderBecomesTheUsersMusicFolder) {
  // The main settings are made once per process, and the empty folder is filled in as they are made.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  GSettings* settings = g_settings_new("org.halcyra.sonque.settings");
  // Has to be stored before the settings object is first asked for, since an object already made
  // would not look at the empty folder again.
  g_settings_set_string(settings, "music-folder", "");
  SonqueSettingsMain* main = sonque_settings_main_get_default();
  const gchar* special = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
  // GLib gives NULL when the user has no music folder configured; the folder "Music" in the home
  // directory is then expected. The copy lets both branches be freed the same way.
  gchar* expected = special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Music", nullptr);
  EXPECT_STREQ(sonque_settings_main_get_music_folder(main), expected);
  // The folder found must also be written back to the key, not just kept in the object.
  gchar* stored = g_settings_get_string(settings, "music-folder");
  EXPECT_STREQ(stored, expected);
  g_free(stored);
  g_free(expected);
  g_object_unref(main);
  g_object_unref(settings);
}

TEST(Settings, CustomPresetsAreReadOncePerText) {
  SonqueSettingsEqualizer* eq = sonque_settings_equalizer_get_default();
  // An empty key gives an empty array, not NULL. The table test above ends by storing an empty
  // list for this key, so the check also holds when it ran first.
  GPtrArray* none = sonque_settings_equalizer_getPresets(eq);
  EXPECT_EQ(none->len, 0u);
  g_ptr_array_unref(none);

  // Three texts give two presets, as "X/1/2" is there twice. Its missing gains are filled with
  // zeros up to ten: 1, 2 and eight zeros.
  const gchar* stored[] = {"X/1/2", "Mine/5/5/5/5/5/5/5/5/5/5", "X/1/2", nullptr};
  sonque_settings_equalizer_set_custom_presets(eq, const_cast<gchar**>(stored), 3);
  GPtrArray* presets = sonque_settings_equalizer_getPresets(eq);
  ASSERT_EQ(presets->len, 2u);
  std::vector<std::string> texts;
  for (guint i = 0; i < presets->len; ++i) {
    gchar* t =
        sonque_equalizer_preset_to_string(static_cast<SonqueEqualizerPreset*>(g_ptr_array_index(presets, i)));
    texts.push_back(t);
    g_free(t);
  }
  // Sorted so that the check does not depend on the order in which the presets come back.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Mine/5/5/5/5/5/5/5/5/5/5", "X/1/2/0/0/0/0/0/0/0/0"}));
  g_ptr_array_unref(presets);
  g_object_unref(eq);
}

TEST(Settings, PrivacyModeFollowsTheDesktopsTwoKeys) {
  // g_settings_new ends the program when a schema is not installed, so it is looked up first. TRUE
  // searches the parent sources too.
  GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                            "org.gnome.desktop.privacy", TRUE);
  if (!schema) GTEST_SKIP() << "the desktop's privacy schema is not installed";
  g_settings_schema_unref(schema);
  GSettings* privacy = g_settings_new("org.gnome.desktop.privacy");
  SonqueSettingsMain* main = sonque_settings_main_get_default();
  // The answer is true as soon as either key is on; just the row with both off expects false.
  struct {
    bool app_usage, recent_files, expected;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    // The keys are written from outside and the question follows with no main loop run in between,
    // so the answer has to reflect the current values at once.
    g_settings_set_boolean(privacy, "remember-app-usage", c.app_usage);
    g_settings_set_boolean(privacy, "remember-recent-files", c.recent_files);
    EXPECT_EQ(bool(sonque_settings_main_privacy_mode_enabled(main)), c.expected)
        << c.app_usage << c.recent_files;
  }
  g_object_unref(main);
  g_object_unref(privacy);
}

}  // namespace
