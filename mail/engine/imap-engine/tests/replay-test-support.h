/*
 * The fixture builds a recording owner, a queue made from it and one journal shared by the
 * operations it creates. Calls on the owner land in counters and vectors, while calls on an
 * operation add a prefix and its name to the journal, such as "local:a" then "remote:a", so a case
 * checks order by comparing strings. Outcomes are scripted through public fields, which must be
 * set before the queue reaches the step they govern. The owner's open wait is held by a semaphore
 * until the case or the teardown notifies it.
 */
#pragma once
// A folder stand-in that owns a replay queue, and operations that write what the queue does with them
// into a shared journal, so the queue's rules are tested without a server.
#include <giomm/error.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/task.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-engine/replay-queue.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/nonblocking/semaphore.h"
#include "tests/support/main-loop.h"

namespace Mirel::ImapEngine::Test {

using Journal = std::vector<std::string>;

// Returned as a pointer rather than thrown, so a case can store it in an operation's error fields
// to be rethrown later.
inline std::exception_ptr imap_error(Imap::Error code) {
  return std::make_exception_ptr(Imap::make_error(code, "imap failure"));
}

struct TestOwner : ReplayQueue::Owner {
  std::string to_string() const override { return "TestFolder"; }

  // Opened by the test; waits fail (one each) while `failing_waits` is above 0.
  Nonblocking::Semaphore remote_open;
  int failing_waits = 0;
  int waits = 0;
  // Each call is counted before its outcome is known, so failed waits are included. With
  // `failing_waits` at 2, the first two calls raise NOT_USABLE, the third waits on `remote_open`,
  // and `waits` ends at 3.
  Halcyra::Task<void> wait_for_open_async(Glib::RefPtr<Gio::Cancellable> cancellable) override {
    ++waits;
    if (failing_waits > 0) {
      --failing_waits;
      co_await Halcyra::idle();
      raise_engine_error(EngineError::NOT_USABLE, "TestFolder failed to open");
    }
    co_await remote_open.wait_async(std::move(cancellable));
  }

  std::vector<std::pair<int, std::vector<int64_t>>> appended;
  Halcyra::Task<void> do_replay_appended_messages(
      int remote_count, std::vector<std::shared_ptr<Imap::SequenceNumber>> positions) override {
    // The numbers are copied out during the call, because the positions are shared objects and a
    // later change to one must not alter the record.
    std::vector<int64_t> values;
    for (auto& p : positions) values.push_back(p->get_value());
    appended.emplace_back(remote_count, values);
    co_return;
  }
  std::vector<std::pair<int, int64_t>> removed;
  Halcyra::Task<void> do_replay_removed_message(int remote_count,
                                                std::shared_ptr<Imap::SequenceNumber> position) override {
    removed.emplace_back(remote_count, position->get_value());
    co_return;
  }
  struct CloseCall {
    FolderCloseReason local;
    FolderCloseReason remote;
    bool flush;
  };
  std::vector<CloseCall> internal_closes;
  // Only records the request and closes nothing, so a case that expects a closed queue has to
  // close it itself.
  Halcyra::Task<void> close_internal_async(FolderCloseReason local_reason, FolderCloseReason remote_reason,
                                           bool flush_pending, Glib::RefPtr<Gio::Cancellable>) override {
    internal_closes.push_back({local_reason, remote_reason, flush_pending});
    co_return;
  }
  int user_closes = 0;
  bool user_close_result = true;
  Halcyra::Task<bool> user_close_async(Glib::RefPtr<Gio::Cancellable>) override {
    ++user_closes;
    co_await Halcyra::idle();
    co_return user_close_result;
  }
};

class TestOp : public SendReplayOperation {
 public:
  TestOp(std::string name, Scope scope, OnError on_error, std::shared_ptr<Journal> journal)
      : SendReplayOperation(std::move(name), scope, on_error), journal_(std::move(journal)) {}
  static std::shared_ptr<TestOp> create(std::string name, std::shared_ptr<Journal> journal,
                                        Scope scope = Scope::LOCAL_AND_REMOTE,
                                        OnError on_error = OnError::THROW) {
    return std::make_shared<TestOp>(std::move(name), scope, on_error, std::move(journal));
  }

  Status local_status = Status::CONTINUE;
  // Wins over `local_status` when set; the "local:" entry is in the journal either way.
  std::exception_ptr local_error;
  // One per remote attempt, in order; an attempt past the end succeeds.
  std::deque<std::exception_ptr> remote_errors;
  std::exception_ptr backout_error;
  // When set, the remote half waits for it.
  std::shared_ptr<Nonblocking::Semaphore> remote_gate;
  IdList ids_to_remove;
  int backouts = 0;

  void notify_remote_removed_ids(const IdList&) override { journal_->push_back("ids:" + get_name()); }
  void get_ids_to_be_remote_removed(IdList& ids) override {
    ids.insert(ids.end(), ids_to_remove.begin(), ids_to_remove.end());
  }
  Halcyra::Task<Status> replay_local_async() override {
    journal_->push_back("local:" + get_name());
    co_await Halcyra::idle();
    if (local_error) std::rethrow_exception(local_error);
    co_return local_status;
  }
  Halcyra::Task<Status> replay_remote_async() override {
    // Written before the gate and the scripted error, so the entry shows that an attempt began,
    // not that it succeeded.
    journal_->push_back("remote:" + get_name());
    if (remote_gate) co_await remote_gate->wait_async();
    if (!remote_errors.empty()) {
      // Taken off the list before the throw, so a retry meets the next entry. A null entry is a
      // success: {err, nullptr, err} fails, succeeds, then fails.
      auto err = remote_errors.front();
      remote_errors.pop_front();
      if (err) std::rethrow_exception(err);
    }
    co_return Status::CONTINUE;
  }
  Halcyra::Task<void> backout_local_async() override {
    // Counted and journalled first, so a backout that throws still shows up in both.
    ++backouts;
    journal_->push_back("backout:" + get_name());
    if (backout_error) std::rethrow_exception(backout_error);
    co_return;
  }
  std::string describe_state() const override { return state; }
  std::string state;

 private:
  std::shared_ptr<Journal> journal_;
};

// How a wait for an operation ended.
struct WaitOutcome {
  bool done = false;
  std::optional<Glib::Error> error;
  bool other_failure = false;
};

// The pointers are taken by value so the coroutine keeps the operation and the outcome alive after
// `start_wait` has returned. Success is `done` with no `error` and `other_failure` false.
inline Halcyra::Task<void> wait_into(std::shared_ptr<ReplayOperation> op, std::shared_ptr<WaitOutcome> out,
                                     Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
  try {
    co_await op->wait_for_ready_async(std::move(cancellable));
  } catch (const Glib::Error& e) {
    out->error.emplace(e);
  } catch (...) {
    out->other_failure = true;
  }
  out->done = true;
}

inline std::shared_ptr<WaitOutcome> start_wait(const std::shared_ptr<ReplayOperation>& op,
                                               Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
  auto out = std::make_shared<WaitOutcome>();
  Halcyra::spawn(wait_into(op, out, std::move(cancellable)), "test wait");
  return out;
}

// A queue with its owner; closes the queue at the end if the case did not, so no loop outlives it.
struct QueueFixture : ::testing::Test {
  // Must stay declared before `queue`, whose initializer uses it.
  std::shared_ptr<TestOwner> owner = std::make_shared<TestOwner>();
  std::shared_ptr<ReplayQueue> queue = ReplayQueue::create(owner);
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  std::shared_ptr<TestOp> op(std::string name,
                             ReplayOperation::Scope scope = ReplayOperation::Scope::LOCAL_AND_REMOTE,
                             ReplayOperation::OnError on_error = ReplayOperation::OnError::THROW) {
    return TestOp::create(std::move(name), journal, scope, on_error);
  }
  void run_until_ready(const std::shared_ptr<ReplayOperation>& o) {
    // A fatal assertion leaves only this helper, so the calling case carries on after a timeout.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return o->get_notified(); })) << o->to_string();
  }
  void close_queue(bool flush) {
    Halcyra::Test::run_task(queue->close_async(flush));
    EXPECT_EQ(queue->get_state(), ReplayQueue::State::CLOSED);
  }
  void TearDown() override {
    // Failures are switched off and the semaphore opened before the close, so that a pending open
    // wait can finish. A `remote_gate` is not opened here; a case that sets one has to notify it.
    owner->failing_waits = 0;
    if (!owner->remote_open.is_passed()) owner->remote_open.notify();
    if (queue->get_state() == ReplayQueue::State::OPEN) Halcyra::Test::run_task(queue->close_async(false));
    // Waits begun with `start_wait` are spawned tasks too, so an operation that never becomes
    // ready fails the case here.
    ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }, 10000))
        << "tasks left running after the close";
  }
};

}  // namespace Mirel::ImapEngine::Test
