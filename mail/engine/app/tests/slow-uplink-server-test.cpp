// A large message over an uplink slower than the command time-out allows for its upload: a relay on
// loopback carries the client's bytes to Dovecot and to the SMTP recorder at 400 kB/s, or holds them
// and then lets everything pass. The draft and the Sent copy each go up in one APPEND that is not cut
// while its literal is on its way, the message reaches the recorder once, and a message sent while its
// draft was still on its way leaves no draft once the link is back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/time-scale.h"
#include "mail/engine/api/composed-email.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "mail/engine/imap-engine/tests/pacing-relay.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/smtp-fixture.h"

namespace Mirel::AppTest {
namespace {

using App::DraftManager;
using Halcyra::Test::run_until;
using ImapEngine::Test::PacingRelay;

constexpr uint64_t RATE = 400 * 1000;
// The command time-out at this scale is 2 s; the message takes about 4 s to go up.
constexpr double TIME_SCALE = 1.0 / 15;
constexpr size_t BODY_BYTES = 1536 * 1024;

// Lines of letters, as an encoded attachment is: no transfer encoding makes them larger.
std::string large_body(char letter) {
  std::string line(76, letter);
  line += "\r\n";
  std::string body;
  while (body.size() < BODY_BYTES) body += line;
  return body;
}

Halcyra::Test::DovecotFixture::Options with_rawlog() {
  Halcyra::Test::DovecotFixture::Options options;
  options.rawlog = true;
  return options;
}

Halcyra::Test::SmtpFixture::Options plain_smtp() {
  Halcyra::Test::SmtpFixture::Options options;
  options.auth_without_tls = true;
  options.starttls = false;
  return options;
}

class SlowUplink : public ::testing::Test {
 protected:
  void SetUp() override {
    RFC822::init();
    Halcyra::Test::LogCapture::install(true);
    Halcyra::set_time_scale(TIME_SCALE);
    info->set_default_smtp_server_host(std::string("127.0.0.1"));
    info->set_default_smtp_server_port(smtp_relay.port());
    info->set_default_smtp_server_ssl(false);
    info->set_default_smtp_server_starttls(false);
    info->set_smtp_credentials(Credentials::create(smtp.user(), smtp.password()));
    info->set_save_sent_mail(true);
    ImapEngine::Test::open_and_refresh(*account);
    manager = DraftManager::create(account);
    c_ += manager->signal_fatal().connect(
        [](const Glib::Error& error) { ADD_FAILURE() << "fatal: " << error.what(); });
    run(manager->open_async(nullptr));
  }
  void TearDown() override {
    if (manager->get_is_open()) run(manager->close_async());
    c_.clear();
    if (account->is_open()) run(account->close_async());
    Halcyra::set_time_scale(1.0);
  }

  std::shared_ptr<RFC822::Message> draft(const std::string& subject) {
    return RFC822::Message::create_from_buffer(Memory::StringBuffer::create(
        "Subject: " + subject + "\r\nFrom: tester@example.com\r\nTo: bob@example.net\r\n" +
        "Message-ID: <" + subject + "@example.com>\r\n\r\n" + large_body('d')));
  }
  std::shared_ptr<ComposedEmail> composed(const std::string& subject) {
    auto from = RFC822::MailboxAddresses::create_single(RFC822::MailboxAddress::create("Tester", "tester@example.com"));
    auto to = RFC822::MailboxAddresses::create_single(RFC822::MailboxAddress::create("Bob", "bob@example.net"));
    return ComposedEmail::create(Glib::DateTime::create_now_utc(), from, to, nullptr, nullptr, subject,
                                 large_body('s'));
  }
  // APPEND commands the server read, whole or cut, over every session.
  int appends_seen() {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.rawlog_dir())) {
      if (!entry.is_regular_file() || entry.path().extension() != ".in") continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line))
        if (line.find(" APPEND ") != std::string::npos || line.find(" append ") != std::string::npos) ++count;
    }
    return count;
  }
  void wait(const DraftManager::SemaphorePtr& semaphore) { run(semaphore->wait_async(), 120000); }

  Halcyra::Test::DovecotFixture server{with_rawlog()};
  Halcyra::Test::SmtpFixture smtp{plain_smtp()};
  PacingRelay imap_relay{server.imap_port(), RATE};
  PacingRelay smtp_relay{smtp.plain_port(), RATE};
  std::shared_ptr<AccountInformation> info =
      ImapEngine::Test::account_information(imap_relay.port(), server.user(), server.password());
  std::shared_ptr<ImapEngine::OtherAccount> account = ImapEngine::Test::make_account<ImapEngine::OtherAccount>(info);
  std::shared_ptr<DraftManager> manager;
  Halcyra::Connections c_;
};

TEST_F(SlowUplink, TheDraftAndTheSentCopyGoUpInOneAppendEach) {
  std::optional<Glib::Error> failed;
  c_ += manager->signal_draft_failed().connect([&](const auto&, const Glib::Error& e) { failed = e; });
  wait(manager->update(draft("large-draft"), EmailFlags::create_with(EmailFlags::get_DRAFT())));
  EXPECT_FALSE(failed) << failed->what();
  EXPECT_EQ(server.uids("Drafts").size(), 1u);
  EXPECT_EQ(appends_seen(), 1);

  run(account->send_email_async(composed("large-sent")));
  ASSERT_TRUE(run_until([&] { return server.uids("Sent").size() == 1; }, 120000));
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_GE(smtp.messages().front().data.size(), BODY_BYTES);
  EXPECT_EQ(appends_seen(), 2);
}

// The link stalls while the draft's literal goes up, and the append is given up with its session;
// the message is sent meanwhile (which discards its draft), and then the link passes everything again,
// the bytes of the given-up append too.
TEST_F(SlowUplink, AMessageSentWhileItsDraftWasOnItsWayLeavesNoDraft) {
  smtp_relay.release();
  imap_relay.stall_after(imap_relay.passed() + BODY_BYTES / 2);
  manager->update(draft("pending-draft"), EmailFlags::create_with(EmailFlags::get_DRAFT()));
  auto drafts = account->get_special_folder(SpecialFolderType::DRAFTS);
  ASSERT_TRUE(drafts);
  ASSERT_TRUE(run_until([&] { return imap_relay.stalled() && drafts->get_open_state() == FolderOpenState::BOTH; }, 60000));
  ASSERT_TRUE(run_until([&] { return drafts->get_open_state() != FolderOpenState::BOTH; }, 60000));
  run(account->send_email_async(composed("sent-meanwhile")));
  ASSERT_TRUE(run_until([&] { return smtp.messages().size() == 1; }, 60000));
  auto discarded = manager->discard();
  imap_relay.release();
  wait(discarded);
  ASSERT_TRUE(run_until([&] { return server.uids("Sent").size() == 1; }, 120000));
  run(manager->close_async());
  run(account->close_async());
  EXPECT_TRUE(server.uids("Drafts").empty())
      << server.doveadm({"fetch", "-u", server.user(), "hdr.subject", "mailbox", "Drafts"});
}

}  // namespace
}  // namespace Mirel::AppTest
