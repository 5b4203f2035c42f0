#include <giomm/error.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/awaiters.h"
#include "common/task.h"
#include "common/time-scale.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

using Halcyra::Task;
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

namespace {

struct GioInit : ::testing::Environment {
  void SetUp() override { Gio::init(); }
};
[[maybe_unused]] auto* const gio_env = ::testing::AddGlobalTestEnvironment(new GioInit);

// A waiter a test can wake by hand, resuming by the completion rule.
struct ManualEvent {
  std::coroutine_handle<> waiter;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { waiter = h; }
  void await_resume() const noexcept {}
  void fire() { Halcyra::resume_later(std::exchange(waiter, {})); }
};

Task<int> value(int v) { co_return v; }

Task<int> add(int a, int b) { co_return co_await value(a) + co_await value(b); }

Task<int> fail(const char* why) {
  throw std::runtime_error(why);
  co_return 0;
}

Task<long> sum_of_values(int n) {
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += co_await value(i);
  co_return sum;
}

Task<int> sleeper(int ms, int v) {
  co_await Halcyra::sleep_ms(ms);
  co_return v;
}

}  // namespace

TEST(Task, ValuesAndNestedExceptions) {
  EXPECT_EQ(Halcyra::run_until_complete(add(2, 3)), 5);

  auto outer = []() -> Task<std::string> {
    try {
      co_await fail("inner broke");
    } catch (const std::runtime_error& e) {
      co_return std::string("caught: ") + e.what();
    }
    co_return "not reached";
  };
  EXPECT_EQ(Halcyra::run_until_complete(outer()), "caught: inner broke");
  EXPECT_THROW(Halcyra::run_until_complete(fail("to the top")), std::runtime_error);
}

TEST(Task, LazyUntilAwaited) {
  bool ran = false;
  auto body = [&]() -> Task<void> {
    ran = true;
    co_return;
  };
  {
    Task<void> t = body();
    EXPECT_FALSE(ran);
  }  // destroyed unstarted: frame freed, body never ran
  EXPECT_FALSE(ran);
}

TEST(Task, ALoopOverTasksThatFinishAtOnceKeepsTheStackFlat) {
  // Three million awaits of tasks that never suspend: any growth per await overflows the stack.
  EXPECT_EQ(Halcyra::run_until_complete(sum_of_values(3000000)), 4499998500000L);
}

TEST(Spawn, RunsEagerlyUpToTheFirstSuspension) {
  ManualEvent event;
  std::string trace;
  auto body = [](ManualEvent& e, std::string& t) -> Task<void> {
    t += "a";
    co_await e;
    t += "b";
  };
  Halcyra::spawn(body(event, trace), "eager");
  EXPECT_EQ(trace, "a");
  EXPECT_EQ(Halcyra::spawned_task_count(), 1u);
  EXPECT_EQ(Halcyra::spawned_task_names(), std::vector<std::string>{"eager"});
  event.fire();
  EXPECT_EQ(trace, "a") << "a woken waiter must not resume inside the call that woke it";
  ASSERT_TRUE(run_until([&] { return trace == "ab"; }));
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

TEST(Spawn, LogsFailuresButNeverCancellation) {
  Halcyra::Test::LogCapture::install(true);
  Halcyra::spawn(
      []() -> Task<void> {
        throw Glib::Error(g_quark_from_static_string("test-error-quark"), 3, "the server went away");
        co_return;
      }(),
      "failing-job");
  Halcyra::spawn(
      []() -> Task<void> {
        throw Gio::Error(Gio::Error::CANCELLED, "Operation was cancelled");
        co_return;
      }(),
      "cancelled-job");
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("failing-job failed: the server went away", G_LOG_LEVEL_WARNING));
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("cancelled-job"));
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

TEST(Spawn, FrameOutlivesTheObjectThatStartedIt) {
  struct Worker {
    explicit Worker(int* d) : destroyed(d) {}
    int* destroyed;
    int result = 0;
    ~Worker() { ++*destroyed; }
    static Task<void> run(std::shared_ptr<Worker> self, ManualEvent& e) {
      co_await e;
      self->result = 42;
    }
  };
  int destroyed = 0;
  ManualEvent event;
  std::weak_ptr<Worker> weak;
  {
    auto w = std::make_shared<Worker>(&destroyed);
    weak = w;
    Halcyra::spawn(Worker::run(w, event));
  }  // the starter's reference is gone; the frame keeps the object
  EXPECT_EQ(destroyed, 0);
  ASSERT_FALSE(weak.expired());
  event.fire();
  ASSERT_TRUE(run_until([&] { return weak.expired(); }));
  EXPECT_EQ(destroyed, 1);
}

TEST(WhenAll, KeepsInputOrderAndRethrowsTheFirstFailure) {
  // The children end in the order the test wakes them, not in input order.
  ManualEvent first, second;
  auto woken = [](ManualEvent& e, int v) -> Task<int> {
    co_await e;
    co_return v;
  };
  std::vector<Task<int>> tasks;
  tasks.push_back(woken(first, 1));
  tasks.push_back(woken(second, 2));
  tasks.push_back(value(3));
  std::optional<std::vector<int>> results;
  Halcyra::spawn([](Task<std::vector<int>> all, std::optional<std::vector<int>>& out) -> Task<void> {
    out = co_await std::move(all);
  }(Halcyra::when_all(std::move(tasks)), results));
  second.fire();
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(results) << "when_all waits for every task";
  first.fire();
  ASSERT_TRUE(run_until([&] { return results.has_value(); }));
  EXPECT_EQ(*results, (std::vector<int>{1, 2, 3}));

  // Input order: late failure, early failure, a success that ends last. The failure that came first
  // in time is the one rethrown, and only after the last task ended.
  ManualEvent late, early, slow;
  auto failing = [](ManualEvent& e, const char* why) -> Task<int> {
    co_await e;
    throw std::runtime_error(why);
  };
  bool slow_one_finished = false;
  auto slow_ok = [](ManualEvent& e, bool& finished) -> Task<int> {
    co_await e;
    finished = true;
    co_return 9;
  };
  std::vector<Task<int>> mixed;
  mixed.push_back(failing(late, "second"));
  mixed.push_back(failing(early, "first"));
  mixed.push_back(slow_ok(slow, slow_one_finished));
  std::string failure;
  bool ended = false;
  Halcyra::spawn([](Task<std::vector<int>> all, std::string& why, bool& done) -> Task<void> {
    try {
      co_await std::move(all);
      why = "no failure";
    } catch (const std::runtime_error& e) {
      why = e.what();
    }
    done = true;
  }(Halcyra::when_all(std::move(mixed)), failure, ended));
  for (ManualEvent* e : {&early, &late}) {
    e->fire();
    Halcyra::Test::drain_main_loop();
  }
  EXPECT_FALSE(ended) << "when_all waits for every task before it fails";
  slow.fire();
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_EQ(failure, "first");
  EXPECT_TRUE(slow_one_finished);

  ManualEvent eight;
  std::optional<int> sum;
  Halcyra::spawn([](Task<std::tuple<int, int>> both, std::optional<int>& out) -> Task<void> {
    auto [a, b] = co_await std::move(both);
    out = a + b;
  }(Halcyra::when_all(value(7), woken(eight, 8)), sum));
  eight.fire();
  ASSERT_TRUE(run_until([&] { return sum.has_value(); }));
  EXPECT_EQ(*sum, 15);
  EXPECT_TRUE(run_task(Halcyra::when_all(std::vector<Task<int>>{})).empty());
}

namespace {
// Counts its live copies: an object a coroutine took as a parameter is gone once its frame is.
struct Counted {
  static inline int live = 0;
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  ~Counted() { --live; }
};

Task<int> holding(Counted, ManualEvent& e, bool fail) {
  co_await e;
  if (fail) throw std::runtime_error("child failed");
  co_return 1;
}
}  // namespace

TEST(WhenAll, EveryChildFrameAndItsParametersAreGoneWhenTheAwaitReturns) {
  // The last child to end resumes the parent; its frame must not still hold its parameters then.
  struct Case {
    const char* name;
    bool last_fails;
  };
  for (const Case& c : {Case{"success", false}, Case{"failure", true}}) {
    SCOPED_TRACE(c.name);
    ManualEvent a, b, c1, c2;
    int live_after_vector = -1, live_after_tuple = -1;
    bool done = false;
    auto parent = [&]() -> Task<void> {
      std::vector<Task<int>> children;
      children.push_back(holding(Counted{}, a, false));
      children.push_back(holding(Counted{}, b, c.last_fails));
      try {
        co_await Halcyra::when_all(std::move(children));
      } catch (const std::runtime_error&) {
      }
      live_after_vector = Counted::live;
      try {
        Task<int> first = holding(Counted{}, c1, false);
        Task<int> second = holding(Counted{}, c2, c.last_fails);
        co_await Halcyra::when_all(std::move(first), std::move(second));
      } catch (const std::runtime_error&) {
      }
      live_after_tuple = Counted::live;
      done = true;
    };
    Halcyra::spawn(parent());
    EXPECT_EQ(Counted::live, 2);
    a.fire();
    Halcyra::Test::drain_main_loop();
    b.fire();
    ASSERT_TRUE(run_until([&] { return live_after_vector >= 0; }));
    EXPECT_EQ(live_after_vector, 0);
    c1.fire();
    Halcyra::Test::drain_main_loop();
    c2.fire();
    ASSERT_TRUE(run_until([&] { return done; }));
    EXPECT_EQ(live_after_tuple, 0);
  }
}

TEST(TaskDeathTest, ASecondAwaitEndsTheProcessWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two coroutines awaiting one task.
  EXPECT_DEATH(
      {
        ManualEvent event;
        auto shared = std::make_shared<Task<int>>([](ManualEvent& e) -> Task<int> {
          co_await e;
          co_return 1;
        }(event));
        auto waiter = [](std::shared_ptr<Task<int>> t) -> Task<void> { co_await std::move(*t); };
        Halcyra::spawn(waiter(shared));
        Halcyra::spawn(waiter(shared));
      },
      "a task was awaited a second time");
  // Awaiting a task again after it ended.
  EXPECT_DEATH(
      {
        Halcyra::run_until_complete([]() -> Task<int> {
          Task<int> t = value(4);
          int first = co_await std::move(t);
          co_return first + co_await std::move(t);
        }());
      },
      "a task was awaited a second time");
}

TEST(RunUntilComplete, AContextOfItsOwnIsTheThreadDefaultWhileItRuns) {
  GMainContext* own = g_main_context_new();
  GMainContext* seen = nullptr;
  auto body = [](GMainContext*& seen_default) -> Task<int> {
    seen_default = g_main_context_get_thread_default();
    co_await Halcyra::sleep_ms(0);  // attaches its timer to the thread-default context
    co_await Halcyra::idle();
    co_return 6;
  };
  // A wrong default would attach the timer elsewhere and never end: the body checks first.
  auto guarded = [&]() -> Task<int> {
    GMainContext* now = g_main_context_get_thread_default();
    if (now != own) {
      seen = now;
      co_return -1;
    }
    co_return co_await body(seen);
  };
  EXPECT_EQ(Halcyra::run_until_complete(guarded(), own), 6);
  EXPECT_EQ(seen, own);
  EXPECT_EQ(g_main_context_get_thread_default(), nullptr) << "the context is popped again";
  g_main_context_unref(own);
}

namespace {
Task<int> wait_then_flag(ManualEvent& e, bool& finished) {
  co_await e;
  finished = true;
  co_return 1;
}

[[gnu::noinline]] void time_out_waiting_for(ManualEvent& event, bool& finished) {
  EXPECT_THROW(run_task(wait_then_flag(event, finished), 0), std::runtime_error);
}

// Covers the stack where time_out_waiting_for and run_task lived with a known pattern, lets the task
// end while it is there, and says whether anything wrote into it.
[[gnu::noinline]] bool end_over_a_painted_stack(ManualEvent& event, bool& finished) {
  constexpr std::size_t size = 64 * 1024;
  alignas(64) volatile unsigned char painted[size];
  for (std::size_t i = 0; i < size; ++i) painted[i] = 0xa5;
  event.fire();
  bool ended = run_until([&] { return finished; });
  Halcyra::Test::drain_main_loop();
  bool clean = true;
  for (std::size_t i = 0; i < size; ++i) clean = clean && painted[i] == 0xa5;
  return ended && clean;
}
}  // namespace

TEST(RunTask, ATaskThatEndsAfterItsTimeOutWritesIntoNoDeadFrame) {
  ManualEvent event;
  bool finished = false;
  time_out_waiting_for(event, finished);
  // A write into run_task's dead frame lands in the painted array (or its guard zone under the
  // sanitizers, which report it).
  EXPECT_TRUE(end_over_a_painted_stack(event, finished));
}

TEST(Awaiters, SleepHonoursTheTimeScaleAndCancellation) {
  Halcyra::set_time_scale(0.001);  // an hour becomes 3.6 s, ten minutes 0.6 s
  EXPECT_EQ(run_task(sleeper(600000, 5), 10000), 5);

  Halcyra::set_time_scale(1.0);
  auto cancellable = Gio::Cancellable::create();
  bool cancelled = false;
  auto wait = [&]() -> Task<void> {
    try {
      co_await Halcyra::sleep_ms(3600 * 1000, cancellable);
    } catch (const Glib::Error& e) {
      cancelled = Halcyra::is_cancelled(e);
    }
  };
  Halcyra::spawn(wait());
  cancellable->cancel();
  EXPECT_FALSE(cancelled) << "cancellation wakes the waiter later, from the main loop";
  ASSERT_TRUE(run_until([&] { return cancelled; }));

  // Already cancelled: no wait at all.
  EXPECT_THROW(run_task([&]() -> Task<void> { co_await Halcyra::sleep_ms(3600 * 1000, cancellable); }()),
               Gio::Error);
}

TEST(Awaiters, GioOperationsResumeLaterWithTheirResult) {
  std::string path = Halcyra::Test::temp_dir() + "/hello.txt";
  Glib::file_set_contents(path, "hello from disk");
  auto file = Gio::File::create_for_path(path);
  auto read = [&]() -> Task<std::string> {
    auto result =
        co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { file->load_contents_async(slot); });
    char* data = nullptr;
    gsize size = 0;
    std::string etag;
    file->load_contents_finish(result, data, size, etag);
    std::string text(data, size);
    g_free(data);
    co_return text;
  };
  EXPECT_EQ(run_task(read()), "hello from disk");

  // A start that calls back at once still resumes from the loop, not inside the start.
  bool inside_start = false, resumed_inside = false;
  auto eager = [&]() -> Task<void> {
    co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      GTask* task = g_task_new(nullptr, nullptr, cb, data);
      inside_start = true;
      g_task_return_boolean(task, TRUE);  // outside a loop iteration GTask may call back directly
      g_object_unref(task);
      inside_start = false;
    });
    resumed_inside = inside_start;
  };
  run_task(eager());
  EXPECT_FALSE(resumed_inside);

  auto missing = Gio::File::create_for_path(Halcyra::Test::temp_dir() + "/absent");
  auto fail_read = [&]() -> Task<void> {
    auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { missing->read_async(slot); });
    missing->read_finish(result);
  };
  try {
    run_task(fail_read());
    FAIL() << "expected a GIO error";
  } catch (const Gio::Error& e) {
    EXPECT_EQ(e.code(), Gio::Error::NOT_FOUND);
  }
}

TEST(Awaiters, IdleRunsAfterHigherPriorityWork) {
  std::string order;
  auto low = [&]() -> Task<void> {
    co_await Halcyra::idle(G_PRIORITY_LOW);
    order += "low";
  };
  auto high = [&]() -> Task<void> {
    co_await Halcyra::idle(G_PRIORITY_HIGH);
    order += "high,";
  };
  Halcyra::spawn(low());
  Halcyra::spawn(high());
  ASSERT_TRUE(run_until([&] { return order.size() == 8; }));
  EXPECT_EQ(order, "high,low");
}

TEST(Awaiters, AGioStartThatThrowsAfterBeginningLeavesTheLaterCallbackHarmless) {
  // C form: the operation is begun (a GTask holding the callback), then the start throws; the task
  // completes only after the awaiting coroutine has gone on with the exception.
  GTask* pending = nullptr;
  auto c_form = [&]() -> Task<void> {
    co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      pending = g_task_new(nullptr, nullptr, cb, data);
      throw std::runtime_error("start broke after beginning");
    });
  };
  EXPECT_THROW(run_task(c_form()), std::runtime_error);
  ASSERT_NE(pending, nullptr);
  g_task_return_boolean(pending, TRUE);
  g_object_unref(pending);
  Halcyra::Test::drain_main_loop();

  // C++ form: the start keeps the slot (as giomm does) and it is called later.
  std::optional<Gio::SlotAsyncReady> kept;
  auto cxx_form = [&]() -> Task<void> {
    co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) {
      kept = slot;
      throw std::runtime_error("start broke after beginning");
    });
  };
  EXPECT_THROW(run_task(cxx_form()), std::runtime_error);
  ASSERT_TRUE(kept);
  GTask* late = g_task_new(nullptr, nullptr, nullptr, nullptr);
  auto result = Glib::wrap(G_ASYNC_RESULT(late), false);
  (*kept)(result);
  kept.reset();
  Halcyra::Test::drain_main_loop();

  // A callback that came inside the start, before it threw, resumes nothing either.
  auto called_back_then_threw = [&]() -> Task<void> {
    co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
      GTask* task = g_task_new(nullptr, nullptr, cb, data);
      g_task_return_boolean(task, TRUE);  // outside a loop iteration GTask calls back directly
      g_object_unref(task);
      throw std::runtime_error("start broke after its callback");
    });
  };
  EXPECT_THROW(run_task(called_back_then_threw()), std::runtime_error);
  Halcyra::Test::drain_main_loop();
}

namespace {
// A chain of `depth` tasks, each awaiting the next; the deepest waits for `e`, so the whole chain
// ends in one cascade from the main loop. `stack_top` gets the address of a local at the top.
Task<int> nested(int depth, ManualEvent& e, std::uintptr_t& deepest, std::uintptr_t& top) {
  int here = 0;
  if (depth == 0) {
    co_await e;
    deepest = reinterpret_cast<std::uintptr_t>(&here);
    co_return 0;
  }
  int below = co_await nested(depth - 1, e, deepest, top);
  top = reinterpret_cast<std::uintptr_t>(&here);
  co_return below + 1;
}
}  // namespace

TEST(Task, AChainOfNestedTasksEndsInOneCascadeAtTheDocumentedDepth) {
  // The depth task.h names as safe: every build keeps well inside the main thread's stack.
  constexpr int depth = 1000;
  ManualEvent event;
  std::uintptr_t deepest = 0, top = 0;
  std::optional<int> levels;
  Halcyra::spawn([](int d, ManualEvent& e, std::uintptr_t& lo, std::uintptr_t& hi,
                    std::optional<int>& out) -> Task<void> {
    out = co_await nested(d, e, lo, hi);
  }(depth, event, deepest, top, levels));
  event.fire();
  ASSERT_TRUE(run_until([&] { return levels.has_value(); }));
  EXPECT_EQ(*levels, depth);
  std::uintptr_t used = deepest > top ? deepest - top : 0;
  RecordProperty("stack_bytes_per_level", std::to_string(used / depth));
  EXPECT_LT(used, 1024u * 1024u) << "stack taken by the cascade: " << used << " bytes";
}
