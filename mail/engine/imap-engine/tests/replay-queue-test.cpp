// The replay queue with a stand-in folder: order of the two loops, the hold of server notifications,
// the remote error policies with their retries, and closing with and without flushing.
#include "mail/engine/imap-engine/replay-queue.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/connections.h"

#include "mail/engine/imap-engine/imap-engine.h"
#include "mail/engine/imap-engine/replay-ops/replay-append.h"
#include "mail/engine/imap-engine/tests/replay-test-support.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Scope = ReplayOperation::Scope;
using Status = ReplayOperation::Status;
using OnError = ReplayOperation::OnError;
using Halcyra::Test::run_until;

using QueueTest = QueueFixture;

// The test has two phases, split by remote_open. Until it is notified only local halves can make
// progress, so the journal first shows the local loop alone and then the remote loop catching up
// in submission order.
TEST_F(QueueTest, LocalHalvesRunAtOnceInOrderAndRemoteHalvesWaitForTheFolder) {
  auto a = op("A"), b = op("B", Scope::LOCAL_ONLY), c = op("C", Scope::REMOTE_ONLY), d = op("D");
  // One list for three signals, so that their order relative to each other is checked too.
  std::vector<std::string> signals;
  Halcyra::Connections conns;
  // The flag tells whether the operation goes on to a remote half: true for A and D, false for the
  // local-only B, which completes right after.
  conns += queue->signal_locally_executed().connect(
      [&](const std::shared_ptr<ReplayOperation>& o, bool continuing) {
        signals.push_back("locally-executed:" + o->get_name() + (continuing ? ":true" : ":false"));
      });
  conns += queue->signal_locally_executing().connect([&](const std::shared_ptr<ReplayOperation>& o) {
    signals.push_back("locally-executing:" + o->get_name());
  });
  conns += queue->signal_completed().connect(
      [&](const std::shared_ptr<ReplayOperation>& o) { signals.push_back("completed:" + o->get_name()); });
  for (auto& o : {a, b, c, d}) ASSERT_TRUE(queue->schedule(o));
  // Numbers are given at scheduling, starting from 0, before any half has run.
  EXPECT_EQ(a->get_submission_number(), 0);
  EXPECT_EQ(d->get_submission_number(), 3);

  // The local-only operation finishes although the server side is not open.
  run_until_ready(b);
  // D has the last local half, as C has none. With the server side still closed nothing can follow
  // this signal, so it is a stable point to compare the journal at.
  ASSERT_TRUE(run_until([&] { return !signals.empty() && signals.back() == "locally-executed:D:true"; }));
  EXPECT_EQ(*journal, (Journal{"local:A", "local:B", "local:D"}));
  EXPECT_FALSE(a->get_notified());
  EXPECT_FALSE(c->get_notified());

  owner->remote_open.notify();
  // D is last in the remote queue, so once it is ready A and C are finished as well.
  run_until_ready(d);
  EXPECT_EQ(*journal, (Journal{"local:A", "local:B", "local:D", "remote:A", "remote:C", "remote:D"}));
  for (auto& o : {a, b, c, d}) EXPECT_FALSE(o->get_err()) << o->to_string();
  // A remote-only operation never runs a local half; a local-only one stops after it.
  EXPECT_EQ(signals, (std::vector<std::string>{
                         "locally-executing:A", "locally-executed:A:true", "locally-executing:B",
                         "locally-executed:B:false", "completed:B", "locally-executing:D",
                         "locally-executed:D:true", "completed:A", "completed:C", "completed:D"}));
}

// Two ways for an operation to end in its local half: by reporting COMPLETED or by throwing.
// Neither may stop the operations behind it.
TEST_F(QueueTest, CompletedLocalHalfAndLocalErrorNeverReachTheServer) {
  owner->remote_open.notify();
  auto done = op("Done"), broken = op("Broken"), after = op("After");
  done->local_status = Status::COMPLETED;
  broken->local_error = std::make_exception_ptr(make_engine_error(EngineError::NOT_FOUND, "no such email"));
  for (auto& o : {done, broken, after}) queue->schedule(o);
  auto broken_wait = start_wait(broken);
  // "After" is queued last and does have a remote half. Once it is ready the remote loop has
  // passed the point where the other two would have run, so their absence from the journal means
  // something.
  run_until_ready(after);
  EXPECT_EQ(*journal, (Journal{"local:Done", "local:Broken", "local:After", "remote:After"}));
  ASSERT_TRUE(run_until([&] { return broken_wait->done; }));
  ASSERT_TRUE(broken_wait->error);
  EXPECT_TRUE(is_engine_error(*broken_wait->error, EngineError::NOT_FOUND));
  // Backing out undoes a local half when the remote half cannot follow. Here the local half itself
  // failed, so there is nothing to undo.
  EXPECT_EQ(broken->backouts, 0);
}

// Each notice restarts the hold. With notices at about 0, 400 and 800 ms and a hold of 1000 ms,
// the three go out together at about 1800 ms. Counted from the first notice they would leave at
// 1000 ms, only 200 ms after N3.
TEST_F(QueueTest, ServerNotificationsHeldUntilQuietThenScheduledTogetherInArrivalOrder) {
  owner->remote_open.notify();
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> scheduled;
  Halcyra::Connections conns;
  conns += queue->signal_scheduled().connect([&](const std::shared_ptr<ReplayOperation>& o) {
    scheduled.emplace_back(o->get_name(), std::chrono::steady_clock::now());
  });
  auto n1 = op("N1", Scope::REMOTE_ONLY, OnError::IGNORE), n2 = op("N2", Scope::REMOTE_ONLY, OnError::IGNORE),
       n3 = op("N3", Scope::REMOTE_ONLY, OnError::IGNORE);
  auto caller = op("Caller");
  // Runs the main loop while it waits, so that a hold ending too early would show. A blocking
  // sleep would keep the timer from firing.
  auto pause = [] {
    Halcyra::Test::run_task(
        Halcyra::Task<void>([]() -> Halcyra::Task<void> { co_await Halcyra::timeout_ms(400); }()));
  };
  std::vector<std::chrono::steady_clock::time_point> given;
  ASSERT_TRUE(queue->schedule_server_notification(n1));
  given.push_back(std::chrono::steady_clock::now());
  pause();
  ASSERT_TRUE(queue->schedule_server_notification(n2));
  given.push_back(std::chrono::steady_clock::now());
  queue->schedule(caller);
  pause();
  ASSERT_TRUE(queue->schedule_server_notification(n3));
  given.push_back(std::chrono::steady_clock::now());
  run_until_ready(n3);
  ASSERT_EQ(scheduled.size(), 4u);
  // Never sooner than the hold after the notice. The hold's timer counts from the main loop's time of
  // its last iteration, which can lie a little before the moment taken here after the call.
  const auto hold = std::chrono::milliseconds(1000) - std::chrono::milliseconds(20);
  // Looked up by name, not by index, because this check also has to hold on a stalled machine,
  // where the notices may go out in several batches.
  for (int i = 0; i < 3; ++i) {
    auto it = std::find_if(scheduled.begin(), scheduled.end(),
                           [&](auto& s) { return s.first == "N" + std::to_string(i + 1); });
    ASSERT_NE(it, scheduled.end());
    EXPECT_GE(it->second - given[i], hold);
  }
  // A machine that stalled longer than the hold between two notices let the first batch go; the
  // batching below is only owed to notices that really came less than the hold apart.
  if (given[2] - given[0] >= std::chrono::milliseconds(1000)) return;
  EXPECT_EQ(scheduled[0].first, "Caller");
  // A held notice gets its number when it is released, not when it arrives. So Caller takes 0
  // although N1 and N2 were reported before it.
  EXPECT_EQ(caller->get_submission_number(), 0);
  EXPECT_EQ(n1->get_submission_number(), 1);
  EXPECT_EQ(n2->get_submission_number(), 2);
  EXPECT_EQ(n3->get_submission_number(), 3);
  for (int i = 1; i <= 3; ++i) EXPECT_GE(scheduled[i].second - given[2], hold);
  EXPECT_EQ(*journal, (Journal{"local:Caller", "remote:Caller", "remote:N1", "remote:N2", "remote:N3"}));
}

// A retry must keep its place at the head: if Later ran on the server between two attempts of
// Mark, the server would see the changes in another order than the local side.
TEST_F(QueueTest, RetryAfterLostConnectionRunsBeforeLaterOperations) {
  Halcyra::Test::LogCapture::install(true);
  queue->set_retry_delay_ms(1);
  owner->remote_open.notify();
  auto mark = op("Mark", Scope::LOCAL_AND_REMOTE, OnError::RETRY), later = op("Later");
  // One error is used up by each attempt: the first two fail and the third succeeds, hence three
  // "remote:Mark" entries and a retry count of 2.
  mark->remote_errors = {imap_error(Imap::Error::NOT_CONNECTED), imap_error(Imap::Error::TIMED_OUT)};
  queue->schedule(mark);
  queue->schedule(later);
  run_until_ready(later);
  EXPECT_EQ(*journal, (Journal{"local:Mark", "local:Later", "remote:Mark", "remote:Mark", "remote:Mark",
                               "remote:Later"}));
  EXPECT_FALSE(mark->get_err());
  EXPECT_EQ(mark->get_remote_retry_count(), 2);
  EXPECT_EQ(mark->backouts, 0);
  // Each retry waited for the server side again.
  EXPECT_EQ(owner->waits, 4);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Retrying op [0] Mark remote_retry_count=1 on"));
}

// Which remote failures end an operation, and how.
TEST_F(QueueTest, RemoteFailuresByPolicy) {
  // "attempts" counts how often the remote half was started, including the first time. "fails"
  // also settles the backout: a failed operation is backed out once, an ignored failure not at
  // all.
  struct Case {
    const char* name;
    OnError policy;
    std::vector<std::exception_ptr> errors;
    bool fails;
    int attempts;
  };
  auto refusal = imap_error(Imap::Error::SERVER_ERROR);
  auto bug = std::make_exception_ptr(std::runtime_error("bug"));
  // Ten errors are more than the four attempts allowed below, so it is the cap that ends the
  // retries and not a lack of errors.
  std::vector<std::exception_ptr> outage(10, imap_error(Imap::Error::NOT_CONNECTED));
  std::vector<Case> cases = {
      // A NO from the server is the answer, not an outage: no resend.
      {"Refused", OnError::RETRY, {refusal}, true, 1},
      // Our own bug is never taken for a lost connection.
      {"Bug", OnError::RETRY, {bug}, true, 1},
      {"Parse", OnError::RETRY, {imap_error(Imap::Error::PARSE_ERROR)}, true, 1},
      // An outage that does not end is retried up to the cap, then fails.
      {"Outage", OnError::RETRY, outage, true, 4},
      {"Thrown", OnError::THROW, {imap_error(Imap::Error::NOT_CONNECTED)}, true, 1},
      {"Ignored", OnError::IGNORE, {refusal}, false, 1},
  };
  queue->set_retry_delay_ms(1);
  // The cap counts retries, not attempts: one first try and three retries make the 4 expected for
  // "Outage".
  queue->set_max_remote_retries(3);
  owner->remote_open.notify();
  std::vector<std::shared_ptr<TestOp>> ops;
  for (auto& c : cases) {
    auto o = op(c.name, Scope::LOCAL_AND_REMOTE, c.policy);
    o->remote_errors.assign(c.errors.begin(), c.errors.end());
    ops.push_back(o);
    queue->schedule(o);
  }
  std::vector<std::string> failed;
  Halcyra::Connections conns;
  // Connecting after the scheduling is early enough, since the failures come from the loops, which
  // run once the main loop does.
  conns += queue->signal_failed().connect(
      [&](const std::shared_ptr<ReplayOperation>& o) { failed.push_back(o->get_name()); });
  run_until_ready(ops.back());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(bool(ops[i]->get_err()), cases[i].fails);
    EXPECT_EQ(ops[i]->backouts, cases[i].fails ? 1 : 0);
    EXPECT_EQ(std::count(journal->begin(), journal->end(), std::string("remote:") + cases[i].name),
              cases[i].attempts);
  }
  // "Ignored" is missing although the server refused it: with the IGNORE policy a failure raises
  // no signal and leaves no error.
  EXPECT_EQ(failed, (std::vector<std::string>{"Refused", "Bug", "Parse", "Outage", "Thrown"}));
}

// The wait for the server side is not covered by the RETRY policy. Just one wait fails, so a
// second try would have succeeded; instead the operation ends with NOT_AVAILABLE at once.
TEST_F(QueueTest, FailedWaitForTheFolderFailsThatOperationOnly) {
  owner->failing_waits = 1;
  owner->remote_open.notify();
  auto during = op("During", Scope::LOCAL_AND_REMOTE, OnError::RETRY), after = op("After");
  queue->schedule(during);
  auto during_wait = start_wait(during);
  run_until_ready(during);
  ASSERT_TRUE(run_until([&] { return during_wait->done; }));
  ASSERT_TRUE(during_wait->error);
  EXPECT_TRUE(is_engine_error(*during_wait->error, EngineError::NOT_AVAILABLE));
  EXPECT_EQ(std::string(during_wait->error->what()), "Folder TestFolder not available");
  // The local half had already run when the wait failed, so it has to be undone.
  EXPECT_EQ(during->backouts, 1);

  // The server side is back: later operations run as usual.
  queue->schedule(after);
  run_until_ready(after);
  EXPECT_FALSE(after->get_err());
  EXPECT_EQ(journal->back(), "remote:After");
}

// Flushing includes the notice still on hold: the close releases it behind the queued operations
// instead of dropping it.
TEST_F(QueueTest, CloseWithFlushRunsEverythingQueuedAndHeld) {
  owner->remote_open.notify();
  auto a = op("A"), b = op("B"), n = op("N", Scope::REMOTE_ONLY, OnError::IGNORE);
  queue->schedule(a);
  queue->schedule(b);
  queue->schedule_server_notification(n);
  std::vector<std::string> states;
  Halcyra::Connections conns;
  conns += queue->signal_closing().connect([&] { states.push_back("closing"); });
  conns += queue->signal_closed().connect([&] { states.push_back("closed"); });
  close_queue(true);
  EXPECT_EQ(states, (std::vector<std::string>{"closing", "closed"}));
  for (auto& o : {a, b, n}) {
    EXPECT_TRUE(o->get_notified());
    EXPECT_FALSE(o->get_err());
  }
  // Only the remote entries are compared in order, so that the check does not depend on how local
  // and remote halves interleave. The size of 5 below accounts for the rest: two local halves and
  // three remote ones.
  Journal remote;
  std::copy_if(journal->begin(), journal->end(), std::back_inserter(remote),
               [](const std::string& e) { return e.rfind("remote:", 0) == 0; });
  EXPECT_EQ(remote, (Journal{"remote:A", "remote:B", "remote:N"}));
  EXPECT_EQ(journal->size(), 5u);
  // Closed for good; a second close returns at once.
  EXPECT_FALSE(queue->schedule(op("Late")));
  EXPECT_FALSE(queue->schedule_server_notification(op("LateNotice")));
  // Must return although no close is left to do; if it waited for another closed signal the test
  // would hang here.
  Halcyra::Test::run_task(queue->close_async(true));
}

// Discarded work sits in three places when the close comes: the remote queue, the local queue and
// the hold. A waiter on any of them would hang if the close dropped its operation without
// notifying it.
TEST_F(QueueTest, CloseWithoutFlushResumesEveryWaiterOfDiscardedWork) {
  // The remote loop is busy with the first operation, so the rest stays queued.
  auto gate = std::make_shared<Nonblocking::Semaphore>();
  auto busy = op("Busy"), queued_remote = op("QueuedRemote"), queued_local = op("QueuedLocal");
  auto held = op("Held", Scope::REMOTE_ONLY, OnError::IGNORE);
  busy->remote_gate = gate;
  queued_local->local_status = Status::COMPLETED;
  owner->remote_open.notify();
  queue->schedule(busy);
  queue->schedule(queued_remote);
  // The three entries are both local halves and "remote:Busy". The active operation is not part of
  // the remote count, so the 1 is QueuedRemote.
  ASSERT_TRUE(run_until([&] { return journal->size() == 3 && queue->get_remote_count() == 1; }));
  ASSERT_EQ(journal->back(), "remote:Busy");
  // Scheduled now, its local half has not run when the close takes it out of the local queue.
  queue->schedule(queued_local);
  queue->schedule_server_notification(held);
  std::vector<std::shared_ptr<WaitOutcome>> waits;
  for (auto& o : {queued_remote, queued_local, held}) waits.push_back(start_wait(o));

  auto close_done = std::make_shared<bool>(false);
  // Spawned rather than run to its end, because the close cannot finish before the gate opens
  // further down. The queue and the flag are passed as parameters: the coroutine keeps those in
  // its frame, while captures would die with the temporary lambda.
  Halcyra::spawn(
      [](std::shared_ptr<ReplayQueue> q, std::shared_ptr<bool> done) -> Halcyra::Task<void> {
        co_await q->close_async(false);
        *done = true;
      }(queue, close_done),
      "close");
  ASSERT_TRUE(run_until([&] { return waits[0]->done && waits[1]->done && waits[2]->done; }));
  for (auto& w : waits) {
    ASSERT_TRUE(w->error);
    EXPECT_TRUE(is_engine_error(*w->error, EngineError::NOT_AVAILABLE)) << w->error->what();
  }
  // Only QueuedRemote had run its local half, so only that one has something to undo.
  EXPECT_EQ(queued_remote->backouts, 1);
  EXPECT_EQ(queued_local->backouts, 0);
  // The active operation finishes its pass; then the close completes.
  EXPECT_FALSE(*close_done);
  gate->notify();
  ASSERT_TRUE(run_until([&] { return *close_done; }));
  EXPECT_FALSE(busy->get_err());
  EXPECT_EQ(queue->get_state(), ReplayQueue::State::CLOSED);
  EXPECT_EQ(*journal, (Journal{"local:Busy", "local:QueuedRemote", "remote:Busy", "backout:QueuedRemote"}));
}

// Cancelling ends the caller's wait, not the close itself. The queue has to go on to CLOSED on its
// own, or it would stay in CLOSING for good.
TEST_F(QueueTest, CancelledCloseStillReachesClosed) {
  owner->remote_open.notify();
  auto gate = std::make_shared<Nonblocking::Semaphore>();
  auto busy = op("Busy");
  busy->remote_gate = gate;
  queue->schedule(busy);
  // Busy must already be at its gate, so that the close has something to wait for when it is
  // cancelled.
  ASSERT_TRUE(run_until([&] { return !journal->empty() && journal->back() == "remote:Busy"; }));
  auto cancellable = Gio::Cancellable::create();
  bool closed = false;
  Halcyra::Connections conns;
  conns += queue->signal_closed().connect([&] { closed = true; });
  auto outcome = std::make_shared<WaitOutcome>();
  Halcyra::spawn(
      [](std::shared_ptr<ReplayQueue> q, Glib::RefPtr<Gio::Cancellable> c,
         std::shared_ptr<WaitOutcome> out) -> Halcyra::Task<void> {
        try {
          co_await q->close_async(true, c);
        } catch (const Glib::Error& e) {
          out->error.emplace(e);
        }
        out->done = true;
      }(queue, cancellable, outcome),
      "close");
  cancellable->cancel();
  ASSERT_TRUE(run_until([&] { return outcome->done; }));
  ASSERT_TRUE(outcome->error);
  EXPECT_TRUE(Halcyra::is_cancelled(*outcome->error));
  // The gate is still shut, so the active operation holds the queue in this state although the
  // caller already has its answer.
  EXPECT_EQ(queue->get_state(), ReplayQueue::State::CLOSING);
  gate->notify();
  ASSERT_TRUE(run_until([&] { return closed; }));
  EXPECT_EQ(queue->get_state(), ReplayQueue::State::CLOSED);
}

TEST_F(QueueTest, RetryBackOffEndsWhenTheQueueCloses) {
  // Ten minutes: the test can only finish if the close cuts the back-off short.
  queue->set_retry_delay_ms(600000);
  owner->remote_open.notify();
  auto mark = op("Mark", Scope::LOCAL_AND_REMOTE, OnError::RETRY);
  // A single error, so a second attempt would succeed. That the waiter still gets NOT_CONNECTED
  // shows that no further attempt was made, even though the close flushes.
  mark->remote_errors = {imap_error(Imap::Error::NOT_CONNECTED)};
  queue->schedule(mark);
  // The count is raised before the delay, so 1 means that the operation has failed once and is
  // backing off.
  ASSERT_TRUE(run_until([&] { return mark->get_remote_retry_count() == 1; }));
  auto wait = start_wait(mark);
  close_queue(true);
  ASSERT_TRUE(run_until([&] { return wait->done; }));
  ASSERT_TRUE(wait->error);
  EXPECT_TRUE(Imap::is_error(*wait->error, Imap::Error::NOT_CONNECTED));
  EXPECT_EQ(mark->backouts, 1);
}

TEST_F(QueueTest, NotificationsReachHeldQueuedAndActiveOperations) {
  auto gate = std::make_shared<Nonblocking::Semaphore>();
  auto active = op("Active"), waiting = op("Waiting"), held = op("Held", Scope::REMOTE_ONLY, OnError::IGNORE);
  active->remote_gate = gate;
  // The ids are only counted, so null pointers will do: one from Active and two from Waiting make
  // the 3 expected below.
  active->ids_to_remove = {nullptr};
  waiting->ids_to_remove = {nullptr, nullptr};
  owner->remote_open.notify();
  queue->schedule(active);
  queue->schedule(waiting);
  queue->schedule_server_notification(held);
  ASSERT_TRUE(run_until([&] { return journal->size() == 3 && queue->get_remote_count() == 1; }));
  ASSERT_EQ(journal->back(), "remote:Active");
  ReplayOperation::IdList ids;
  queue->get_ids_to_be_remote_removed(ids);
  EXPECT_EQ(ids.size(), 3u);
  journal->clear();
  queue->notify_remote_removed_ids({});
  // Held notices are told first, then the remote queue, then the active operation, and this
  // happens even with an empty list of ids.
  EXPECT_EQ(*journal, (Journal{"ids:Held", "ids:Waiting", "ids:Active"}));
  // Lets Active finish, so that it is not left suspended at the gate when the test ends.
  gate->notify();
}

// The main loop is not run between scheduling and asking, so the local half cannot have started.
// The one id would show up in the list if the local queue were asked as well.
TEST_F(QueueTest, IdsToBeRemovedComeOnlyFromOperationsPastTheirLocalHalf) {
  auto waiting = op("Waiting");
  waiting->ids_to_remove = {nullptr};
  queue->schedule(waiting);
  // Still in the local queue (its local half has not run): not asked.
  ReplayOperation::IdList ids;
  queue->get_ids_to_be_remote_removed(ids);
  EXPECT_TRUE(ids.empty());
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
