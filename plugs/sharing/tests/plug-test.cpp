// The sharing page in a real window: what the sidebar and the pages show, what their switches and
// links do, the media server's files they write and the real server they start, and the network
// alert driven by a mocked network manager through GIO's network monitor.
#include <gdk/gdk.h>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <giomm/networkmonitor.h>
#include <giomm/settings.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>

#include "bluetooth-page.h"
#include "dlna-page.h"
#include "mock-bus.h"
#include "rygel-fixture.h"
#include "sharing-plug.h"
#include "tests/support/case-alone.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

// Last: its X headers define names that the C++ headers above use.
#include <gdk/gdkx.h>

namespace {

using Halcyra::Test::LogCapture;
using Sharing::Widgets::ServiceState;

const bool schemas_set = g_setenv("GSETTINGS_SCHEMA_DIR", SHARING_TEST_SCHEMAS, TRUE);

std::string config_dir() { return Glib::get_user_config_dir(); }
std::string home() { return Glib::get_home_dir(); }

// The user's media folders, as the desktop names them.
void make_user_dirs() {
  for (const char* name : {"Music", "Videos", "Pictures"})
    g_mkdir(Glib::build_filename(home(), name).c_str(), 0755);
  Glib::file_set_contents(Glib::build_filename(config_dir(), "user-dirs.dirs"),
                          "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                          "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
  g_reload_user_special_dirs_cache();
}

// A stand-in for the settings host on PATH: it writes its arguments to a file.
std::string install_fake_host() {
  std::string bin = Halcyra::Test::make_temp_subdir("bin");
  std::string log = Glib::build_filename(Halcyra::Test::temp_dir(), "settara.log");
  std::string script = Glib::build_filename(bin, "settara");
  Glib::file_set_contents(
      script, "#!/bin/sh\necho \"$@\" >> '" + log + ".part' && mv '" + log + ".part' '" + log + "'\n");
  g_chmod(script.c_str(), 0755);
  g_setenv("PATH", (bin + ":" + Glib::getenv("PATH")).c_str(), TRUE);
  return log;
}

// Runs the main loop until `path` exists; the folder's monitor wakes the loop.
bool wait_for_file(const std::string& path) {
  auto monitor = Gio::File::create_for_path(Glib::path_get_dirname(path))->monitor_directory();
  return Halcyra::Test::run_until([&] { return Glib::file_test(path, Glib::FILE_TEST_EXISTS); });
}

bool shows(Gtk::Widget& widget) { return widget.get_mapped(); }

// The plug's page in a window, drawn.
struct Page {
  Page() {
    static bool done = [] {
      gtk_init(nullptr, nullptr);
      Gtk::Main::init_gtkmm_internals();
      // A switch turns at the end of its animation; without one, at once.
      g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
      return true;
    }();
    (void)done;
    plug = std::make_unique<Sharing::Plug>();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(900, 650);
    window->add(*plug->get_widget());
    window->show_all();
    drawn();
  }
  void drawn() {
    bool draw = false;
    auto c = window->signal_draw().connect_notify([&](const Cairo::RefPtr<Cairo::Context>&) { draw = true; },
                                                  true);
    window->queue_draw();
    Halcyra::Test::run_until([&] { return draw; });
    c.disconnect();
    Halcyra::Test::drain_main_loop();
  }
  // What the X server shows of the window, as another program would see it.
  void screenshot(const std::string& name) {
    drawn();
    gdk_display_sync(gdk_display_get_default());
    std::string path = std::string(SHARING_TEST_OUTPUT) + "/" + name + ".png";
    auto r = Halcyra::Test::run_command(
        {"import", "-window", std::to_string(gdk_x11_window_get_xid(window->get_window()->gobj())), path});
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  Sharing::Widgets::ServiceEntry& row(int index) {
    return *dynamic_cast<Sharing::Widgets::ServiceEntry*>(plug->sidebar().list_box().get_row_at_index(index));
  }
  Sharing::Widgets::BluetoothPage& bluetooth() {
    return *dynamic_cast<Sharing::Widgets::BluetoothPage*>(plug->settings_view().page("bluetooth"));
  }
  Sharing::Widgets::DLNAPage& dlna() {
    return *dynamic_cast<Sharing::Widgets::DLNAPage*>(plug->settings_view().page("dlna"));
  }
  // A click on a switch as the user makes it: the switch turns and tells its handlers.
  static void toggle(Gtk::Switch& s) { gtk_widget_activate(GTK_WIDGET(s.gobj())); }

  std::unique_ptr<Sharing::Plug> plug;
  std::unique_ptr<Gtk::Window> window;
};

TEST(SharingPage, StartsOnTheFirstServiceAndTheBluetoothPageFollowsItsSettings) {
  LogCapture::install(true);
  auto bluetooth = Gio::Settings::create("org.halcyra.desktop.skyrail.indicators.bluetooth");
  auto sharing = Gio::Settings::create("org.gnome.desktop.file-sharing");
  bluetooth->set_boolean("bluetooth-enabled", false);
  sharing->set_boolean("bluetooth-obexpush-enabled", true);
  sharing->set_string("bluetooth-accept-files", "ask");
  Page page;

  // Bluetooth off: the first row, selected, shows its alert and reads "Not Available" whatever
  // receiving is set to.
  EXPECT_EQ(page.plug->main_stack().get_visible_child_name(), "main-container");
  EXPECT_EQ(page.row(0).get_id(), "bluetooth");
  EXPECT_EQ(page.row(1).get_id(), "dlna");
  EXPECT_EQ(page.plug->sidebar().list_box().get_selected_row(), &page.row(0));
  EXPECT_EQ(page.plug->settings_view().get_visible_child_name(), "bluetooth");
  auto& bt = page.bluetooth();
  EXPECT_TRUE(shows(bt.alert_view()));
  EXPECT_FALSE(shows(bt.main_grid));
  EXPECT_EQ(bt.alert_view().get_title(), "Bluetooth Sharing Is Not Available");
  EXPECT_TRUE(shows(bt.link_button));
  EXPECT_EQ(bt.link_button.get_label(), "Bluetooth settings…");
  EXPECT_EQ(page.row(0).state_label().get_text(), "Not Available");
  EXPECT_EQ(page.row(0).state_icon().get_icon_name(), "user-busy");
  EXPECT_EQ(page.row(1).state_label().get_text(), "Disabled");
  // The page and its row show an icon the installed theme has, not the missing-image one.
  EXPECT_TRUE(Gtk::IconTheme::get_default()->has_icon(bt.get_icon_name())) << bt.get_icon_name();
  EXPECT_EQ(page.row(0).get_icon_name(), bt.get_icon_name());
  page.screenshot("bluetooth-not-available");

  // Bluetooth on: the page and its row show the receiving setting.
  bluetooth->set_boolean("bluetooth-enabled", true);
  page.drawn();
  EXPECT_TRUE(shows(bt.main_grid));
  EXPECT_FALSE(shows(bt.alert_view()));
  EXPECT_EQ(bt.get_service_state(), ServiceState::ENABLED);
  EXPECT_EQ(page.row(0).state_label().get_text(), "Enabled");
  EXPECT_EQ(page.row(0).state_icon().get_icon_name(), "user-available");
  EXPECT_EQ(bt.status_label().get_text(), "While enabled, bluetooth devices can send files to Downloads.");
  EXPECT_TRUE(bt.content_grid.get_sensitive());
  EXPECT_EQ(bt.accept_combo().get_active_text(), "Ask me");
  page.screenshot("bluetooth-enabled");

  // The page switch is the setting, both ways.
  Page::toggle(bt.service_switch);
  EXPECT_FALSE(sharing->get_boolean("bluetooth-obexpush-enabled"));
  EXPECT_EQ(page.row(0).state_label().get_text(), "Disabled");
  EXPECT_EQ(bt.status_label().get_text(),
            "While disabled, bluetooth devices can not send files to Downloads.");
  EXPECT_FALSE(bt.content_grid.get_sensitive());
  sharing->set_boolean("bluetooth-obexpush-enabled", true);
  EXPECT_TRUE(bt.service_switch.get_active());
  EXPECT_EQ(page.row(0).state_label().get_text(), "Enabled");

  // The options are their settings, both ways.
  bt.accept_combo().set_active_id("always");
  EXPECT_EQ(sharing->get_string("bluetooth-accept-files"), "always");
  sharing->set_string("bluetooth-accept-files", "bonded");
  EXPECT_EQ(bt.accept_combo().get_active_text(), "When paired");
  Page::toggle(bt.notify_switch());
  EXPECT_FALSE(sharing->get_boolean("bluetooth-notify"));

  // Choosing the other row shows its page.
  page.plug->sidebar().list_box().select_row(page.row(1));
  EXPECT_EQ(page.plug->settings_view().get_visible_child_name(), "dlna");
  page.drawn();
  EXPECT_TRUE(shows(page.dlna().main_grid));
}

TEST(SharingPage, TheLinksOpenTheHostsNetworkAndBluetoothPages) {
  LogCapture::install(true);
  std::string log = install_fake_host();
  Page page;
  page.bluetooth().link_button.clicked();
  ASSERT_TRUE(wait_for_file(log));
  EXPECT_EQ(Glib::file_get_contents(log), "bluetooth\n");
  g_unlink(log.c_str());
  page.plug->network_link().clicked();
  ASSERT_TRUE(wait_for_file(log));
  EXPECT_EQ(Glib::file_get_contents(log), "network\n");
  // The links' own addresses were never opened.
  EXPECT_FALSE(LogCapture::contains("show_uri"));
}

// The network manager on a private system bus, which GIO's network monitor follows.
struct NetworkManager {
  explicit NetworkManager(bool online) {
    g_setenv("GIO_USE_NETWORK_MONITOR", "networkmanager", TRUE);
    // The template's defaults are online; its parameters would give the wrong integer types.
    mock = PlugTest::start_mock({"--system", "--template", "networkmanager"}, "networkmanager.log");
    PlugTest::wait_for_name(bus.connection, "org.freedesktop.NetworkManager");
    if (!online) set_online(false);
  }
  // GIO reads availability from the global state, and the kind of access from the connectivity.
  void set_online(bool online) {
    call("SetGlobalConnectionState", online ? 70 : 20);
    call("SetConnectivity", online ? 4 : 1);
  }
  void call(const char* method, guint32 value) {
    bus.connection->call_sync("/org/freedesktop", "org.freedesktop.DBus.Mock", method,
                              Glib::VariantContainerBase::create_tuple(Glib::Variant<guint32>::create(value)),
                              "org.freedesktop.NetworkManager");
  }
  PlugTest::PrivateSystemBus bus;
  std::unique_ptr<Halcyra::Test::ChildProcess> mock;
};

TEST(SharingPage, TheNetworkAlertShowsWhileTheNetworkManagerHasNoNetwork) {
  // The process's network monitor is made once: a process of its own.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  LogCapture::install(true);
  NetworkManager nm(false);
  Page page;
  EXPECT_EQ(page.plug->main_stack().get_visible_child_name(), "network-alert-view");
  EXPECT_TRUE(shows(page.plug->network_alert()));
  EXPECT_EQ(page.plug->network_alert().get_title(), "Network Is Not Available");
  EXPECT_EQ(page.plug->network_alert().get_description(),
            "While disconnected from the network, sharing services are not available.");
  EXPECT_TRUE(shows(page.plug->network_link()));
  EXPECT_FALSE(shows(page.plug->sidebar()));
  page.screenshot("network-alert");

  nm.set_online(true);
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return page.plug->main_stack().get_visible_child_name() == "main-container"; }));
  page.drawn();
  EXPECT_TRUE(shows(page.plug->sidebar()));
  nm.set_online(false);
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return page.plug->main_stack().get_visible_child_name() == "network-alert-view"; }));
}

// The host may drop a plug and make another: the network monitor the first one followed is GIO's and
// must outlive it.
TEST(SharingPage, APlugMadeAfterAnotherWasDroppedFollowsTheNetworkToo) {
  LogCapture::install(true);
  { Page first; }
  Page second;
  EXPECT_EQ(second.plug->main_stack().get_visible_child_name(), "main-container");
  EXPECT_TRUE(shows(second.plug->sidebar()));
  auto monitor = Glib::wrap(g_network_monitor_get_default(), true);
  EXPECT_GE(G_OBJECT(monitor->gobj())->ref_count, 2u);
}

std::string rygel_conf() { return Glib::build_filename(config_dir(), "rygel.conf"); }
std::string autostart() { return Glib::build_filename(config_dir(), "autostart", "rygel.desktop"); }

// The media server is started by this case's bus for the folders the bus was given.
TEST(MediaLibraryPage, SwitchingOnWithoutAConfigurationWritesItAndStartsTheServerSwitchingOffStopsIt) {
  // The bus has another case's folders: a process of its own, on a bus started in this case's.
  if (!Halcyra::Test::in_process_environment()) return Halcyra::Test::run_case_alone({"dbus-run-session", "--"});
  LogCapture::install(true);
  SharingTest::ServerGuard guard;
  make_user_dirs();
  Page page;
  page.plug->sidebar().list_box().select_row(page.row(1));
  auto& dlna = page.dlna();
  EXPECT_EQ(dlna.get_service_state(), ServiceState::DISABLED);
  EXPECT_FALSE(dlna.content_grid.get_sensitive());
  const char* names[] = {"Music:", "Videos:", "Photos:"};
  const char* folders[] = {"Music", "Videos", "Pictures"};
  for (int i = 0; i < 3; ++i) {
    auto& row = dlna.row(i);
    EXPECT_EQ(row.label.get_text(), names[i]);
    EXPECT_TRUE(row.media_switch.get_active()) << names[i];
    EXPECT_TRUE(row.chooser.get_sensitive()) << names[i];
    EXPECT_EQ(row.chooser.get_filename(), Glib::build_filename(home(), folders[i])) << names[i];
  }
  EXPECT_EQ(dlna.row(2).chooser.get_title(), "Select the folder containing your Photos");
  page.screenshot("media-library-disabled");
  EXPECT_FALSE(Glib::file_test(rygel_conf(), Glib::FILE_TEST_EXISTS));

  Page::toggle(dlna.service_switch);
  EXPECT_EQ(dlna.get_service_state(), ServiceState::ENABLED);
  EXPECT_EQ(page.row(1).state_label().get_text(), "Enabled");
  EXPECT_TRUE(dlna.content_grid.get_sensitive());
  ASSERT_TRUE(SharingTest::wait_for_owner(true));
  Glib::KeyFile conf;
  conf.load_from_file(rygel_conf());
  EXPECT_EQ(conf.get_value("MediaExport", "uris"), "@MUSIC@;@VIDEOS@;@PICTURES@;");
  EXPECT_TRUE(conf.get_boolean("Tracker", "share-music"));
  EXPECT_EQ(conf.get_value("general", "media-engine"), "librygel-media-engine-gst.so");
  EXPECT_FALSE(conf.get_boolean("general", "allow-upload"));
  EXPECT_FALSE(conf.get_boolean("general", "allow-deletion"));
  Glib::KeyFile entry;
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return Glib::file_test(autostart(), Glib::FILE_TEST_EXISTS); }));
  entry.load_from_file(autostart());
  EXPECT_TRUE(entry.get_boolean("Desktop Entry", "X-GNOME-Autostart-enabled"));
  EXPECT_EQ(entry.get_value("Desktop Entry", "Exec"), "rygel");
  page.screenshot("media-library-enabled");

  ASSERT_TRUE(SharingTest::wait_for_server_object());
  Page::toggle(dlna.service_switch);
  EXPECT_EQ(dlna.get_service_state(), ServiceState::DISABLED);
  ASSERT_TRUE(SharingTest::wait_for_owner(false));
  entry.load_from_file(autostart());
  EXPECT_FALSE(entry.get_boolean("Desktop Entry", "X-GNOME-Autostart-enabled"));
  for (const auto& line : LogCapture::own_warnings({"sharing-plug"}))
    ADD_FAILURE() << line.domain << ": " << line.message;
}

TEST(MediaLibraryPage, AnUnreadableConfigurationIsLeftAsItIsAndThePageSaysSo) {
  LogCapture::install(true);
  const std::string broken = "[general\nupnp-enabled=true\n\x01 not a key file\n";
  Glib::file_set_contents(rygel_conf(), broken);
  Page page;
  page.plug->sidebar().list_box().select_row(page.row(1));
  auto& dlna = page.dlna();
  std::string status = dlna.status_label().get_text();
  EXPECT_NE(status.find("could not be read"), std::string::npos) << status;
  EXPECT_NE(status.find(rygel_conf()), std::string::npos) << status;
  page.screenshot("media-library-broken-configuration");

  Page::toggle(dlna.service_switch);
  // The switch goes back; neither the page nor the server changed.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !dlna.service_switch.get_active(); }));
  EXPECT_EQ(dlna.get_service_state(), ServiceState::DISABLED);
  EXPECT_EQ(page.row(1).state_label().get_text(), "Disabled");
  EXPECT_FALSE(Glib::file_test(autostart(), Glib::FILE_TEST_EXISTS));
  EXPECT_FALSE(SharingTest::server_running());
  Page::toggle(dlna.row(0).media_switch);
  EXPECT_EQ(Glib::file_get_contents(rygel_conf()), broken);
  EXPECT_TRUE(LogCapture::contains("Saving isn't allowed to prevent overwriting a broken rygel.conf.",
                                   G_LOG_LEVEL_WARNING));
}

TEST(MediaLibraryPage, TheMediaRowsSaveTheirSwitchAndFolder) {
  LogCapture::install(true);
  make_user_dirs();
  std::string elsewhere = Halcyra::Test::make_temp_subdir("songs");
  Glib::file_set_contents(rygel_conf(),
                          "# mine\n[Tracker]\nshare-music=true\nshare-videos=false\nshare-pictures=true\n"
                          "[MediaExport]\nuris=/srv/music;;@PICTURES@;\n");
  Page page;
  auto& dlna = page.dlna();
  auto& videos = dlna.row(1);
  EXPECT_FALSE(videos.media_switch.get_active());
  EXPECT_FALSE(videos.chooser.get_sensitive());
  EXPECT_EQ(dlna.row(2).chooser.get_filename(), Glib::build_filename(home(), "Pictures"));

  Page::toggle(videos.media_switch);
  EXPECT_TRUE(videos.chooser.get_sensitive());
  Glib::KeyFile conf;
  conf.load_from_file(rygel_conf());
  EXPECT_TRUE(conf.get_boolean("Tracker", "share-videos"));

  // The user picks a folder in the chooser's dialog.
  auto& music = dlna.row(0).chooser;
  ASSERT_TRUE(music.select_filename(elsewhere));
  g_signal_emit_by_name(music.gobj(), "file-set");
  conf.load_from_file(rygel_conf(), Glib::KEY_FILE_KEEP_COMMENTS);
  EXPECT_EQ(conf.get_value("MediaExport", "uris"), elsewhere + ";;@PICTURES@;");
  EXPECT_NE(Glib::file_get_contents(rygel_conf()).find("# mine"), std::string::npos);
}

}  // namespace
