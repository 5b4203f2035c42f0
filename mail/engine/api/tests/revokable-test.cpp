/*
 * Follows a revokable operation from creation to its single outcome: it is revoked, committed or
 * made invalid, and a time-out commits it if nothing else comes first. The test class counts the
 * calls that reach it, and a Gate can hold it in the middle of an operation while the test looks
 * at its state. Tasks are either run to the end or launched with start() and waited for through
 * the main loop. Long time-outs are shortened by a time scale.
 */
#include <gtest/gtest.h>

#include <coroutine>

#include "common/awaiters.h"
#include "common/connections.h"
#include "common/time-scale.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/revokable.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

using Halcyra::Task;
using Halcyra::Test::run_until;

// Holds an operation until the test lets it go.
class Gate {
 public:
  struct Awaiter {
    Gate* gate;
    // A null gate means no waiting at all, so tests that set none run straight through.
    bool await_ready() const noexcept { return !gate || gate->open_; }
    // There is room for one waiter; a second would replace the first, which would then never be
    // resumed. Hold one operation per gate.
    void await_suspend(std::coroutine_handle<> h) { gate->waiter_ = h; }
    void await_resume() const noexcept {}
  };
  // The flag is set first, so later waits pass at once. The waiter is taken out before it is
  // resumed, so opening twice cannot resume it twice. The test has to run the main loop before the
  // held operation ends.
  void open() {
    open_ = true;
    if (auto h = std::exchange(waiter_, {})) Halcyra::resume_later(h);
  }
  bool waiting() const { return bool(waiter_); }

 private:
  bool open_ = false;
  std::coroutine_handle<> waiter_;
};

// Follows the implementation contract: notify on success, invalid in any case.
class TestRevokable : public Revokable {
 public:
  explicit TestRevokable(uint32_t timeout) : Revokable(timeout) {}
  // Raised before the gate, so they count operations that began, including those still held or
  // about to fail.
  int revokes = 0, commits = 0;
  Gate* gate = nullptr;  // holds the internal operations while set and closed
  bool fail = false;
  using Revokable::set_invalid;

 protected:
  Task<void> internal_revoke_async(Glib::RefPtr<Gio::Cancellable>) override {
    ++revokes;
    co_await work();
    // Not reached when work() throws, so a failed operation announces nothing.
    notify_revoked();
  }
  Task<void> internal_commit_async(Glib::RefPtr<Gio::Cancellable>) override {
    ++commits;
    co_await work();
    notify_committed(nullptr);
  }

 private:
  // The order matters: the object stays valid while held at the gate, and it turns invalid before
  // the failure is thrown, so a failed operation leaves it invalid too.
  Task<void> work() {
    co_await Gate::Awaiter{gate};
    set_invalid();
    if (fail) raise_engine_error(EngineError::NOT_AVAILABLE, "Folder Trash not available");
  }
};

// A task started now, its outcome looked at later.
struct Outcome {
  // Set after `error`, so a test that sees it true can rely on the error being in place.
  bool done = false;
  std::optional<Glib::Error> error;
};
std::shared_ptr<Outcome> start(Task<void> task) {
  auto outcome = std::make_shared<Outcome>();
  // The lambda captures nothing and takes the task and outcome as parameters, because parameters
  // are kept in the coroutine's own frame. Captures would live in the temporary closure, which is
  // gone by the time a suspended task resumes.
  Halcyra::spawn([](Task<void> t, std::shared_ptr<Outcome> o) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (const Glib::Error& e) {
      // Only Glib errors are recorded; any other exception leaves the wrapper task.
      o->error = e;
    }
    o->done = true;
  }(std::move(task), outcome));
  return outcome;
}

struct Signals {
  int revoked = 0, committed = 0;
  Halcyra::Connections c;
  explicit Signals(Revokable& r) {
    c += r.signal_revoked().connect([this] { ++revoked; });
    c += r.signal_committed().connect([this](const std::shared_ptr<Revokable>&) { ++committed; });
  }
};

TEST(Revokable, RevokeOnceThenNothingMore) {
  auto r = Revokable::create<TestRevokable>(0);
  Signals s(*r);
  EXPECT_FALSE(r->has_pending_commit());  // no time-out, no timer
  Halcyra::Test::run_task(r->revoke_async());
  EXPECT_EQ(s.revoked, 1);
  EXPECT_FALSE(r->get_valid());
  EXPECT_FALSE(r->get_in_process());

  auto again = start(r->commit_async());
  EXPECT_FALSE(again->done);  // refused from the main loop, not inside the call
  ASSERT_TRUE(run_until([&] { return again->done; }));
  ASSERT_TRUE(again->error);
  EXPECT_TRUE(is_engine_error(*again->error, EngineError::NOT_USABLE));
  EXPECT_EQ(again->error->what(), Glib::ustring("Revokable not valid"));
  // The refusal came before the internal commit was reached.
  EXPECT_EQ(r->commits, 0);
}

TEST(Revokable, OverlappingCallsAreRefusedWithoutDisturbingTheRunningOne) {
  auto r = Revokable::create<TestRevokable>(0);
  Gate gate;
  r->gate = &gate;
  auto commit = start(r->commit_async());
  // start() has already run the commit as far as the gate, so the revoke below really overlaps it.
  ASSERT_TRUE(gate.waiting());
  EXPECT_TRUE(r->get_in_process());
  auto revoke = start(r->revoke_async());
  ASSERT_TRUE(run_until([&] { return revoke->done; }));
  ASSERT_TRUE(revoke->error);
  EXPECT_TRUE(is_engine_error(*revoke->error, EngineError::ALREADY_OPEN));
  EXPECT_EQ(revoke->error->what(), Glib::ustring("Already revoking or committing operation"));
  EXPECT_FALSE(commit->done);
  gate.open();
  ASSERT_TRUE(run_until([&] { return commit->done; }));
  EXPECT_FALSE(commit->error);
  EXPECT_EQ(r->revokes, 0);
  EXPECT_EQ(r->commits, 1);
}

TEST(Revokable, InternalFailureReachesTheCallerAfterInProcessIsCleared) {
  auto r = Revokable::create<TestRevokable>(0);
  r->fail = true;
  try {
    Halcyra::Test::run_task(r->commit_async());
    FAIL();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_AVAILABLE));
    // The flag must be down by the time the caller's handler runs, or a caller could not tell that
    // the operation is over.
    EXPECT_FALSE(r->get_in_process());
  }
}

TEST(Revokable, CommitsByItselfAfterTheTimeOutEvenWhenNobodyHoldsIt) {
  Halcyra::set_time_scale(0.001);  // 60 s in 60 ms
  auto r = Revokable::create<TestRevokable>(60);
  EXPECT_TRUE(r->has_pending_commit());
  bool committed = false;
  Halcyra::ScopedConnection c = sigc::connection(
      r->signal_committed().connect([&](const std::shared_ptr<Revokable>&) { committed = true; }));
  std::weak_ptr<TestRevokable> weak = r;
  r.reset();  // the pending commit keeps it
  ASSERT_FALSE(weak.expired());
  ASSERT_TRUE(run_until([&] { return committed; }));
  // A wait of its own: the signal is sent from inside the commit, which may still hold the object
  // at that moment.
  ASSERT_TRUE(run_until([&] { return weak.expired(); }));
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);  // the automatic commit's task is gone too
}

TEST(Revokable, RevokeOrInvalidationCancelsThePendingCommit) {
  Halcyra::set_time_scale(0.001);
  for (bool revoke : {true, false}) {
    SCOPED_TRACE(revoke ? "revoke" : "set_invalid");
    // 3600 s become 3.6 s at this scale.
    auto r = Revokable::create<TestRevokable>(3600);
    if (revoke)
      Halcyra::Test::run_task(r->revoke_async());
    else
      r->set_invalid();
    EXPECT_FALSE(r->has_pending_commit());
    std::weak_ptr<TestRevokable> weak = r;
    // Read before the reset, because the object may be gone afterwards.
    int commits_before = r->commits;
    r.reset();
    // The timer's hold is gone too: nothing is left to fire.
    ASSERT_TRUE(run_until([&] { return weak.expired(); }));
    EXPECT_EQ(commits_before, 0);
  }
}

TEST(Revokable, TimerFiringDuringARevokeStartsNoCommit) {
  Halcyra::set_time_scale(0.001);
  auto r = Revokable::create<TestRevokable>(10);
  Gate gate;
  // Holds the revoke before it makes the object invalid, so that the 10 s timer, now 10 ms, runs
  // out while the revoke is in progress.
  r->gate = &gate;
  auto revoke = start(r->revoke_async());
  ASSERT_TRUE(run_until([&] { return !r->has_pending_commit(); }));  // the timer fired
  // Gives a commit that the timer might have queued the chance to run, so the zero below means
  // something.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(r->commits, 0);
  gate.open();
  ASSERT_TRUE(run_until([&] { return revoke->done; }));
  EXPECT_EQ(r->revokes, 1);
  EXPECT_EQ(r->commits, 0);
}

}  // namespace
}  // namespace Mirel
