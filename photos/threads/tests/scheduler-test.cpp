/*
 * Checks when and how often a OneShotScheduler runs its callback, and what OpTimer prints. The
 * fixture notes the clock reading of each run, so a test compares a list of times in milliseconds.
 * Timeouts are driven by clock->advance() and idle runs by drain_main_loop(), which lets a test
 * move one without the other; a last scheduler test uses the default clock and real main loop
 * timers instead.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/time-scale.h"
#include "photos/threads/manual-clock.h"
#include "photos/threads/one-shot-scheduler.h"
#include "photos/threads/op-timer.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::drain_main_loop;

class OneShotSchedulerTest : public testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  const uint64_t start = clock->now_ms();
  std::vector<uint64_t> runs;
  // Declared after the clock and the list its callback uses, so it is built after them and
  // destroyed before them.
  std::unique_ptr<OneShotScheduler> scheduler = std::make_unique<OneShotScheduler>(
      "test", [this] { runs.push_back(clock->now_ms() - start); }, clock);
};

TEST_F(OneShotSchedulerTest, RepeatedIdleRequestsRunOnce) {
  scheduler->at_idle();
  scheduler->at_idle();
  // A more urgent priority does not add a second run either.
  scheduler->at_priority_idle(G_PRIORITY_HIGH);
  EXPECT_TRUE(scheduler->is_scheduled());
  EXPECT_TRUE(runs.empty());
  drain_main_loop();
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_FALSE(scheduler->is_scheduled());
  drain_main_loop();
  EXPECT_EQ(runs.size(), 1u);
}

// Without rescheduling the first request wins; with it the last one restarts the delay.
TEST_F(OneShotSchedulerTest, TimeoutRequestsCoalesce) {
  for (bool reschedule : {false, true}) {
    runs.clear();
    // The clock is not set back between passes: the first leaves it at 1100 ms, so the second
    // measures from there.
    const uint64_t t0 = clock->now_ms() - start;
    scheduler->after_timeout(500, reschedule);
    clock->advance(100);
    scheduler->after_timeout(500, reschedule);
    clock->advance(1000);
    ASSERT_EQ(runs.size(), 1u) << reschedule;
    // The second request comes at 100 ms, so restarting the 500 ms delay gives 600, and keeping
    // the first request gives 500.
    EXPECT_EQ(runs[0] - t0, reschedule ? 600u : 500u);
  }
}

TEST_F(OneShotSchedulerTest, IdleRequestWhileATimeoutIsPendingAddsNothing) {
  scheduler->after_timeout(500, false);
  scheduler->at_idle();
  drain_main_loop();
  EXPECT_TRUE(runs.empty());
  clock->advance(500);
  EXPECT_EQ(runs, (std::vector<uint64_t>{500}));

  // And an idle run pending is replaced by a rescheduling timeout.
  scheduler->at_idle();
  scheduler->after_timeout(100, true);
  drain_main_loop();
  // Still only the run at 500: the timeout took the idle run's place and comes due at 500 + 100 =
  // 600.
  EXPECT_EQ(runs.size(), 1u);
  clock->advance(100);
  EXPECT_EQ(runs, (std::vector<uint64_t>{500, 600}));
}

TEST_F(OneShotSchedulerTest, CallbackCanScheduleTheNextRun) {
  int left = 3;
  OneShotScheduler chain(
      "chain",
      [&] {
        EXPECT_FALSE(chain.is_scheduled());
        runs.push_back(clock->now_ms() - start);
        if (--left > 0) chain.after_timeout(10, false);
      },
      clock);
  chain.after_timeout(10, false);
  clock->advance(100);
  // One advance() covers all three runs, each delay counting from the run that asked for it.
  EXPECT_EQ(runs, (std::vector<uint64_t>{10, 20, 30}));
}

TEST_F(OneShotSchedulerTest, CancelAndDestructionDropThePendingRun) {
  scheduler->after_timeout(50, false);
  scheduler->cancel();
  EXPECT_FALSE(scheduler->is_scheduled());
  EXPECT_EQ(clock->get_timer_count(), 0);

  scheduler->at_idle();
  scheduler.reset();
  // Would call into the destroyed scheduler if its idle source were still attached.
  drain_main_loop();

  scheduler = std::make_unique<OneShotScheduler>(
      "again", [this] { runs.push_back(0); }, clock);
  scheduler->after_timeout(50, false);
  scheduler.reset();
  EXPECT_EQ(clock->get_timer_count(), 0);
  clock->advance(100);
  EXPECT_TRUE(runs.empty());

  // A callback that destroys its own scheduler.
  for (bool idle : {true, false}) {
    scheduler = std::make_unique<OneShotScheduler>(
        "self", [this] { scheduler.reset(); }, clock);
    if (idle)
      scheduler->at_idle();
    else
      scheduler->after_timeout(5, false);
    // The idle pass ends here; the timeout pass ends in the advance below, since 5 ms lies within
    // its 10.
    drain_main_loop();
    clock->advance(10);
    EXPECT_EQ(scheduler, nullptr) << idle;
  }
}

TEST(OneShotSchedulerMainLoop, TimeoutRunsOnTheMainLoop) {
  Halcyra::set_time_scale(0.001);
  int runs = 0;
  OneShotScheduler scheduler("main loop", [&] { ++runs; });
  scheduler.after_timeout(500, false);
  scheduler.after_timeout(500, false);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return runs > 0; }));
  drain_main_loop();
  EXPECT_EQ(runs, 1);
}

TEST(OpTimer, ReportsCountTotalAndExtremes) {
  OpTimer timer("frames");
  EXPECT_EQ(timer.to_string(), "frames: no operations");
  timer.start();
  timer.stop();
  std::string once = timer.to_string();
  // Four different negative values, so a field that was not parsed cannot equal another and pass
  // the comparisons below. The %n is not counted in sscanf's result, hence 4, and it shows that
  // nothing follows the last number.
  double elapsed = -1, low = -2, avg = -3, high = -4;
  int consumed = 0;
  ASSERT_EQ(std::sscanf(once.c_str(), "frames: count=1 elapsed=%lfs min/avg/max=%lf/%lf/%lf%n", &elapsed,
                        &low, &avg, &high, &consumed),
            4)
      << once;
  EXPECT_EQ(static_cast<size_t>(consumed), once.size()) << once;
  EXPECT_EQ(low, elapsed);
  EXPECT_EQ(avg, elapsed);
  EXPECT_EQ(high, elapsed);
  timer.start();
  timer.stop();
  EXPECT_NE(timer.to_string().find("frames: count=2 "), std::string::npos);
}

}  // namespace
