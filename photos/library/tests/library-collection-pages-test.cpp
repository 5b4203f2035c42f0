// The Library's collection pages over a real library: which media each page keeps and when it takes
// them in or lets them go, what its search bar offers, the welcome page an empty page puts up, the
// actions a selection allows, rotation through the window's undo history, and opening a photo.
#include <gtkmm/toolbar.h>

#include "photos/commands/command-manager.h"
#include "photos/config/config-facade.h"
#include "photos/imaging/pixel-transformation-bundle.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/library-collection-pages.h"
#include "photos/pages/library-photo/library-photo-page.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/pages/collection/library-navigation.h"
#include "photos/pages/media/tests/media-page-fixture.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

// After the toolkit's C++ headers: the X headers' macros clash with their names.
#include <gdk/gdkx.h>

namespace {

using Strings = std::vector<std::string>;

// Pages under test are locals of each case, while the host window belongs to the fixture. The
// navigation hooks and the copied colour adjustments are global, so they are put back around each
// case.
class CollectionPages : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    LibraryTest::Library::SetUp();
    // A fresh object drops whatever hooks were set earlier, so a case sees only those it installs.
    LibraryNavigation::get() = LibraryNavigation();
  }
  void TearDown() override {
    window.reset();
    // The hooks hold references to locals of the finished case, so they must not stay installed
    // for the next one.
    LibraryNavigation::get() = LibraryNavigation();
    // Left set, the copied adjustments would make PasteColorAdjustments sensitive in a later case.
    PixelTransformationBundle::set_copied_color_adjustments(nullptr);
    LibraryTest::Library::TearDown();
    ConfigFacade::internal_reset();
  }

  // A row over a real picture, so the tiles show it.
  PhotoID picture(const std::string& name) {
    jpeg(name);
    return row(name);
  }
  // Changes the stored format in the database file directly, through the sqlite3 tool, so it
  // belongs before load(). Unlike picture(), it makes no JPEG.
  PhotoID raw(const std::string& name) {
    const PhotoID id = row(name);
    Halcyra::Test::run_checked({"sqlite3", dir + "/photo.db",
                                "UPDATE PhotoTable SET file_format = " +
                                    std::to_string(static_cast<int>(PhotoFileFormat::RAW)) +
                                    " WHERE id = " + std::to_string(id.id)});
    return id;
  }
  std::shared_ptr<LibraryPhoto> photo(PhotoID id) { return std::dynamic_pointer_cast<LibraryPhoto>(photos->fetch(id)); }

  // Sorted, so cases compare which media a page holds and not how the view orders them: rows added
  // as harbour, meadow, dunes come back as dunes, harbour, meadow.
  static Strings titles(Page& page) {
    Strings names;
    for (const auto& object : page.get_view()->get_all())
      names.push_back(std::static_pointer_cast<DataView>(object)->get_source()->get_name());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The page current in a main window, as the library window shows it.
  void show(CollectionPage& page) {
    window = std::make_unique<MediaPageTest::PageHost>();
    window->show_page(page);
    // Mapping is finished by the X server's events, so it is waited for before the page is told it
    // is ready. The idle run afterwards lets queued work settle before the case looks at the page.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
    page.ready();
    run_until_idle();
  }
  // Indexes are places in the view, which need not follow the order in which the rows were added.
  void select(Page& page, std::initializer_list<int> indexes) {
    page.get_view()->unselect_all();
    for (int i : indexes) {
      auto view = std::static_pointer_cast<DataView>(page.get_view()->get_at(i));
      // select_marked adds to the selection, so {0, 1} ends with both tiles selected; this is also
      // why everything is unselected first.
      page.get_view()->select_marked(*page.get_view()->mark(view));
    }
    run_until_idle();
  }

  // Keys from the X server, as a keyboard gives them: the page reads the modifiers' state there.
  void x_keys(std::vector<std::string> args) {
    const auto xid = gdk_x11_window_get_xid(window->get_window()->gobj());
    // Keys go to the window under the pointer, so the pointer is moved inside the host before they
    // are sent. Needs a host that is already mapped.
    Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(xid), "50", "50"});
    // Callers give only the xdotool subcommand: {"key", "Return"} runs as "xdotool key Return".
    args.insert(args.begin(), "xdotool");
    Halcyra::Test::run_checked(args);
  }

  // Null until a case shows a page; x_keys() and press_key need it set.
  std::unique_ptr<MediaPageTest::PageHost> window;
};

TEST_F(CollectionPages, EachPageKeepsItsMediaAndFollowsFlagging) {
  const PhotoID jpeg = picture("harbour.jpg");
  picture("meadow.png");
  raw("dunes.cr2");
  load();
  // All five pages exist before anything is flagged, so the flagged page has to follow the change
  // while it is alive.
  LibraryPhotosPage photos_page;
  LibraryRawsPage raws_page;
  FlaggedPage flagged_page;
  LastImportPage last_import_page;
  LibraryMainPage main_page;
  // The raw file is left out here, yet the last import and main pages below hold it together with
  // the two others.
  EXPECT_EQ(titles(photos_page), (Strings{"harbour.jpg", "meadow.png"}));
  EXPECT_EQ(titles(raws_page), (Strings{"dunes.cr2"}));
  EXPECT_EQ(titles(flagged_page), Strings{});
  EXPECT_EQ(titles(last_import_page), (Strings{"dunes.cr2", "harbour.jpg", "meadow.png"}));
  EXPECT_EQ(titles(main_page), (Strings{"dunes.cr2", "harbour.jpg", "meadow.png"}));
  EXPECT_EQ(main_page.get_back_name(), "All Photos");
  EXPECT_EQ(raws_page.get_back_name(), "Raws");

  // Flagging takes the photo in without a rebuild of the page; unflagging lets it go.
  photo(jpeg)->mark_flagged();
  EXPECT_EQ(titles(flagged_page), (Strings{"harbour.jpg"}));
  photo(jpeg)->mark_unflagged();
  EXPECT_EQ(titles(flagged_page), Strings{});

  // Only the last import's page offers the flag filter.
  struct Case {
    CheckerboardPage* page;
    int criteria;
  };
  // The criteria are bits joined with |, and they are compared for equality, so a flag filter
  // offered by one of the first three pages would fail the case as surely as one lacking on the
  // last.
  const int no_flag = SEARCH_FILTER_CRITERIA_TEXT | SEARCH_FILTER_CRITERIA_MEDIA | SEARCH_FILTER_CRITERIA_RATING;
  for (const Case& c : {Case{&photos_page, no_flag}, Case{&raws_page, no_flag}, Case{&flagged_page, no_flag},
                        Case{&last_import_page, no_flag | SEARCH_FILTER_CRITERIA_FLAG}}) {
    SCOPED_TRACE(c.page->get_page_name());
    EXPECT_EQ(c.page->get_search_view_filter()->get_criteria(), c.criteria);
  }
}

TEST_F(CollectionPages, AnEmptyPhotosOrRawsPageShowsTheWelcomePageWithItsImportItems) {
  picture("harbour.jpg");
  load();
  Strings asked;
  // Each request becomes one line, such as "show Title|Subtitle|items". Hiding with an empty title
  // and subtitle gives "hide |", which is what is expected further down.
  LibraryNavigation::get().toggle_welcome_page = [&](bool show, const std::string& title, const std::string& subtitle,
                                                      bool items) {
    asked.push_back(std::string(show ? "show " : "hide ") + title + "|" + subtitle + (items ? "|items" : ""));
    return true;
  };
  LibraryRawsPage raws_page;
  show(raws_page);
  ASSERT_FALSE(asked.empty());
  // Only the last request counts here, since it decides what the user is left with; earlier ones
  // may differ.
  EXPECT_EQ(asked.back(), "show Add Some Photos|No Photos were found in your library.|items");

  // The photos page has a photo: the welcome page goes when it is shown.
  asked.clear();
  LibraryPhotosPage photos_page;
  // show() builds the new host before its assignment destroys the old one, so the old host is
  // dropped first to keep the two from existing together.
  window.reset();
  show(photos_page);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), "hide |");
  // The last request alone would not reveal a welcome page that was put up and then hidden again,
  // so the whole record is searched.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "show Add Some Photos|No Photos were found in your library.|items"),
            0);
}

TEST_F(CollectionPages, TheSelectionDecidesWhichActionsWork) {
  picture("harbour.jpg");
  picture("meadow.jpg");
  load();
  LibraryPhotosPage page;
  show(page);
  ASSERT_TRUE(page.get_toolbar());
  // Actions that work for one photo as well as for several. Slideshow is the one among them that
  // also works with nothing selected.
  const Strings edits = {"RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically",
                         "Enhance", "Print", "Duplicate", "AdjustDateTime", "Publish", "NewEvent", "Slideshow"};
  struct Case {
    const char* what;
    std::vector<int> selected;
    bool copied;
    Strings sensitive;
  };
  // OpenWith is added for the single photo only; with two selected it must be insensitive.
  const Strings all_edits_and_open = [&] {
    Strings s = edits;
    s.push_back("OpenWith");
    return s;
  }();
  // The last two cases select the same photos and differ only in the copied adjustments, which may
  // change nothing but PasteColorAdjustments.
  for (const Case& c : {Case{"nothing", {}, false, {"Slideshow"}},
                        Case{"one photo", {0}, false, all_edits_and_open},
                        Case{"two photos", {0, 1}, false, edits},
                        Case{"two photos, adjustments copied", {0, 1}, true, edits}}) {
    SCOPED_TRACE(c.what);
    // Set before the selection changes, so that the update the new selection causes already sees
    // the copied state.
    PixelTransformationBundle::set_copied_color_adjustments(
        c.copied ? std::make_shared<PixelTransformationBundle>() : nullptr);
    page.get_view()->unselect_all();
    for (int i : c.selected)
      page.get_view()->select_marked(*page.get_view()->mark(std::static_pointer_cast<DataView>(page.get_view()->get_at(i))));
    run_until_idle();
    // Every name is checked in every case, the insensitive ones too. Revert and
    // CopyColorAdjustments appear in no case's list, so they must stay insensitive throughout.
    for (const char* name : {"RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically",
                             "Enhance", "Print", "Duplicate", "AdjustDateTime", "Publish", "NewEvent", "OpenWith",
                             "Slideshow", "Revert", "CopyColorAdjustments"}) {
      const bool expected = std::find(c.sensitive.begin(), c.sensitive.end(), name) != c.sensitive.end();
      EXPECT_EQ(page.get_action(name)->get_sensitive(), expected) << name;
    }
    // Pasting needs both something copied and something selected: of the four cases only the last
    // has both.
    EXPECT_EQ(page.get_action("PasteColorAdjustments")->get_sensitive(), c.copied && !c.selected.empty());
    EXPECT_EQ(page.get_action("Slideshow")->get_sensitive(), true);
    ASSERT_TRUE(page.get_enhance_button());
    EXPECT_EQ(page.get_enhance_button()->get_sensitive(), !c.selected.empty());
  }
}

TEST_F(CollectionPages, RotatingTheSelectionIsOneUndoableCommand) {
  // The third photo stays unselected throughout, to show that the rotation touches only the
  // selection.
  const PhotoID first = picture("harbour.jpg"), second = picture("meadow.jpg"), third = picture("dunes.jpg");
  load();
  LibraryPhotosPage page;
  show(page);
  auto orientation_of = [&](PhotoID id) { return photo(id)->get_orientation(); };
  // The tiles of the first two photos are found by their source, because the view's order is not
  // tied to the order in which the pictures were made.
  std::vector<int> picked;
  for (int i = 0; i < 3; ++i) {
    auto source = std::static_pointer_cast<DataView>(page.get_view()->get_at(i))->get_source();
    if (source == photo(first) || source == photo(second)) picked.push_back(i);
  }
  ASSERT_EQ(picked.size(), 2u);
  select(page, {picked[0], picked[1]});

  // From TOP_LEFT a clockwise turn gives RIGHT_TOP, while a counterclockwise one gives
  // LEFT_BOTTOM, so the two directions cannot be confused.
  page.activate_action("RotateClockwise");
  EXPECT_EQ(orientation_of(first), Orientation::RIGHT_TOP);
  EXPECT_EQ(orientation_of(second), Orientation::RIGHT_TOP);
  EXPECT_EQ(orientation_of(third), Orientation::TOP_LEFT);
  auto manager = AppWindow::get_command_manager();
  ASSERT_TRUE(manager->get_undo_description());
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Rotate Right");

  // One undo has to bring both photos back, which it would not do if each had its own command.
  manager->undo();
  EXPECT_EQ(orientation_of(first), Orientation::TOP_LEFT);
  EXPECT_EQ(orientation_of(second), Orientation::TOP_LEFT);

  // The bracket keys rotate too: left is the way back from right.
  Halcyra::Test::press_key(*window, GDK_KEY_bracketleft);
  run_until_idle();
  // The photos were back at TOP_LEFT and still selected, so one turn to the left ends at
  // LEFT_BOTTOM.
  EXPECT_EQ(orientation_of(first), Orientation::LEFT_BOTTOM);
  // Read from the table this time, to show that the rotation was stored and not only kept in the
  // photo object.
  EXPECT_EQ(PhotoTable::get_instance()->get_row(first)->orientation, Orientation::LEFT_BOTTOM);
}

TEST_F(CollectionPages, ReturnOnATileOpensItsPhotoUnlessShiftOrCtrlIsHeld) {
  const PhotoID only = picture("harbour.jpg");
  load();
  LibraryPhotosPage page;
  show(page);
  std::vector<std::shared_ptr<Photo>> opened;
  // Records the photo instead of opening a page, so the collection page stays in place and can
  // take the second Return.
  LibraryNavigation::get().switch_to_photo_page = [&](CheckerboardPage& from, const std::shared_ptr<Photo>& p) {
    EXPECT_EQ(&from, &page);
    opened.push_back(p);
  };
  select(page, {0});
  // The page reads Shift from the keyboard's state, so it is held down before Return.
  x_keys({"keydown", "Shift_L"});
  // The key comes through the X server some time after xdotool returns. Return sent before the
  // page knows of Shift would count as a plain one.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return page.get_shift_pressed(); }, 10000));
  x_keys({"key", "Return"});
  x_keys({"keyup", "Shift_L"});
  // Once the release has arrived, the Return sent before it has been delivered as well. The idle
  // run then lets a wrongly opened photo show up before the list is checked for being empty.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !page.get_shift_pressed(); }, 10000));
  run_until_idle();
  EXPECT_TRUE(opened.empty());
  x_keys({"key", "Return"});
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !opened.empty(); }, 10000));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], photo(only));
}

TEST_F(CollectionPages, HoldingCtrlTurnsTheRotateAndFlipButtonsTheOtherWay) {
  picture("harbour.jpg");
  load();
  LibraryPhotosPage page;
  show(page);
  ASSERT_TRUE(page.get_toolbar());
  // Gives the name of the action a toolbar item is tied to, or an empty string when the path has
  // no item or the item no action. The swap is seen in this link, without a click on the button.
  auto related = [&](const char* path) {
    auto* item = page.get_page_ui_widget(path);
    GtkAction* action = item ? gtk_activatable_get_related_action(GTK_ACTIVATABLE(item->gobj())) : nullptr;
    return std::string(action ? gtk_action_get_name(action) : "");
  };
  EXPECT_EQ(related("/CollectionToolbar/ToolRotate"), "RotateClockwise");
  x_keys({"keydown", "Control_L"});
  // The buttons are read only after the page has seen Ctrl go down, and below only after it has
  // seen it come up.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return page.get_ctrl_pressed(); }, 10000));
  EXPECT_EQ(related("/CollectionToolbar/ToolRotate"), "RotateCounterclockwise");
  EXPECT_EQ(related("/CollectionToolbar/ToolFlip"), "FlipVertically");
  x_keys({"keyup", "Control_L"});
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !page.get_ctrl_pressed(); }, 10000));
  EXPECT_EQ(related("/CollectionToolbar/ToolRotate"), "RotateClockwise");
  EXPECT_EQ(related("/CollectionToolbar/ToolFlip"), "FlipHorizontally");
}

}  // namespace

namespace {

// The photo page opened from the photos page: its keys, and trashing the last photo.
TEST_F(CollectionPages, ThePhotoPageGoesBackOnItsKeysAndLeavesWhenItsLastPhotoIsTrashed) {
  // Paired with Slideshow::terminate() at the end of the case.
  Slideshow::init();
  const PhotoID only = picture("harbour.jpg");
  load();
  LibraryPhotosPage photos_page;
  Strings asked;
  auto& navigation = LibraryNavigation::get();
  // The hooks only record what was asked for. The photo page thus stays up after each way back,
  // and the same page can take the next key.
  navigation.switch_to_page = [&](Page& page) { asked.push_back("page " + page.get_page_name()); };
  navigation.switch_to_library_page = [&] { asked.push_back("library"); };
  navigation.set_page_switching_enabled = [&](bool on) { asked.push_back(on ? "switching on" : "switching off"); };

  LibraryPhotoPage page;
  // The page remembers the photos page as its controller, and that is the page the back keys must
  // ask for.
  page.display_for_collection(photos_page, photo(only));
  window = std::make_unique<MediaPageTest::PageHost>();
  window->show_page(page);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
  // The steps of show() are written out here because this page is given the focus rather than told
  // it is ready.
  page.grab_focus();
  run_until_idle();
  EXPECT_EQ(page.get_controller_page(), &photos_page);

  // The record is emptied for each key, so each of the three has to ask for the page exactly once
  // by itself.
  for (guint key : {GDK_KEY_Escape, GDK_KEY_Return, GDK_KEY_KP_Enter}) {
    asked.clear();
    Halcyra::Test::press_key(*window, key);
    run_until_idle();
    EXPECT_EQ(asked, (Strings{"page Photos"})) << gdk_keyval_name(key);
  }
  // The rating keys rate the photo shown.
  Halcyra::Test::press_key(*window, GDK_KEY_4);
  run_until_idle();
  EXPECT_EQ(photo(only)->get_rating(), Rating::FOUR);

  // Delete trashes it (it leaves the library's photos for the trash); alone on the page, the page
  // gives way to the library's photos.
  auto shown = photo(only);
  asked.clear();
  Halcyra::Test::press_key(*window, GDK_KEY_Delete);
  run_until_idle();
  EXPECT_TRUE(shown->is_trashed());
  // The photo has left the library's collection, so looking it up gives null; `shown` was taken
  // beforehand to keep hold of the object.
  EXPECT_EQ(photo(only), nullptr);
  // The order matters: switching is turned off and on again before the library is asked for, and
  // the last request leaves it on.
  EXPECT_EQ(asked, (Strings{"switching off", "switching on", "library", "switching on"}));
  AppWindow::get_command_manager()->undo();
  EXPECT_FALSE(shown->is_trashed());
  // Undo puts the same object back, not a new one made from the row, so pointers held elsewhere
  // stay valid.
  EXPECT_EQ(photo(only), shown);

  // No read of the page's caches outlives the library.
  window.reset();
  // Ends the page's shared caches while the library is still loaded; draining the main loop then
  // lets work already queued run out before the case ends.
  EditingHostPage::terminate();
  Halcyra::Test::drain_main_loop();
  Slideshow::terminate();
}

}  // namespace
