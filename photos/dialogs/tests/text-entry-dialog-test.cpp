// The text entry dialogs as a user meets them: the event rename dialog shown with the event's name,
// answered by typing and Save or Cancel; and the completion of the last of several words.
#include "photos/dialogs/text-entry-dialog.h"

#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>

#include "photos/library-photo/tests/library-fixture.h"
#include "tests/support/gtk-input.h"

namespace {

class TextEntryDialogs : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Library::SetUp();
  }
};

struct Seen {
  std::string title, initial;
  bool save_sensitive = false;
};

// When the next dialog maps: records it, replaces the entry's text by `typed` and presses the button.
void answer_next_dialog(Seen& seen, std::string typed, std::string button) {
  struct Answer {
    Seen* seen;
    std::string typed, button;
  };
  auto hook = [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
    auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    if (!GTK_IS_DIALOG(widget)) return TRUE;
    auto* dialog = dynamic_cast<TextEntryDialog*>(Glib::wrap(widget));
    if (!dialog) return TRUE;
    auto answer = *static_cast<Answer*>(data);
    Glib::signal_idle().connect_once([dialog, answer] {
      answer.seen->title = dialog->get_title();
      answer.seen->initial = dialog->get_entry()->get_text();
      // Select all, then type over it as a user does.
      dialog->get_entry()->grab_focus();
      Halcyra::Test::press_key(*dialog, GDK_KEY_a, GDK_CONTROL_MASK);
      Halcyra::Test::press_key(*dialog, GDK_KEY_BackSpace);
      Halcyra::Test::type_text(*dialog, answer.typed);
      for (Gtk::Widget* child : dialog->get_action_area()->get_children())
        if (auto* b = dynamic_cast<Gtk::Button*>(child); b && b->get_label() == answer.button) {
          if (answer.button == "_Save") answer.seen->save_sensitive = b->is_sensitive();
          b->clicked();
        }
    });
    return FALSE;
  };
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, hook,
                             new Answer{&seen, std::move(typed), std::move(button)},
                             [](gpointer data) { delete static_cast<Answer*>(data); });
}

TEST_F(TextEntryDialogs, TheEventRenameDialogReturnsTheTrimmedNameOrNoneWhenCancelled) {
  struct Case {
    std::string typed, button;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"  Beach day  ", "_Save", "Beach day"},
      {"Anything", "_Cancel", std::nullopt},
      {"", "_Save", ""},  // an empty name may be saved
  };
  for (const Case& c : cases) {
    Seen seen;
    answer_next_dialog(seen, c.typed, c.button);
    EventRenameDialog dialog(std::string("Old name"));
    EXPECT_EQ(dialog.execute(), c.result) << c.typed;
    EXPECT_EQ(seen.title, "Rename Event");
    EXPECT_EQ(seen.initial, "Old name");
    if (c.button == "_Save") {
      EXPECT_TRUE(seen.save_sensitive);
    }
  }
}

TEST(EntryMultiCompletion, CompletesOnlyTheLastWordAfterTheDelimiter) {
  Halcyra::Test::init_gtk();
  auto comma = EntryMultiCompletion::create({}, std::string(","));
  auto space = EntryMultiCompletion::create({}, std::string(" "));
  auto none = EntryMultiCompletion::create({}, std::nullopt);
  struct Case {
    EntryMultiCompletion* completion;
    std::string key, candidate;
    int cursor;
    bool matches;
  };
  const Case cases[] = {
      {comma.get(), "cats, do", "Dogs", 8, true},
      {comma.get(), "cats, do", "Cats", 8, false},
      {comma.get(), "cats, do", "Dogs", 2, false},   // the cursor is back in the first word
      {comma.get(), "cats,   ", "Dogs", 8, false},   // nothing but blanks after the delimiter
      {comma.get(), "ca", "Cats", 2, true},
      {none.get(), "  do ", "Dogs", 5, true},        // without a delimiter the blanks go
      {none.get(), "do", "Cats", 2, false},
      {space.get(), "cats do", "dogs", 7, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.completion->matches(c.key, c.candidate, c.cursor), c.matches) << c.key << " / " << c.candidate;

  EXPECT_EQ(comma->completed_text("cats, do", "dogs"), "cats, dogs, ");
  EXPECT_EQ(comma->completed_text("do", "dogs"), "dogs, ");
  EXPECT_EQ(space->completed_text("cats do", "dogs"), "cats dogs ");
  EXPECT_EQ(none->completed_text("do", "dogs"), "dogs ");
}

}  // namespace
