/*
 * Drives scheduled callbacks on a real main loop and checks how often they run, in which order,
 * and when their instance goes away. Scheduling just queues; nothing runs until a case turns the
 * loop with run_until or drain_main_loop. Callbacks capture locals by reference, so a case has to
 * see them finished or cancelled before it returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/time-scale.h"
#include "mail/engine/common/scheduler.h"
#include "tests/support/main-loop.h"

namespace Scheduler = Mirel::Scheduler;
using Halcyra::Test::drain_main_loop;
using Halcyra::Test::run_until;

TEST(Scheduler, DroppedHandleStillRunsOnceAndThenLetsGo) {
  int runs = 0;
  std::weak_ptr<Mirel::ReferenceSemantics> instance;
  {
    auto handle = Scheduler::on_idle([&] { return ++runs, false; }, G_PRIORITY_DEFAULT_IDLE);
    instance = handle->get_reference();
  }
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(instance.expired()) << "the pending callback is kept without a handle";
  ASSERT_TRUE(run_until([&] { return runs == 1; }));
  drain_main_loop();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(instance.expired());
}

TEST(Scheduler, RepeatsUntilTheCallbackSaysDone) {
  int idle_runs = 0, timer_runs = 0;
  // True after runs 1 and 2, false after run 3, so three runs are exact; the drain below would
  // reveal a fourth.
  Scheduler::on_idle([&] { return ++idle_runs < 3; }, G_PRIORITY_DEFAULT_IDLE);
  Scheduler::after_msec(
      1, [&] { return ++timer_runs < 3; }, G_PRIORITY_DEFAULT);
  ASSERT_TRUE(run_until([&] { return idle_runs == 3 && timer_runs == 3; }));
  drain_main_loop();
  EXPECT_EQ(idle_runs, 3);
  EXPECT_EQ(timer_runs, 3);
}

TEST(Scheduler, KeptHandleBreaksWhenTheCallbackIsDone) {
  bool ran = false;
  auto handle = Scheduler::on_idle([&] { return ran = true, false; }, G_PRIORITY_DEFAULT_IDLE);
  int broken = 0;
  handle->signal_reference_broken().connect([&] { ++broken; });
  ASSERT_TRUE(run_until([&] { return ran; }));
  EXPECT_EQ(handle->get_reference(), nullptr);
  EXPECT_EQ(broken, 1);
  handle->cancel();  // a broken handle cancels nothing
}

TEST(Scheduler, CancelBeforeItRuns) {
  bool ran = false, later = false;
  auto handle = Scheduler::on_idle([&] { return ran = true, false; }, G_PRIORITY_DEFAULT_IDLE);
  std::weak_ptr<Mirel::ReferenceSemantics> instance = handle->get_reference();
  handle->cancel();
  EXPECT_EQ(handle->get_reference(), nullptr);
  EXPECT_TRUE(instance.expired());
  // Queued after the cancelled callback at the same priority, so that one would have run first had
  // its source survived. Waiting for this one makes the check on ran meaningful.
  Scheduler::on_idle([&] { return later = true, false; }, G_PRIORITY_DEFAULT_IDLE);
  ASSERT_TRUE(run_until([&] { return later; }));
  EXPECT_FALSE(ran);

  // A repeating callback that cancels itself stops at once.
  int runs = 0;
  std::shared_ptr<Scheduler::Scheduled> self;
  // The callback reads self by reference, which works because it first runs from the loop, after
  // this assignment.
  self = Scheduler::on_idle(
      [&] {
        // The second run cancels and still returns true; the cancel has to win, or a third run
        // would follow.
        if (++runs == 2) self->cancel();
        return true;
      },
      G_PRIORITY_DEFAULT_IDLE);
  ASSERT_TRUE(run_until([&] { return self->get_reference() == nullptr; }));
  drain_main_loop();
  EXPECT_EQ(runs, 2);
}

TEST(Scheduler, IdlePriorityAndOrder) {
  std::string order;
  Scheduler::on_idle([&] { return order += "a", false; }, G_PRIORITY_DEFAULT_IDLE);
  Scheduler::on_idle([&] { return order += "b", false; }, G_PRIORITY_DEFAULT_IDLE);
  // Queued last but run first: G_PRIORITY_DEFAULT is more urgent than the idle priority, and equal
  // priorities keep their queue order.
  Scheduler::on_idle([&] { return order += "0", false; }, G_PRIORITY_DEFAULT);
  ASSERT_TRUE(run_until([&] { return order.size() == 3; }));
  EXPECT_EQ(order, "0ab");
}

TEST(Scheduler, DelaysAndSleepsHonourTheTimeScale) {
  Halcyra::set_time_scale(0.0001);  // an hour becomes 0.36 s
  bool fired = false, slept = false, slept_ms = false;
  Scheduler::after_sec(
      3600, [&] { return fired = true, false; }, G_PRIORITY_DEFAULT);
  // The closure needs a name: the coroutine reaches its captures through it after each sleep, when
  // a temporary would be gone. Its two sleeps run one after the other, about 0.72 s together.
  auto sleeper = [&]() -> Halcyra::Task<void> {
    co_await Scheduler::sleep_async(3600);
    slept = true;
    co_await Scheduler::sleep_ms_async(3600 * 1000);
    slept_ms = true;
  };
  Halcyra::spawn(sleeper());
  ASSERT_TRUE(run_until([&] { return fired && slept_ms; }, 30000));
  EXPECT_TRUE(slept);

  Halcyra::set_time_scale(1.0);
  bool zero = false;
  auto zero_sleep = [&]() -> Halcyra::Task<void> {
    co_await Scheduler::sleep_ms_async(0);
    zero = true;
  };
  Halcyra::spawn(zero_sleep());
  EXPECT_FALSE(zero) << "a zero sleep still completes from the main loop";
  ASSERT_TRUE(run_until([&] { return zero; }));
}
