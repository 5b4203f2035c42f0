// The plug as the settings host loads it: the module's get_plug, the page it draws and what its
// controls do, with UPower, polkit and the screen interface mocked and the helpers shimmed.
#include <giomm/settings.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gmodule.h>
#include <gtest/gtest.h>

#include "tests/support/log-capture.h"

#include <string>
#include <vector>

#include "host-output.h"
#include "power-fixture.h"
#include "settara-plug.h"
#include "tests/support/case-alone.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;

// The module loaded in this process, its plug's page in a shown window.
struct Hosted {
  SettaraPlug* plug = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* page = nullptr;

  Hosted() {
    PowerTest::init_gtk();
    GModule* module = g_module_open(POWER_PLUG_MODULE, G_MODULE_BIND_LAZY);
    EXPECT_TRUE(module) << g_module_error();
    SettaraPlugEntry entry = nullptr;
    EXPECT_TRUE(g_module_symbol(module, "get_plug", reinterpret_cast<gpointer*>(&entry)));
    g_module_make_resident(module);
    plug = entry(module);
    page = settara_plug_get_widget(plug);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), page);
    bool drawn = false;
    const gulong on_draw = g_signal_connect_after(
        window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return FALSE;
        }),
        &drawn);
    gtk_widget_show(window);
    settara_plug_shown(plug);
    EXPECT_TRUE(run_until([&] { return drawn; }));
    // `drawn` ends with this constructor; a later redraw must not write into what follows it.
    g_signal_handler_disconnect(window, on_draw);
  }
  ~Hosted() {
    gtk_widget_destroy(window);
    g_object_unref(page);
    g_object_unref(plug);
  }
  GtkLabel* label(const std::string& text) { return PowerTest::find_label(page, text); }
  // The control beside a label, once the label is drawn.
  GtkWidget* control(const std::string& text) {
    EXPECT_TRUE(run_until([&] { return label(text) != nullptr; })) << text;
    return label(text) ? PowerTest::beside(label(text)) : nullptr;
  }
  GtkStack* stack() {
    return GTK_STACK(gtk_widget_get_ancestor(control("Sleep when inactive for:"), GTK_TYPE_STACK));
  }
};

// The module's page is built once and kept for the module's life, bound to the services of the case
// that built it: a later case of a program run whole runs alone, in a process of its own, and its
// body here has nothing to do.
class PowerPlug : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Halcyra::Test::first_case_of_process()) return;
    ran_alone = true;
    Halcyra::Test::run_case_alone();
  }
  bool ran_alone = false;
};

std::string output_path(const std::string& name) { return Glib::build_filename(POWER_TEST_OUTPUT, name); }

// The C test host loads the module as the settings host does; on a laptop running on its battery the
// battery page is the one shown, and what it draws is kept as a screenshot.
TEST(PowerPlugHost, ShowsTheBatteryPageOfALaptop) {
  PowerTest::Options o;
  o.on_battery = true;
  PowerTest::Services services(o);
  std::string shot = output_path("power-plug-battery.png");
  auto r = PowerTest::run_host({"--screenshot", shot, "--search", "brightness", "--location", "power"},
                               services.env());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(PlugTest::missing_lines(
                r.out, {"plug: system-halcyra-power (PowerPlug) category 1", "display-name: Power",
                        "page: battery", "label: Dim display when inactive:", "label: Display brightness:",
                        "search \"brightness\": 0 results"}),
            std::vector<std::string>{})
      << r.out;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_TRUE(pixbuf) << "no picture in " << shot;
  EXPECT_GT(gdk_pixbuf_get_width(pixbuf), 100);
  g_object_unref(pixbuf);
}

// A desktop: no rights bar, no brightness, no lid row, no page switcher; the plugged-in page shows.
TEST(PowerPlugHost, ShowsThePluggedInPageOfADesktop) {
  PowerTest::Options o;
  o.battery = "";
  PowerTest::Services services(o);
  auto r = PowerTest::run_host({"--screenshot", output_path("power-plug-desktop.png")}, services.env());
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(PlugTest::missing_lines(r.out, {"page: ac", "label: Turn off display when inactive for:",
                                            "label: Sleep when inactive for:"}),
            std::vector<std::string>{})
      << r.out;
  for (const char* hidden :
       {"label: Display brightness:", "label: Some settings require administrator rights to be changed",
        "label: When docked and lid is closed:", "label: Plugged In"})
    EXPECT_FALSE(PlugTest::has_line(r.out, hidden)) << hidden << "\n" << r.out;
}

// Without the settings daemon's schema the host still runs: a clear message, and the page without
// the controls of that schema.
TEST(PowerPlugHost, AMissingSchemaLeavesItsControlsOut) {
  PowerTest::Services services;
  auto env = services.env();
  env.push_back(std::string("GSETTINGS_SCHEMA_DIR=") + POWER_PARTIAL_SCHEMAS);
  auto r = PowerTest::run_host({"--screenshot", output_path("power-plug-no-schema.png")}, env);
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("The settings schema \"org.gnome.settings-daemon.plugins.power\" is not installed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(PlugTest::missing_lines(
                r.out, {"label: Turn off display when inactive for:", "label: Display brightness:"}),
            std::vector<std::string>{})
      << r.out;
  for (const char* missing : {"label: Sleep when inactive for:", "label: Power button:",
                              "label: Automatically adjust brightness:", "label: Dim display when inactive:"})
    EXPECT_FALSE(PlugTest::has_line(r.out, missing)) << missing << "\n" << r.out;
}

TEST_F(PowerPlug, SlotsAnswerAsTheHostExpects) {
  if (ran_alone) return;
  PowerTest::Services services;
  Hosted host;
  EXPECT_STREQ(settara_plug_get_code_name(host.plug), "system-halcyra-power");
  EXPECT_STREQ(settara_plug_get_icon(host.plug), "preferences-system-power");
  EXPECT_EQ(settara_plug_get_category(host.plug), 1);
  GtkWidget* again = settara_plug_get_widget(host.plug);
  EXPECT_EQ(again, host.page);
  g_object_unref(again);
  // A second plug of the module gets the same page.
  auto* second = SETTARA_PLUG(g_object_new(G_OBJECT_TYPE(host.plug), nullptr));
  GtkWidget* third = settara_plug_get_widget(second);
  EXPECT_EQ(third, host.page);
  g_object_unref(third);
  g_object_unref(second);
  // Plugged in with the battery present: the battery page.
  ASSERT_TRUE(host.stack());
  EXPECT_STREQ(gtk_stack_get_visible_child_name(host.stack()), "battery");
  gtk_stack_set_visible_child_name(host.stack(), "ac");
  settara_plug_hidden(host.plug);
  EXPECT_STREQ(gtk_stack_get_visible_child_name(host.stack()), "ac");
  settara_plug_shown(host.plug);
  EXPECT_STREQ(gtk_stack_get_visible_child_name(host.stack()), "battery");
  settara_plug_search_callback(host.plug, "anything");
  // The entry refuses to make a plug without its module.
  GModule* module = g_module_open(POWER_PLUG_MODULE, G_MODULE_BIND_LAZY);
  SettaraPlugEntry entry = nullptr;
  ASSERT_TRUE(g_module_symbol(module, "get_plug", reinterpret_cast<gpointer*>(&entry)));
  {
    Halcyra::Test::ExpectedCriticals refused;
    EXPECT_EQ(entry(nullptr), nullptr);
    EXPECT_EQ(refused.count(), 1);
  }
  g_module_close(module);
}

TEST_F(PowerPlug, BrightnessFollowsTheScreenServiceBothWays) {
  if (ran_alone) return;
  PowerTest::Services services;
  Hosted host;
  GtkWidget* scale = host.control("Display brightness:");
  ASSERT_TRUE(GTK_IS_SCALE(scale));
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(scale)), 50);
  gtk_range_set_value(GTK_RANGE(scale), 55);
  EXPECT_TRUE(run_until([&] { return services.mock_brightness() == 55; })) << services.mock_brightness();
  services.set_mock_brightness(20);
  EXPECT_TRUE(run_until([&] { return gtk_range_get_value(GTK_RANGE(scale)) == 20; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(services.mock_brightness(), 20);
}

// The helper reports lock for the lid (on a line of its own, as it prints it); choosing Halt runs it
// through pkexec, and once it answers success the box keeps Halt and the restart notice shows.
TEST_F(PowerPlug, TheLidBoxShowsAndStoresThroughTheHelper) {
  if (ran_alone) return;
  PowerTest::Options options;
  options.show_answer = "supported:dock:suspend:lid:lock\n";
  PowerTest::Services services(options);
  Hosted host;
  GtkWidget* lid = host.control("When lid is closed:");
  ASSERT_TRUE(GTK_IS_COMBO_BOX_TEXT(lid));
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(lid) == "Lock"; }))
      << PowerTest::active_text(lid);
  // The permission is granted: the box can be used, and the rights bar has gone.
  EXPECT_TRUE(run_until([&] { return gtk_widget_is_sensitive(lid); }));
  EXPECT_FALSE(host.label("Some settings require administrator rights to be changed"));
  PowerTest::choose(lid, "Halt");
  std::string line = services.shim_dir() + "/systemd lid_action halt\n";
  EXPECT_TRUE(run_until([&] { return services.pkexec_log() == line; })) << services.pkexec_log();
  EXPECT_TRUE(run_until([&] {
    return host.label("Some changes will not take effect until you restart this computer") != nullptr;
  }));
  EXPECT_EQ(PowerTest::active_text(lid), "Halt");
}

// Without the rights: the bar with its lock button asks for them, and the lid box is locked.
TEST_F(PowerPlug, WithoutTheRightsTheLidBoxIsLocked) {
  if (ran_alone) return;
  PowerTest::Options o;
  o.polkit_allowed = false;
  PowerTest::Services services(o);
  Hosted host;
  GtkWidget* lid = host.control("When lid is closed:");
  ASSERT_TRUE(lid);
  GtkLabel* bar = host.label("Some settings require administrator rights to be changed");
  ASSERT_TRUE(bar);
  GtkWidget* info_bar = gtk_widget_get_ancestor(GTK_WIDGET(bar), GTK_TYPE_INFO_BAR);
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(info_bar));
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(actions));
  ASSERT_TRUE(buttons);
  ASSERT_TRUE(GTK_IS_LOCK_BUTTON(buttons->data));
  auto* button = GTK_LOCK_BUTTON(buttons->data);
  g_list_free(buttons);
  // Once polkit has answered no, the bar stays and the box stays locked.
  EXPECT_TRUE(run_until([&] { return gtk_lock_button_get_permission(button) != nullptr; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(bar)));
  EXPECT_FALSE(gtk_widget_is_sensitive(lid));
  GtkWidget* lock = PowerTest::beside(host.label("When lid is closed:"), 2);
  ASSERT_TRUE(GTK_IS_IMAGE(lock));
  EXPECT_TRUE(gtk_widget_get_mapped(lock));
}

TEST_F(PowerPlug, ARefusedLidChangeGoesBackWithoutAskingAgain) {
  if (ran_alone) return;
  PowerTest::Options o;
  o.store_answer = "unsuccessful";
  PowerTest::Services services(o);
  Hosted host;
  GtkWidget* lid = host.control("When lid is closed:");
  EXPECT_TRUE(
      run_until([&] { return PowerTest::active_text(lid) == "Lock" && gtk_widget_is_sensitive(lid); }));
  PowerTest::choose(lid, "Halt");
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(lid) == "Lock"; }));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(services.pkexec_log(), services.shim_dir() + "/systemd lid_action halt\n");
  EXPECT_FALSE(host.label("Some changes will not take effect until you restart this computer"));
}

// Set elsewhere to 1200 while the box shows Never: the box moves to 30 min and stores 1800.
TEST_F(PowerPlug, TheSleepTimeoutRoundsAChangeElsewhere) {
  if (ran_alone) return;
  PowerTest::Services services;
  Hosted host;
  gtk_stack_set_visible_child_name(host.stack(), "ac");
  GtkWidget* sleep = host.control("Sleep when inactive for:");
  ASSERT_EQ(PowerTest::active_text(sleep), "Never");
  auto settings = Gio::Settings::create("org.gnome.settings-daemon.plugins.power");
  settings->set_int("sleep-inactive-ac-timeout", 1200);
  EXPECT_TRUE(run_until([&] { return PowerTest::active_text(sleep) == "30 min"; }));
  EXPECT_TRUE(run_until([&] { return settings->get_int("sleep-inactive-ac-timeout") == 1800; }));
}

// Changing the standby time stores it and then runs the standby helper, which reads it itself.
TEST_F(PowerPlug, TheStandbyBoxStoresAndRunsTheHelper) {
  if (ran_alone) return;
  PowerTest::Services services;
  std::string helper = services.shim_dir() + "/orvane-dpms-helper";
  Glib::file_set_contents(helper, "#!/bin/sh\ntouch \"$(dirname \"$0\")/dpms-ran\"\n");
  g_chmod(helper.c_str(), 0755);
  Hosted host;
  GtkWidget* standby = host.control("Turn off display when inactive for:");
  ASSERT_EQ(PowerTest::active_text(standby), "10 min");
  PowerTest::choose(standby, "5 min");
  EXPECT_EQ(Gio::Settings::create("org.halcyra.dpms")->get_int("standby-time"), 300);
  EXPECT_TRUE(
      run_until([&] { return Glib::file_test(services.shim_dir() + "/dpms-ran", Glib::FILE_TEST_EXISTS); }));
}

// A desktop that the detector calls a laptop gets the laptop rows once the detector has answered.
TEST_F(PowerPlug, TheDetectorsLateVerdictAddsTheLaptopRows) {
  if (ran_alone) return;
  PowerTest::Options o;
  o.battery = "";
  PowerTest::Services services(o);
  std::string detector = services.shim_dir() + "/laptop-detect";
  Glib::file_set_contents(detector, "#!/bin/sh\nexit 0\n");
  g_chmod(detector.c_str(), 0755);
  g_setenv("SETTARA_POWER_LAPTOP_DETECT", detector.c_str(), TRUE);
  Hosted host;
  EXPECT_TRUE(run_until([&] { return host.label("Display brightness:") != nullptr; }));
  EXPECT_TRUE(run_until([&] { return host.label("On Battery") != nullptr; }));
}

}  // namespace
