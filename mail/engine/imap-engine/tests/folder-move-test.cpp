// Moves and their undo against Dovecot: hidden at once, nothing on the server until the commit, and
// a committed move undone by copying back.
#include <gtest/gtest.h>

#include "common/time-scale.h"
#include "mail/engine/api/folder-path.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/imap-engine/revokable-committed-move.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

struct MoveTest : ServerFolderTest {
  std::shared_ptr<MinimalFolder> inbox;
  std::vector<std::shared_ptr<Email>> emails;

  void deliver_and_open(int count) {
    for (int n = 1; n <= count; ++n) server.deliver("INBOX", message_text(n));
    inbox = open("INBOX");
    emails = store_all(inbox);
    events.clear();
  }
  Folder::IdList ids(size_t from, size_t to) const {
    Folder::IdList list;
    for (size_t i = from; i < to; ++i) list.push_back(emails[i]->get_id());
    return list;
  }
};

TEST_F(MoveTest, UndoBeforeTheCommitLeavesTheServerUntouched) {
  deliver_and_open(3);
  auto move = run(inbox->move_email_async(ids(0, 2), path("Archive")));
  ASSERT_TRUE(move);
  EXPECT_EQ(kinds(), "removed count");
  EXPECT_EQ(events[1].count, 1);
  EXPECT_EQ(local_count(inbox, false), 1);
  run(move->revoke_async());
  EXPECT_FALSE(move->get_valid());
  EXPECT_EQ(kinds(), "removed count inserted count");
  EXPECT_EQ(events[3].count, 3);
  EXPECT_EQ(events[3].reason, unsigned(FolderCountChangeReason::INSERTED));
  EXPECT_EQ(local_count(inbox, false), 3);
  EXPECT_TRUE(sent("uid copy").empty());
  EXPECT_TRUE(sent("uid store").empty());
  EXPECT_EQ(server.uids("INBOX").size(), 3u);
  // Nothing to move, or moving into the folder itself: no undo.
  EXPECT_FALSE(run(inbox->move_email_async(ids(0, 1), inbox->get_path())));
  close(inbox);
}

TEST_F(MoveTest, CommittedMoveYieldsAnUndoThatCopiesBack) {
  deliver_and_open(3);
  auto move = run(inbox->move_email_async(ids(0, 2), path("Archive")));
  ASSERT_TRUE(move);
  std::shared_ptr<Revokable> undo;
  connections += move->signal_committed().connect([&](const std::shared_ptr<Revokable>& r) { undo = r; });
  run(move->commit_async());
  ASSERT_TRUE(undo);
  auto archived = server.uids("Archive");
  ASSERT_EQ(archived.size(), 2u);
  EXPECT_EQ(server.uids("INBOX").size(), 1u);
  auto committed = std::dynamic_pointer_cast<RevokableCommittedMove>(undo);
  ASSERT_TRUE(committed);
  std::vector<uint32_t> held;
  for (auto& uid : committed->get_destination_uids()) held.push_back(uint32_t(uid->get_value()));
  EXPECT_EQ(held, archived);
  // The server's expunges detach the moved emails without announcing them twice.
  ASSERT_TRUE(run_until([&] { return local_count(inbox) == 1; }));

  run(undo->revoke_async());
  EXPECT_TRUE(server.uids("Archive").empty());
  EXPECT_EQ(server.uids("INBOX").size(), 3u);
  close(inbox);
}

TEST_F(MoveTest, AnOrderlyCloseCommitsTheMove) {
  deliver_and_open(3);
  auto move = run(inbox->move_email_async(ids(0, 2), path("Archive")));
  ASSERT_TRUE(move);
  close(inbox);
  EXPECT_FALSE(move->get_valid());
  EXPECT_EQ(server.uids("Archive").size(), 2u);
  EXPECT_EQ(server.uids("INBOX").size(), 1u);
}

// Released, or held until its time is up (through the time seam), the move reaches the server.
TEST_F(MoveTest, AReleasedMoveCommitsAtOnce) {
  deliver_and_open(3);
  ASSERT_TRUE(run(inbox->move_email_async(ids(0, 2), path("Archive"))));
  // The server's expunges detach the moved emails.
  ASSERT_TRUE(run_until([&] { return local_count(inbox) == 1; }));
  EXPECT_EQ(server.uids("Archive").size(), 2u);
  EXPECT_EQ(server.uids("INBOX").size(), 1u);
  close(inbox);
}

TEST_F(MoveTest, AHeldMoveCommitsByItselfWhenItsTimeIsUp) {
  deliver_and_open(3);
  Halcyra::set_time_scale(0.001);
  auto move = run(inbox->move_email_async(ids(0, 2), path("Archive")));
  Halcyra::set_time_scale(1.0);
  ASSERT_TRUE(move);
  std::shared_ptr<Revokable> undo;
  connections += move->signal_committed().connect([&](const std::shared_ptr<Revokable>& r) { undo = r; });
  ASSERT_TRUE(run_until([&] { return bool(undo); }));
  EXPECT_FALSE(move->get_valid());
  EXPECT_EQ(server.uids("Archive").size(), 2u);
  close(inbox);
}

TEST_F(MoveTest, CancelledCommitShowsAgainOnlyWhatWasNotMoved) {
  deliver_and_open(60);
  auto move = run(inbox->move_email_async(ids(0, 60), path("Archive")));
  ASSERT_TRUE(move);
  events.clear();
  auto cancellable = Gio::Cancellable::create();
  // Cancelled once the first set of 50 has left the source.
  connections += inbox->get_remote_folder()->signal_removed().connect(
      [&](const std::shared_ptr<Imap::SequenceNumber>&, int) { cancellable->cancel(); });
  auto err = error_of(move->commit_async(cancellable));
  ASSERT_TRUE(err);
  EXPECT_EQ(server.uids("Archive").size(), 50u);
  EXPECT_EQ(server.uids("INBOX").size(), 10u);
  // The cancelled wait returns at once; the operation backs out in its turn.
  ASSERT_TRUE(run_until([&] { return !events.empty() && events.back().kind == "count"; }));
  auto inserted =
      std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == "inserted"; });
  ASSERT_NE(inserted, events.end()) << kinds();
  EXPECT_EQ(inserted->size, 10);
  EXPECT_EQ(events.back().count, 10);
  EXPECT_EQ(local_count(inbox, false), 10);
  close(inbox);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
