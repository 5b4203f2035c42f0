#include <giomm/error.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <memory>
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

Task<int> fail(const std::string& why) {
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
  Halcyra::spawn([]() -> Task<void> {
    throw Glib::Error(g_quark_from_static_string("test-error-quark"), 3, "the server went away");
    co_return;
  }(), "failing-job");
  Halcyra::spawn([]() -> Task<void> {
    throw Gio::Error(Gio::Error::CANCELLED, "Operation was cancelled");
    co_return;
  }(), "cancelled-job");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("failing-job failed: the server went away", G_LOG_LEVEL_WARNING));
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
  Halcyra::set_time_scale(1.0);
  std::vector<Task<int>> tasks;
  tasks.push_back(sleeper(30, 1));
  tasks.push_back(sleeper(1, 2));
  tasks.push_back(value(3));
  EXPECT_EQ(run_task(Halcyra::when_all(std::move(tasks))), (std::vector<int>{1, 2, 3}));

  auto late_fail = []() -> Task<int> {
    co_await Halcyra::sleep_ms(40);
    throw std::runtime_error("second");
  };
  auto early_fail = []() -> Task<int> {
    co_await Halcyra::sleep_ms(1);
    throw std::runtime_error("first");
  };
  bool slow_one_finished = false;
  auto slow_ok = [&]() -> Task<int> {
    co_await Halcyra::sleep_ms(60);
    slow_one_finished = true;
    co_return 9;
  };
  std::vector<Task<int>> mixed;
  mixed.push_back(late_fail());
  mixed.push_back(early_fail());
  mixed.push_back(slow_ok());
  try {
    run_task(Halcyra::when_all(std::move(mixed)));
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_TRUE(slow_one_finished) << "when_all waits for every task before it fails";

  auto [a, b] = run_task(Halcyra::when_all(value(7), sleeper(2, 8)));
  EXPECT_EQ(a + b, 15);
  EXPECT_TRUE(run_task(Halcyra::when_all(std::vector<Task<int>>{})).empty());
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
    auto result = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { file->load_contents_async(slot); });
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
