// The draft manager over an account on Dovecot: what the server's Drafts mailbox holds after quick
// versions, a discard, a close, and a close made while the server is slow to open Drafts.
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/tests/pacing-relay.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::AppTest {
namespace {

using App::DraftManager;
using State = DraftManager::DraftState;

std::shared_ptr<RFC822::Message> version(const std::string& subject) {
  return RFC822::Message::create_from_buffer(Memory::StringBuffer::create(
      "Subject: " + subject + "\r\nFrom: tester@example.com\r\nTo: ada@example.org\r\n\r\nbody of " +
      subject + "\r\n"));
}

class DraftManagerServerTest : public ServerAccountFixture<> {
 protected:
  void SetUp() override {
    ServerAccountFixture::SetUp();
    manager = DraftManager::create(account);
    c_ += manager->signal_stored().connect([this](const auto& m) { stored.push_back(m); });
    c_ += manager->signal_dropped().connect([this](const auto& m) { dropped.push_back(m); });
    c_ += manager->signal_draft_failed().connect(
        [](const auto&, const Glib::Error& error) { ADD_FAILURE() << "draft failed: " << error.what(); });
    c_ += manager->signal_fatal().connect(
        [](const Glib::Error& error) { ADD_FAILURE() << "fatal: " << error.what(); });
  }
  void TearDown() override {
    if (manager->get_is_open()) run(manager->close_async());
    c_.clear();
    manager.reset();
    ServerAccountFixture::TearDown();
  }
  void wait(const DraftManager::SemaphorePtr& semaphore) { run(semaphore->wait_async()); }
  // The subjects of the messages the server's Drafts mailbox holds.
  std::string drafts_on_server() {
    return server.doveadm({"fetch", "-u", server.user(), "hdr.subject", "mailbox", "Drafts"});
  }

  std::shared_ptr<DraftManager> manager;
  std::vector<std::shared_ptr<RFC822::Message>> stored, dropped;
  Halcyra::Connections c_;
};

// Versions given while one is being appended: the middle one is never stored, the last replaces the
// first, and the server ends with exactly one draft, the last; a discard removes that one too.
TEST_F(DraftManagerServerTest, QuickVersionsLeaveOneDraft) {
  run(manager->open_async(nullptr));
  auto v1 = version("one"), v2 = version("two"), v3 = version("three");
  auto draft = EmailFlags::create_with(EmailFlags::get_DRAFT());
  manager->update(v1, draft);
  // The append is on its way to the server, which cannot answer before the loop runs again.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return manager->get_draft_state() == State::STORING; }));
  manager->update(v2, draft);
  auto last = manager->update(v3, draft);
  wait(last);
  EXPECT_EQ(stored, (std::vector{v1, v3}));
  EXPECT_EQ(dropped, (std::vector{v2}));
  EXPECT_EQ(manager->get_versions_saved(), 2);
  EXPECT_EQ(manager->get_versions_dropped(), 1);
  EXPECT_EQ(manager->get_draft_state(), State::STORED);
  EXPECT_TRUE(manager->get_pending_removals().empty());
  ASSERT_EQ(server.uids("Drafts").size(), 1u);
  auto subjects = drafts_on_server();
  EXPECT_NE(subjects.find("three"), std::string::npos) << subjects;
  EXPECT_EQ(subjects.find("one"), std::string::npos) << subjects;
  // The flags given reach the server.
  auto flags = server.flags("Drafts", server.uids("Drafts").front());
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Draft"), flags.end());

  wait(manager->discard());
  EXPECT_TRUE(server.uids("Drafts").empty());
  EXPECT_EQ(manager->get_current_draft_id(), nullptr);
  EXPECT_EQ(manager->get_draft_state(), State::NOT_STORED);
}

// A draft the user reopens is replaced by the first new version; discard-on-close leaves nothing.
TEST_F(DraftManagerServerTest, ReopenedDraftIsReplacedAndDiscardedOnClose) {
  server.deliver("Drafts", "Subject: earlier\r\nFrom: tester@example.com\r\n\r\nearlier body\r\n",
                 {"\\Draft"});
  store_locally("Drafts");
  auto drafts = folder("Drafts");
  run(drafts->open_async(FolderOpenFlags::NO_DELAY));
  auto listed =
      run(drafts->list_email_by_id_async(nullptr, 10, EmailField::NONE, FolderListFlags::LOCAL_ONLY));
  run(drafts->close_async());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);

  run(manager->open_async(listed->front()->get_id()));
  EXPECT_EQ(manager->get_draft_state(), State::STORED);
  wait(manager->update(version("later")));
  ASSERT_EQ(server.uids("Drafts").size(), 1u);
  EXPECT_NE(drafts_on_server().find("later"), std::string::npos);

  manager->set_discard_on_close(true);
  run(manager->close_async());
  EXPECT_TRUE(server.uids("Drafts").empty());
}

// The engine reaches Dovecot through a relay that holds its bytes while the case says, so the Drafts
// mailbox is still opening when the composer goes.
class DraftManagerSlowOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    ImapEngine::Test::open_and_refresh(*account);
    manager = DraftManager::create(account);
    run(manager->open_async(nullptr));
    drafts = std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(
        account->get_special_folder(SpecialFolderType::DRAFTS));
    ASSERT_TRUE(drafts);
    // Closing gives up on a server that does not answer after these waits; the relay answers nothing
    // until the case releases it, so they only keep the case short.
    manager->set_away_wait_msec(100);
    drafts->set_flush_stall_msec(100);
  }
  void TearDown() override {
    relay.release();
    if (manager->get_is_open()) run(manager->close_async());
    if (account->is_open()) run(account->close_async());
  }

  Halcyra::Test::DovecotFixture server;
  ImapEngine::Test::PacingRelay relay{server.imap_port(), 0};
  std::shared_ptr<AccountInformation> info =
      ImapEngine::Test::account_information(relay.port(), server.user(), server.password());
  std::shared_ptr<ImapEngine::OtherAccount> account = ImapEngine::Test::make_account<ImapEngine::OtherAccount>(info);
  std::shared_ptr<DraftManager> manager;
  std::shared_ptr<ImapEngine::MinimalFolder> drafts;
};

// The composer closes while Drafts is opening: the close goes on without the server and the draft
// waits in the account's journal. Once the server answers, the opening it was waiting for carries the
// draft up before it closes, with no folder refresh or new start.
TEST_F(DraftManagerSlowOpenTest, ADraftClosedWhileDraftsOpensReachesTheServerOnceItAnswers) {
  relay.stall();
  manager->update(version("late"), EmailFlags::create_with(EmailFlags::get_DRAFT()));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return drafts->get_opening_monitor()->get_is_in_progress(); }, 30000));
  run(manager->close_async(), 30000);
  auto journal = account->get_replay_journal();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return journal->get_inherited().size() == 1; }, 30000));
  ASSERT_EQ(journal->get_inherited().front().kind, ImapEngine::ReplayJournal::Kind::CREATE);
  ASSERT_TRUE(drafts->get_opening_monitor()->get_is_in_progress());

  relay.release();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !drafts->get_opening_monitor()->get_is_in_progress(); }, 60000));
  EXPECT_TRUE(journal->get_entries().empty());
  auto subjects = server.doveadm({"fetch", "-u", server.user(), "hdr.subject", "mailbox", "Drafts"});
  EXPECT_EQ(server.uids("Drafts").size(), 1u) << subjects;
  EXPECT_NE(subjects.find("late"), std::string::npos) << subjects;
}

}  // namespace
}  // namespace Mirel::AppTest
