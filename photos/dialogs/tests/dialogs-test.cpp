// The confirmations and error reports as shown: their texts by count, their buttons, and the answer a
// click gives; and the removal of media from the library with its progress threshold.
#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include "photos/dialogs/dialogs.h"
#include "photos/dialogs/tests/answer-dialog.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using PhotosDialogsTest::Shown;
using PhotosDialogsTest::answer_when_shown;

// GTK is brought up before the library, and the tests then call the dialog functions directly.
// Those calls block until answered, so each block arms its answer first and reads what was shown
// only after the call returns.
class DialogsTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Library::SetUp();
  }
};

TEST_F(DialogsTest, QuestionsCountTheirItemsAndAnswerByTheButtonPressed) {
  {
    Shown shown;
    answer_when_shown(shown, "_Remove");
    EXPECT_TRUE(remove_offline_dialog(nullptr, 1));
    EXPECT_EQ(shown.title, "Remove Photo From Library");
    EXPECT_EQ(shown.text, "This will remove the photo from the library.  Continue?");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"_Cancel", "_Remove"}));
  }
  {
    Shown shown;
    answer_when_shown(shown, "_Cancel");
    EXPECT_FALSE(remove_offline_dialog(nullptr, 7));
    EXPECT_EQ(shown.title, "Remove Photos From Library");
    EXPECT_EQ(shown.text, "This will remove 7 photos from the library.  Continue?");
  }
  // No answer is armed here: with a count of 0 the function must return false without raising a
  // dialog.
  EXPECT_FALSE(remove_offline_dialog(nullptr, 0)) << "nothing to ask";
  {
    Shown shown;
    // An empty label closes the window instead of pressing a button. The import question keeps
    // that apart from Cancel: closing gives RESPONSE_DELETE_EVENT, the button RESPONSE_CANCEL.
    answer_when_shown(shown, "");
    EXPECT_EQ(copy_files_dialog(), Gtk::RESPONSE_DELETE_EVENT);
    EXPECT_EQ(shown.title, "Import to Library");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"_Cancel", "Co_py Photos", "_Import in Place"}));
  }
  {
    Shown shown;
    answer_when_shown(shown, "_Cancel");
    EXPECT_EQ(copy_files_dialog(), Gtk::RESPONSE_CANCEL);
  }
  {
    Shown shown;
    answer_when_shown(shown, "_Switch Developer");
    EXPECT_TRUE(Dialogs::confirm_warn_developer_changed(2));
    EXPECT_EQ(shown.text, "Switching developers will undo all changes you have made to these photos in Lumbra");
  }
}

// The last argument tells whether items remain. With true the dialog is a question: Con_tinue
// gives YES, and closing the window counts as CANCEL, so an export stops unless the user agrees to
// go on. With false there is only something to acknowledge, and the answer is NONE. The texts are
// searched and not compared whole, because Shown joins all visible labels into one string.
TEST_F(DialogsTest, ExportErrorNamesThePhotoAndWhyAndAsksToContinueOnlyWhileItemsRemain) {
  auto source = file("source.jpg");
  const Glib::Error error(G_IO_ERROR, G_IO_ERROR_FAILED, source->get_path() + " is cut short");
  {
    Shown shown;
    answer_when_shown(shown, "Con_tinue");
    EXPECT_EQ(export_error_dialog(source, error, true), Gtk::RESPONSE_YES);
    EXPECT_NE(shown.text.find("Would you like to continue exporting?"), std::string::npos) << shown.text;
  }
  {
    Shown shown;
    answer_when_shown(shown, "");
    EXPECT_EQ(export_error_dialog(source, error, true), Gtk::RESPONSE_CANCEL);
  }
  {
    Shown shown;
    answer_when_shown(shown, "_OK");
    EXPECT_EQ(export_error_dialog(source, error, false), Gtk::RESPONSE_NONE);
    EXPECT_NE(shown.text.find("Unable to export the following photo due to a file error.\n\n" + source->get_path() +
                              "\n\n" + source->get_path() + " is cut short"),
              std::string::npos)
        << shown.text;
  }
}

// Three names is the limit before counting starts: 3 objects give no tail, 4 give "1 other" in the
// singular and 10 give "7 others".
TEST_F(DialogsTest, MultipleObjectErrorListsThreeAndCountsTheRest) {
  for (int i = 0; i < 10; ++i) row("e" + std::to_string(i) + ".jpg");
  load();
  // Copied into a vector so that the first n objects can be cut out by iterator; n must not exceed
  // the ten rows loaded.
  std::vector<std::shared_ptr<DataObject>> all(photos->get_all().begin(), photos->get_all().end());
  auto text = [&](size_t n) {
    return multiple_object_error_text(std::vector<std::shared_ptr<DataObject>>(all.begin(), all.begin() + n), "M");
  };
  const std::string three = "M\n\n" + all[0]->to_string() + "\n" + all[1]->to_string() + "\n" + all[2]->to_string();
  EXPECT_EQ(text(3), three);
  EXPECT_EQ(text(4), three + "\n\nAnd 1 other.");
  EXPECT_EQ(text(10), three + "\n\nAnd 7 others.");
}

// Both photos leave the collection, but only the call whose last argument is true deletes the
// file: gone.jpg disappears from disk and keep.jpg stays.
TEST_F(DialogsTest, RemovingFromTheLibraryDeletesFilesOnRequest) {
  jpeg("keep.jpg");
  jpeg("gone.jpg");
  row("keep.jpg");
  row("gone.jpg");
  load();
  // The list is filled before the first removal, so its indices and shared pointers hold while the
  // collection shrinks. Index 0 must be keep.jpg and index 1 gone.jpg, the order in which the rows
  // were added.
  MediaSourceList all;
  for (const auto& object : photos->get_all()) all.push_back(std::dynamic_pointer_cast<MediaSource>(object));
  remove_from_app({all[1]}, "Delete", "Deleting", true);
  remove_photos_from_library({all[0]});
  EXPECT_EQ(photos->get_count(), 0);
  EXPECT_TRUE(file("keep.jpg")->query_exists());
  EXPECT_FALSE(file("gone.jpg")->query_exists());
}

}  // namespace
