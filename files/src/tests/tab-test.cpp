// A folder slot and a tab container in a window, in this process: the slot's throttle of path
// requests, what a tab shows when its folder cannot be, and the view-mode switch.
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <glibmm/fileutils.h>

#include "files/libwidgets/view/welcome.h"
#include "files/src/application.h"
#include "files/src/tests/application-end.h"
#include "files/src/view/slot.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"
#include "mock-bus.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;

class Tabs : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::install(true);
    gtk_init(nullptr, nullptr);
    // Also readies the toolkit's C++ wrappers, as in the program.
    application = Vindle::Application::create();
    root = Halcyra::Test::make_temp_subdir("tree");
    for (const char* sub : {"/a", "/b", "/c", "/a/one", "/a/two"})
      g_mkdir_with_parents((root + sub).c_str(), 0700);
  }
  void TearDown() override { FilesTest::end_application(application); }
  Glib::RefPtr<Gio::File> at(const std::string& sub) { return Gio::File::create_for_path(root + sub); }

  std::string root;
  Glib::RefPtr<Vindle::Application> application;
};

TEST_F(Tabs, TheSlotLetsOnePathRequestOfABurstThrough) {
  auto slot = Vindle::View::Slot::create(at("/a"), 1);
  slot->make_view();
  slot->schedule_path_change(at("/b"), 0, true);
  slot->schedule_path_change(at("/c"), 0, true);
  EXPECT_TRUE(LogCapture::contains("Path change request received too rapidly", G_LOG_LEVEL_WARNING));
  ASSERT_TRUE(run_until([&] { return slot->get_location()->equal(at("/b")); }));
  // Once the first has gone through, the next request is taken.
  LogCapture::clear();
  slot->schedule_path_change(at("/c"), 0, true);
  ASSERT_TRUE(run_until([&] { return slot->get_location()->equal(at("/c")); }));
  EXPECT_FALSE(LogCapture::contains("too rapidly"));
}

TEST_F(Tabs, NewTabAndWindowRequestsLeaveTheSlotWhereItIs) {
  auto slot = Vindle::View::Slot::create(at("/a"), 1);
  std::vector<std::pair<std::string, int>> asked;
  slot->signal_new_container_request().connect(
      [&](Glib::RefPtr<Gio::File> location, int flag) { asked.emplace_back(location->get_path(), flag); });
  slot->schedule_path_change(at("/b"), 2, true);
  ASSERT_TRUE(run_until([&] { return !asked.empty(); }));
  EXPECT_EQ(asked.front(), std::make_pair(root + "/b", 2));
  EXPECT_TRUE(slot->get_location()->equal(at("/a")));
}

class TabsInAWindow : public Tabs {
 protected:
  void SetUp() override {
    Tabs::SetUp();
    // The window reads the program's settings, which the application makes as it starts.
    application->register_application();
    window = std::make_unique<Vindle::View::Window>(*application.get());
  }
  void TearDown() override {
    window.reset();
    Tabs::TearDown();
  }
  Vindle::View::ViewContainer& open(const std::string& sub, int mode = 1) {
    window->add_tab(at(sub), mode);
    return *window->get_current_tab();
  }
  // Waits for the folder to load and its content or page to show.
  bool settled(Vindle::View::ViewContainer& tab) {
    return run_until([&] { return tab.get_content() != nullptr; });
  }
  // Shows the window on /a and selects both its folders, its status line updating after 10 ms.
  void select_both_folders_of_a(Vindle::View::ViewContainer*& shown) {
    window->show();
    auto& tab = open("/a", 0);
    // The folder shows before all its files are listed: selecting all then would select fewer.
    ASSERT_TRUE(run_until(
        [&] { return tab.folder_shown && tab.get_current_slot()->get_model()->top_level_count() == 2; }));
    tab.get_overlay_bar().update_delay_ms = 10;
    ASSERT_TRUE(tab.get_current_slot()->set_all_selected(true));
    shown = &tab;
  }
  std::pair<std::string, std::string> page_of(Vindle::View::ViewContainer& tab) {
    auto* page = dynamic_cast<Vindle::View::Welcome*>(tab.get_content());
    if (!page) return {};
    return {page->get_title(), page->get_subtitle()};
  }

  std::unique_ptr<Vindle::View::Window> window;
};

TEST_F(TabsInAWindow, AFolderThatCannotBeShownGetsAPageThatSaysWhy) {
  // Missing in a writable folder: it can be made.
  auto& missing = open("/missing");
  ASSERT_TRUE(settled(missing));
  EXPECT_FALSE(missing.folder_shown);
  EXPECT_EQ(page_of(missing), std::make_pair(std::string("This Folder Does Not Exist"),
                                             std::string("The folder \"missing\" can't be found.")));
  EXPECT_FALSE(missing.get_can_go_back());
}

TEST_F(TabsInAWindow, GoingBackSelectsTheFolderLeftAndTheFailedPlaceIsNotRemembered) {
  auto& tab = open("/a");
  ASSERT_TRUE(run_until([&] { return tab.folder_shown; }));
  tab.user_path_change_request(at("/a/one"));
  ASSERT_TRUE(run_until([&] { return tab.folder_shown && tab.get_uri() == at("/a/one")->get_uri(); }));
  tab.user_path_change_request(at("/nowhere"));
  ASSERT_TRUE(run_until(
      [&] { return !tab.folder_shown && dynamic_cast<Vindle::View::Welcome*>(tab.get_content()); }));
  tab.user_path_change_request(at("/b"));
  ASSERT_TRUE(run_until([&] { return tab.folder_shown && tab.get_uri() == at("/b")->get_uri(); }));
  EXPECT_EQ(tab.get_go_back_path_list(),
            (std::vector<std::string>{at("/a/one")->get_uri(), at("/a")->get_uri()}));

  tab.go_back(1);
  ASSERT_TRUE(run_until([&] { return tab.folder_shown && tab.get_uri() == at("/a/one")->get_uri(); }));
  tab.go_back(1);
  ASSERT_TRUE(run_until([&] {
    auto selected = tab.get_current_slot()->get_selected_files();
    return tab.folder_shown && selected.size() == 1 && selected[0]->get_location()->equal(at("/a/one"));
  }));
  EXPECT_EQ(tab.get_go_forward_path_list(),
            (std::vector<std::string>{at("/a/one")->get_uri(), at("/b")->get_uri()}));
}

TEST_F(TabsInAWindow, SwitchingTheViewModeKeepsThePlaceAndTheSelection) {
  auto& tab = open("/a", 0);
  ASSERT_TRUE(run_until(
      [&] { return tab.folder_shown && tab.get_current_slot()->get_model()->top_level_count() == 2; }));
  tab.get_current_slot()->select_glib_files({at("/a/two")}, at("/a/two"));
  // The view selects from an idle callback.
  ASSERT_TRUE(run_until([&] { return tab.get_current_slot()->get_selected_files().size() == 1; }));
  tab.change_view_mode(1);
  EXPECT_EQ(tab.view_mode, 1);
  ASSERT_TRUE(run_until([&] {
    auto selected = tab.get_current_slot()->get_selected_files();
    return tab.folder_shown && selected.size() == 1 && selected[0]->get_location()->equal(at("/a/two"));
  }));
  EXPECT_EQ(tab.get_uri(), at("/a")->get_uri());
  EXPECT_EQ(tab.get_current_slot()->get_mode(), 1);

  // Every view let go on a switch goes without a failed precondition in the toolkit.
  LogCapture::clear();
  for (int mode : {0, 2, 1, 0}) {
    tab.change_view_mode(mode);
    ASSERT_TRUE(run_until([&] { return tab.folder_shown && tab.view_mode == mode; })) << mode;
  }
  std::string warned;
  for (const auto& line : LogCapture::own_warnings()) warned += line.domain + ": " + line.message + "\n";
  EXPECT_EQ(warned, "");
}

// A folder that exists but cannot be listed: a remote one while the network manager (a mock on a
// private system bus, which GIO's network monitor follows) has no network, the same once it has one
// but nothing is mounted there, and a place on a mounted file system that is no folder.
class TabsWithANetworkManager : public TabsInAWindow {
 protected:
  void SetUp() override {
    g_setenv("GIO_USE_NETWORK_MONITOR", "networkmanager", TRUE);
    g_setenv("GIO_USE_VFS", "local", TRUE);
    network_manager = PlugTest::start_mock({"--system", "--template", "networkmanager"}, "networkmanager.log");
    PlugTest::wait_for_name(system_bus.connection, "org.freedesktop.NetworkManager");
    TabsInAWindow::SetUp();
  }
  void set_network(bool up) {
    for (auto [method, value] : {std::pair{"SetGlobalConnectionState", up ? 70u : 20u},
                                 std::pair{"SetConnectivity", up ? 4u : 1u}})
      system_bus.connection->call_sync("/org/freedesktop", "org.freedesktop.DBus.Mock", method,
                                       Glib::VariantContainerBase::create_tuple(Glib::Variant<guint32>::create(value)),
                                       "org.freedesktop.NetworkManager");
    auto* monitor = g_network_monitor_get_default();
    ASSERT_TRUE(run_until([&] { return g_network_monitor_get_network_available(monitor) == up; }));
  }
  PlugTest::PrivateSystemBus system_bus;
  std::unique_ptr<Halcyra::Test::ChildProcess> network_manager;
};

TEST_F(TabsWithANetworkManager, EachKindOfUnreachableFolderGetsItsPage) {
  set_network(false);
  window->add_tab(Gio::File::create_for_uri("sftp://127.0.0.1/srv/files"), 1);
  auto& remote = *window->get_current_tab();
  ASSERT_TRUE(settled(remote));
  EXPECT_EQ(page_of(remote), std::make_pair(std::string("The network is unavailable"),
                                            std::string("A working network is needed to reach this folder")));
  set_network(true);
  remote.reload();
  ASSERT_TRUE(run_until([&] { return page_of(remote).first == "Unable to Mount Folder"; }));
  EXPECT_EQ(page_of(remote).second, "Could not connect to the server for this folder.");

  Glib::file_set_contents(root + "/plain.txt", "not a folder");
  auto& local = open("/plain.txt");
  ASSERT_TRUE(settled(local));
  EXPECT_EQ(page_of(local), std::make_pair(std::string("Unable to Show Folder"),
                                           std::string("The server for this folder could not be located.")));
}

// The status line tells of the folder shown: what was selected in the folder left is not told again
// once the next one has loaded.
TEST_F(TabsInAWindow, TheStatusLineForgetsTheFolderLeft) {
  Vindle::View::ViewContainer* shown = nullptr;
  ASSERT_NO_FATAL_FAILURE(select_both_folders_of_a(shown));
  auto& tab = *shown;
  auto& bar = tab.get_overlay_bar();
  ASSERT_TRUE(run_until([&] { return bar.get_status() == "2 folders selected"; })) << bar.get_status();
  int updates = 0;
  sigc::connection counted = bar.signal_status_changed().connect([&] { ++updates; });
  tab.user_path_change_request(at("/b"));
  ASSERT_TRUE(run_until([&] { return tab.folder_shown && tab.get_uri() == at("/b")->get_uri(); }));
  // The update that follows the load.
  ASSERT_TRUE(run_until([&] { return updates > 0; }));
  EXPECT_EQ(bar.get_status().raw(), "");
  EXPECT_FALSE(bar.get_visible());
  counted.disconnect();
}

// A Select All just before the folder finishes loading: the end of the load hovers nothing, which
// must tell of the selection rather than drop it.
TEST_F(TabsInAWindow, ASelectionMadeAsTheFolderFinishesLoadingIsTold) {
  Vindle::View::ViewContainer* tab = nullptr;
  ASSERT_NO_FATAL_FAILURE(select_both_folders_of_a(tab));
  auto& bar = tab->get_overlay_bar();
  bar.update_hovered({});
  ASSERT_TRUE(run_until([&] { return bar.get_status() == "2 folders selected"; })) << bar.get_status();
}

}  // namespace
