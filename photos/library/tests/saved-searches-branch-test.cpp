// The Smart Albums section, the saved-search dialog and the saved search page on a real library: the
// dialog driven as a user fills it in, what it stores, and the photos the page then lists.
#include <gtkmm/button.h>

#include "photos/commands/command-manager.h"
#include "photos/dialogs/saved-search-dialog.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/library-window.h"
#include "photos/library/saved-searches-branch.h"
#include "photos/main/app-dirs.h"
#include "photos/media/saved-search-table.h"
#include "photos/pages/media/tests/media-page-fixture.h"
#include "photos/pages/saved-search/saved-search-page.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Lines = std::vector<std::string>;
using Container = SavedSearchDialog::SearchRowContainer;

// Fixture for the branch and the dialog: a library of five photos, p0.jpg to p4.jpg, an empty
// search table and a host window. Tests make searches through the dialog or straight through the
// table, then read the result back from the branch, the table or a page.
class SavedSearchesTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    Halcyra::Test::init_gtk();
    // The rows are stored before load(), and their names are the ones photo(i) looks for, so i
    // runs from 0 to 4.
    for (int i = 0; i < 5; ++i) row("p" + std::to_string(i) + ".jpg");
    load();
    window = std::make_unique<MediaPageTest::PageHost>();
    manager = AppWindow::get_command_manager();
    table = SavedSearchTable::get_instance();
  }
  void TearDown() override {
    // The window goes first, then the table's instance, and the library they were built on goes
    // last: the reverse of SetUp().
    window.reset();
    SavedSearchTable::internal_reset();
    Library::TearDown();
  }
  Lines shown(SearchesBranch& branch) {
    Lines names;
    // get_children() can give null for a root without entries; the list of names then stays empty,
    // so an empty section compares equal to Lines{}.
    if (auto children = branch.get_children(*branch.get_root()))
      for (const auto& e : *children) names.push_back(e->get_sidebar_name());
    return names;
  }
  std::shared_ptr<LibraryPhoto> photo(int i) {
    // Searched by file name, so that nothing depends on the order of get_all(). The result is null
    // for a number without a photo, and callers use it unchecked.
    for (const auto& object : photos->get_all()) {
      auto p = std::dynamic_pointer_cast<LibraryPhoto>(object);
      if (p->get_basename() == "p" + std::to_string(i) + ".jpg") return p;
    }
    return nullptr;
  }
  // The file names of a page's photos, sorted so that tests compare which photos are listed and
  // not the order of the view.
  static Lines names(Page& page) {
    Lines all;
    for (const auto& object : page.get_view()->get_all())
      all.push_back(
          std::dynamic_pointer_cast<MediaSource>(std::static_pointer_cast<DataView>(object)->get_source())
              ->get_basename());
    std::sort(all.begin(), all.end());
    return all;
  }
  // The type entry of a row by its display text, as the user picks it.
  static void choose_type(Container& row, const std::string& text) {
    // set_active() wants a position, so the model is walked with a counter until column 0 holds
    // the text: "Title", the last of eleven types, gives 10. An unknown text fails the test but
    // does not end it, and the row keeps its type.
    auto& combo = row.get_type_combo();
    auto model = combo.get_model();
    int index = 0;
    for (auto it = model->children().begin(); it != model->children().end(); ++it, ++index) {
      Glib::ustring value;
      it->get_value(0, value);
      if (value == text) {
        combo.set_active(index);
        return;
      }
    }
    ADD_FAILURE() << "no type " << text;
  }
  // The row's combo boxes and entries in the order they are shown.
  static std::vector<Gtk::Widget*> choices(Container& row) {
    // Hidden widgets are included, so positions do not shift when a context hides an entry. In a
    // text row 0 is the context and 1 the entry; the combo of types is not among them. Callers ask
    // again after choose_type(), because the widgets depend on the type.
    std::vector<Gtk::Widget*> widgets;
    for (Gtk::Widget* child : row.get_row().get_widget().get_children())
      if (dynamic_cast<Gtk::ComboBox*>(child) || dynamic_cast<Gtk::Entry*>(child)) widgets.push_back(child);
    return widgets;
  }
  static Gtk::ComboBox& combo(Container& row, size_t index) {
    // A wrong position or kind of widget throws here, from at() or from the cast to a reference,
    // and so ends the test.
    return dynamic_cast<Gtk::ComboBox&>(*choices(row).at(index));
  }
  static std::vector<std::string> visible(Container& row) {
    // get_visible() is the widget's own flag and does not need a shown parent, so the row can be
    // checked before the dialog is shown.
    std::vector<std::string> kinds;
    for (Gtk::Widget* child : row.get_row().get_widget().get_children())
      if (child->get_visible()) kinds.push_back(G_OBJECT_TYPE_NAME(child->gobj()));
    return kinds;
  }
  static void press(SavedSearchDialog& dialog, Gtk::Button& button) {
    // The key is sent to the dialog, not to the button, so the focus decides which button takes
    // it. Running until idle lets the button's handlers finish before the caller looks at the
    // result.
    button.grab_focus();
    Halcyra::Test::press_key(dialog.get_dialog(), GDK_KEY_Return);
    run_until_idle();
  }
  static Gtk::Button* response_button(SavedSearchDialog& dialog, const std::string& label) {
    // Null when no button has exactly this label, which the edit dialog's test uses to show that
    // there is no "Cancel".
    for (Gtk::Widget* child : dialog.get_dialog().get_action_area()->get_children())
      if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label)
        return button;
    return nullptr;
  }

  std::unique_ptr<MediaPageTest::PageHost> window;
  std::shared_ptr<CommandManager> manager;
  // A test that resets the table must fetch this again: the pointer keeps the instance from before
  // the reset.
  std::shared_ptr<SavedSearchTable> table;
};

TEST_F(SavedSearchesTest, BranchListsSearchesByNameAndRenamesRefuseTakenNames) {
  SearchesBranch branch;
  EXPECT_EQ(branch.get_root()->get_sidebar_name(), "Smart Albums");
  EXPECT_EQ(shown(branch), Lines{});
  EXPECT_TRUE(branch.get_options().is_hide_if_empty());
  // Created in reverse alphabetical order, so that the list below shows sorting and not the order
  // of creation.
  auto beta = table->create("Beta", SearchOperator::ANY, {});
  table->create("Alpha", SearchOperator::ANY, {});
  EXPECT_EQ(shown(branch), (Lines{"Alpha", "Beta"}));

  auto entry = branch.get_entry_for_saved_search(*beta);
  entry->rename("Beta");
  EXPECT_FALSE(manager->can_undo()) << "its own name changes nothing";
  PhotosDialogsTest::Shown refusal;
  // Armed before the rename, because the message is shown while rename() runs and its text is read
  // as soon as it returns.
  PhotosDialogsTest::answer_when_shown(refusal, "");
  entry->rename("Alpha");
  EXPECT_EQ(refusal.text, "Photos\nUnable to rename search to \"Alpha\" because the search already exists.");
  EXPECT_EQ(shown(branch), (Lines{"Alpha", "Beta"}));

  // "Aa" sorts before "Al", so the entry moves from second place to first, and the undo moves it
  // back.
  entry->rename("Aardvark");
  EXPECT_EQ(shown(branch), (Lines{"Aardvark", "Alpha"})) << "sorted by the new name";
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(shown(branch), (Lines{"Alpha", "Beta"}));

  PhotosDialogsTest::Shown question;
  PhotosDialogsTest::answer_when_shown(question, "_Delete");
  // The search object is still the key to its entry after the rename and its undo.
  branch.get_entry_for_saved_search(*beta)->destroy_source();
  EXPECT_EQ(question.text, "Delete Album\nThis will remove the smart album \"Beta\".  Continue?");
  EXPECT_EQ(shown(branch), Lines{"Alpha"});
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(shown(branch), (Lines{"Alpha", "Beta"}));
}

TEST_F(SavedSearchesTest, ANewDialogStartsWithOneTextRowAndAddWaitsForText) {
  // With the first two default names taken, the dialog has to offer "Smart Album 3".
  table->create("Smart Album 1", SearchOperator::ANY, {});
  table->create("Smart Album 2", SearchOperator::ANY, {});
  SavedSearchDialog dialog;
  EXPECT_EQ(dialog.get_dialog().get_title(), "Smart Album");
  EXPECT_EQ(std::string(dialog.get_search_title().get_text()), "Smart Album 3");
  ASSERT_EQ(dialog.get_rows().size(), 1u);
  Container& first = *dialog.get_rows()[0];
  EXPECT_EQ(std::string(first.get_type_combo().get_active_text()), "Any text");
  EXPECT_FALSE(first.get_remove_button().get_sensitive());
  Gtk::Button* add = response_button(dialog, "Add");
  ASSERT_TRUE(add);
  // The title is already filled in, so it is the empty text row alone that holds Add back.
  EXPECT_FALSE(add->get_sensitive());

  auto& entry = dynamic_cast<Gtk::Entry&>(*choices(first).at(1));
  entry.set_text("   ");
  EXPECT_FALSE(add->get_sensitive()) << "blanks are no text";
  entry.set_text("sun");
  EXPECT_TRUE(add->get_sensitive());
  // The text is emptied first, so that Add can only become sensitive because "is not set" needs no
  // text.
  entry.set_text("");
  combo(first, 0).set_active(5);  // "is not set"
  EXPECT_FALSE(entry.get_visible());
  EXPECT_TRUE(add->get_sensitive());

  // The row is valid from here on, so Add now depends on the title alone: blank, new or taken.
  dialog.get_search_title().set_text("  ");
  EXPECT_FALSE(add->get_sensitive());
  dialog.get_search_title().set_text("Smart Album 1 ");
  EXPECT_TRUE(add->get_sensitive()) << "a trailing blank makes another name";
  dialog.get_search_title().set_text("Smart Album 1");
  EXPECT_FALSE(add->get_sensitive());

  // The list of types, in display order.
  Lines types;
  auto model = first.get_type_combo().get_model();
  for (auto it = model->children().begin(); it != model->children().end(); ++it) {
    Glib::ustring value;
    it->get_value(0, value);
    types.push_back(value);
  }
  EXPECT_EQ(types, (Lines{"Any text", "Comment", "Date", "Event name", "File name", "Flag state",
                          "Media type", "Photo state", "Rating", "Tag", "Title"}));

  // Rows come and go; the last one cannot go.
  press(dialog, dialog.get_add_criteria_button());
  ASSERT_EQ(dialog.get_rows().size(), 2u);
  // `first` refers to the row itself and not to its place in the list, so it can still be used
  // after a row was added.
  EXPECT_TRUE(first.get_remove_button().get_sensitive());
  press(dialog, dialog.get_rows()[1]->get_remove_button());
  ASSERT_EQ(dialog.get_rows().size(), 1u);
  EXPECT_FALSE(dialog.get_rows()[0]->get_remove_button().get_sensitive());
}

TEST_F(SavedSearchesTest, DialogBuildsEveryKindOfConditionAndThePageListsWhatTheSearchMatches) {
  // One photo for each condition that can match: p0 by title, p1 by flag, p2 with four stars, p3
  // with two stars to fall short of three. p4 stays plain and must never be listed.
  photo(0)->set_title(std::string("Sunset"));
  photo(1)->mark_flagged();
  photo(2)->set_rating(Rating::FOUR);
  photo(3)->set_rating(Rating::TWO);
  {
    // Branch and dialog live in this block only, so both are gone before the table is reset below.
    SearchesBranch branch;
    SavedSearchDialog dialog;
    dialog.get_search_title().set_text("Mixed");
    // Five added rows and the one a new dialog starts with make six.
    for (int i = 0; i < 5; ++i) press(dialog, dialog.get_add_criteria_button());
    ASSERT_EQ(dialog.get_rows().size(), 6u);
    auto& rows = dialog.get_rows();

    // The type comes first, then the choices are looked up, because choosing a type changes the
    // row's widgets.
    choose_type(*rows[0], "Title");
    dynamic_cast<Gtk::Entry&>(*choices(*rows[0]).at(1)).set_text("sun");
    choose_type(*rows[1], "Media type");
    // Only the context changes; the media type keeps its default, read back below as PHOTO_ALL.
    // "Is not a photo" holds for none of the five.
    combo(*rows[1], 0).set_active(1);  // is not
    // This row and the next keep their default choices, which are read back below as FLAGGED and
    // HAS.
    choose_type(*rows[2], "Flag state");
    choose_type(*rows[3], "Photo state");
    choose_type(*rows[4], "Rating");
    EXPECT_EQ(std::string(dynamic_cast<Gtk::ComboBoxText&>(combo(*rows[4], 0)).get_active_text()),
              "Rejected");
    EXPECT_EQ(std::string(dynamic_cast<Gtk::ComboBoxText&>(combo(*rows[4], 1)).get_active_text()),
              "and higher");
    // The position is not the number of stars, since the list starts with "Rejected" at 0: entry 4
    // is stored as Rating::THREE. The second combo stays at "and higher".
    combo(*rows[4], 0).set_active(4);  // three stars
    choose_type(*rows[5], "Date");
    combo(*rows[5], 0).set_active(3);  // is between
    EXPECT_EQ(visible(*rows[5]).size(), 4u) << "context, two pickers and the word between them";
    combo(*rows[5], 0).set_active(4);  // is not set
    EXPECT_EQ(visible(*rows[5]).size(), 1u);
    // The context set last is the one that is stored, AFTER; the two before it only show how the
    // row hides and shows its pickers.
    combo(*rows[5], 0).set_active(1);  // is after
    EXPECT_EQ(visible(*rows[5]).size(), 2u);
    EXPECT_TRUE(dialog.is_valid());

    // Answered as a user does: the Add button, from the keyboard.
    Glib::signal_idle().connect_once([&] { press(dialog, *response_button(dialog, "Add")); });
    // show() returns only once the dialog has been answered, so the press had to be queued before
    // it. The queued call refers to the local dialog and runs while show() waits. Add must be
    // sensitive by then, which is_valid() has checked.
    dialog.show();
    EXPECT_FALSE(dialog.get_dialog().get_visible());
    ASSERT_TRUE(table->exists("Mixed"));
    EXPECT_EQ(shown(branch), Lines{"Mixed"});
  }

  // What was stored, read back from the database.
  SavedSearchTable::internal_reset();
  // The new instance has to build its searches from the stored rows; the old pointer would still
  // give the objects made by the dialog.
  table = SavedSearchTable::get_instance();
  std::shared_ptr<SavedSearch> search = table->get_all().at(0);
  // Keyed by type, so the order in which conditions are read back does not matter. Two of one type
  // would share a key, so a size of six also shows that no type is stored twice. The plain
  // pointers last as long as `search` does.
  std::map<SearchConditionSearchType, const SearchCondition*> by_type;
  for (const auto& c : search->get_conditions()) by_type[c->get_search_type()] = c.get();
  ASSERT_EQ(by_type.size(), 6u);
  // A type that is missing gives a null pointer, which the cast passes on and the assertion below
  // catches.
  auto* title = dynamic_cast<const SearchConditionText*>(by_type[SearchConditionSearchType::TITLE]);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->get_text(), "sun");
  EXPECT_EQ(title->get_context(), SearchConditionTextContext::CONTAINS);
  auto* media = dynamic_cast<const SearchConditionMediaType*>(by_type[SearchConditionSearchType::MEDIA_TYPE]);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->get_context(), SearchConditionMediaTypeContext::IS_NOT);
  EXPECT_EQ(media->get_media_type(), SearchConditionMediaTypeMediaType::PHOTO_ALL);
  auto* flag = dynamic_cast<const SearchConditionFlagged*>(by_type[SearchConditionSearchType::FLAG_STATE]);
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->get_state(), SearchConditionFlaggedState::FLAGGED);
  auto* modified =
      dynamic_cast<const SearchConditionModified*>(by_type[SearchConditionSearchType::MODIFIED_STATE]);
  ASSERT_TRUE(modified);
  EXPECT_EQ(modified->get_context(), SearchConditionModifiedContext::HAS);
  auto* rating = dynamic_cast<const SearchConditionRating*>(by_type[SearchConditionSearchType::RATING]);
  ASSERT_TRUE(rating);
  EXPECT_EQ(rating->get_rating(), Rating::THREE);
  EXPECT_EQ(rating->get_context(), SearchConditionRatingContext::AND_HIGHER);
  auto* date = dynamic_cast<const SearchConditionDate*>(by_type[SearchConditionSearchType::DATE]);
  ASSERT_TRUE(date);
  EXPECT_EQ(date->get_context(), SearchConditionDateContext::AFTER);

  // Any of: a title with "sun", flagged, three stars or more (the others hold for none of them).
  SavedSearchPage page(search);
  EXPECT_EQ(page.get_page_name(), "Mixed");
  // p0 matches by its title, whatever the case of "sun", p1 by its flag and p2 because four stars
  // are at least three. p3 has two stars and p4 nothing that matches.
  EXPECT_EQ(names(page), (Lines{"p0.jpg", "p1.jpg", "p2.jpg"}));
  // p3 comes in with five stars and p1 drops out with its flag, in the page that is already open.
  photo(3)->set_rating(Rating::FIVE);
  photo(1)->mark_unflagged();
  EXPECT_EQ(names(page), (Lines{"p0.jpg", "p2.jpg", "p3.jpg"})) << "the page follows the library";

  // Editing shows the stored choices and replaces the search under the same name.
  SavedSearchDialog edit(search);
  ASSERT_TRUE(response_button(edit, "Save"));
  EXPECT_FALSE(response_button(edit, "Cancel"));
  // The title is "Mixed", which the table already holds, yet the dialog is valid: the name of the
  // search being edited does not count as taken.
  EXPECT_TRUE(edit.is_valid());
  // The row is found by its type, as the order of the rows after reading back is not taken for
  // granted.
  Container* rating_row = nullptr;
  for (const auto& r : edit.get_rows())
    if (r->get_search_type() == SearchConditionSearchType::RATING) rating_row = r.get();
  ASSERT_TRUE(rating_row);
  // The same position that was chosen in the first dialog, so THREE is translated back to entry 4.
  EXPECT_EQ(combo(*rating_row, 0).get_active_row_number(), 4);
  edit.get_operator_combo().set_active(1);  // all
  Glib::signal_idle().connect_once([&] { press(edit, *response_button(edit, "Save")); });
  edit.show();
  // Still one search and not two: saving took the old one away. Only the operator was changed, so
  // name and all six conditions must come through.
  ASSERT_EQ(table->get_count(), 1);
  EXPECT_EQ(table->get_all().at(0)->get_name(), "Mixed");
  EXPECT_EQ(table->get_all().at(0)->get_operator(), SearchOperator::ALL);
  EXPECT_EQ(table->get_all().at(0)->get_conditions().size(), 6u);
}

}  // namespace

namespace {

// The search's own page, current in the library window, edits and deletes the search: the page goes
// with the search's entry while its own action runs.
class SavedSearchWindowTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    Halcyra::Test::init_gtk();
    AppDirs::init(std::string(PHOTOS_DATA_DIR) + "/halcyra-photos");
    for (int i = 0; i < 3; ++i) row("p" + std::to_string(i) + ".jpg");
    load();
    // Stored before the window is made, so the window's branch has the search from the start.
    SavedSearchTable::get_instance()->create(
        "Kept", SearchOperator::ANY,
        {SearchConditionRating::create(SearchConditionSearchType::RATING, Rating::THREE,
                                       SearchConditionRatingContext::AND_HIGHER)});
    window = std::make_unique<LibraryWindow>();
    window->set_default_size(1000, 700);
    window->show_all();
    // The pages' actions are tried in a window that is really on screen; if it never maps, SetUp()
    // stops here.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return window->get_mapped(); }, 10000));
    Halcyra::Test::drain_main_loop();
  }
  void TearDown() override {
    window.reset();
    SavedSearchTable::internal_reset();
    Library::TearDown();
  }
  Page& search_page() {
    // Looked up anew on each call, because an edit puts a new search object in the table. The page
    // belongs to the search's entry, so the reference returned must not be used after the search
    // was replaced or deleted. At least one search must exist.
    auto search = SavedSearchTable::get_instance()->get_all().at(0);
    Page& page = window->get_saved_searches_branch()->get_entry_for_saved_search(*search)->get_page();
    window->switch_to_page(page);
    Halcyra::Test::drain_main_loop();
    return page;
  }
  // Presses the button of the next dialog titled so once it shows.
  static void answer_dialog(const std::string& title, const std::string& label) {
    // Polls until the dialog is there: true keeps the timer, false ends it after one press, so a
    // later dialog of the same title is left alone. The strings are captured by value because this
    // function returns before the timer first runs.
    Glib::signal_timeout().connect(
        [title, label] {
          for (Gtk::Window* toplevel : Gtk::Window::list_toplevels()) {
            auto* dialog = dynamic_cast<Gtk::Dialog*>(toplevel);
            // The list of toplevels also holds windows that are not on screen, hence the check for
            // a mapped one.
            if (!dialog || !dialog->get_mapped() || dialog->get_title() != title) continue;
            for (Gtk::Widget* child : dialog->get_action_area()->get_children())
              if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label) {
                button->grab_focus();
                Halcyra::Test::press_key(*dialog, GDK_KEY_Return);
                return false;
              }
          }
          return true;
        },
        20);
  }

  std::unique_ptr<LibraryWindow> window;
};

TEST_F(SavedSearchWindowTest, EditingAndDeletingFromTheSearchsOwnPage) {
  auto table = SavedSearchTable::get_instance();
  // Holding the old search keeps its address from being used again, so the comparison of pointers
  // after the edit is sound.
  const auto before = table->get_all().at(0);
  Page& page = search_page();
  EXPECT_EQ(window->get_current_page(), &page);
  // Armed before the action, which brings up the dialog that the timer has to answer.
  answer_dialog("Smart Album", "Save");
  page.activate_action("EditSearch");
  // `page` is not touched from here on: it went with the entry of the search that was replaced.
  Halcyra::Test::drain_main_loop();
  ASSERT_EQ(table->get_count(), 1);
  EXPECT_NE(table->get_all().at(0), before) << "saved as a new search";
  EXPECT_EQ(table->get_all().at(0)->get_name(), "Kept");
  EXPECT_EQ(table->get_all().at(0)->get_conditions().size(), 1u);
  ASSERT_TRUE(window->get_current_page());
  EXPECT_EQ(window->get_current_page()->get_page_name(), "Kept") << "the stored search's page shows";
  // Compared by address: the window must show the page of the new search's entry, not just some
  // page of the same name.
  EXPECT_EQ(
      window->get_current_page(),
      &window->get_saved_searches_branch()->get_entry_for_saved_search(*table->get_all().at(0))->get_page());

  // A new reference is needed, as the first page is gone.
  Page& again = search_page();
  PhotosDialogsTest::Shown question;
  PhotosDialogsTest::answer_when_shown(question, "_Delete");
  again.activate_action("DeleteSearch");
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(table->get_count(), 0);
  // The page shown was the deleted search's own, so the window must have moved to another one.
  EXPECT_TRUE(window->get_current_page());
  ASSERT_TRUE(AppWindow::get_command_manager()->undo());
  EXPECT_EQ(table->get_count(), 1);
}

}  // namespace
