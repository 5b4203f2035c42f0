// The controller in this process over one account prepared in advance against the Dovecot fixture,
// with its password in a real keyring; dialogs are answered through the dialog seam as a user would.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtkmm/messagedialog.h>

#include <string>
#include <vector>

#include "mail/client/application/application.h"
#include "mail/client/application/controller.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/components/main-window.h"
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

}  // namespace
