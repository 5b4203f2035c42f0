// The power boxes against real settings (the memory backend with the shipped schemas) and a
// communicator fed helper answers.
#include <gtest/gtest.h>

#include "power-boxes.h"
#include "power-fixture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_until;

Glib::RefPtr<Gio::Settings> power_settings() {
  PowerTest::init_gtk();
  return Gio::Settings::create("org.gnome.settings-daemon.plugins.power");
}

const char* key = "sleep-inactive-ac-timeout";

struct BuildCase {
  int stored;
  const char* shown;  // "" for no entry
};

TEST(TimeoutComboBox, SelectsFromTheStoredValueWithoutWriting) {
  auto settings = power_settings();
  const BuildCase cases[] = {{0, "Never"},     {-5, "Never"},     {300, "5 min"}, {400, "10 min"},
                             {1200, "30 min"}, {7200, "2 hours"}, {10800, ""}};
  for (const auto& c : cases) {
    settings->set_int(key, c.stored);
    Power::TimeoutComboBox box(settings, key);
    EXPECT_EQ(PowerTest::active_text(GTK_WIDGET(box.gobj())), c.shown) << c.stored;
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(settings->get_int(key), c.stored);
  }
}

TEST(TimeoutComboBox, ChoosingWritesSeconds) {
  auto settings = power_settings();
  Power::TimeoutComboBox box(settings, key);
  PowerTest::choose(GTK_WIDGET(box.gobj()), "15 min");
  EXPECT_EQ(settings->get_int(key), 900);
  PowerTest::choose(GTK_WIDGET(box.gobj()), "Never");
  EXPECT_EQ(settings->get_int(key), 0);
}

// A value between two entries set elsewhere moves the box up to the next entry, which it then stores.
TEST(TimeoutComboBox, AChangeElsewhereIsRoundedUpToAnEntry) {
  auto settings = power_settings();
  settings->set_int(key, 0);
  Power::TimeoutComboBox box(settings, key);
  ASSERT_EQ(PowerTest::active_text(GTK_WIDGET(box.gobj())), "Never");
  auto other = Gio::Settings::create("org.gnome.settings-daemon.plugins.power");
  other->set_int(key, 1200);
  EXPECT_TRUE(run_until([&] { return settings->get_int(key) == 1800; })) << settings->get_int(key);
  EXPECT_EQ(PowerTest::active_text(GTK_WIDGET(box.gobj())), "30 min");
  other->set_int(key, 3600);
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(GTK_WIDGET(box.gobj())) == "1 hour"; }));
  EXPECT_EQ(settings->get_int(key), 3600);
}

TEST(ActionComboBox, ShowsAndWritesTheEnumeration) {
  auto settings = power_settings();
  settings->set_enum("power-button-action", 2);
  Power::ActionComboBox box("Power button:", "power-button-action", settings);
  EXPECT_EQ(box.label.get_text(), "Power button:");
  EXPECT_EQ(PowerTest::active_text(GTK_WIDGET(box.gobj())), "Hibernate");
  PowerTest::choose(GTK_WIDGET(box.gobj()), "Suspend");
  EXPECT_EQ(settings->get_enum("power-button-action"), 1);
  settings->set_enum("power-button-action", 0);
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(GTK_WIDGET(box.gobj())) == "Do nothing"; }));
}

struct LidCase {
  const char* answer;
  bool docked;
  std::vector<std::string> entries;
  const char* shown;
};

TEST(LidCloseActionComboBox, ShowsTheStoredAction) {
  PowerTest::init_gtk();
  const std::vector<std::string> all{"Suspend", "Shutdown", "Lock", "Halt", "Do nothing"};
  const LidCase cases[] = {
      {"supported:dock:suspend:lid:lock", false, all, "Lock"},
      {"supported:dock:suspend:lid:lock", true, all, "Suspend"},
      {"supported:dock:ignore:lid:poweroff", true, all, "Do nothing"},
      {"supported:dock:ignore:lid:poweroff", false, all, "Shutdown"},
      {"not supported:dock:suspend:lid:ignore", true, {"Not supported"}, "Not supported"},
      {"not supported:dock:suspend:lid:ignore", false, {"Not supported"}, ""},
  };
  for (const auto& c : cases) {
    auto comm = Power::CliCommunicator::create_unread();
    comm->apply_state(c.answer);
    Power::LidCloseActionComboBox box("When lid is closed:", comm, c.docked);
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(box.gobj()));
    std::vector<std::string> entries;
    GtkTreeIter iter;
    for (bool ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      gchar* text = nullptr;
      gtk_tree_model_get(model, &iter, 0, &text, -1);
      entries.push_back(text);
      g_free(text);
    }
    EXPECT_EQ(entries, c.entries) << c.answer;
    EXPECT_EQ(PowerTest::active_text(GTK_WIDGET(box.gobj())), c.shown) << c.answer << " docked " << c.docked;
  }
}

// Without the permission nothing is stored and the box goes back to the stored action, without
// asking the helper again.
TEST(LidCloseActionComboBox, ARefusedChoiceGoesBack) {
  PowerTest::init_gtk();
  PowerTest::Options o;
  o.polkit_allowed = false;
  PowerTest::Services services(o);
  auto comm = Power::CliCommunicator::create_unread();
  comm->apply_state("supported:dock:suspend:lid:lock");
  Power::LidCloseActionComboBox box("When lid is closed:", comm, false);
  PowerTest::choose(GTK_WIDGET(box.gobj()), "Halt");
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(GTK_WIDGET(box.gobj())) == "Lock"; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(services.pkexec_log(), "");
  EXPECT_EQ(comm->get_lid_close(), Power::Action::LOCK);
}

}  // namespace
