#pragma once
// A window of this process with its places sidebar over a volume monitor of made-up devices, for
// the sidebar's tests.
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <memory>
#include <string>
#include <vector>

#include "files/src/application.h"
#include "files/src/tests/application-end.h"
#include "files/src/tests/fake-volume-monitor.h"
#include "files/src/view/places-sidebar.h"
#include "files/src/view/window.h"
#include "platform/files-core/core/vindle-bookmark-list.h"
#include "tests/support/gtk-input.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace Halcyra::Test {

inline const Vindle::AbstractSidebar::Columns& cols() { return Vindle::AbstractSidebar::columns(); }

class Sidebar : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::install(true);
    Halcyra::Test::init_gtk();
    root = Halcyra::Test::make_temp_subdir("places");
    for (const char* sub : {"/a", "/b", "/usb", "/stick", "/local"}) g_mkdir_with_parents((root + sub).c_str(), 0700);
    Vindle::PlacesSidebar::set_volume_monitor(volumes.get());
  }
  void TearDown() override {
    window.reset();
    FilesTest::end_application(application);
    Vindle::PlacesSidebar::set_volume_monitor({});
    // Read at the next case's start from that case's bookmarks file.
    Vindle::BookmarkList::reset_for_tests();
  }
  std::string uri(const std::string& sub) { return Glib::filename_to_uri(root + sub); }
  void write_bookmarks(const std::string& text) {
    const std::string dir = Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0");
    g_mkdir_with_parents(dir.c_str(), 0700);
    Glib::file_set_contents(Glib::build_filename(dir, "bookmarks"), text);
  }
  // The bookmarks are read when the application starts: a test writes them first.
  void open_window() {
    application = Vindle::Application::create();
    application->register_application();
    window = std::make_unique<Vindle::View::Window>(*application.get());
    window->add_tab(Gio::File::create_for_path(root), 1);
    window->show();
    ASSERT_TRUE(run_until([&] { return window->get_mapped() && sidebar().get_tree_view().get_realized(); }));
  }
  Vindle::PlacesSidebar& sidebar() { return window->get_sidebar(); }
  Glib::RefPtr<Gtk::TreeStore> store() { return sidebar().get_store(); }
  // The rows, children indented by two spaces.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& category : store()->children()) {
      out.push_back(Glib::ustring(category[cols().name]));
      for (const auto& row : category.children()) out.push_back("  " + Glib::ustring(row[cols().name]));
    }
    return out;
  }
  Gtk::TreeModel::iterator row_named(const std::string& name) {
    Gtk::TreeModel::iterator found;
    store()->foreach_iter([&](const Gtk::TreeModel::iterator& it) {
      if (Glib::ustring((*it)[cols().name]) != name) return false;
      found = it;
      return true;
    });
    return found;
  }
  // Whether the row is drawn where the tree view takes clicks for it (rows are measured lazily).
  bool laid_out(const std::string& name) {
    return run_until([&] {
      auto& tree = sidebar().get_tree_view();
      auto it = row_named(name);
      if (!it) return false;
      Gdk::Rectangle rect;
      tree.get_cell_area(store()->get_path(it), *tree.get_column(0), rect);
      Gtk::TreeModel::Path at;
      Gtk::TreeViewColumn* column = nullptr;
      int cx = 0, cy = 0;
      return rect.get_height() > 0 &&
             tree.get_path_at_pos(rect.get_x() + 4, rect.get_y() + rect.get_height() / 2, at, column, cx, cy) &&
             at == store()->get_path(it);
    });
  }
  // A click of the first button at (x, y) of the tree view's rows.
  void click(int x, int y) {
    GdkWindow* bin = sidebar().get_tree_view().get_bin_window()->gobj();
    send_button(bin, GDK_BUTTON_PRESS, x, y, 1);
    send_button(bin, GDK_BUTTON_RELEASE, x, y, 1);
  }

  FakeVolumeMonitor volumes;
  Glib::RefPtr<Vindle::Application> application;
  std::unique_ptr<Vindle::View::Window> window;
  std::string root;
};

}  // namespace Halcyra::Test
