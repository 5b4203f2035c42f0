/*
 * Runs a MediaPage inside a real, mapped application window, so that a test can send it keys and
 * read back the result. A test calls open first: it fills the library, builds the page, feeds the
 * page's view from the library's sources and shows the page in the host window. After that, key
 * and select act on the page and drain the main loop before they return, so that expectations see
 * settled actions and labels.
 */
#pragma once
// A media page over the grid's library of real photos, current in an application window, with its
// sort order kept in the test instead of the configuration.
#include <gtkmm/box.h>

#include "photos/commands/command-manager.h"
#include "photos/config/config-facade.h"
#include "photos/pages/checkerboard/tests/grid-library.h"
#include "photos/pages/media/media-page.h"
#include "photos/windows/app-window.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace MediaPageTest {

class TestMediaPage : public MediaPage {
 public:
  // The filter already has its value here: default member initialisers run after the MediaPage
  // constructor and before this body.
  TestMediaPage() : MediaPage("Media") { get_view()->install_view_filter(filter); }
  void on_export() override { ++exports; }
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override {
    ascending = sort_ascending;
    sort_by = sort;
  }
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override {
    sort_ascending = ascending;
    sort = sort_by;
  }
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return filter; }

  std::shared_ptr<GridTest::AllCriteriaFilter> filter = std::make_shared<GridTest::AllCriteriaFilter>();
  int exports = 0;
  bool sort_ascending = true;
  MediaPageSortBy sort = MediaPageSortBy::EXPOSURE_DATE;
};

class PageHost : public AppWindow {
 public:
  PageHost() : AppWindow(Mode::LIBRARY) {
    construct_common();
    add(box);
    set_default_size(900, 700);
  }
  // The test owns the page, so it is switched out and taken from the box before the box is
  // destroyed.
  ~PageHost() override {
    if (Page* page = get_current_page()) {
      page->switching_from();
      box.remove(*page);
    }
    clear_current_page();
  }
  void on_fullscreen() override {}
  std::string get_app_role() override { return "Test"; }
  void on_quit() override {}

  void show_page(Page& page) {
    box.pack_start(page, true, true);
    show_all();
    set_current_page(page);
    page.switched_to();
  }

  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 0};
};

class MediaPageWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    library = std::make_unique<GridTest::Library>(Halcyra::Test::make_temp_subdir("library"));
    // Set before open builds the page, so that tests start from a thumbnail size of 128.
    ConfigFacade::get_instance()->set_photo_thumbnail_scale(128);
  }
  // The window goes first because ~PageHost still calls into the current page; the page goes
  // before the library that feeds its view.
  void TearDown() override {
    window.reset();
    page.reset();
    library.reset();
    ConfigFacade::internal_reset();
  }

  void open(const GridTest::MediaMix& mix) {
    library->add(mix);
    page = std::make_unique<TestMediaPage>();
    monitor = page->get_view()->monitor_source_collection(library->sources, std::make_shared<ThumbnailViewManager>(),
                                                          nullptr, library->sources->get_all());
    window = std::make_unique<PageHost>();
    window->show_page(*page);
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
    settle();
  }
  // Lets the page's pending idle work (action updates, layout) run.
  static void settle() {
    // FALSE keeps the iteration from blocking: the loop ends as soon as no source is ready, so a
    // timeout that is not yet due is not waited for.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  void key(guint keyval, guint state = 0) {
    Halcyra::Test::press_key(*window, keyval, state);
    settle();
  }
  std::shared_ptr<Thumbnail> tile(int index) {
    return std::static_pointer_cast<Thumbnail>(page->get_view()->get_at(index));
  }
  // Replaces the selection. The indexes are positions in the view at this moment, not in
  // library->photos.
  void select(std::initializer_list<int> indexes) {
    page->get_view()->unselect_all();
    for (int i : indexes) page->get_view()->select_marked(*page->get_view()->mark(tile(i)));
    settle();
  }
  bool sensitive(const std::string& action) { return page->get_action(action)->get_sensitive(); }
  std::string label(const std::string& action) { return page->get_action(action)->property_label().get_value(); }

  std::unique_ptr<GridTest::Library> library;
  std::unique_ptr<TestMediaPage> page;
  std::unique_ptr<PageHost> window;
  std::shared_ptr<ViewCollectionMonitor> monitor;
};

}  // namespace MediaPageTest
