/*
 * Runs the alert, question and password dialogs without a person at the screen. A test installs an
 * answerer, which is handed the shown dialog and clicks a button, presses Enter or closes the
 * window; run_task then drives the run to its end and the response is compared. Cases about
 * labels, sensitivity or focus build the dialog and inspect it without running it. The answerer is
 * one setting shared by the whole process, so it is taken out after each case.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/main.h>

#include <string>
#include <vector>

#include "mail/client/dialogs/alert-dialog.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/password-dialog.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_task;

class Dialogs_ : public ::testing::Test {
 protected:
  // These cases create neither a Gtk::Main nor an application, so GTK and the gtkmm wrappers are
  // set up here, before the first widget. It happens once for each suite; a repeated gtk_init does
  // no harm.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }
  // The answerers capture locals of the test body by reference. One left in place would be called
  // by a later case with references to variables that are gone.
  void TearDown() override { Dialogs::set_answerer_for_testing(nullptr); }
};

// The labels of a dialog's buttons, in the order they stand.
std::vector<std::string> button_labels(Gtk::Dialog& dialog) {
  std::vector<std::string> labels;
  for (auto* child : dialog.get_action_area()->get_children())
    if (auto* b = dynamic_cast<Gtk::Button*>(child)) labels.push_back(b->get_label());
  return labels;
}

using AlertDialogs = Dialogs_;

TEST_F(AlertDialogs, ButtonsStandThirdCancelOkAndBlankLabelsAreLeftOut) {
  auto ternary = ternary_confirmation_dialog_new(nullptr, std::string("Save?"), std::string("It changed."),
                                                 std::string("_Save"), std::string("_Discard"), 7);
  ASSERT_TRUE(ternary);
  EXPECT_EQ(button_labels(*ternary->get_dialog()), (std::vector<std::string>{"_Discard", "_Cancel", "_Save"}));
  EXPECT_EQ(ternary->get_dialog()->property_message_type(), Gtk::MESSAGE_WARNING);

  // "  \t" and "" both count as blank, so of three labels only "_OK" becomes a button, even though
  // a response number is passed for the third.
  auto blank = AlertDialog::create(nullptr, Gtk::MESSAGE_INFO, std::string("Note"), std::nullopt,
                                   std::string("_OK"), std::string("  \t"), std::string(""), 3);
  EXPECT_EQ(button_labels(*blank->get_dialog()), (std::vector<std::string>{"_OK"}));

  auto error = error_dialog_new(nullptr, std::string("Failed"), std::nullopt);
  EXPECT_EQ(button_labels(*error->get_dialog()), (std::vector<std::string>{"_OK"}));
  EXPECT_EQ(error->get_dialog()->property_message_type(), Gtk::MESSAGE_ERROR);

  // No primary text, no dialog; a question needs both labels.
  EXPECT_FALSE(confirmation_dialog_new(nullptr, std::nullopt, std::string("x"), std::string("_OK")));
  EXPECT_FALSE(QuestionDialog::create(nullptr, std::string("Q"), std::nullopt, std::string("_Yes"), std::nullopt));
  // Here both answers have labels and the check box has none, which is enough to get no dialog.
  EXPECT_FALSE(QuestionDialog::create_with_checkbox(nullptr, std::string("Q"), std::nullopt, std::string("_Yes"),
                                                    std::string("_No"), std::nullopt, true));
}

// The answer comes back through the seam: the answerer clicks a button of the shown dialog, and the
// dialog is gone after the run.
TEST_F(AlertDialogs, RunAnswersWithTheClickedButtonAndDestroysTheDialog) {
  struct Case {
    const char* click;
    int response;
  };
  // Each round installs a new answerer, since the old one refers to the `shown` and `c` of the
  // round before.
  for (const Case c : {Case{"_Delete", Gtk::RESPONSE_OK}, Case{"_Cancel", Gtk::RESPONSE_CANCEL}}) {
    std::vector<bool> shown;
    Dialogs::set_answerer_for_testing([&](Gtk::Dialog& d) {
      // Recorded while the run is waiting for its answer. The single true expected below says that
      // the dialog was visible and modal, and that the answerer was called once.
      shown.push_back(d.get_visible() && d.get_modal());
      for (auto* child : d.get_action_area()->get_children())
        if (auto* b = dynamic_cast<Gtk::Button*>(child); b && b->get_label() == c.click) b->clicked();
    });
    auto confirm = confirmation_dialog_new(nullptr, std::string("Delete?"), std::nullopt, std::string("_Delete"));
    EXPECT_EQ(run_task(confirm->run_async()), c.response) << c.click;
    EXPECT_EQ(shown, std::vector<bool>{true});
    // The wrapper outlives its dialog: after the run get_dialog() gives null, so a caller must
    // take what it needs from the response.
    EXPECT_FALSE(confirm->get_dialog());
  }
}

// Closing is done with a made-up delete event, as a window manager's close button would cause. The
// response has to differ from both OK and Cancel, so that a caller can tell a closed window from a
// clicked button.
TEST_F(AlertDialogs, ClosingTheWindowIsNeitherOkNorCancel) {
  Dialogs::set_answerer_for_testing([](Gtk::Dialog& d) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the event's window. The one taken here balances it;
    // without it the dialog's own reference would be lost.
    event->any.window = GDK_WINDOW(g_object_ref(d.get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  });
  auto confirm = confirmation_dialog_new(nullptr, std::string("Empty trash?"), std::nullopt, std::string("_Empty"));
  const int response = run_task(confirm->run_async());
  EXPECT_NE(response, Gtk::RESPONSE_OK);
  EXPECT_NE(response, Gtk::RESPONSE_CANCEL);
}

TEST_F(AlertDialogs, QuestionCheckBoxReportsItsStateAndFocusStartsOnYes) {
  auto untouched = QuestionDialog::create_with_checkbox(nullptr, std::string("Open?"), std::nullopt,
                                                        std::string("_Open"), std::string("_Cancel"),
                                                        std::string("_Don't ask me again"), true);
  ASSERT_TRUE(untouched);
  EXPECT_TRUE(untouched->get_is_checked());
  // The button is looked up by its response, so the focus check does not depend on the label or
  // the place of the button.
  auto* yes = untouched->get_dialog()->get_widget_for_response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(yes);
  EXPECT_EQ(untouched->get_dialog()->get_focus(), yes);
  EXPECT_TRUE(untouched->get_checkbox()->is_ancestor(*untouched->get_message_area()));

  auto toggled = QuestionDialog::create_with_checkbox(nullptr, std::string("Open?"), std::nullopt,
                                                      std::string("_Open"), std::string("_Cancel"),
                                                      std::string("_Don't ask me again"), true);
  auto* box = toggled->get_checkbox();
  // The box starts checked, so one click turns it from true to false before OK is answered. Its
  // state is read only after the run, so the question has to keep it beyond the shown dialog.
  Dialogs::set_answerer_for_testing([box](Gtk::Dialog& d) {
    box->clicked();
    d.response(Gtk::RESPONSE_OK);
  });
  EXPECT_EQ(run_task(toggled->run_async()), Gtk::RESPONSE_OK);
  EXPECT_FALSE(toggled->get_is_checked());
}

// Gives the two services different starting points: IMAP has a stored password and remembering
// switched off, SMTP has a user name but no password.
class PasswordDialogs : public Dialogs_ {
 protected:
  void SetUp() override {
    account = Mirel::AccountInformation::create();
    account->set_email(std::string("ada@example.org"));
    account->set_imap_credentials(std::make_shared<Mirel::Credentials>("ada", "stored secret"));
    account->set_smtp_credentials(std::make_shared<Mirel::Credentials>("ada-smtp", std::nullopt));
    account->set_imap_remember_password(false);
  }
  std::shared_ptr<Mirel::AccountInformation> account;
};

// A prefilled password leaves OK insensitive until the text is changed, and then it must hold more
// than blanks: "   \t" is refused, while " new " is accepted with blanks around it.
TEST_F(PasswordDialogs, APrefilledOrBlankPasswordKeepsOkInsensitive) {
  PasswordDialog imap(nullptr, false, account, Mirel::ServiceFlag::IMAP);
  EXPECT_EQ(imap.get_password_entry().get_text(), "stored secret");
  EXPECT_FALSE(imap.get_ok_button()->get_sensitive());
  EXPECT_FALSE(imap.get_remember_button().get_active());
  imap.get_password_entry().set_text("   \t");
  EXPECT_FALSE(imap.get_ok_button()->get_sensitive());
  imap.get_password_entry().set_text(" new ");
  EXPECT_TRUE(imap.get_ok_button()->get_sensitive());
}

TEST_F(PasswordDialogs, EnterAnswersOkWithThePasswordAndTheSwitch) {
  PasswordDialog smtp(nullptr, true, account, Mirel::ServiceFlag::SMTP);
  // The text is set before the entry is activated, which stands for Enter. The dialog belongs to
  // the test, so password and switch can still be read after the run.
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog&) {
    smtp.get_password_entry().set_text("typed");
    smtp.get_remember_button().set_active(true);
    smtp.get_password_entry().activate();
  });
  EXPECT_EQ(run_task(Dialogs::run(smtp)), Gtk::RESPONSE_OK);
  EXPECT_EQ(smtp.get_password(), "typed");
  EXPECT_TRUE(smtp.get_remember_password());
}

TEST_F(PasswordDialogs, CancelClosesAndLeavesThePasswordEmpty) {
  PasswordDialog imap(nullptr, false, account, Mirel::ServiceFlag::IMAP);
  Dialogs::set_answerer_for_testing([&](Gtk::Dialog& d) {
    imap.get_password_entry().set_text("typed");
    for (auto* child : d.get_action_area()->get_children())
      if (auto* b = dynamic_cast<Gtk::Button*>(child); b && b->get_label() == "Cancel") b->clicked();
  });
  // Cancel answers CLOSE here, not CANCEL as in the alert dialogs. The password reads as empty
  // although "typed" is in the entry, so a caller cannot pick up a cancelled input.
  EXPECT_EQ(run_task(Dialogs::run(imap)), Gtk::RESPONSE_CLOSE);
  EXPECT_EQ(imap.get_password(), "");
  EXPECT_FALSE(imap.get_visible());
}

// The SMTP heading is there only when the SMTP password is asked for.
TEST_F(PasswordDialogs, TheSmtpHeadingShowsOnlyForSmtp) {
  auto labels_of = [](Gtk::Dialog& d) {
    std::vector<std::string> shown;
    // A std::function, because the lambda has to call itself by name to go down through nested
    // containers. get_visible() is the label's own flag, so this works on a dialog that was not
    // run.
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_visible()) shown.push_back(l->get_text());
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : c->get_children()) walk(*child);
    };
    walk(*d.get_content_area());
    return shown;
  };
  PasswordDialog smtp(nullptr, true, account, Mirel::ServiceFlag::SMTP);
  PasswordDialog imap(nullptr, false, account, Mirel::ServiceFlag::IMAP);
  const auto s = labels_of(smtp), i = labels_of(imap);
  EXPECT_NE(std::find(s.begin(), s.end(), "SMTP Credentials:"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "ada-smtp"), s.end());
  EXPECT_EQ(std::find(i.begin(), i.end(), "SMTP Credentials:"), i.end());
  // Finding "ada" shows that the walk did reach the labels of the IMAP dialog, so the missing
  // heading above is not just an empty list.
  EXPECT_NE(std::find(i.begin(), i.end(), "ada"), i.end());
}

}  // namespace
