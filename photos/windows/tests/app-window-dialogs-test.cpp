// The application's message and question dialogs as the user meets them: their buttons in order,
// their texts as shown, the answer given by a click or by closing the window, and the fatal path.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "photos/main/application.h"
#include "photos/windows/alert-body-text.h"
#include "photos/windows/tests/test-window.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace PhotosWindowsTest {
namespace {

// What a dialog showed when it came up, and how it was answered.
struct Seen {
  std::vector<std::string> buttons;
  std::string title;
  std::vector<std::string> texts;  // the labels' text as drawn (markup applied)
  Gtk::Window* transient_for = nullptr;
  bool urgent = false;
};

// Walks the widget tree depth first, so buttons and texts are recorded in child order. It appends,
// so a Seen used for two dialogs holds both.
void collect(Gtk::Widget& widget, Seen& seen) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
    seen.buttons.push_back(button->get_label());
    // Stops here because a button contains a label of its own, which would otherwise be listed
    // among the texts.
    return;
  }
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
    // A message dialog may keep labels it does not use, hidden or empty; the user never sees them.
    if (label->get_visible() && !label->get_text().empty()) seen.texts.push_back(label->get_text());
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    for (Gtk::Widget* child : container->get_children()) collect(*child, seen);
}

// Once the dialog is on screen, reads it and answers it: by clicking the button with `label`, or,
// with an empty label, by closing it as the window manager does.
void answer_when_shown(Seen& seen, const std::string& label) {
  // Must be called before the question is asked: the question blocks in its own main loop, and
  // this timer runs inside it. The Seen is held by reference and has to outlive the dialog; the
  // label is copied.
  Glib::signal_timeout().connect(
      [&seen, label] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
          // Skips other top-level windows, and a dialog that is not on screen yet; the next tick
          // looks again.
          if (!dialog || !dialog->get_mapped()) continue;
          collect(*dialog, seen);
          seen.title = dialog->get_title();
          seen.transient_for = dialog->get_transient_for();
          seen.urgent = dialog->get_urgency_hint();
          if (label.empty()) {
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            // gdk_event_free() drops a reference to the event's window, so the event needs one of
            // its own.
            event->any.window = GDK_WINDOW(g_object_ref(dialog->get_window()->gobj()));
            gtk_main_do_event(event);
            gdk_event_free(event);
            return false;
          }
          // The label must match exactly, mnemonic underscore included ("_Keep", not "Keep"). With
          // no match the dialog stays open and the timer still ends, so the question would never
          // return.
          for (Gtk::Widget* child : dialog->get_action_area()->get_children())
            if (auto* button = dynamic_cast<Gtk::Button*>(child); button && button->get_label() == label)
              button->clicked();
          return false;
        }
        return true;
      },
      10);
}

struct DialogTest : ::testing::Test {
  DialogTest() { Halcyra::Test::init_gtk(); }
};

TEST_F(DialogTest, QuestionsOfferTheirButtonsInOrderAndAnswerWithTheirResponses) {
  TestWindow window;
  window.show_all();
  const struct {
    const char* name;
    // Yes-or-no questions are turned into 1 or 0 so that all cases compare as int.
    std::function<int()> ask;
    std::vector<std::string> buttons;
    const char* click;
    int response;
    // The window title expected. The first case passes "Question" yet expects an empty one, since
    // that dialog puts its title into the text; the cases with "Photos" pass no title and get the
    // default.
    const char* title;
  } cases[] = {
      {"negate-affirm",
       [] { return AppWindow::negate_affirm_question("Keep <it>?", "_Drop", "_Keep", "Question") ? 1 : 0; },
       {"_Drop", "_Keep"}, "_Keep", 1, ""},
      {"negate-affirm-cancel", [] { return AppWindow::negate_affirm_cancel_question("m", "_No", "_Yes"); },
       {"_No", "_Yes", "_Cancel"}, "_Cancel", GTK_RESPONSE_CANCEL, ""},
      {"affirm-cancel-negate", [] { return AppWindow::affirm_cancel_negate_question("m", "_Yes", "_No"); },
       {"_Yes", "_Cancel", "_No"}, "_No", GTK_RESPONSE_NO, ""},
      {"affirm-cancel", [] { return AppWindow::affirm_cancel_question("m", "_Go"); }, {"_Go", "_Cancel"}, "_Go",
       GTK_RESPONSE_YES, "Photos"},
      {"cancel-affirm", [] { return AppWindow::cancel_affirm_question("m", "_Go", "Titled"); }, {"_Cancel", "_Go"},
       "_Go", GTK_RESPONSE_YES, "Titled"},
      {"all", [] { return AppWindow::negate_affirm_all_cancel_question("m", "_No", "_Yes", "Yes to _All"); },
       {"_No", "_Yes", "Yes to _All", "_Cancel"}, "Yes to _All", GTK_RESPONSE_APPLY, "Photos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    answer_when_shown(seen, c.click);
    // Returns only after the dialog was answered, so the Seen is complete for the checks below.
    EXPECT_EQ(c.ask(), c.response);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.transient_for, &window) << "the application window is the parent";
  }
}

TEST_F(DialogTest, TextsAreEscapedOrShownAsMarkupAsEachDialogSays) {
  // No TestWindow is made in this test, so the dialogs come up without a parent.
  Seen literal;
  answer_when_shown(literal, "_Cancel");
  AppWindow::negate_affirm_all_cancel_question("<b>five</b> & more", "_No", "_Yes", "_All");
  EXPECT_EQ(literal.texts, std::vector<std::string>{"<b>five</b> & more"});
  EXPECT_EQ(literal.transient_for, nullptr) << "no window yet, no parent";

  Seen asked;
  answer_when_shown(asked, "_Keep");
  EXPECT_TRUE(AppWindow::negate_affirm_question("<i>all</i> of them?", "_Drop", "_Keep", "Keep <them>"));
  // Title and message share one label, joined by a line break; the angle brackets of both appear
  // literally, so both were escaped.
  EXPECT_EQ(asked.texts, std::vector<std::string>{"Keep <them>\n<i>all</i> of them?"});
  EXPECT_TRUE(asked.urgent);

  Seen formatted, escaped;
  answer_when_shown(formatted, "_OK");
  // The last argument turns escaping off: the tags are applied as markup and vanish from the drawn
  // text.
  AppWindow::error_message_with_title("Export", "<b>bold</b> and <i>italic</i>", nullptr, false);
  EXPECT_EQ(formatted.texts, std::vector<std::string>{"Export\nbold and italic"});
  answer_when_shown(escaped, "_OK");
  AppWindow::error_message("<b>bold</b>");
  EXPECT_EQ(escaped.texts, std::vector<std::string>{"Photos\n<b>bold</b>"});
  // An empty title still leaves its empty span and the line break, and "&" in the message becomes
  // "&amp;".
  EXPECT_EQ(build_alert_body_text("", "x & y", true), "<span weight=\"Bold\" size=\"larger\"></span>\nx &amp; y");
}

TEST_F(DialogTest, ClosingAQuestionByTheWindowManagerAnswersNone) {
  Seen seen;
  answer_when_shown(seen, "");
  // A question with several answers passes the close response on, distinct from its Cancel button.
  EXPECT_EQ(AppWindow::negate_affirm_cancel_question("m", "_No", "_Yes"), GTK_RESPONSE_DELETE_EVENT);
  answer_when_shown(seen, "");
  // A yes-or-no question has no third answer, so closing it counts as no.
  EXPECT_FALSE(AppWindow::negate_affirm_question("m", "_No", "_Yes"));
}

// The fatal path: the dialog, then "exiting" once with panicking true, then status 1.
TEST(AppWindowDeathTest, ADatabaseErrorShowsItsDialogAndEndsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying child runs this case again from its start: it finds the parent's folder in its environment.
  if (!g_getenv("PHOTOS_PANIC_TEST_DIR"))
    g_setenv("PHOTOS_PANIC_TEST_DIR", Halcyra::Test::make_temp_subdir("panic").c_str(), TRUE);
  const std::string folder = g_getenv("PHOTOS_PANIC_TEST_DIR");
  const std::string dialogs = folder + "/dialogs", exiting = folder + "/exiting";
  // The block runs in a child process whose memory the parent cannot see, so the dialog text and
  // the exit signal are handed back through files in the shared folder.
  EXPECT_EXIT(
      {
        Halcyra::Test::init_gtk();
        g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", dialogs.c_str(), TRUE);
        Application::init(false);
        Application::get_instance()->signal_exiting().connect([exiting](bool panicking) {
          // Opened for appending, so a second "exiting" would add a second line and fail the
          // comparison at the end.
          std::ofstream(exiting, std::ios::app) << (panicking ? "panicking" : "quitting") << "\n";
        });
        AppWindow::database_error(Glib::Error(g_quark_from_static_string("test"), 1, "disk I/O error"));
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(dialogs);
  std::stringstream shown;
  shown << in.rdbuf();
  // The recorded form is the title, a tab, the message and a line break; the error's own text
  // follows the fixed message after an empty line.
  EXPECT_EQ(shown.str(),
            "Photos\tA fatal error occurred when accessing Lumbra's library.  Lumbra cannot continue.\n\ndisk I/O "
            "error\n");
  std::ifstream announced(exiting);
  std::stringstream lines;
  lines << announced.rdbuf();
  // Exactly one line: the signal came once, with panicking true.
  EXPECT_EQ(lines.str(), "panicking\n");
}

}  // namespace
}  // namespace PhotosWindowsTest
