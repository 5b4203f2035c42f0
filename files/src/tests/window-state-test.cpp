// The first window in this process: the tabs it saves when it quits and restores at the next start,
// the column view's row of folders, and the default-file-manager offer.
#include <giomm/desktopappinfo.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>

#include <chrono>
#include <functional>
#include <tuple>

#include "files/src/application.h"
#include "files/src/tests/application-end.h"
#include "files/src/view/miller.h"
#include "files/src/view/view-container.h"
#include "files/src/view/window.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;
using TabInfo = std::tuple<guint32, Glib::ustring, Glib::ustring>;

class FirstWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::install(true);
    Halcyra::Test::init_gtk();
    application = Vindle::Application::create();
    application->register_application();
    root = Halcyra::Test::make_temp_subdir("tree");
    for (const char* sub : {"/a/b/c", "/x", "/a/bc"}) g_mkdir_with_parents((root + sub).c_str(), 0700);
    settings = application->get_settings();
  }
  void TearDown() override {
    window.reset();
    FilesTest::end_application(application);
  }
  Glib::RefPtr<Gio::File> at(const std::string& sub) { return Gio::File::create_for_path(root + sub); }
  std::string uri(const std::string& sub) { return at(sub)->get_uri(); }
  void store(const std::vector<TabInfo>& tabs, int active) {
    settings->set_value("tab-info-list", Glib::Variant<std::vector<TabInfo>>::create(tabs));
    settings->set_int("active-tab-position", active);
  }
  std::vector<TabInfo> stored() {
    Glib::Variant<std::vector<TabInfo>> value;
    settings->get_value("tab-info-list", value);
    return value.get();
  }
  Vindle::View::Window& make_window() {
    window = std::make_unique<Vindle::View::Window>(*application.get());
    return *window;
  }
  Vindle::View::ViewContainer* tab_at(int index) {
    auto tab = window->get_notebook().get_tab_by_index(index);
    return tab ? dynamic_cast<Vindle::View::ViewContainer*>(&tab->get_page()) : nullptr;
  }
  // The URIs of the column view's columns.
  static std::vector<std::string> columns(Vindle::View::Miller& miller) {
    std::vector<std::string> uris;
    for (const auto& c : miller.get_columns()) uris.push_back(c->get_uri());
    return uris;
  }
  bool loaded(Vindle::View::ViewContainer& tab) {
    return run_until([&] { return tab.folder_shown && !tab.get_is_loading(); });
  }

  std::string root;
  Glib::RefPtr<Vindle::Application> application;
  Glib::RefPtr<Gio::Settings> settings;
  std::unique_ptr<Vindle::View::Window> window;
};

TEST_F(FirstWindow, RestoringSkipsBadElementsAndFallsBackToTheFirstTab) {
  store({{0, uri("/x"), ""}, {5, uri("/a"), ""}, {1, uri("/a"), ""}, {0, "", ""}, {1, "   ", ""}}, 2);
  auto& w = make_window();
  EXPECT_TRUE(w.get_is_first_window());
  EXPECT_EQ(w.restore_tabs(), 2);
  EXPECT_TRUE(LogCapture::contains("Invalid root location for tab", G_LOG_LEVEL_WARNING));
  ASSERT_EQ(w.get_tab_count(), 2);
  EXPECT_EQ(tab_at(0)->get_uri(), uri("/x"));
  EXPECT_EQ(tab_at(0)->view_mode, 0);
  EXPECT_EQ(tab_at(1)->get_uri(), uri("/a"));
  EXPECT_EQ(tab_at(1)->view_mode, 1);
  // Position 2 is past the two tabs restored.
  EXPECT_EQ(w.get_current_tab(), tab_at(0));
  // Once per process.
  EXPECT_EQ(w.restore_tabs(), 0);
  EXPECT_EQ(w.get_tab_count(), 2);
}

TEST_F(FirstWindow, AColumnTabComesBackWithAColumnForEachFolderDownToItsTip) {
  store({{2, uri(""), uri("/a/b")}, {2, uri("/x"), uri("/x")}, {2, uri("/a"), uri("/x")}}, 0);
  auto& w = make_window();
  ASSERT_EQ(w.restore_tabs(), 3);
  auto* deep = tab_at(0)->get_miller();
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(columns(*deep), (std::vector<std::string>{uri(""), uri("/a"), uri("/a/b")}));
  EXPECT_EQ(deep->current_column, deep->get_columns().back().get());
  EXPECT_EQ(tab_at(0)->get_tip_uri(), uri("/a/b"));
  EXPECT_EQ(tab_at(0)->get_root_uri(), uri(""));
  // A tip equal to the root, or outside it, gives the root column alone.
  EXPECT_EQ(columns(*tab_at(1)->get_miller()), (std::vector<std::string>{uri("/x")}));
  EXPECT_EQ(columns(*tab_at(2)->get_miller()), (std::vector<std::string>{uri("/a")}));
  EXPECT_TRUE(LogCapture::contains("Invalid tip uri for Miller View " + uri("/x"), G_LOG_LEVEL_WARNING));
  EXPECT_EQ(w.get_current_tab(), tab_at(0));
}

// Restoring adds the tabs one after the other: nothing waits between them on the main loop.
TEST_F(FirstWindow, RestoringManyTabsDoesNotHoldTheMainLoop) {
  std::vector<TabInfo> many(12, TabInfo{1, uri("/x"), ""});
  store(many, 11);
  auto& w = make_window();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.restore_tabs(), 12);
  const auto took = std::chrono::steady_clock::now() - start;
  // A pause of 100 ms per tab would make it 1.2 s at least.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(w.get_current_tab(), tab_at(11));
}

// What quitting stores: the tabs whose folder is shown, in their order, and the current tab's place
// among all of them.
TEST_F(FirstWindow, QuittingStoresTheTabsThatShowAFolder) {
  auto& w = make_window();
  w.add_tab(at("/x"), 0);
  w.add_tab(at("/missing"), 1);
  w.add_tab(at("/a"), 2);
  ASSERT_TRUE(loaded(*tab_at(2)));
  ASSERT_TRUE(run_until([&] { return !tab_at(1)->get_is_loading(); }));
  ASSERT_TRUE(loaded(*tab_at(0)));
  auto* miller = tab_at(2)->get_miller();
  miller->add_location(at("/a/b"), miller->current_column, false, true);
  w.resize(900, 600);
  ASSERT_TRUE(run_until([&] {
    int width = 0, height = 0;
    w.get_size(width, height);
    return width == 900 && height == 600;
  }));
  w.quit();
  EXPECT_EQ(stored(), (std::vector<TabInfo>{{0, uri("/x"), uri("/x")}, {2, uri("/a"), uri("/a/b")}}));
  EXPECT_EQ(settings->get_int("active-tab-position"), 2);
  EXPECT_EQ(settings->get_int("window-width"), 900);
  EXPECT_EQ(settings->get_int("window-height"), 600);
  EXPECT_FALSE(settings->get_boolean("maximized"));
}

TEST_F(FirstWindow, ClosingTheLastTabLeavesAHomeTabInTheDefaultMode) {
  settings->set_enum("default-viewmode", 1);
  auto& w = make_window();
  w.add_tab(at("/x"), 4);
  ASSERT_TRUE(loaded(*w.get_current_tab()));
  w.remove_tab(*w.get_current_tab());
  ASSERT_EQ(w.get_tab_count(), 1);
  auto* home = w.get_current_tab();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->get_location()->get_path(), Glib::get_home_dir());
  EXPECT_EQ(home->view_mode, 1);
  // Mode 3 is the current tab's, 7 the default one.
  settings->set_enum("default-viewmode", 0);
  EXPECT_EQ(w.real_mode(3), 1);
  EXPECT_EQ(w.real_mode(7), 0);
}

// A closed tab comes back on its folder in the default mode, not its own; the tabs kept for that, and the
// pages they hold, go with the window without touching it.
TEST_F(FirstWindow, AClosedTabComesBackAndGoesWithTheWindow) {
  auto& w = make_window();
  w.add_tab(at("/x"), 1);
  w.add_tab(at("/a"), 2);
  ASSERT_TRUE(loaded(*w.get_current_tab()));
  // The tab left current stores its list mode as the default one.
  w.remove_tab(*w.get_current_tab());
  ASSERT_EQ(w.get_tab_count(), 1);
  ASSERT_TRUE(w.get_notebook().restore_last_tab());
  ASSERT_EQ(w.get_tab_count(), 2);
  EXPECT_EQ(w.get_current_tab()->get_uri(), uri("/a"));
  EXPECT_EQ(w.get_current_tab()->view_mode, 1);
  w.remove_tab(*w.get_current_tab());
  window.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Repeated new-window requests within half a second open one window; a reload while the folder still
// loads is dropped.
TEST_F(FirstWindow, QuickRepeatsOfNewWindowAndReloadActOnce) {
  auto& w = make_window();
  w.add_tab(at("/x"), 1);
  ASSERT_TRUE(w.get_current_tab()->get_is_loading());
  w.get_action_group()->activate_action("refresh");
  EXPECT_TRUE(LogCapture::contains("Too rapid reloading suppressed", G_LOG_LEVEL_WARNING));
  ASSERT_TRUE(loaded(*w.get_current_tab()));

  auto windows = [&] { return application->get_file_windows().size(); };
  for (int i = 0; i < 3; ++i) w.get_action_group()->activate_action("new_window");
  EXPECT_EQ(windows(), 1u);
  // Once the half second is over, the next request opens another.
  ASSERT_TRUE(run_until([&] {
    w.get_action_group()->activate_action("new_window");
    return windows() == 2;
  }));
}

// The column view follows path changes below its root with one column per folder, and cuts its row
// when the path goes back up or elsewhere.
TEST_F(FirstWindow, TheColumnViewMapsPathChangesOntoItsRow) {
  auto& w = make_window();
  w.add_tab(at("/a"), 2);
  auto& tab = *w.get_current_tab();
  auto& miller = *tab.get_miller();
  ASSERT_TRUE(loaded(tab));
  tab.user_path_change_request(at("/a/b/c"), false, false);
  ASSERT_TRUE(run_until([&] { return miller.get_columns().size() == 3; }));
  EXPECT_EQ(columns(miller), (std::vector<std::string>{uri("/a"), uri("/a/b"), uri("/a/b/c")}));
  EXPECT_EQ(tab.get_uri(), uri("/a/b/c"));
  tab.user_path_change_request(at("/a/b"), false, false);
  EXPECT_EQ(columns(miller), (std::vector<std::string>{uri("/a"), uri("/a/b")}));
  EXPECT_EQ(miller.current_column, miller.get_columns().back().get());
  tab.user_path_change_request(at("/a/bc"), false, false);
  ASSERT_TRUE(run_until([&] {
    return columns(miller) == std::vector<std::string>{uri("/a"), uri("/a/bc")};
  }));
  tab.user_path_change_request(at("/x"), false, true);
  EXPECT_EQ(columns(miller), (std::vector<std::string>{uri("/x")}));
  EXPECT_EQ(tab.get_root_uri(), uri("/x"));
}

// A location whose URI only begins with the root's text is not below it: the root column shows it.
TEST_F(FirstWindow, AFolderBesideTheRootReplacesIt) {
  auto& w = make_window();
  w.add_tab(at("/a/b"), 2);
  auto& tab = *w.get_current_tab();
  ASSERT_TRUE(loaded(tab));
  tab.user_path_change_request(at("/a/bc"), false, false);
  EXPECT_EQ(columns(*tab.get_miller()), (std::vector<std::string>{uri("/a/bc")}));
}

// Declining the offer to be the default file manager leaves the user's own choice alone.
TEST_F(FirstWindow, IgnoringTheDefaultOfferKeepsTheUsersAssociations) {
  const std::string apps = Glib::build_filename(Glib::get_user_data_dir(), "applications");
  g_mkdir_with_parents(apps.c_str(), 0700);
  Glib::file_set_contents(apps + "/other-files.desktop",
                          "[Desktop Entry]\nType=Application\nName=Other\nExec=true %U\n"
                          "MimeType=inode/directory;x-scheme-handler/trash;\n");
  auto other = Gio::DesktopAppInfo::create_from_filename(apps + "/other-files.desktop");
  ASSERT_TRUE(other);
  other->set_as_default_for_type("inode/directory");
  other->set_as_default_for_type("x-scheme-handler/trash");

  auto& w = make_window();
  w.show();
  Gtk::Button* ignore = nullptr;
  std::function<void(Gtk::Widget*)> find = [&](Gtk::Widget* widget) {
    if (auto* b = dynamic_cast<Gtk::Button*>(widget); b && b->get_label() == "Ignore") ignore = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(widget))
      for (auto* child : c->get_children()) find(child);
  };
  find(&w);
  ASSERT_NE(ignore, nullptr);
  auto* bar = ignore->get_ancestor(GTK_TYPE_INFO_BAR);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->get_visible());
  ignore->clicked();
  EXPECT_FALSE(bar->get_visible());
  for (const char* type : {"inode/directory", "x-scheme-handler/trash"}) {
    auto chosen = Gio::AppInfo::get_default_for_type(type, false);
    ASSERT_TRUE(chosen) << type;
    EXPECT_EQ(chosen->get_id(), "other-files.desktop") << type;
  }
}

}  // namespace
