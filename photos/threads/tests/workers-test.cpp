/*
 * Checks the worker pool and the jobs it runs: order, cancellation, completion and notification on
 * the main loop, errors, shutdown and thread counts. Work runs on pool threads while callbacks
 * wait until the test turns the main loop, so a test can settle the pool first and then look at
 * what was delivered. Semaphores fix the order between threads, and a Journal collects what
 * happened from any of them. After each test the fixture drains the main loop and expects no
 * TestJob to be alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "photos/threads/tests/test-job.h"
#include "photos/threads/workers.h"
#include "photos/util/processors.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_until;

// What the jobs of a test did, in order, from any thread.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Hands out a copy made under the lock, so a test can compare it while jobs are still adding
  // entries.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  size_t size() const { return entries().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class WorkersTest : public testing::Test {
 protected:
  void SetUp() override {
    // giomm has to be set up before a job creates a Gio::Cancellable.
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
  }
  void TearDown() override {
    // Callbacks still waiting on the main loop can keep their jobs alive, so they are run before
    // the count is read.
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(TestJob::live().load(), 0) << "a job outlived its pool and the main loop";
  }
};

// A one-thread pool whose thread a blocker holds until release(), so the jobs behind it queue up.
struct BusyPool {
  // The semaphores are declared before the pool and so exist when the blocker is queued. The
  // blocker holds its own references to them, and the constructor returns only once it occupies
  // the thread, so whatever is queued next stays queued.
  explicit BusyPool(bool exclusive = false) : pool(1, exclusive) {
    pool.enqueue(TestJob::create({.work = [started = started, gate = gate](TestJob&) {
      started->notify();
      gate->wait();
    }}));
    started->wait();
  }
  // Has to come before the pool member is destroyed, which waits for the blocker to end. After an
  // earlier release() it changes nothing, because the latch is already open.
  ~BusyPool() { release(); }
  void release() { gate->notify(); }

  std::shared_ptr<Semaphore> started = std::make_shared<Semaphore>();
  std::shared_ptr<Semaphore> gate = std::make_shared<Semaphore>();
  Workers pool;
};

TEST_F(WorkersTest, BusyPoolRunsJobsByPriorityThenInEnqueueOrder) {
  Journal ran;
  {
    BusyPool busy;
    Workers& pool = busy.pool;
    struct Queued {
      int priority;
      const char* name;
    };
    for (Queued q : {Queued{BackgroundJob::LOW, "low"}, Queued{BackgroundJob::HIGHEST, "highest"},
                     Queued{BackgroundJob::NORMAL, "normal 1"}, Queued{BackgroundJob::NORMAL, "normal 2"},
                     Queued{BackgroundJob::LOWEST, "lowest"}, Queued{BackgroundJob::HIGH, "high"}})
      pool.enqueue(
          TestJob::create({.work = [&ran, q](TestJob&) { ran.add(q.name); }, .priority = q.priority}));
    // The blocker has already been taken by the thread and is not among the six.
    EXPECT_EQ(pool.get_pending_job_count(), 6);
    busy.release();
    pool.wait_for_empty_queue();
    EXPECT_EQ(pool.get_pending_job_count(), 0);
  }
  EXPECT_EQ(ran.entries(),
            (std::vector<std::string>{"highest", "high", "normal 1", "normal 2", "low", "lowest"}));
}

TEST_F(WorkersTest, BatchEnqueuesFromTheHighestPriorityDown) {
  Journal ran;
  BusyPool busy(true);
  Workers& pool = busy.pool;
  BackgroundJobBatch batch;
  for (int priority : {0, 100, 50})
    batch.add(TestJob::create(
        {.work = [&ran, priority](TestJob&) { ran.add(std::to_string(priority)); }, .priority = priority}));
  pool.enqueue_many(batch);
  // The pool keeps the jobs by itself, so emptying the batch must not lose them.
  batch.clear();
  busy.release();
  pool.wait_for_empty_queue();
  // Added as 0, 100, 50, so neither the order of adding nor its reverse would give this result.
  EXPECT_EQ(ran.entries(), (std::vector<std::string>{"100", "50", "0"}));
}

// Where the job stands when it is cancelled, and what the main loop then hears of it.
struct CancelCase {
  const char* name;
  enum { BEFORE_TAKEN, DURING_EXECUTE, BEFORE_COMPLETION_STEP } when;
  bool with_cancellation_callback;
  // Whether execute() is expected to have run; only a cancellation before the job is taken
  // prevents it.
  bool executes;
  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelTest : public WorkersTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CompletionSaysCancelled) {
  const CancelCase& c = GetParam();
  Journal heard;
  auto in_execute = std::make_shared<Semaphore>();
  auto resume = std::make_shared<Semaphore>();
  auto done = std::make_shared<Semaphore>();
  BusyPool busy;
  Workers& pool = busy.pool;

  TestJob::Spec spec{
      .completed = [&](BackgroundJob&) { heard.add("completed"); }, .cancellable = true, .done = done};
  if (c.with_cancellation_callback)
    spec.cancelled = [&](BackgroundJob& job) {
      heard.add(job.is_cancelled() ? "cancelled" : "cancellation callback of a live job");
    };
  if (c.when == CancelCase::DURING_EXECUTE)
    spec.work = [in_execute, resume](TestJob&) {
      in_execute->notify();
      resume->wait();
    };
  auto job = TestJob::create(std::move(spec));
  pool.enqueue(job);

  switch (c.when) {
    case CancelCase::BEFORE_TAKEN:
      // The blocker still has the only thread, so the job cannot have started.
      job->cancel();
      busy.release();
      break;
    case CancelCase::DURING_EXECUTE:
      busy.release();
      // Makes sure execute() is under way before the cancellation, and the work is resumed only
      // after it, so the job is cancelled by the time execute() returns.
      in_execute->wait();
      job->cancel();
      resume->notify();
      break;
    case CancelCase::BEFORE_COMPLETION_STEP:
      busy.release();
      // Done on its thread; the main loop has not run its completion step yet.
      job->wait_for_completion();
      job->cancel();
      break;
  }
  // Has to return for a job that was never executed as well, and at once when the job was already
  // waited for above.
  job->wait_for_completion();
  pool.wait_for_empty_queue();
  Halcyra::Test::drain_main_loop();

  EXPECT_EQ(job->executions.load(), c.executes ? 1 : 0);
  // "completed" is not expected in any case: a cancelled job without a cancellation callback is
  // silent, even though it has a completion callback.
  EXPECT_EQ(heard.entries(), c.with_cancellation_callback ? std::vector<std::string>{"cancelled"}
                                                          : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CancelTest,
    testing::Values(CancelCase{"BeforeTaken", CancelCase::BEFORE_TAKEN, true, false},
                    CancelCase{"BeforeTakenWithoutCallback", CancelCase::BEFORE_TAKEN, false, false},
                    CancelCase{"DuringExecute", CancelCase::DURING_EXECUTE, true, true},
                    CancelCase{"BeforeCompletionStep", CancelCase::BEFORE_COMPLETION_STEP, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkersTest, CompletionRunsOnTheMainLoopAndAJobWithoutCallbacksSchedulesNothing) {
  auto main_thread = std::this_thread::get_id();
  std::thread::id completed_on;
  auto done = std::make_shared<Semaphore>();
  Workers pool(2, false);

  auto quiet = TestJob::create({.done = done});
  pool.enqueue(quiet);
  quiet->wait_for_completion();
  pool.wait_for_empty_queue();
  // With the worker finished, anything it had scheduled would be pending on the default main
  // context by now.
  EXPECT_FALSE(g_main_context_pending(nullptr));
  EXPECT_EQ(quiet->executions.load(), 1);

  bool completed = false;
  auto job = TestJob::create({.completed = [&](BackgroundJob&) {
    completed_on = std::this_thread::get_id();
    completed = true;
  }});
  pool.enqueue(job);
  // The worker is done with the job after this, so the check below shows that the completion is
  // waiting for the main loop and not merely late.
  pool.wait_for_empty_queue();
  // Handed back, never run inside the worker or the enqueue.
  EXPECT_FALSE(completed);
  ASSERT_TRUE(run_until([&] { return completed; }));
  EXPECT_EQ(completed_on, main_thread);
}

// Each delivery takes the oldest record of the process, so a job delivering at a higher idle priority
// cannot overtake what another job posted first.
TEST_F(WorkersTest, NotificationsArriveInPostingOrderAcrossJobs) {
  struct Step : NotificationObject {
    explicit Step(std::string n) : name(std::move(n)) {}
    std::string name;
  };
  Journal delivered;
  auto record = [&](BackgroundJob&, const std::shared_ptr<NotificationObject>& user) {
    delivered.add(static_cast<Step&>(*user).name);
  };
  // These three pass the turn between the jobs, so the posting order is fixed: a1, b1, a2, b2.
  auto b_may_post = std::make_shared<Semaphore>();
  auto a_may_post = std::make_shared<Semaphore>();
  auto b_may_post_again = std::make_shared<Semaphore>();
  // Each job waits for the other while it runs, so with a single thread neither could finish.
  Workers pool(2, false);

  auto a = TestJob::create({.work = [&](TestJob& job) {
    job.notify(record, std::make_shared<Step>("a1"));
    b_may_post->notify();
    a_may_post->wait();
    job.notify(record, std::make_shared<Step>("a2"));
    b_may_post_again->notify();
  }});
  // Set before the job is queued, since it may post as soon as a thread takes it.
  a->set_notification_priority(G_PRIORITY_LOW);
  auto b = TestJob::create({.work = [&](TestJob& job) {
    b_may_post->wait();
    job.notify(record, std::make_shared<Step>("b1"));
    a_may_post->notify();
    b_may_post_again->wait();
    job.notify(record, std::make_shared<Step>("b2"));
  }});
  b->set_notification_priority(G_PRIORITY_HIGH_IDLE);
  pool.enqueue(a);
  pool.enqueue(b);
  // Both have posted everything before the main loop delivers anything.
  pool.wait_for_empty_queue();
  EXPECT_EQ(delivered.size(), 0u);
  ASSERT_TRUE(run_until([&] { return delivered.size() == 4; }));
  // GLib dispatches the sources of b first because of their higher priority, yet the first of them
  // delivers a1, the oldest record. Were each source tied to its own record, b1 and b2 would come
  // first.
  EXPECT_EQ(delivered.entries(), (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST_F(WorkersTest, InterlockedNotificationHoldsTheJobUntilTheMainLoopHandledIt) {
  struct Cluster : InterlockedNotificationObject {};
  auto main_thread = std::this_thread::get_id();
  std::atomic<bool> handled{false};
  std::atomic<bool> handled_before_going_on{false};
  std::thread::id handled_on;
  Workers pool(1, false);
  auto job = TestJob::create({.work = [&](TestJob& job) {
    job.notify(
        [&](BackgroundJob&, const std::shared_ptr<NotificationObject>&) {
          handled_on = std::this_thread::get_id();
          handled = true;
        },
        std::make_shared<Cluster>());
    // Read right after notify() returns: true only if the call waited for the handler on the main
    // loop.
    handled_before_going_on = handled.load();
  }});
  pool.enqueue(job);
  // The job is stuck inside notify() until the main loop turns, so the test polls from the loop
  // instead of blocking on the pool first.
  ASSERT_TRUE(
      run_until([&] { return job->executions.load() == 1 && pool.get_pending_job_count() == 0 && handled; }));
  pool.wait_for_empty_queue();
  EXPECT_TRUE(handled_before_going_on.load());
  EXPECT_EQ(handled_on, main_thread);
}

TEST_F(WorkersTest, AJobThatThrowsIsReportedAndThePoolGoesOn) {
  Journal heard;
  Workers pool(1, false);
  pool.enqueue(TestJob::create(
      {.work = [](TestJob&) { throw std::runtime_error("disk on fire"); },
       .completed = [&](BackgroundJob& job) { heard.add("failed: " + job.get_error_message()); }}));
  // A callback that throws is logged too, and the next completion still arrives.
  pool.enqueue(TestJob::create({.completed = [&](BackgroundJob& job) {
    // Noted before the throw, so the entry is there although the callback does not return
    // normally.
    heard.add(job.get_error() ? "unexpected error" : "second ran");
    throw std::logic_error("callback slipped");
  }}));
  pool.enqueue(TestJob::create({.completed = [&](BackgroundJob&) { heard.add("third ran"); }}));
  ASSERT_TRUE(run_until([&] { return heard.size() == 3; }));
  // One thread and equal priorities keep the three in queue order, and the error of the first job
  // does not show up in the second.
  EXPECT_EQ(heard.entries(), (std::vector<std::string>{"failed: disk on fire", "second ran", "third ran"}));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("disk on fire", G_LOG_LEVEL_WARNING));
  // The warning names the type of the job as well as the message of the exception.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("TestJob", G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("callback slipped", G_LOG_LEVEL_CRITICAL));
}

TEST_F(WorkersTest, ShutdownCancelsTheQueueWaitsForTheRunningJobAndFreesEverything) {
  // Counts the owners alive, to show that jobs let go of theirs whether they ran or were
  // cancelled.
  struct Owner {
    explicit Owner(std::atomic<int>& c) : count(c) { ++count; }
    ~Owner() { --count; }
    std::atomic<int>& count;
  };
  std::atomic<int> owners{0};
  Journal heard;
  std::atomic<bool> running_finished{false};
  std::vector<std::shared_ptr<TestJob>> queued;
  for (int i = 0; i < 5; ++i)
    queued.push_back(TestJob::create({.completed = [&](BackgroundJob&) { heard.add("queued completed"); },
                                      .cancelled = [&](BackgroundJob&) { heard.add("queued cancelled"); },
                                      .owner = std::make_shared<Owner>(owners)}));
  // A job without a cancellable or callbacks is dropped all the same.
  queued.push_back(TestJob::create({}));
  auto started = std::make_shared<Semaphore>();
  auto pool = std::make_unique<Workers>(1, false);

  // The running job ends only once the shutdown has begun, so shutdown() must wait for it.
  pool->enqueue(TestJob::create({.work =
                                     [&running_finished, started, sentinel = queued.back()](TestJob&) {
                                       // Tells the test that the only thread is taken. The work
                                       // then spins until the last job of the queue is cancelled,
                                       // which happens only when shutdown() is under way.
                                       started->notify();
                                       while (!sentinel->is_cancelled()) std::this_thread::yield();
                                       running_finished = true;
                                     },
                                 .completed = [&](BackgroundJob&) { heard.add("running completed"); },
                                 .owner = std::make_shared<Owner>(owners)}));
  // Without this wait a queued job might be taken first and run instead of being cancelled.
  started->wait();
  for (auto& job : queued) pool->enqueue(job);

  pool->shutdown();
  // Already true when shutdown() returns, so it did wait for the running job.
  EXPECT_TRUE(running_finished.load());
  for (auto& job : queued) EXPECT_EQ(job->executions.load(), 0);

  auto late = TestJob::create({.cancelled = [&](BackgroundJob&) { heard.add("late cancelled"); }});
  // A pool that was shut down does not run a new job but cancels it, and its cancellation callback
  // still arrives through the main loop.
  pool->enqueue(late);
  EXPECT_EQ(late->executions.load(), 0);
  pool.reset();

  // One running job, five queued ones and the late one make seven; the sentinel has no callbacks
  // and adds nothing.
  ASSERT_TRUE(run_until([&] { return heard.size() == 7; }));
  // The running job is heard first, although it was the cancelling of the queue that let it end.
  std::vector<std::string> expected{"running completed"};
  expected.insert(expected.end(), 5, "queued cancelled");
  expected.push_back("late cancelled");
  EXPECT_EQ(heard.entries(), expected);
  // The test's own references have to go before the counts can reach 0.
  queued.clear();
  late.reset();
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(owners.load(), 0);
  EXPECT_EQ(TestJob::live().load(), 0);
}

// A running job that waits for the main loop while the main thread waits for the pool: the pool
// delivers what the job waits on (and what was posted before it) itself, instead of hanging.
TEST_F(WorkersTest, PoolEndedOnTheMainThreadDeliversWhatARunningJobWaitsFor) {
  struct Cluster : InterlockedNotificationObject {};
  struct Plain : NotificationObject {};
  auto main_thread = std::this_thread::get_id();
  // shutdown() and the destructor both wait for the running job, so both have to make the
  // delivery.
  for (bool by_shutdown : {true, false}) {
    Journal heard;
    auto started = std::make_shared<Semaphore>();
    auto pool = std::make_unique<Workers>(1, false);
    auto note = [&](const char* what) {
      return [&heard, main_thread, what](BackgroundJob&, const std::shared_ptr<NotificationObject>&) {
        // A callback on the wrong thread leaves an entry that fails the comparison below.
        heard.add(std::this_thread::get_id() == main_thread ? what : "off the main thread");
      };
    };
    pool->enqueue(TestJob::create({.work = [&](TestJob& job) {
      job.notify(note("plain"), std::make_shared<Plain>());
      // Signalled between the two notifications, so the main thread starts to end the pool with
      // the plain one still undelivered and the job at, or about to reach, the one that blocks.
      started->notify();
      job.notify(note("interlocked"), std::make_shared<Cluster>());
      heard.add("job went on");
    }}));
    started->wait();
    if (by_shutdown)
      pool->shutdown();
    else
      pool.reset();
    // The job goes on only after its interlocked notification was handled, and the plain one
    // posted before it is not overtaken.
    EXPECT_EQ(heard.entries(), (std::vector<std::string>{"plain", "interlocked", "job went on"}))
        << by_shutdown;
    pool.reset();
    Halcyra::Test::drain_main_loop();
    // Still three: what the pool delivered itself is not delivered again by the main loop.
    EXPECT_EQ(heard.size(), 3u);
  }
}

TEST_F(WorkersTest, ReleasingThePoolRunsEveryQueuedJobFirst) {
  std::atomic<int> ran{0};
  {
    Workers pool(1, false);
    for (int i = 0; i < 8; ++i) pool.enqueue(TestJob::create({.work = [&](TestJob&) { ++ran; }}));
  }
  // The scope ends right after the last enqueue, so the destructor waits for the queued jobs,
  // where shutdown() would cancel them.
  EXPECT_EQ(ran.load(), 8);
}

// The event is set only while nothing is pending: a job enqueued while the previous last one runs
// keeps a waiter waiting until it, too, is done.
TEST_F(WorkersTest, WaitForEmptyQueueCoversAJobEnqueuedWhileTheLastOneRuns) {
  Workers fresh(1, false);
  // Returns at once on a pool that never had a job.
  fresh.wait_for_empty_queue();

  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> second_finished{false};
    // Declared after the flag, so the pool has ended its jobs before the flag they write to goes
    // away.
    BusyPool busy;
    Workers& pool = busy.pool;
    pool.enqueue(TestJob::create({.work = [&](TestJob&) {
      // Stretches the job so that a waiter let go when the blocker ends would find the flag still
      // false; the rounds vary the timing.
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();
      second_finished = true;
    }}));
    busy.release();
    pool.wait_for_empty_queue();
    ASSERT_TRUE(second_finished.load()) << "round " << round;
  }
}

TEST_F(WorkersTest, ThreadCounts) {
  struct Case {
    int asked;
    int made;
  };
  // Requests below 1 get one thread, except the unlimited constant, which is reported as -1.
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{3, 3}, Case{Workers::UNLIMITED_THREADS, -1}})
    EXPECT_EQ(Workers(c.asked, false).get_max_threads(), c.made) << c.asked;

  // Unbounded really means every job gets a thread: these only finish all together.
  const int n = 6;
  // Each job counts itself in and then waits for the other five, so a pool with fewer than six
  // threads would hang here.
  auto all_in = std::make_shared<CountdownSemaphore>(n);
  Workers unlimited(Workers::UNLIMITED_THREADS, false);
  for (int i = 0; i < n; ++i)
    unlimited.enqueue(TestJob::create({.work = [all_in](TestJob&) {
      all_in->notify();
      all_in->wait();
    }}));
  unlimited.wait_for_empty_queue();

  int cpus = number_of_processors();
  // The first argument is the number per processor and the second a cap, with -1 for no cap: on 8
  // processors (1, 4) gives 4 and (2, -1) gives 16.
  EXPECT_EQ(Workers::threads_per_cpu(1, 4), std::min(cpus, 4));
  EXPECT_EQ(Workers::threads_per_cpu(1, -1), cpus);
  EXPECT_EQ(Workers::threads_per_cpu(2, -1), 2 * cpus);
  // A machine with a single processor still gets one thread, not none.
  EXPECT_EQ(Workers::thread_per_cpu_minus_one(), std::max(cpus - 1, 1));
  // An argument out of range is logged with the condition that failed and answered with 0; a cap
  // of 0 fails the check on the result instead.
  EXPECT_EQ(Workers::threads_per_cpu(0, 4), 0);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("per > 0", G_LOG_LEVEL_CRITICAL));
  EXPECT_EQ(Workers::threads_per_cpu(1, 0), 0);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("result > 0", G_LOG_LEVEL_CRITICAL));
}

}  // namespace
