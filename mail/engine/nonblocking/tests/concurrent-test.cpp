/*
 * Checks a worker pool from the caller's side: which thread a job runs on, where the awaiting
 * coroutine resumes, how errors and cancellation come back, how many jobs run together and what
 * disposal does to queued work. Tasks are started first and the main loop is turned afterwards,
 * since a finished job is answered through the caller's main context. Jobs that must stay busy
 * block in a Gate, whose counters the test thread watches without turning the loop. Jobs capture
 * test locals by reference, so a test has to see its jobs finished before those locals go out of
 * scope.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mail/engine/nonblocking/concurrent.h"
#include "mail/engine/nonblocking/tests/outcome.h"

using namespace Mirel::Nonblocking;
using Mirel::Test::run_until_done;
using Mirel::Test::start;

namespace {
// Registration happens during static initialisation, so Gio::init runs before the first test;
// GoogleTest owns the environment and deletes it.
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new Mirel::Test::GioInit);

// Jobs that hold their worker until the test opens the gate.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // `running` counts the jobs inside hold() now, `started` those that ever entered, and `most` is
  // the highest value `running` reached.
  int running = 0, started = 0, most = 0;
  // Runs on a worker. The notification is for the test thread in wait_for, which shares the
  // condition variable with the held jobs; a job that arrives after release() still counts itself
  // but does not block.
  void hold() {
    std::unique_lock lock(m);
    ++started;
    most = std::max(most, ++running);
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    --running;
  }
  // Returns the predicate's value, so false means the bound ran out. The predicate is called with
  // the mutex held: it may read the counters but must not call another Gate method, which would
  // lock the mutex twice.
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds bound) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, bound, pred);
  }
  // The flag is not set back, so one call lets through the held jobs and those that come later.
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};
}  // namespace

TEST(Concurrent, RunsOnAWorkerAndResumesOnTheMainLoop) {
  auto pool = Concurrent::get_global();
  EXPECT_EQ(pool, Concurrent::get_global());
  const auto main_thread = std::this_thread::get_id();
  std::thread::id worker;
  std::thread::id resumed;
  // The coroutine reaches its captures through the lambda object, so the lambda is a named local
  // that outlives the task; a temporary would be gone after the first suspension.
  auto job = [&]() -> Halcyra::Task<void> {
    co_await pool->schedule_async(
        [&](const Glib::RefPtr<Gio::Cancellable>&) { worker = std::this_thread::get_id(); });
    resumed = std::this_thread::get_id();
  };
  auto r = start(job());
  ASSERT_TRUE(run_until_done([&] { return r->done; }));
  EXPECT_NE(worker, main_thread);
  EXPECT_EQ(resumed, main_thread);
}

TEST(Concurrent, ErrorsAndCancellation) {
  auto pool = Concurrent::get_global();
  auto failing = start(pool->schedule_async([](const Glib::RefPtr<Gio::Cancellable>&) {
    throw Glib::Error(g_quark_from_static_string("test-error-quark"), 4, "decoding failed");
  }));
  ASSERT_TRUE(run_until_done([&] { return failing->done; }));
  ASSERT_TRUE(failing->error);
  EXPECT_EQ(failing->error->code(), 4);
  EXPECT_EQ(failing->message(), "decoding failed");

  // With a token cancelled beforehand the job must not be called at all, and the caller gets the
  // pool's own message.
  auto pre = Gio::Cancellable::create();
  pre->cancel();
  bool ran = false;
  auto skipped = start(pool->schedule_async([&](const Glib::RefPtr<Gio::Cancellable>&) { ran = true; }, pre));
  ASSERT_TRUE(run_until_done([&] { return skipped->done; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(skipped->message(), "Mirel.Nonblocking.Concurrent cancelled");

  // Cancelled while running: the work is done all the same, the caller hears of the cancellation.
  auto during = Gio::Cancellable::create();
  std::atomic<bool> finished{false};
  auto running = start(pool->schedule_async(
      [&](const Glib::RefPtr<Gio::Cancellable>& c) {
        // The job cancels its own token, which puts the cancellation in the middle of the run
        // without any timing.
        c->cancel();
        finished = true;
      },
      during));
  ASSERT_TRUE(run_until_done([&] { return running->done; }));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(running->cancelled());

  auto after = start(pool->schedule_async([](const Glib::RefPtr<Gio::Cancellable>&) {}));
  ASSERT_TRUE(run_until_done([&] { return after->done; }));
  EXPECT_TRUE(after->value) << "the pool goes on serving after failures";
}

TEST(Concurrent, NeverRunsMoreThanFourJobsAtOnce) {
  auto pool = Concurrent::get_global();
  Gate gate;
  std::vector<std::shared_ptr<Mirel::Test::Outcome<std::monostate>>> jobs;
  // Six jobs against a limit of four leave two in the queue while the gate is shut.
  for (int i = 0; i < 6; ++i)
    jobs.push_back(start(pool->schedule_async([&](const Glib::RefPtr<Gio::Cancellable>&) { gate.hold(); })));
  ASSERT_TRUE(gate.wait_for([&] { return gate.running == 4; }, std::chrono::seconds(20)));
  // A fifth job that started now would be the fault; give it a fair chance to show.
  EXPECT_FALSE(gate.wait_for([&] { return gate.started > 4; }, std::chrono::milliseconds(300)));
  // Must come before the main loop is turned for the results: while the gate is shut the held jobs
  // cannot finish.
  gate.release();
  ASSERT_TRUE(run_until_done([&] {
    for (auto& j : jobs)
      if (!j->done) return false;
    return true;
  }));
  EXPECT_EQ(gate.started, 6);
  EXPECT_EQ(gate.most, 4);
}

TEST(Concurrent, DisposingAPoolRunsWhatIsQueuedAndResumesEveryCaller) {
  // A single worker keeps the two later jobs queued behind the held one.
  auto pool = Concurrent::create(1);
  Gate gate;
  std::atomic<int> ran{0};
  std::vector<std::shared_ptr<Mirel::Test::Outcome<std::monostate>>> jobs;
  jobs.push_back(start(pool->schedule_async([&](const Glib::RefPtr<Gio::Cancellable>&) {
    gate.hold();
    ++ran;
  })));
  for (int i = 0; i < 2; ++i)
    jobs.push_back(start(pool->schedule_async([&](const Glib::RefPtr<Gio::Cancellable>&) { ++ran; })));
  ASSERT_TRUE(gate.wait_for([&] { return gate.running == 1; }, std::chrono::seconds(20)));
  // Disposal blocks this thread until the held job ends, so another thread has to open the gate.
  std::thread opener([&] { gate.release(); });
  pool.reset();  // blocks until the queue is empty
  opener.join();
  // All three jobs have run before the loop is turned; only the callers' resumption is still
  // pending.
  EXPECT_EQ(ran, 3);
  ASSERT_TRUE(run_until_done([&] {
    for (auto& j : jobs)
      if (!j->done) return false;
    return true;
  }));
  for (auto& j : jobs) EXPECT_TRUE(j->value);
}

TEST(Concurrent, CompletesOnTheCallersOwnContext) {
  // A caller on another thread with a main context of its own gets its answer there.
  auto pool = Concurrent::get_global();
  std::thread::id caller, resumed;
  std::thread t([&] {
    GMainContext* own = g_main_context_new();
    // Makes the new context this thread's default, so the awaiting coroutine belongs to it and not
    // to the main loop.
    g_main_context_push_thread_default(own);
    caller = std::this_thread::get_id();
    auto job = [&]() -> Halcyra::Task<void> {
      co_await pool->schedule_async([](const Glib::RefPtr<Gio::Cancellable>&) {});
      resumed = std::this_thread::get_id();
    };
    Halcyra::run_until_complete(job(), own);
    g_main_context_pop_thread_default(own);
    g_main_context_unref(own);
  });
  // Joining orders the thread's writes before the comparison, so plain ids need no lock.
  t.join();
  EXPECT_EQ(resumed, caller);
}
