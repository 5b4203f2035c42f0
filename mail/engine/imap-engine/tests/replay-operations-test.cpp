// Replay operations on their own (text forms, order, waiters) and the server-event and closing
// operations run through a queue with a stand-in folder.
#include <gtest/gtest.h>

#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/replay-ops/replay-append.h"
#include "mail/engine/imap-engine/replay-ops/replay-disconnect.h"
#include "mail/engine/imap-engine/replay-ops/replay-removal.h"
#include "mail/engine/imap-engine/replay-ops/user-close.h"
#include "mail/engine/imap-engine/tests/replay-test-support.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Scope = ReplayOperation::Scope;
using OnError = ReplayOperation::OnError;
using Halcyra::Test::run_until;

// Takes a plain number because the operations' constructors and notify_remote_removed_position
// both want shared sequence numbers.
std::shared_ptr<Imap::SequenceNumber> pos(int64_t value) { return Imap::SequenceNumber::create(value); }

// The strings are compared whole, so a change in spacing or field order fails here. A state text
// follows the name after a colon; without one the colon goes too, as "Plain" against "Plain:
// ids=3" shows.
TEST(ReplayOperationTest, TextForms) {
  auto journal = std::make_shared<Journal>();
  auto plain = TestOp::create("Plain", journal);
  // -1 stands in the brackets until a submission number is set.
  EXPECT_EQ(plain->to_string(), "[-1] Plain remote_retry_count=0");
  plain->state = "ids=3";
  plain->set_submission_number(12);
  plain->set_remote_retry_count(2);
  EXPECT_EQ(plain->to_string(), "[12] Plain: ids=3 remote_retry_count=2");

  auto owner = std::make_shared<TestOwner>();
  // None of these operations is scheduled, so they keep the -1 prefix. The positions are printed
  // as a count, here 2 for 8 and 9, and not as a list.
  EXPECT_EQ(ReplayAppend(owner, 9, {pos(8), pos(9)}).to_string(),
            "[-1] Append: remote_count=9 positions.size=2 remote_retry_count=0");
  EXPECT_EQ(ReplayRemoval(owner, 4, pos(3)).to_string(), "[-1] Removal: position=3 remote_retry_count=0");
  EXPECT_EQ(ReplayDisconnect(owner, ReplayDisconnect::Reason::REMOTE_ERROR, false).to_string(),
            "[-1] Disconnect: reason=MIREL_IMAP_CLIENT_SESSION_DISCONNECT_REASON_REMOTE_ERROR "
            "remote_retry_count=0");
  EXPECT_EQ(UserClose(owner).to_string(), "[-1] UserClose remote_retry_count=0");
}

// The earlier operation gets the higher retry count on purpose: 3 with nine retries still sorts
// before 7 with none. If retries weighed in, a retried operation could lose its place to later
// work.
TEST(ReplayOperationTest, OrderIsBySubmissionNumberAlone) {
  auto journal = std::make_shared<Journal>();
  auto a = TestOp::create("A", journal), b = TestOp::create("B", journal);
  a->set_submission_number(3);
  b->set_submission_number(7);
  a->set_remote_retry_count(9);
  EXPECT_EQ(a->compare_to(*b), -1);
  EXPECT_EQ(b->compare_to(*a), 1);
  EXPECT_EQ(a->compare_to(*a), 0);
}

// Cancelling belongs to the waiter, not to the operation: the cancelled wait ends with its own
// error while the other keeps waiting for the real outcome.
TEST(ReplayOperationTest, WaitersShareTheOutcomeAndACancelledOneLeavesIt) {
  auto journal = std::make_shared<Journal>();
  auto o = TestOp::create("A", journal);
  auto cancellable = Gio::Cancellable::create();
  auto cancelled = start_wait(o, cancellable);
  auto early = start_wait(o);
  cancellable->cancel();
  ASSERT_TRUE(run_until([&] { return cancelled->done; }));
  ASSERT_TRUE(cancelled->error);
  EXPECT_TRUE(Halcyra::is_cancelled(*cancelled->error));
  EXPECT_FALSE(early->done);

  // One notification has to serve both kinds of waiter. "early" is already suspended and gets
  // woken; "late" starts afterwards and must find the kept outcome, or it would wait forever.
  o->notify_ready(std::make_exception_ptr(make_engine_error(EngineError::NOT_FOUND, "gone")));
  auto late = start_wait(o);
  ASSERT_TRUE(run_until([&] { return early->done && late->done; }));
  for (auto& w : {early, late}) {
    ASSERT_TRUE(w->error);
    EXPECT_TRUE(is_engine_error(*w->error, EngineError::NOT_FOUND));
  }
  EXPECT_TRUE(o->get_notified());
}

TEST(ImapEngineTest, HardFailures) {
  struct Case {
    Glib::Error error;
    bool hard;
  };
  // The domain alone does not decide. Within Gio::Error, CANCELLED is not hard but FAILED is;
  // within the Imap errors, a lost connection, a server error and a timeout are hard, while a
  // parse error and a missing login are not.
  std::vector<Case> cases = {
      {Gio::Error(Gio::Error::CANCELLED, "cancelled"), false},
      {Gio::Error(Gio::Error::FAILED, "socket"), true},
      {Glib::Error(g_quark_from_static_string("mirel_database_error-quark"), 3, "corrupt"), true},
      {Imap::make_error(Imap::Error::NOT_CONNECTED, ""), true},
      {Imap::make_error(Imap::Error::SERVER_ERROR, ""), true},
      {Imap::make_error(Imap::Error::TIMED_OUT, ""), true},
      {Imap::make_error(Imap::Error::PARSE_ERROR, ""), false},
      {Imap::make_error(Imap::Error::UNAUTHENTICATED, ""), false},
      {make_engine_error(EngineError::NOT_AVAILABLE, ""), true},
      {make_engine_error(EngineError::NOT_OPEN, ""), false},
  };
  for (auto& c : cases) EXPECT_EQ(is_hard_failure(c.error), c.hard) << c.error.what();
  // The exception_ptr overload has to look inside the pointer: a standard exception is not hard,
  // and a wrapped Gio::Error gets the same answer as the bare one in the table.
  EXPECT_FALSE(is_hard_failure(std::make_exception_ptr(std::logic_error("our bug"))));
  EXPECT_TRUE(is_hard_failure(std::make_exception_ptr(Gio::Error(Gio::Error::FAILED, "socket"))));
}

using ServerEventTest = QueueFixture;

TEST_F(ServerEventTest, AppendFollowsExpungesReportedWhileHeld) {
  Halcyra::Test::LogCapture::install(true);
  // The hold is the window in which expunges can still reach the waiting appends. Both removals
  // below are reported before the test runs the main loop again, so even 20 ms cannot run out
  // between them.
  queue->set_notification_hold_ms(20);
  owner->remote_open.notify();
  auto shifted = std::make_shared<ReplayAppend>(owner, 9, ReplayAppend::Positions{pos(8), pos(9)});
  auto emptied = std::make_shared<ReplayAppend>(owner, 5, ReplayAppend::Positions{pos(4)});
  queue->schedule_server_notification(shifted);
  queue->schedule_server_notification(emptied);
  // An expunge drops an equal position, lowers greater ones by one and leaves smaller ones alone.
  // So 8 turns {8, 9} into {8} but does not touch the 4 of the other append; the expunge of 4 then
  // empties that one.
  queue->notify_remote_removed_position(pos(8));
  queue->notify_remote_removed_position(pos(4));
  run_until_ready(emptied);
  // 8 and 9 became 8 (the old 9) and then 7; 4 was expunged.
  ASSERT_EQ(owner->appended.size(), 1u);
  // The count passed on is still the 9 given at construction; only the positions follow the
  // expunges.
  EXPECT_EQ(owner->appended[0], (std::pair<int, std::vector<int64_t>>{9, {7}}));
  // An append with no positions left completes without an error and without a call to the owner,
  // which is why just one append was recorded above.
  EXPECT_FALSE(emptied->get_err());
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("TestFolder: ReplayAppend remote unsolicited remove: 8 -> (null)"));
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("TestFolder: ReplayAppend remote unsolicited remove: 9 -> 8"));
}

// An expunge names a position in the numbering of its own moment, so a later one must not move it.
// Shifted like an append, 3 would become 2 after the expunge of 1, and the wrong email would be
// removed.
TEST_F(ServerEventTest, RemovalReplaysWhatWasReportedAndIsNotShifted) {
  owner->remote_open.notify();
  queue->set_notification_hold_ms(20);
  auto removal = std::make_shared<ReplayRemoval>(owner, 6, pos(3));
  queue->schedule_server_notification(removal);
  queue->notify_remote_removed_position(pos(1));
  run_until_ready(removal);
  ASSERT_EQ(owner->removed.size(), 1u);
  EXPECT_EQ(owner->removed[0], (std::pair<int, int64_t>{6, 3}));
}

TEST_F(ServerEventTest, AppendWithoutServerSideFailsNotAvailable) {
  // Makes one wait for the server side fail although remote_open is notified, so the append ends
  // with an error before it can reach the owner.
  owner->failing_waits = 1;
  owner->remote_open.notify();
  auto append = std::make_shared<ReplayAppend>(owner, 2, ReplayAppend::Positions{pos(2)});
  queue->schedule(append);
  run_until_ready(append);
  EXPECT_TRUE(owner->appended.empty());
  EXPECT_TRUE(append->get_err());
}

// Four reasons fold into two: both errors close the remote side as REMOTE_ERROR and both closes as
// REMOTE_CLOSE, even where the reason itself is a local one. The local side is given LOCAL_CLOSE
// in each case.
TEST_F(ServerEventTest, DisconnectClosesTheRemoteSideByTheReason) {
  struct Case {
    ReplayDisconnect::Reason reason;
    FolderCloseReason remote;
  };
  for (auto c : {Case{ReplayDisconnect::Reason::LOCAL_ERROR, FolderCloseReason::REMOTE_ERROR},
                 Case{ReplayDisconnect::Reason::REMOTE_ERROR, FolderCloseReason::REMOTE_ERROR},
                 Case{ReplayDisconnect::Reason::REMOTE_CLOSE, FolderCloseReason::REMOTE_CLOSE},
                 Case{ReplayDisconnect::Reason::LOCAL_CLOSE, FolderCloseReason::REMOTE_CLOSE}}) {
    // The owner's list grows with each close and the checks read its first element, so a leftover
    // from the previous case would be checked instead.
    owner->internal_closes.clear();
    auto disconnect = std::make_shared<ReplayDisconnect>(owner, c.reason, false);
    queue->schedule(disconnect);
    run_until_ready(disconnect);
    // The close starts from the idle queue, after the operation is ready.
    EXPECT_TRUE(owner->internal_closes.empty());
    ASSERT_TRUE(run_until([&] { return !owner->internal_closes.empty(); }));
    EXPECT_EQ(owner->internal_closes[0].local, FolderCloseReason::LOCAL_CLOSE);
    EXPECT_EQ(owner->internal_closes[0].remote, c.remote);
    EXPECT_FALSE(owner->internal_closes[0].flush);
    EXPECT_FALSE(disconnect->get_err());
  }
}

// remote_open is never notified here, so a user close must get through without the server side.
TEST_F(ServerEventTest, UserCloseRunsAfterEarlierLocalHalvesAndCarriesTheOwnersAnswer) {
  auto before = op("Before", Scope::LOCAL_ONLY);
  queue->schedule(before);
  // False comes first, then true: the queue still has to accept and run a second close operation
  // after the first one.
  for (bool last : {false, true}) {
    owner->user_close_result = last;
    auto close = std::make_shared<UserClose>(owner);
    queue->schedule(close);
    run_until_ready(close);
    EXPECT_EQ(close->is_closing, last);
  }
  EXPECT_TRUE(before->get_notified());
  EXPECT_EQ(owner->user_closes, 2);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
