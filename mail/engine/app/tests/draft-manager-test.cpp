// The draft manager against a drafts folder held in memory: versions overtaking each other, discards,
// failures to store and to remove, and its open and close.
#include "mail/engine/app/draft-manager.h"
#include "common/task.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/app/tests/conversation-fixture.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::AppTest {
namespace {

using App::DraftManager;
using Halcyra::Test::run_until;
using State = DraftManager::DraftState;

class DraftManagerTest : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    manager = DraftManager::create(account);
    c_ += manager->signal_stored().connect([this](const auto& m) { stored.push_back(m); });
    c_ += manager->signal_dropped().connect([this](const auto& m) { dropped.push_back(m); });
    c_ += manager->signal_discarded().connect([this] { ++discarded; });
    c_ += manager->signal_draft_failed().connect([this](const auto&, const Glib::Error&) { ++failed; });
    c_ += manager->signal_fatal().connect([this](const Glib::Error&) { ++fatal; });
  }
  void TearDown() override {
    if (manager->get_is_open()) run(manager->close_async());
    c_.clear();
    manager.reset();
    EXPECT_TRUE(run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }
  static std::shared_ptr<RFC822::Message> version(const std::string& subject) {
    return RFC822::Message::create_from_buffer(
        Memory::StringBuffer::create("Subject: " + subject + "\r\nFrom: ada@example.org\r\n\r\nbody\r\n"));
  }
  void open(std::shared_ptr<EmailIdentifier> initial = nullptr) {
    run(manager->open_async(std::move(initial)));
  }
  void wait(const DraftManager::SemaphorePtr& semaphore) { run(semaphore->wait_async()); }
  // The messages the drafts folder now holds.
  std::vector<std::shared_ptr<RFC822::Message>> held() {
    std::vector<std::shared_ptr<RFC822::Message>> messages;
    for (int n : drafts->numbers()) messages.push_back(account->message(n).rfc822);
    return messages;
  }

  std::shared_ptr<DraftManager> manager;
  std::vector<std::shared_ptr<RFC822::Message>> stored, dropped;
  int discarded = 0, failed = 0, fatal = 0;
  Halcyra::Connections c_;
};

// Three quick versions while the first is being stored: the second never is, the third replaces the
// first, and the folder ends with exactly the last one.
TEST_F(DraftManagerTest, QuickVersionsLeaveOneDraft) {
  open();
  drafts->create_gate = Nonblocking::Semaphore::create();
  auto v1 = version("one"), v2 = version("two"), v3 = version("three");
  manager->update(v1);
  ASSERT_TRUE(run_until([&] { return manager->get_draft_state() == State::STORING; }));
  manager->update(v2);
  auto last = manager->update(v3);
  drafts->create_gate->notify();
  wait(last);
  EXPECT_EQ(stored, (std::vector{v1, v3}));
  EXPECT_EQ(dropped, (std::vector{v2}));
  EXPECT_EQ(manager->get_versions_saved(), 2);
  EXPECT_EQ(manager->get_versions_dropped(), 1);
  EXPECT_EQ(held(), (std::vector{v3}));
  EXPECT_EQ(manager->get_draft_state(), State::STORED);

  // Discarding removes it from the server.
  wait(manager->discard());
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(discarded, 1);
  EXPECT_EQ(manager->get_versions_saved(), 0);
  EXPECT_EQ(manager->get_current_draft_id(), nullptr);
  EXPECT_EQ(manager->get_draft_state(), State::NOT_STORED);
}

// A refused removal of the version before keeps its identity; the next turn removes it, so drafts
// never pile up.
TEST_F(DraftManagerTest, FailedRemovalIsRetried) {
  open();
  wait(manager->update(version("one")));
  drafts->removal_failures = 1;
  auto v2 = version("two");
  wait(manager->update(v2));
  EXPECT_EQ(held().size(), 2u);
  EXPECT_EQ(manager->get_pending_removals().size(), 1u);
  EXPECT_EQ(manager->get_draft_state(), State::STORED);

  auto v3 = version("three");
  wait(manager->update(v3));
  EXPECT_EQ(held(), (std::vector{v3}));
  EXPECT_TRUE(manager->get_pending_removals().empty());

  // A refused discard is retried at close.
  drafts->removal_failures = 1;
  wait(manager->discard());
  EXPECT_EQ(discarded, 0);
  EXPECT_EQ(held().size(), 1u);
  run(manager->close_async());
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(drafts->open_count, 0);
}

TEST_F(DraftManagerTest, FailedStoreKeepsThePreviousVersion) {
  open();
  wait(manager->update(version("one")));
  auto first_id = manager->get_current_draft_id();
  drafts->create_error = engine_error(7, "server said no");
  wait(manager->update(version("two")));
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(manager->get_draft_state(), State::ERROR);
  EXPECT_TRUE(first_id->equal_to(*manager->get_current_draft_id()));
  drafts->create_error.reset();
  auto v3 = version("three");
  wait(manager->update(v3));
  EXPECT_EQ(held(), (std::vector{v3}));
}

// A discard handed in while a version waits takes its place: the version is dropped, the stored draft
// removed.
TEST_F(DraftManagerTest, DiscardOvertakesAWaitingVersion) {
  open();
  wait(manager->update(version("one")));
  drafts->create_gate = Nonblocking::Semaphore::create();
  manager->update(version("two"));
  ASSERT_TRUE(run_until([&] { return manager->get_draft_state() == State::STORING; }));
  auto waiting = version("three");
  manager->update(waiting);
  auto discarded_at = manager->discard();
  EXPECT_EQ(dropped, (std::vector{waiting}));
  drafts->create_gate->notify();
  wait(discarded_at);
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(discarded, 1);
  EXPECT_EQ(manager->get_draft_state(), State::NOT_STORED);
}

// A close cancelled while the loop still works raises the cancellation and leaves the folder open.
TEST_F(DraftManagerTest, CancelledCloseLeavesTheFolderOpen) {
  open();
  drafts->create_gate = Nonblocking::Semaphore::create();
  manager->update(version("one"));
  ASSERT_TRUE(run_until([&] { return manager->get_draft_state() == State::STORING; }));
  auto cancellable = Gio::Cancellable::create();
  std::optional<bool> cancelled;
  auto closing = [&]() -> Halcyra::Task<void> {
    try {
      co_await manager->close_async(cancellable);
      cancelled = false;
    } catch (const Glib::Error& error) {
      cancelled = Halcyra::is_cancelled(error);
    }
  };
  Halcyra::spawn(closing());
  cancellable->cancel();
  ASSERT_TRUE(run_until([&] { return cancelled.has_value(); }));
  EXPECT_TRUE(*cancelled);
  EXPECT_FALSE(manager->get_is_open());
  EXPECT_EQ(drafts->open_count, 1);
  // The loop still finishes what it had and ends.
  drafts->create_gate->notify();
  ASSERT_TRUE(run_until([&] { return manager->get_versions_saved() == 1; }));
  run(drafts->close_async());
}

// Opened on an existing draft, the first version replaces it.
TEST_F(DraftManagerTest, InitialDraftIsReplaced) {
  Message existing;
  existing.rfc822 = version("old");
  int old = account->store(existing);
  drafts->place({old});
  open(account->id(old));
  EXPECT_EQ(manager->get_draft_state(), State::STORED);
  auto v1 = version("new");
  wait(manager->update(v1));
  EXPECT_EQ(held(), (std::vector{v1}));
}

TEST_F(DraftManagerTest, DiscardOnCloseDropsAndRemoves) {
  open();
  wait(manager->update(version("one")));
  manager->set_discard_on_close(true);
  auto late = version("late");
  EXPECT_EQ(manager->update(late), nullptr);
  EXPECT_EQ(dropped, (std::vector{late}));
  run(manager->close_async());
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(discarded, 1);
  EXPECT_FALSE(manager->get_is_open());
}

TEST_F(DraftManagerTest, OpenAndUseErrors) {
  try {
    manager->update(version("x"));
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(is_engine_error(error, EngineError::NOT_OPEN));
    EXPECT_EQ(error.what(), manager->to_string() + " is not open");
  }
  run(manager->close_async());  // never opened: nothing to do
  open();
  try {
    open();
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(is_engine_error(error, EngineError::ALREADY_OPEN));
  }
  run(manager->close_async());
  try {
    open();
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(is_engine_error(error, EngineError::UNSUPPORTED));
    EXPECT_EQ(error.what(), manager->to_string() + " cannot be re-opened");
  }

  // An account without a drafts folder.
  auto bare = MemoryAccount::create("Other:bob@example.org");
  auto lonely = DraftManager::create(bare);
  try {
    run(lonely->open_async(nullptr));
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(is_engine_error(error, EngineError::NOT_FOUND));
    EXPECT_EQ(error.what(), lonely->to_string() + ": No drafts folder found");
  }
}

// The drafts folder closing under the manager is fatal: later versions are not stored, and close still ends.
TEST_F(DraftManagerTest, FolderClosedUnderneathIsFatal) {
  open();
  drafts->notify_closed(FolderCloseReason::REMOTE_CLOSE);
  EXPECT_EQ(fatal, 0);
  drafts->notify_closed(FolderCloseReason::FOLDER_CLOSED);
  EXPECT_EQ(fatal, 1);
  wait(manager->update(version("one")));  // its semaphore still passes: the loop handled it
  run(manager->close_async());
  EXPECT_TRUE(stored.empty());
  EXPECT_TRUE(held().empty());
}

}  // namespace
}  // namespace Mirel::AppTest
