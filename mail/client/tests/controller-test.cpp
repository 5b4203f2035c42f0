// The controller in this process: accounts, their databases, sending and composing.
#include "mail/client/tests/controller-fixture.h"

namespace {

using Halcyra::Test::run_until;
using MailClientTest::kAccountEmail;
using MailClientTest::SecretService;
using MailClientTest::ControllerWithAccount;
using MailClientTest::ControllerSending;
using MailClientTest::ControllerComposing;


// The IMAP password is stored before start() so that the login can go through without a prompt.
// The Cancel answer is there only in case a dialog does come up, and the empty `asked` at the end
// shows that none did.
TEST_F(ControllerWithAccount, TheWindowComesUpOnceTheAccountOpenedAndItsInboxSyncs) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return window_mapped(); }, 60000)) << "the main window never came up";
  // An ASSERT, because a missing account leaves nothing to sync and the wait below would only run
  // out its minute.
  ASSERT_TRUE(account() && account()->is_open());
  EXPECT_TRUE(run_until([&] { return inbox_synced(); }, 60000));
  // The streamed text is evaluated only when the expectation fails, that is when `asked` holds an
  // entry, so front() is not called on an empty vector.
  EXPECT_TRUE(asked.empty()) << asked.front();
}

// Cancel is the "exit" answer to the rebuild question. The program then ends with status 1, while
// the cancelled password prompt further down ends it with 0, so the two ways out must stay
// distinct.
TEST_F(ControllerWithAccount, ADamagedDatabaseAnsweredWithExitEndsWithOne) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  // The damage has to be done before start(), because the open that follows the start is what runs
  // into it.
  damage_database();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 60000)) << "still running";
  EXPECT_EQ(app->get_exit_status(-1), 1);
  // Exactly one question: the failed open is not asked about twice, and asked[0] below exists.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Unable to open the database for tester@example.com"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("Mail can rebuild the database and re-synchronize with the server or exit."),
            std::string::npos)
      << asked[0];
  EXPECT_FALSE(window_mapped());
}

// The same damage answered with OK. The account must end up open after a single question, and
// since the rebuilt database starts without mail, the inbox has to come from the server again.
TEST_F(ControllerWithAccount, ADamagedDatabaseAnsweredWithRebuildStartsEmptyAndSyncsAgain) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  damage_database();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_OK); });
  start();
  ASSERT_TRUE(run_until([&] { return window_mapped(); }, 60000)) << "the main window never came up";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Unable to open the database for"), std::string::npos) << asked[0];
  EXPECT_TRUE(account()->is_open());
  EXPECT_TRUE(run_until([&] { return inbox_synced(); }, 60000));
}

// A refused login asks for the password; a cancelled prompt closes the only account, which ends
// the program in order.
TEST_F(ControllerWithAccount, AWrongPasswordPromptsAndACancelClosesTheAccount) {
  const std::string key = SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail);
  SecretService::store(key, "wrong");
  // One entry for each dialog that comes up, true when it is the password prompt. The first entry
  // is the one that counts, so an error dialog shown ahead of the prompt fails the case.
  std::vector<bool> prompts;
  answer_with([&](Gtk::Dialog& dialog) {
    prompts.push_back(dynamic_cast<PasswordDialog*>(&dialog) != nullptr);
    return int(GTK_RESPONSE_CANCEL);
  });
  start();
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 60000)) << "still running";
  EXPECT_EQ(app->get_exit_status(-1), 0);
  ASSERT_FALSE(prompts.empty());
  EXPECT_TRUE(prompts[0]) << "the first dialog was not the password prompt";
  // The stored password stays until the server accepts another.
  EXPECT_EQ(SecretService::lookup(key), "wrong");
}

// Each upgrade of the run shows the one window while it lasts; the main window waits for the first.
TEST_F(ControllerWithAccount, TheUpgradeWindowShowsForEveryUpgradeOfTheRun) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  // Written before start() so that the account's first open finds a store it has to upgrade.
  write_version_one_store();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  // The dialog is fetched and its signal connected before the loop is run again. A show missed
  // here would leave `shown` as {false} instead of {true, false}.
  auto* upgrade = app->get_controller()->get_upgrade_dialog();
  ASSERT_TRUE(upgrade);
  std::vector<bool> shown;
  bool window_before_upgrade_ended = false;
  upgrade->signal_visible_changed().connect([&] {
    shown.push_back(upgrade->get_visible());
    // The push above comes first, so size 1 means the first show, and a main window already mapped
    // at that moment came too early. At the hide the size is 2 and the window is not looked at.
    if (window_mapped() && shown.size() == 1) window_before_upgrade_ended = true;
  });
  ASSERT_TRUE(run_until([&] { return window_mapped(); }, 60000)) << "the main window never came up";
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_FALSE(window_before_upgrade_ended);
  ASSERT_TRUE(run_until([&] { return inbox_synced(); }, 60000)) << (asked.empty() ? "" : asked.front());

  // A second upgrade later in the run: the same store again at its first version.
  auto a = account();
  try {
    // The order matters: the account is closed, the store is put back to its first version, and
    // only then is it opened. The second open therefore meets an old store within the same run.
    Halcyra::Test::run_task(a->close_async());
    write_version_one_store();
    Halcyra::Test::run_task(a->open_async());
  } catch (const Glib::Error& e) {
    FAIL() << e.what();
  }
  // Waiting for at least four changes rather than exactly four lets a surplus change end the wait
  // too; the comparison below then reports the whole sequence.
  EXPECT_TRUE(run_until([&] { return shown.size() >= 4; }, 30000));
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(upgrade->get_visible());
  EXPECT_TRUE(asked.empty());
}


// A delivery that fails while the message waits in the outbox shows the failure; the retry that
// delivers it clears it.
TEST_F(ControllerSending, TheOutboxStatusFollowsAFailedAndThenDeliveredMessage) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
  // Stopped before the program starts, so that the first delivery attempt is sure to fail. The
  // SMTP password is stored all the same, for the attempt that succeeds later.
  smtp.stop();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return window_mapped() && account() && account()->is_open(); }, 60000));
  // The sending status may come and go between two polls, so it is looked at when the monitor
  // starts, and the `||` keeps it true once it was seen.
  bool sending_shown = false;
  account()->get_sending_monitor()->signal_start().connect(
      [&] { sending_shown = sending_shown || status_shows(StatusBar::Message::OUTBOX_SENDING); });
  auto from = Mirel::RFC822::MailboxAddresses::create_single(Mirel::RFC822::MailboxAddress::create("Tester", kAccountEmail));
  auto to = Mirel::RFC822::MailboxAddresses::create_single(Mirel::RFC822::MailboxAddress::create("Bob", "bob@example.net"));
  // With the server stopped, the end of this task cannot mean delivery, only that the message was
  // taken for sending. The waits below follow what becomes of it.
  Halcyra::Test::run_task(account()->send_email_async(Mirel::ComposedEmail::create(
      Glib::DateTime::create_now_utc(), from, to, nullptr, nullptr, "Status report", std::string("Hello.\n"))));
  ASSERT_TRUE(run_until([&] { return status_shows(StatusBar::Message::OUTBOX_SEND_FAILURE); }, 60000))
      << "the failure never showed";
  EXPECT_TRUE(sending_shown);

  // Nothing in the test asks for a retry; the program has to make it by itself, and the longer
  // limit leaves time for that.
  smtp.start();
  ASSERT_TRUE(run_until([&] { return !status_shows(StatusBar::Message::OUTBOX_SEND_FAILURE); }, 90000))
      << "the failure stayed after the delivery";
  // One message exactly: the failed attempt and the retry together must not deliver twice.
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_TRUE(run_until([&] { return !status_shows(StatusBar::Message::OUTBOX_SENDING); }, 30000))
      << "still sending: " << app->get_controller()->get_main_window()->get_status_bar().get_count(StatusBar::Message::OUTBOX_SENDING);
  EXPECT_TRUE(asked.empty()) << asked.front();
}


// The body speaks of an attached file while nothing is attached, which brings up the question.
// Ctrl+Return sends, and the message reaches the server only after the question was answered.
TEST_F(ControllerComposing, ANewMessageIsAskedAboutItsAttachmentSentAndCopiedToSent) {
  // A plain pointer to a composer that goes away after sending, so it is not used below the key
  // press.
  ComposerWidget* composer = new_message();
  ASSERT_TRUE(composer) << "no composer came up";
  EXPECT_EQ(composer->get_state(), ComposerWidget::ComposerState::DETACHED);
  auto* window = dynamic_cast<ComposerWindow*>(composer->get_parent());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->get_title(), "New Message");
  composer->set_to("Bob <bob@example.org>");
  composer->set_subject("Report");
  type(*composer, "see the attached file");
  Halcyra::Test::press_key(*window, GDK_KEY_Return, GDK_CONTROL_MASK);
  ASSERT_TRUE(run_until([&] { return smtp.messages().size() == 1; }, 60000)) << "nothing reached the server";
  // Comparing the whole vector also shows that there was no second question.
  EXPECT_EQ(asked, std::vector<std::string>{"Send message without an attachment?\n"});
  const auto message = smtp.messages().front();
  EXPECT_EQ(message.rcpt_to, std::vector<std::string>{"bob@example.org"});
  for (const char* part : {"Content-Type: multipart/alternative", "format=flowed", "Content-Type: text/html",
                           "X-Mailer: halcyra-mail/1.0.2", "Subject: Report", "see the attached file"})
    EXPECT_NE(message.data.find(part), std::string::npos) << part << "\n" << message.data;
  EXPECT_EQ(message.data.find("In-Reply-To:"), std::string::npos) << message.data;
  EXPECT_TRUE(run_until([&] { return holds("Sent", 1); }, 90000)) << "no copy in Sent";
  // Sent: the composer is gone with its window.
  EXPECT_TRUE(run_until([&] { return app->get_controller()->get_composers().empty(); }));
}

TEST_F(ControllerComposing, DraftsAreSavedOnceKeptOneAndDeleted) {
  ComposerWidget* composer = new_message();
  ASSERT_TRUE(composer) << "no composer came up";
  // Set before typing, so that the save follows the first words after 300 ms.
  composer->draft_save_delay_ms = 300;
  std::vector<std::string> texts;
  // Connected before typing because "Saving" can pass between two polls; an absent text is
  // recorded as an empty string.
  composer->signal_draft_save_text_changed().connect([&] { texts.push_back(composer->get_draft_save_text().value_or("")); });
  type(*composer, "first words");
  ASSERT_TRUE(run_until([&] { return composer->get_draft_save_text() == std::optional<std::string>("Saved"); }, 60000))
      << "never saved";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Saving"), texts.end());
  ASSERT_EQ(drafts().size(), 1u);
  const auto flags = server.flags("Drafts", drafts().front());
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Draft"), flags.end());
  const uint32_t first = drafts().front();
  type(*composer, " and more");
  // "Saved" alone proves nothing here, as it may still stand from the first save. With uid 1 saved
  // first, the wait goes on while Drafts holds 1, or 1 and 2, and ends when it holds only 2.
  // may_ask() stands before drafts(), so the folder is asked only when it allows that.
  ASSERT_TRUE(run_until([&] { return composer->get_draft_save_text() == std::optional<std::string>("Saved") &&
                                     may_ask() && drafts().size() == 1 && drafts().front() != first; },
                        60000))
      << "the second version did not replace the first";
  gtk_action_activate(composer->get_action("close and discard"));
  EXPECT_TRUE(run_until([&] { return app->get_controller()->get_composers().empty() && holds("Drafts", 0); }, 60000));
  EXPECT_TRUE(asked.empty());
}

TEST_F(ControllerComposing, ExitWaitsForAComposerSavingItsDraft) {
  ComposerWidget* composer = new_message();
  ASSERT_TRUE(composer) << "no composer came up";
  bool destroyed = false;
  // A flag of the test's own, since the composer cannot be asked once it is destroyed.
  composer->signal_destroyed().connect([&] { destroyed = true; });
  type(*composer, "unsaved words");
  // The exit has to fall while a save is still pending; without this wait there might be nothing
  // to hold it.
  ASSERT_TRUE(run_until([&] { return composer->is_draft_save_pending(); }));
  app->exit(0);
  // The exit was held: the main window went, the composer saves and then the program ends.
  EXPECT_FALSE(app->get_is_destroyed());
  EXPECT_FALSE(destroyed);
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 60000));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(drafts().size(), 1u);
}

TEST_F(ControllerComposing, ClosingTheWindowSavesTheDraftThenClosesIt) {
  ComposerWidget* composer = new_message();
  ASSERT_TRUE(composer) << "no composer came up";
  auto* window = dynamic_cast<ComposerWindow*>(composer->get_parent());
  ASSERT_TRUE(window);
  type(*composer, "words");
  ASSERT_TRUE(run_until([&] { return composer->is_draft_save_pending(); }));
  gtk_action_activate(composer->get_action("close"));
  // The window is hidden at once, while its composer lives on until the draft is dealt with.
  EXPECT_FALSE(window->get_visible());
  // A second request meanwhile starts nothing.
  EXPECT_EQ(composer->should_close(), ComposerWidget::CloseStatus::PENDING_CLOSE);
  EXPECT_TRUE(run_until([&] { return app->get_controller()->get_composers().empty(); }, 60000));
  // The save may still be on its way to the server from the store's journal.
  EXPECT_TRUE(run_until([&] { return drafts().size() == 1u; }, 60000)) << drafts().size();
}

}  // namespace

