// The IMAP folder against Dovecot: counted opens, the delayed or immediate server side, the reconnect
// back-off after a dropped connection, the order of a close, and a failing local store.
#include "mail/engine/imap-engine/minimal-folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "common/connections.h"
#include "common/time-scale.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "mail/engine/imap-engine/tests/replay-test-support.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::LogCapture;
using Halcyra::Test::run_until;

struct FolderTest : ::testing::Test {
  Halcyra::Test::DovecotFixture server;
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  std::shared_ptr<OtherAccount> account = make_account<OtherAccount>(info);
  std::vector<FolderCloseReason> closed;
  int opened = 0;
  Halcyra::Connections connections;

  void SetUp() override {
    LogCapture::install(true);
    open_and_refresh(*account);
  }
  void TearDown() override {
    connections.clear();
    if (account->is_open()) run(account->close_async());
  }
  std::shared_ptr<MinimalFolder> folder(const std::string& mailbox) {
    auto f = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path(mailbox))));
    EXPECT_TRUE(f);
    connections += f->signal_closed().connect([this](FolderCloseReason r) { closed.push_back(r); });
    connections += f->signal_opened().connect([this](FolderOpenState, int) { ++opened; });
    return f;
  }
  static int count_lines(const std::string& text) {
    int n = 0;
    for (auto& line : LogCapture::lines()) n += line.message.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(FolderTest, ServerSideOpensAfterTheDelayOrAtOnce) {
  Halcyra::set_time_scale(0.2);  // the 10 s delay lasts 2 s
  auto inbox = folder("INBOX");
  EXPECT_EQ(inbox->get_special_folder_type(), SpecialFolderType::INBOX);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(run(inbox->open_async(FolderOpenFlags::NONE)));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::LOCAL);
  ASSERT_TRUE(run_until([&] { return inbox->get_open_state() == FolderOpenState::BOTH; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_EQ(opened, 1);

  // Without delay the server side is on its way at once.
  auto sent = folder("Sent");
  EXPECT_EQ(sent->get_special_folder_type(), SpecialFolderType::SENT);
  run(sent->open_async(FolderOpenFlags::NO_DELAY));
  EXPECT_NE(sent->to_string().find("(open_count=1 remote_opened=true)"), std::string::npos)
      << sent->to_string();
  run(sent->wait_for_open_async());

  // Waiting for the server side cuts the delay short.
  auto drafts = folder("Drafts");
  run(drafts->open_async(FolderOpenFlags::NONE));
  EXPECT_NE(drafts->to_string().find("remote_opened=false"), std::string::npos);
  start = std::chrono::steady_clock::now();
  run(drafts->wait_for_open_async());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));

  for (auto& f : {inbox, sent, drafts}) EXPECT_TRUE(run(f->close_async()));
}

TEST_F(FolderTest, OpensAreCountedAndTheLastCloseClosesInOrder) {
  auto inbox = folder("INBOX");
  EXPECT_FALSE(run(inbox->close_async()));
  EXPECT_TRUE(run(inbox->open_async(FolderOpenFlags::NO_DELAY)));
  EXPECT_FALSE(run(inbox->open_async(FolderOpenFlags::NONE)));
  EXPECT_TRUE(LogCapture::contains("Not opening"));
  run(inbox->wait_for_open_async());

  EXPECT_FALSE(run(inbox->close_async()));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::BOTH);
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(run(inbox->close_async()));
  run(inbox->wait_for_close_async());
  EXPECT_EQ(closed,
            (std::vector<FolderCloseReason>{FolderCloseReason::REMOTE_CLOSE, FolderCloseReason::LOCAL_CLOSE,
                                            FolderCloseReason::FOLDER_CLOSED}));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_FALSE(inbox->get_remote_folder());
  auto err = error_of(inbox->wait_for_open_async());
  ASSERT_TRUE(err);
  EXPECT_TRUE(is_engine_error(*err, EngineError::NOT_OPEN));

  // A closed folder opens again as new.
  EXPECT_TRUE(run(inbox->open_async(FolderOpenFlags::NO_DELAY)));
  run(inbox->wait_for_open_async());
  EXPECT_TRUE(run(inbox->close_async()));
  run(inbox->wait_for_close_async());
}

// Opened and closed again before its server side came up, then opened for good: the server opens
// still under way serve the new open, none of them selects the mailbox twice, and the folder stays
// open for the operation that follows.
TEST_F(FolderTest, ReopenWhileEarlierServerOpensRun) {
  server.deliver("INBOX", "Subject: one\r\n\r\nbody\r\n");
  auto inbox = folder("INBOX");
  for (int i = 0; i < 3; ++i) {
    run(inbox->open_async(FolderOpenFlags::NO_DELAY));
    run(inbox->close_async());
    run(inbox->wait_for_close_async());
  }
  run(inbox->open_async(FolderOpenFlags::NONE));
  run(inbox->wait_for_open_async());
  auto emails = run(inbox->list_email_by_id_async(nullptr, 10, EmailField::FLAGS, FolderListFlags::NONE));
  ASSERT_TRUE(emails);
  run(inbox->mark_email_async({emails->front()->get_id()}, EmailFlags::create_with(EmailFlags::get_FLAGGED()),
                              nullptr));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::BOTH);
  EXPECT_FALSE(LogCapture::contains("already open"));
  auto flags = server.flags("INBOX", server.uids("INBOX").front());
  EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
  EXPECT_TRUE(run(inbox->close_async()));
  run(inbox->wait_for_close_async());
}

// Opened again while its last close still flushed: the close's end hands the new open a reconnect,
// and an operation that needs the server side opens it meanwhile. The reconnect's turn then leaves
// that server side to the operations waiting for it.
TEST_F(FolderTest, ReopenedDuringTheCloseAndOpenedOnDemandKeepsItsServerSide) {
  auto drafts = folder("Drafts");
  run(drafts->open_async(FolderOpenFlags::NO_DELAY));
  run(drafts->wait_for_open_async());
  // The reconnect's wait ends only when the case ends it.
  Halcyra::set_time_scale(100);
  run(drafts->close_async());
  run(drafts->open_async(FolderOpenFlags::NONE));
  ASSERT_TRUE(run_until([&] { return count_lines("Reestablishing broken connection to") == 1; }));
  Halcyra::set_time_scale(1);
  run(drafts->wait_for_open_async());
  ASSERT_EQ(drafts->get_open_state(), FolderOpenState::BOTH);
  drafts->reconnect_now();
  Halcyra::Test::drain_main_loop();
  run(drafts->wait_for_open_async(), 10000);
  auto created = run(drafts->create_email_async(
      RFC822::Message::create_from_buffer(Memory::StringBuffer::create("Subject: kept\r\n\r\nbody\r\n")),
      EmailFlags::create_with(EmailFlags::get_DRAFT()), std::nullopt, nullptr), 20000);
  EXPECT_TRUE(created);
  EXPECT_EQ(server.uids("Drafts").size(), 1u);
  EXPECT_TRUE(run(drafts->close_async()));
  run(drafts->wait_for_close_async());
}

TEST_F(FolderTest, DroppedConnectionReconnectsWithBackOff) {
  auto inbox = folder("INBOX");
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());

  server.kick();
  ASSERT_TRUE(run_until([&] { return count_lines(" in 500ms") == 1; }));
  // The folder stays open while the server side is away, and no close is reported.
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::LOCAL);
  EXPECT_TRUE(closed.empty());
  // The reopen fails too: the next wait is twice as long.
  server.stop();
  ASSERT_TRUE(run_until([&] { return count_lines(" in 1000ms") == 1; }));
  EXPECT_EQ(count_lines(" in 500ms"), 1);
  server.start();
  ASSERT_TRUE(run_until([&] { return inbox->get_open_state() == FolderOpenState::BOTH; }));
  EXPECT_EQ(opened, 2);
  // A success brings the wait back to its start.
  server.kick();
  ASSERT_TRUE(run_until([&] { return count_lines(" in 500ms") == 2; }));
  ASSERT_TRUE(run_until([&] { return inbox->get_open_state() == FolderOpenState::BOTH; }));
  EXPECT_EQ(count_lines(" in 2000ms"), 0);
  EXPECT_TRUE(closed.empty());
  EXPECT_TRUE(run(inbox->close_async()));
  run(inbox->wait_for_close_async());
}

// A folder that records the appends its queue replays, in place of fetching them.
class RecordingFolder : public OtherFolder {
 public:
  using OtherFolder::OtherFolder;
  struct Replay {
    std::vector<int64_t> positions;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Replay> replays;
  Halcyra::Task<void> do_replay_appended_messages(
      int, std::vector<std::shared_ptr<Imap::SequenceNumber>> positions) override {
    Replay r{{}, std::chrono::steady_clock::now()};
    for (auto& p : positions) r.positions.push_back(p->get_value());
    replays.push_back(r);
    co_return;
  }
};

TEST_F(FolderTest, MessagesArrivingInABurstAreReplayedTogetherAfterTheServerIsQuiet) {
  folder("INBOX");
  auto row = run(account->get_local()->fetch_folder_async(path("INBOX")));
  auto inbox = MinimalFolder::create<RecordingFolder>(account, account->get_remote(), account->get_local(),
                                                      row, SpecialFolderType::INBOX);
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  // When the server's notices came (doveadm blocks the main loop, so deliveries alone say little).
  std::vector<std::chrono::steady_clock::time_point> notices;
  connections += inbox->get_remote_folder()->signal_appended().connect(
      [&](int) { notices.push_back(std::chrono::steady_clock::now()); });
  for (int i = 0; i < 3; ++i) {
    if (i) run([]() -> Halcyra::Task<void> { co_await Halcyra::timeout_ms(400); }());
    server.deliver("INBOX", "Subject: burst " + std::to_string(i) + "\r\n\r\nbody\r\n");
  }
  ASSERT_TRUE(run_until([&] {
    std::size_t n = 0;
    for (auto& r : inbox->replays) n += r.positions.size();
    return n == 3;
  }));
  ASSERT_FALSE(notices.empty());
  bool one_burst = true;
  for (std::size_t i = 1; i < notices.size(); ++i)
    one_burst = one_burst && notices[i] - notices[i - 1] < std::chrono::milliseconds(900);
  // One replay per notice, each held until the server had been quiet for the whole hold after it;
  // notices less than the hold apart are replayed together, after the last of them.
  ASSERT_EQ(inbox->replays.size(), notices.size());
  std::vector<int64_t> positions;
  for (std::size_t i = 0; i < notices.size(); ++i) {
    auto& r = inbox->replays[i];
    positions.insert(positions.end(), r.positions.begin(), r.positions.end());
    EXPECT_GE(r.at - notices[i], std::chrono::milliseconds(1000));
    if (one_burst) {
      EXPECT_GE(r.at - notices.back(), std::chrono::milliseconds(1000));
    }
  }
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_TRUE(run(inbox->close_async()));
  run(inbox->wait_for_close_async());
}

TEST_F(FolderTest, CloseRightAfterAnOperationThatNeedsTheServerCompletes) {
  auto journal = std::make_shared<Journal>();
  for (int round = 0; round < 3; ++round) {
    auto inbox = folder("INBOX");
    run(inbox->open_async(FolderOpenFlags::NONE));
    auto op = TestOp::create("NeedsServer", journal, ReplayOperation::Scope::REMOTE_ONLY);
    inbox->schedule_op(op);
    // The operation's wait for the server side starts the remote open, which finds the folder closed.
    EXPECT_TRUE(run(inbox->close_async()));
    run(inbox->wait_for_close_async(), 20000);
    EXPECT_TRUE(op->get_notified());
    EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  }
}

TEST_F(FolderTest, LocalStoreFailureFailsTheOpenAndItsWaiters) {
  auto inbox = folder("INBOX");
  std::optional<FolderOpenFailed> failure;
  connections += inbox->signal_open_failed().connect(
      [&](FolderOpenFailed f, const std::optional<Glib::Error>&) { failure = f; });
  run(account->get_local()->close_async());
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  auto err = error_of(inbox->wait_for_open_async());
  ASSERT_TRUE(err);
  // The store's own error, not a generic "failed to open", and no reconnect loop.
  EXPECT_FALSE(is_engine_error(*err, EngineError::NOT_USABLE)) << err->what();
  EXPECT_EQ(failure, FolderOpenFailed::LOCAL_FAILED);
  ASSERT_TRUE(run_until([&] { return closed.size() == 3; }));
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::CLOSED);
  EXPECT_EQ(count_lines("Reestablishing broken connection"), 0);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
