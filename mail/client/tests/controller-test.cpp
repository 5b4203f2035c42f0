// The controller in this process over one account prepared in advance against the Dovecot fixture,
// with its password in a real keyring; dialogs are answered through the dialog seam as a user would.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/messagedialog.h>

#include <chrono>
#include <string>
#include <vector>

#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/components/main-window.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/composer/composer-window.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/client/dialogs/password-dialog.h"
#include "mail/client/dialogs/upgrade-dialog.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/secret-service.h"
#include "mail/engine/api/account.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/api/progress-monitor.h"
#include "mail/engine/api/engine.h"
#include "mail/engine/api/folder-properties.h"
#include "mail/engine/api/folder.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_until;
using MailClientTest::kAccountEmail;
using MailClientTest::SecretService;

class ControllerWithAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    account_dir = MailClientTest::prepare_account(server);
    server.deliver("INBOX", "From: ada@example.org\r\nSubject: Welcome\r\nMessage-ID: <w@example.org>\r\n\r\nhi\r\n");
  }
  void TearDown() override {
    Dialogs::set_answerer_for_testing(nullptr);
    if (!app || app->get_is_destroyed()) return;
    app->exit(0);
    EXPECT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 30000));
  }

  // Answers every dialog with the response `answer` gives it, after noting what it said.
  void answer_with(std::function<int(Gtk::Dialog&)> answer) {
    Dialogs::set_answerer_for_testing([this, answer](Gtk::Dialog& dialog) {
      if (auto* message = dynamic_cast<Gtk::MessageDialog*>(&dialog))
        asked.push_back(message->property_text().get_value() + "\n" + message->property_secondary_text().get_value());
      else
        asked.push_back(dialog.get_title());
      dialog.response(answer(dialog));
    });
  }
  void start() {
    app = Mirel::Application::create();
    ASSERT_TRUE(app->register_application());
    app->activate();
  }
  bool window_mapped() {
    auto* w = app->get_controller()->get_main_window();
    return w && w->get_mapped();
  }
  std::shared_ptr<Mirel::Account> account() {
    return Mirel::Engine::get_instance()->find_account_instance(kAccountEmail);
  }
  // Whether the inbox has learnt of the server's message.
  bool inbox_synced() {
    auto a = account();
    auto inbox = a && a->is_open() ? a->get_special_folder(Mirel::SpecialFolderType::INBOX) : nullptr;
    return inbox && inbox->get_properties()->get_email_total() >= 1;
  }
  void damage_database() {
    Glib::file_set_contents(Glib::build_filename(account_dir, "mirel.db"),
                            std::string(4096, 'x') + "this is no database");
  }

  // A local store as the first version of the program left it.
  void write_version_one_store() {
    GBytes* sql = g_resources_lookup_data("/io/orvane/halcyra-mail/sql/version-001.sql", G_RESOURCE_LOOKUP_FLAGS_NONE,
                                          nullptr);
    ASSERT_TRUE(sql);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(sql, &size));
    const std::string script = std::string(data, size) + "\nPRAGMA user_version = 1;\n";
    g_bytes_unref(sql);
    const std::string path = Glib::build_filename(account_dir, "mirel.db");
    g_unlink(path.c_str());
    Halcyra::Test::run_checked({"sqlite3", path}, script);
  }

  Halcyra::Test::DovecotFixture server;
  SecretService secrets;
  std::string account_dir;
  Glib::RefPtr<Mirel::Application> app;
  std::vector<std::string> asked;
};

TEST_F(ControllerWithAccount, TheWindowComesUpOnceTheAccountOpenedAndItsInboxSyncs) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return window_mapped(); }, 60000)) << "the main window never came up";
  ASSERT_TRUE(account() && account()->is_open());
  EXPECT_TRUE(run_until([&] { return inbox_synced(); }, 60000));
  EXPECT_TRUE(asked.empty()) << asked.front();
}

TEST_F(ControllerWithAccount, ADamagedDatabaseAnsweredWithExitEndsWithOne) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  damage_database();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return app->get_is_destroyed(); }, 60000)) << "still running";
  EXPECT_EQ(app->get_exit_status(-1), 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Unable to open the database for tester@example.com"), std::string::npos) << asked[0];
  EXPECT_NE(asked[0].find("Mail can rebuild the database and re-synchronize with the server or exit."),
            std::string::npos)
      << asked[0];
  EXPECT_FALSE(window_mapped());
}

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
  // The refused password is not kept.
  EXPECT_EQ(SecretService::lookup(key), "");
}

// Each upgrade of the run shows the one window while it lasts; the main window waits for the first.
TEST_F(ControllerWithAccount, TheUpgradeWindowShowsForEveryUpgradeOfTheRun) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  write_version_one_store();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  auto* upgrade = app->get_controller()->get_upgrade_dialog();
  ASSERT_TRUE(upgrade);
  std::vector<bool> shown;
  bool window_before_upgrade_ended = false;
  upgrade->signal_visible_changed().connect([&] {
    shown.push_back(upgrade->get_visible());
    if (window_mapped() && shown.size() == 1) window_before_upgrade_ended = true;
  });
  ASSERT_TRUE(run_until([&] { return window_mapped(); }, 60000)) << "the main window never came up";
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_FALSE(window_before_upgrade_ended);
  ASSERT_TRUE(run_until([&] { return inbox_synced(); }, 60000)) << (asked.empty() ? "" : asked.front());

  // A second upgrade later in the run: the same store again at its first version.
  auto a = account();
  try {
    Halcyra::Test::run_task(a->close_async());
    write_version_one_store();
    Halcyra::Test::run_task(a->open_async());
  } catch (const Glib::Error& e) {
    FAIL() << e.what();
  }
  EXPECT_TRUE(run_until([&] { return shown.size() >= 4; }, 30000));
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(upgrade->get_visible());
  EXPECT_TRUE(asked.empty());
}

Halcyra::Test::SmtpFixture::Options plain_smtp() {
  Halcyra::Test::SmtpFixture::Options o;
  o.auth_without_tls = true;
  o.starttls = false;
  return o;
}

class ControllerSending : public ControllerWithAccount {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    account_dir = MailClientTest::prepare_account(server, &smtp);
  }
  bool status_shows(StatusBar::Message message) {
    auto* w = app->get_controller()->get_main_window();
    return w && w->get_status_bar().is_message_active(message);
  }
  Halcyra::Test::SmtpFixture smtp{plain_smtp()};
};

// A delivery that fails while the message waits in the outbox shows the failure; the retry that
// delivers it clears it.
TEST_F(ControllerSending, TheOutboxStatusFollowsAFailedAndThenDeliveredMessage) {
  SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
  smtp.stop();
  answer_with([](Gtk::Dialog&) { return int(GTK_RESPONSE_CANCEL); });
  start();
  ASSERT_TRUE(run_until([&] { return window_mapped() && account() && account()->is_open(); }, 60000));
  bool sending_shown = false;
  account()->get_sending_monitor()->signal_start().connect(
      [&] { sending_shown = sending_shown || status_shows(StatusBar::Message::OUTBOX_SENDING); });
  auto from = Mirel::RFC822::MailboxAddresses::create_single(Mirel::RFC822::MailboxAddress::create("Tester", kAccountEmail));
  auto to = Mirel::RFC822::MailboxAddresses::create_single(Mirel::RFC822::MailboxAddress::create("Bob", "bob@example.net"));
  Halcyra::Test::run_task(account()->send_email_async(Mirel::ComposedEmail::create(
      Glib::DateTime::create_now_utc(), from, to, nullptr, nullptr, "Status report", std::string("Hello.\n"))));
  ASSERT_TRUE(run_until([&] { return status_shows(StatusBar::Message::OUTBOX_SEND_FAILURE); }, 60000))
      << "the failure never showed";
  EXPECT_TRUE(sending_shown);

  smtp.start();
  ASSERT_TRUE(run_until([&] { return !status_shows(StatusBar::Message::OUTBOX_SEND_FAILURE); }, 90000))
      << "the failure stayed after the delivery";
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_TRUE(run_until([&] { return !status_shows(StatusBar::Message::OUTBOX_SENDING); }, 30000))
      << "still sending: " << app->get_controller()->get_main_window()->get_status_bar().get_count(StatusBar::Message::OUTBOX_SENDING);
  EXPECT_TRUE(asked.empty()) << asked.front();
}

// Writing in the program: a new message in a composer window of its own, sent through the SMTP
// fixture with a copy in Sent, and drafts kept in the server's Drafts folder.
class ControllerComposing : public ControllerSending {
 protected:
  void SetUp() override {
    ControllerSending::SetUp();
    if (IsSkipped()) return;
    account_dir = MailClientTest::prepare_account(server, &smtp, true);
  }
  // Starts the program and opens a new message as the New Message button does; none on failure.
  ComposerWidget* new_message() {
    SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
    SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
    answer_with([this](Gtk::Dialog&) { return answer; });
    start();
    if (!run_until([&] { return window_mapped() && app->get_controller()->get_current_conversations(); }, 60000))
      return nullptr;
    gtk_action_activate(app->get_action("MirelNewMessage"));
    const auto& composers = app->get_controller()->get_composers();
    if (!run_until([&] { return composers.size() == 1 && composers.front()->is_editor_ready(); }, 30000)) return nullptr;
    return composers.front();
  }
  // Types `text` into the composer's editor, in its own window.
  void type(ComposerWidget& composer, const std::string& text) {
    auto* window = dynamic_cast<Gtk::Window*>(composer.get_toplevel());
    ASSERT_TRUE(window);
    window->present();
    gtk_widget_grab_focus(composer.get_editor());
    ASSERT_TRUE(run_until([&] {
      return Halcyra::Test::run_task(composer.get_document().call(
                                         "return document.hasFocus() && document.activeElement.id === 'message-body';"))
          .to_bool();
    }));
    Halcyra::Test::type_text(*window, text);
    // The keys reach the web process in turn; the body has them all once it shows the last one.
    ASSERT_TRUE(run_until([&] {
      return Halcyra::Test::run_task(composer.get_document().call(
                                         "return document.getElementById('message-body').innerText;"))
                 .to_string()
                 .find(text) != std::string::npos;
    }));
  }
  std::vector<uint32_t> drafts() { return server.uids("Drafts"); }
  // Whether `mailbox` holds `count` messages, asked of the server at most twice a second: each
  // question runs a program, and asking at every turn of the loop would starve the program's own
  // low-priority work.
  bool holds(const std::string& mailbox, size_t count) { return may_ask() && server.uids(mailbox).size() == count; }
  bool may_ask() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_question_) return false;
    next_question_ = now + std::chrono::milliseconds(500);
    return true;
  }
  std::chrono::steady_clock::time_point next_question_;
  int answer = GTK_RESPONSE_OK;
};

TEST_F(ControllerComposing, ANewMessageIsAskedAboutItsAttachmentSentAndCopiedToSent) {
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
  composer->draft_save_delay_ms = 300;
  std::vector<std::string> texts;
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
  composer->signal_destroyed().connect([&] { destroyed = true; });
  type(*composer, "unsaved words");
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
  EXPECT_FALSE(window->get_visible());
  // A second request meanwhile starts nothing.
  EXPECT_EQ(composer->should_close(), ComposerWidget::CloseStatus::PENDING_CLOSE);
  EXPECT_TRUE(run_until([&] { return app->get_controller()->get_composers().empty(); }, 60000));
  EXPECT_EQ(drafts().size(), 1u);
}

}  // namespace

