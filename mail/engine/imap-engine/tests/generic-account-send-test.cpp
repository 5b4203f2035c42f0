// Sending through the generic account: a composed email is queued in the outbox of the open account,
// delivered to the SMTP server and its row deleted, copied to the server's Sent folder only when the
// account saves sent mail; a closed account queues nothing, and closing ends the sending loop.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "mail/engine/api/composed-email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/outbox/outbox-folder.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/log-capture.h"
#include "tests/support/smtp-fixture.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

int outbox_rows(const std::shared_ptr<AccountInformation>& info) {
  auto file = info->get_settings_dir()->get_child("mirel.db")->get_path();
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM SmtpOutboxTable", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

std::shared_ptr<ComposedEmail> composed(const std::string& subject) {
  auto from = RFC822::MailboxAddresses::create_single(RFC822::MailboxAddress::create("Tester", EMAIL));
  auto to = RFC822::MailboxAddresses::create_single(RFC822::MailboxAddress::create("Bob", "bob@example.net"));
  return ComposedEmail::create(Glib::DateTime::create_now_utc(), from, to, nullptr, nullptr, subject,
                               std::string("Hello there.\n"));
}

Halcyra::Test::SmtpFixture::Options plain_smtp() {
  Halcyra::Test::SmtpFixture::Options o;
  o.auth_without_tls = true;
  o.starttls = false;
  return o;
}

struct SendTest : ::testing::Test {
  Halcyra::Test::DovecotFixture imap;
  Halcyra::Test::SmtpFixture smtp{plain_smtp()};
  std::shared_ptr<AccountInformation> info =
      account_information(imap.imap_port(), imap.user(), imap.password());
  std::shared_ptr<OtherAccount> account;

  void SetUp() override {
    RFC822::init();
    Halcyra::Test::LogCapture::install(true);
    info->set_default_smtp_server_host(std::string("127.0.0.1"));
    info->set_default_smtp_server_port(smtp.plain_port());
    info->set_default_smtp_server_ssl(false);
    info->set_default_smtp_server_starttls(false);
    info->set_smtp_credentials(Credentials::create(smtp.user(), smtp.password()));
    info->set_save_sent_mail(false);
    account = make_account<OtherAccount>(info);
  }
  void TearDown() override {
    if (account->is_open()) run(account->close_async());
  }
};

TEST_F(SendTest, ComposedEmailIsDeliveredAndLeavesTheOutbox) {
  auto closed = error_of(account->send_email_async(composed("Too early")));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(is_engine_error(*closed, EngineError::NOT_OPEN)) << closed->what();

  run(account->open_async());
  ASSERT_TRUE(account->get_outbox());
  EXPECT_EQ(run(account->fetch_folder_async(account->get_outbox()->get_path())), account->get_outbox());
  int sent_signals = 0;
  Halcyra::ScopedConnection sent{
      account->signal_email_sent().connect([&](const std::shared_ptr<RFC822::Message>&) { ++sent_signals; })};

  run(account->send_email_async(composed("Status report")));
  ASSERT_TRUE(run_until(
      [&] { return smtp.messages().size() == 1 && outbox_rows(info) == 0 && sent_signals == 1; }, 60000));
  auto message = smtp.messages()[0];
  EXPECT_EQ(message.mail_from, EMAIL);
  EXPECT_NE(message.data.find("Subject: Status report"), std::string::npos) << message.data;
  // A Message-ID of its own, made for the SMTP server's host.
  EXPECT_NE(message.data.find("Message-Id: <"), std::string::npos) << message.data;
  EXPECT_NE(message.data.find("@127.0.0.1>"), std::string::npos) << message.data;
  // The message that came too early was never queued.
  EXPECT_EQ(smtp.messages().size(), 1u);
  // Without saving sent mail nothing reaches the server's Sent folder.
  EXPECT_TRUE(imap.uids("Sent").empty());
}

TEST_F(SendTest, SavingSentMailCopiesTheDeliveredMessageToSent) {
  info->set_save_sent_mail(true);
  open_and_refresh(*account);
  run(account->send_email_async(composed("Kept a copy")));
  ASSERT_TRUE(run_until(
      [&] { return smtp.messages().size() == 1 && outbox_rows(info) == 0 && imap.uids("Sent").size() == 1; },
      60000));
  auto uid = imap.uids("Sent")[0];
  auto text =
      imap.doveadm({"fetch", "-u", imap.user(), "text", "mailbox", "Sent", "uid", std::to_string(uid)});
  EXPECT_NE(text.find("Subject: Kept a copy"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello there."), std::string::npos) << text;
  // The copy is the delivered message: the same Message-ID.
  auto delivered = smtp.messages()[0].data;
  auto id_at = delivered.find("Message-Id: <");
  ASSERT_NE(id_at, std::string::npos);
  auto message_id = delivered.substr(id_at + 12, delivered.find('>', id_at) - id_at - 11);
  EXPECT_NE(text.find(message_id), std::string::npos) << message_id << "\n" << text;
}

// The close waits for the sending loop to end, wherever the loop was (here: just handed a message),
// so the store is closed under nobody and opens again at once.
TEST_F(SendTest, CloseEndsTheSendingLoopBeforeTheStoreCloses) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    run(account->open_async());
    auto outbox = account->get_outbox();
    ASSERT_TRUE(outbox && outbox->is_postman_running());
    run(account->send_email_async(composed("Round " + std::to_string(round))));
    run(account->close_async());
    EXPECT_FALSE(account->get_outbox());
    EXPECT_FALSE(outbox->is_postman_running());
  }
  // Every message went out, whether in its own round or after the next open. (Once is not asserted:
  // a close that cancels the wait for the server's 250 may leave a delivered row to go again.)
  run(account->open_async());
  ASSERT_TRUE(run_until([&] { return outbox_rows(info) == 0; }, 60000));
  std::set<std::string> subjects;
  for (auto& m : smtp.messages())
    for (int round = 0; round < 3; ++round)
      if (m.data.find("Subject: Round " + std::to_string(round)) != std::string::npos)
        subjects.insert(std::to_string(round));
  EXPECT_EQ(subjects, (std::set<std::string>{"0", "1", "2"}));
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
