/*
 * Checks the typed settings object against the stored values. A second, plain Gio::Settings on the
 * same schema writes what the getters should read and reads what the setters should store, so a
 * wrong key on either side shows up. The last case needs no settings object: it looks only at how
 * init() treats the environment variable that names the schema folder.
 */
#include <giomm/simpleaction.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mail/client/application/configuration.h"

namespace {

using Mirel::SearchQueryStrategy;

// Both objects share the process's settings backend, so a value written through one is seen by the
// other without a loop turn.
class Settings : public ::testing::Test {
 protected:
  Configuration config{"org.halcyra.mail"};
  Glib::RefPtr<Gio::Settings> raw = Gio::Settings::create("org.halcyra.mail");
};

// Every key the object names, through its getter, against what another settings object of the same
// schema stores; and every setter, read back the other way.
TEST_F(Settings, EveryKeyReadsWhatIsStored) {
  // Pairs a key with the getter that should read it, so a new setting needs only one more row.
  struct IntKey {
    const char* key;
    std::function<int()> get;
  };
  const IntKey ints[] = {
      {"window-width", [&] { return config.get_window_width(); }},
      {"window-height", [&] { return config.get_window_height(); }},
      {"folder-list-pane-position", [&] { return config.get_folder_list_pane_position_old(); }},
      {"folder-list-pane-position-horizontal", [&] { return config.get_folder_list_pane_position_horizontal(); }},
      {"folder-list-pane-position-vertical", [&] { return config.get_folder_list_pane_position_vertical(); }},
      {"messages-pane-position", [&] { return config.get_messages_pane_position(); }},
      {"composer-pane-position", [&] { return config.get_composer_pane_position(); }},
  };
  int value = 1234;
  for (const auto& k : ints) {
    // Each key gets a number of its own, from 1235 for the first to 1241 for the seventh. A getter
    // that read a neighbour's key would return a different number.
    raw->set_int(k.key, ++value);
    EXPECT_EQ(k.get(), value) << k.key;
  }
  struct BoolKey {
    const char* key;
    std::function<bool()> get;
  };
  const BoolKey bools[] = {
      {"window-maximize", [&] { return config.get_window_maximize(); }},
      {"folder-list-pane-horizontal", [&] { return config.get_folder_list_pane_horizontal(); }},
      {"autoselect", [&] { return config.get_autoselect(); }},
      {"display-preview", [&] { return config.get_display_preview(); }},
      {"startup-notifications", [&] { return config.get_startup_notifications(); }},
      {"show-images", [&] { return config.get_generally_show_remote_images(); }},
      {"ask-open-attachment", [&] { return config.get_ask_open_attachment(); }},
      {"compose-as-html", [&] { return config.get_compose_as_html(); }},
  };
  for (const auto& k : bools) {
    // Whatever the default is, this sequence changes the value at least twice, so a getter stuck
    // on one answer fails.
    for (bool v : {true, false, true}) {
      raw->set_boolean(k.key, v);
      EXPECT_EQ(k.get(), v) << k.key;
    }
  }
}

TEST_F(Settings, EverySetterStores) {
  config.set_folder_list_pane_position_horizontal(321);
  EXPECT_EQ(raw->get_int("folder-list-pane-position-horizontal"), 321);
  config.set_messages_pane_position(654);
  EXPECT_EQ(raw->get_int("messages-pane-position"), 654);
  struct BoolSetter {
    const char* key;
    std::function<void(bool)> set;
  };
  const BoolSetter setters[] = {
      {"startup-notifications", [&](bool v) { config.set_startup_notifications(v); }},
      {"ask-open-attachment", [&](bool v) { config.set_ask_open_attachment(v); }},
      {"compose-as-html", [&](bool v) { config.set_compose_as_html(v); }},
  };
  for (const auto& s : setters)
    for (bool v : {true, false}) {
      // Storing both values keeps a default that happens to match from passing for a working
      // setter.
      s.set(v);
      EXPECT_EQ(raw->get_boolean(s.key), v) << s.key;
    }
}

TEST_F(Settings, SearchStrategyMapsNamesAndFallsBackToConservative) {
  // Names are matched without regard to case, as "Aggressive" and "HORIZON" show, and an unknown
  // name such as "loose" reads as CONSERVATIVE.
  const std::pair<const char*, SearchQueryStrategy> reads[] = {
      {"exact", SearchQueryStrategy::EXACT},       {"Aggressive", SearchQueryStrategy::AGGRESSIVE},
      {"HORIZON", SearchQueryStrategy::HORIZON},   {"conservative", SearchQueryStrategy::CONSERVATIVE},
      {"loose", SearchQueryStrategy::CONSERVATIVE}, {"", SearchQueryStrategy::CONSERVATIVE},
  };
  for (const auto& [stored, strategy] : reads) {
    raw->set_string("search-strategy", stored);
    EXPECT_EQ(config.get_search_strategy(), strategy) << stored;
  }
  const std::pair<SearchQueryStrategy, const char*> writes[] = {
      {SearchQueryStrategy::EXACT, "exact"},
      {SearchQueryStrategy::CONSERVATIVE, "conservative"},
      {SearchQueryStrategy::AGGRESSIVE, "aggressive"},
      {SearchQueryStrategy::HORIZON, "horizon"},
      {static_cast<SearchQueryStrategy>(42), "conservative"},
  };
  for (const auto& [strategy, name] : writes) {
    config.set_search_strategy(strategy);
    EXPECT_EQ(raw->get_string("search-strategy"), name);
    // The value 42 lies outside the enumeration and is stored as "conservative", so it reads back
    // as CONSERVATIVE and not as itself. Only the real strategies make the round trip.
    if (static_cast<int>(strategy) <= 3) {
      EXPECT_EQ(config.get_search_strategy(), strategy);
    }
  }
}

TEST_F(Settings, ClockFormatIsTwelveHoursOnlyForTwelveH) {
  // This key belongs to the desktop's interface schema and not to the mail schema, so the
  // fixture's `raw` cannot set it.
  auto desktop = Gio::Settings::create("org.gnome.desktop.interface");
  desktop->set_string("clock-format", "12h");
  EXPECT_EQ(config.get_clock_format(), Date::ClockFormat::TWELVE_HOURS);
  desktop->set_string("clock-format", "24h");
  EXPECT_EQ(config.get_clock_format(), Date::ClockFormat::TWENTY_FOUR_HOURS);
}

// A bound property follows the key both ways.
TEST_F(Settings, BindKeepsAPropertyInStep) {
  auto action = Gio::SimpleAction::create("probe");
  // The action serves only as an object with a writable boolean property.
  config.bind("autoselect", *action.get(), "enabled");
  // First from the key to the property, then from the property back to the key. Each step changes
  // the value the one before left, so neither check can pass on an old state.
  raw->set_boolean("autoselect", false);
  EXPECT_FALSE(action->get_enabled());
  action->set_enabled(true);
  EXPECT_TRUE(raw->get_boolean("autoselect"));
}

TEST(SettingsInit, UninstalledPointsTheSchemaFolderAtTheBuild) {
  // The process's own folder comes back after: later cases start programs that read it.
  const std::string process_schemas = g_getenv("GSETTINGS_SCHEMA_DIR") ? g_getenv("GSETTINGS_SCHEMA_DIR") : "";
  // A destructor does the restoring, so it happens however the case is left. An empty text means
  // the variable was not set, and it is then removed instead of being set to nothing.
  struct Restore {
    // A reference is enough: the string is declared before this object and so is destroyed after
    // it.
    const std::string& dir;
    ~Restore() {
      if (dir.empty())
        g_unsetenv("GSETTINGS_SCHEMA_DIR");
      else
        g_setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), TRUE);
    }
  } restore{process_schemas};
  g_setenv("GSETTINGS_SCHEMA_DIR", "/elsewhere", TRUE);
  // The first argument tells whether the program is installed. If so, the variable keeps what the
  // environment gave it; if not, the build's folder replaces even a value already set.
  Configuration::init(true, "/build/schemas");
  EXPECT_STREQ(g_getenv("GSETTINGS_SCHEMA_DIR"), "/elsewhere");
  Configuration::init(false, "/build/schemas");
  EXPECT_STREQ(g_getenv("GSETTINGS_SCHEMA_DIR"), "/build/schemas");
}

}  // namespace
