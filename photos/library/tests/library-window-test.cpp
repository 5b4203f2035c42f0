// The library window in this process on a real library, driven by clicks on its sidebar and by its
// accelerators: the sidebar's Library section, page switching and its fallbacks, and the search bar
// with the filters it installs.
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/toggleaction.h>

#include "photos/config/config-facade.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/library-window.h"
#include "photos/main/app-dirs.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/preferences/preferences-dialog.h"
#include "tests/support/drawn-pixels.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Lines = std::vector<std::string>;

class LibraryWindowTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    LibraryTest::Library::SetUp();
    Halcyra::Test::init_gtk();
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
  }
  void TearDown() override {
    PreferencesDialog::internal_reset();
    window.reset();
    LibraryTest::Library::TearDown();
  }

  void open() {
    load();
    window = std::make_unique<LibraryWindow>();
    window->set_default_size(1000, 700);
    window->show_all();
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
    Halcyra::Test::drain_main_loop();
  }

  Lines sidebar_rows() {
    Lines rows;
    SidebarTree& tree = window->get_sidebar_tree();
    for (const auto& top : tree.get_row_entries()) {
      rows.push_back(tree.get_row_content(*top)->markup);
      for (const auto& e : tree.get_row_entries(top.get())) rows.push_back("  " + tree.get_row_content(*e)->markup);
    }
    return rows;
  }

  // A click in the middle of the entry's row, as the X server delivers it.
  void click(SidebarEntry& entry) {
    Halcyra::Test::drain_main_loop();
    SidebarTree& tree = window->get_sidebar_tree();
    Gtk::TreePath path;
    const auto top = tree.get_row_entries();
    for (size_t i = 0; i < top.size(); ++i) {
      if (top[i].get() == &entry) path = Gtk::TreePath(std::to_string(i));
      const auto children = tree.get_row_entries(top[i].get());
      for (size_t j = 0; j < children.size(); ++j)
        if (children[j].get() == &entry) path = Gtk::TreePath(std::to_string(i) + ":" + std::to_string(j));
    }
    ASSERT_FALSE(path.empty()) << entry.to_string();
    Gdk::Rectangle area;
    tree.get_cell_area(path, *tree.get_column(0), area);
    GdkWindow* bin = tree.get_bin_window()->gobj();
    const double x = area.get_x() + area.get_width() / 2.0, y = area.get_y() + area.get_height() / 2.0;
    Halcyra::Test::send_button(bin, GDK_BUTTON_PRESS, x, y, 1);
    Halcyra::Test::send_button(bin, GDK_BUTTON_RELEASE, x, y, 1);
    Halcyra::Test::drain_main_loop();
  }

  void key(guint keyval) {
    Halcyra::Test::press_key(*window, keyval);
    Halcyra::Test::drain_main_loop();
  }

  Page& photos_page() { return window->get_library_branch()->get_photos_entry()->get_page(); }
  bool search_bar_active() {
    auto action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(AppWindow::get_common_action("CommonDisplaySearchbar"));
    return action && action->get_active();
  }

  std::unique_ptr<LibraryWindow> window;
};

TEST_F(LibraryWindowTest, TheSidebarShowsTheLibraryAndTheCursorFollowsTheCurrentPage) {
  jpeg("a.jpg");
  row("a.jpg");
  open();
  // The photo belongs to no event.
  EXPECT_EQ(sidebar_rows(),
            (Lines{"<b>Library</b>", "  Photos", "  Raw Photos", "  Last Import", "  Trash", "<b>Events</b>", "  No Event"}));
  EXPECT_EQ(window->get_current_page(), &photos_page());
  EXPECT_TRUE(window->get_sidebar_tree().is_selected(*window->get_library_branch()->get_photos_entry()));
  EXPECT_EQ(window->get_title(), "Photos");
  EXPECT_EQ(window->get_top_display().get_title_label().get_text(), "Photos");
  EXPECT_EQ(window->get_page_notebook().get_n_pages(), 1);
  EXPECT_GE(window->get_page_notebook().get_width(), LibraryWindow::get_PAGE_MIN_WIDTH());

  // A click on an entry makes its page, which joins the notebook and becomes current.
  auto raws = window->get_library_branch()->get_raws_entry();
  click(*raws);
  ASSERT_TRUE(raws->has_page());
  EXPECT_EQ(window->get_current_page(), &raws->get_page());
  EXPECT_EQ(window->get_page_notebook().get_n_pages(), 2);
  EXPECT_EQ(window->get_page_notebook().get_nth_page(window->get_page_notebook().get_current_page()),
            &raws->get_page());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_title() == "Raws"; }, 10000));
  EXPECT_EQ(window->get_top_display().get_title_label().get_text(), "Raws");

  // Back to a page made before: no new page.
  click(*window->get_library_branch()->get_photos_entry());
  EXPECT_EQ(window->get_current_page(), &photos_page());
  EXPECT_EQ(window->get_page_notebook().get_n_pages(), 2);

  // While switching is off the current page stays, whatever the sidebar asks.
  window->set_page_switching_enabled(false);
  click(*raws);
  EXPECT_EQ(window->get_current_page(), &photos_page());
  window->set_page_switching_enabled(true);
}

TEST_F(LibraryWindowTest, WhenTheCurrentPagesEntryGoesThePhotosPageTakesOver) {
  jpeg("a.jpg");
  const PhotoID id = row("a.jpg");
  open();
  auto photo = photos->fetch(id);
  photo->mark_flagged();
  auto flagged = window->get_library_branch()->get_flagged_entry();
  click(*flagged);
  ASSERT_EQ(window->get_current_page(), &flagged->get_page());
  EXPECT_EQ(window->get_page_notebook().get_n_pages(), 2);

  // Unflagging the last flagged photo takes the entry out, and its page with it, even while
  // switching is off.
  window->set_page_switching_enabled(false);
  photo->mark_unflagged();
  window->set_page_switching_enabled(true);
  EXPECT_EQ(window->get_current_page(), &photos_page());
  EXPECT_FALSE(flagged->has_page());
  EXPECT_EQ(window->get_page_notebook().get_n_pages(), 1);
  EXPECT_TRUE(window->get_sidebar_tree().is_selected(*window->get_library_branch()->get_photos_entry()));
  EXPECT_EQ(sidebar_rows(),
            (Lines{"<b>Library</b>", "  Photos", "  Raw Photos", "  Last Import", "  Trash", "<b>Events</b>", "  No Event"}));
}

TEST_F(LibraryWindowTest, TheSearchBarTogglesWithoutPilingUpFilters) {
  jpeg("a.jpg");
  row("a.jpg");
  open();
  auto view = photos_page().get_view();
  int installed = 0;
  view->signal_view_filter_installed().connect([&](ViewFilter&) { ++installed; });
  auto raws = window->get_library_branch()->get_raws_entry();

  // F8 shows and hides the bar, over and over, on pages left and visited again.
  for (int round = 0; round < 4; ++round) {
    key(GDK_KEY_F8);
    EXPECT_TRUE(search_bar_active());
    EXPECT_TRUE(window->get_search_toolbar().get_reveal_child());
    // Typing goes into the bar once it is on screen.
    Gtk::Widget* entry = &window->get_search_toolbar().get_search_entry();
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return window->get_focus() == entry; }, 10000));
    EXPECT_EQ(window->get_search_toolbar().get_view_filter(),
              dynamic_cast<CheckerboardPage&>(photos_page()).get_search_view_filter());
    key(GDK_KEY_F8);
    EXPECT_FALSE(search_bar_active());
    EXPECT_FALSE(window->get_search_toolbar().get_reveal_child());
    click(*raws);
    click(*window->get_library_branch()->get_photos_entry());
  }
  // The page's own filter was there from the start; the one that lets all through came once.
  EXPECT_LE(installed, 1);
}

TEST_F(LibraryWindowTest, AFilterThatHidesItemsShowsTheSearchBar) {
  jpeg("beach.jpg");
  jpeg("forest.jpg", "green");
  row("beach.jpg");
  row("forest.jpg");
  open();
  auto& page = dynamic_cast<CheckerboardPage&>(photos_page());
  ASSERT_EQ(page.get_view()->get_count(), 2);
  ASSERT_FALSE(search_bar_active());

  // Visited again, the page's filter is still followed.
  click(*window->get_library_branch()->get_raws_entry());
  click(*window->get_library_branch()->get_photos_entry());
  auto filter = page.get_search_view_filter();
  filter->set_search_filter(std::string("beach"));
  filter->refresh();
  EXPECT_EQ(page.get_view()->get_count(), 1);
  EXPECT_TRUE(search_bar_active());
  EXPECT_TRUE(window->get_search_toolbar().get_reveal_child());

  // Clearing the filter leaves the bar on.
  filter->clear_search_filter();
  filter->refresh();
  EXPECT_EQ(page.get_view()->get_count(), 2);
  EXPECT_TRUE(search_bar_active());
}

TEST_F(LibraryWindowTest, PaneDividersComeFromTheSettingsAndGoBackAtQuit) {
  auto config = ConfigFacade::get_instance();
  config->set_sidebar_position(220);
  config->set_metadata_sidebar_position(0);
  config->set_display_metadata_sidebar(true);
  open();
  EXPECT_EQ(window->get_main_split().get_position(), 220);
  // A saved 0 leaves the divider where the pane sizes put it.
  EXPECT_GT(window->get_page_split().get_position(), 0);
  EXPECT_TRUE(window->get_metadata_pane().get_visible());

  key(GDK_KEY_F9);
  EXPECT_FALSE(window->get_sidebar_column().get_visible());
  EXPECT_FALSE(config->get_display_sidebar());
  key(GDK_KEY_F10);
  EXPECT_FALSE(window->get_metadata_pane().get_visible());
  EXPECT_FALSE(config->get_display_metadata_sidebar());

  window->get_main_split().set_position(260);
  window->on_quit();
  EXPECT_EQ(config->get_sidebar_position(), 260);
  EXPECT_EQ(config->get_metadata_sidebar_position(), window->get_page_split().get_position());
}

TEST_F(LibraryWindowTest, TheWelcomePageStandsInForThePagesAndItsSecondItemOpensThePreferences) {
  open();
  window->toggle_welcome_page(true, "Nothing here yet", "Import some photos", true);
  Obsidra::Widgets::Welcome* welcome = window->get_welcome_page();
  ASSERT_TRUE(welcome);
  EXPECT_EQ(window->get_page_frame().get_child(), welcome);
  EXPECT_EQ(welcome->get_title(), "Nothing here yet");
  ASSERT_EQ(welcome->get_item_count(), 2);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return welcome->get_item(1).get_mapped(); }, 10000));
  // Each item's icon is drawn from the installed theme or the program's own folder, not as the
  // missing-icon picture.
  for (int i = 0; i < welcome->get_item_count(); ++i) {
    SCOPED_TRACE(i);
    auto* grid = dynamic_cast<Gtk::Grid*>(welcome->get_item(i).get_child());
    ASSERT_TRUE(grid);
    auto* image = dynamic_cast<Gtk::Image*>(grid->get_child_at(0, 0));
    ASSERT_TRUE(image);
    const std::string shown = Halcyra::Test::drawn_pixels(*image);
    const Glib::ustring name = image->property_icon_name();
    image->set_from_icon_name("image-missing", Gtk::ICON_SIZE_DIALOG);
    EXPECT_NE(shown, Halcyra::Test::drawn_pixels(*image)) << name << " is drawn as the missing-icon picture";
    image->set_from_icon_name(name, Gtk::ICON_SIZE_DIALOG);
  }

  Gtk::Button& item = welcome->get_item(1);
  Halcyra::Test::drain_main_loop();
  GdkWindow* input = gtk_button_get_event_window(GTK_BUTTON(item.gobj()));
  const double x = item.get_allocated_width() / 2.0, y = item.get_allocated_height() / 2.0;
  Halcyra::Test::send_button(input, GDK_BUTTON_PRESS, x, y, 1);
  Halcyra::Test::send_button(input, GDK_BUTTON_RELEASE, x, y, 1);
  ASSERT_TRUE(Halcyra::Test::run_until(
      [] { return PreferencesDialog::get_instance() && PreferencesDialog::get_instance()->get_dialog().get_mapped(); },
      10000));

  // Without the items, and then the pages again.
  window->toggle_welcome_page(true, "No matches", "", false);
  EXPECT_EQ(window->get_welcome_page()->get_item_count(), 0);
  window->toggle_welcome_page(false);
  EXPECT_EQ(window->get_welcome_page(), nullptr);
  EXPECT_NE(window->get_page_frame().get_child(), nullptr);
  EXPECT_TRUE(window->get_page_notebook().is_ancestor(*window->get_page_frame().get_child()));
}

}  // namespace
