/*
 * Checks the three semaphore kinds with real threads. One parameterised test holds 32 waiters on
 * each kind and releases them from worker threads; the other tests go through the rules special to
 * a kind, such as staying open, overrunning the total or closing on reset. No test sleeps for a
 * set time: threads report their progress through a further semaphore or are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "photos/threads/semaphore.h"
#include "tests/support/log-capture.h"

namespace {

constexpr int kThreads = 32;

struct WakeCase {
  const char* name;
  std::function<std::unique_ptr<AbstractSemaphore>()> make;
  // The countdown case needs all 32 to open, the latch and the event just one.
  int notifiers;  // worker threads that each notify once
  friend void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }
};

class WakeEveryWaiter : public testing::TestWithParam<WakeCase> {};

// Every waiter goes on exactly once, and none before the release: a waiter that woke early would
// see fewer notifies than the release needs.
TEST_P(WakeEveryWaiter, ReleasedFromWorkerThreads) {
  const WakeCase& c = GetParam();
  auto semaphore = c.make();
  std::atomic<int> notified{0};
  std::atomic<int> woken{0};
  std::atomic<int> early{0};
  // Lets the main thread go on once each waiter is running and about to wait.
  CountdownSemaphore waiting(kThreads);

  std::vector<std::thread> waiters;
  for (int i = 0; i < kThreads; ++i)
    waiters.emplace_back([&] {
      waiting.notify();
      semaphore->wait();
      // Notifiers raise the count before they notify, so a waiter released on time reads at least
      // c.notifiers here.
      if (notified.load() < c.notifiers) ++early;
      ++woken;
    });
  waiting.wait();
  // Holds even for a thread that has not reached wait() yet, as nobody has notified the semaphore.
  EXPECT_EQ(woken.load(), 0);

  std::vector<std::thread> notifiers;
  for (int i = 0; i < c.notifiers; ++i)
    notifiers.emplace_back([&] {
      ++notified;
      semaphore->notify();
    });
  for (auto& t : notifiers) t.join();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), kThreads);
  EXPECT_EQ(early.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WakeEveryWaiter,
    testing::Values(WakeCase{"latch", [] { return std::make_unique<Semaphore>(); }, 1},
                    WakeCase{"countdown", [] { return std::make_unique<CountdownSemaphore>(kThreads); },
                             kThreads},
                    WakeCase{"event", [] { return std::make_unique<EventSemaphore>(); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Semaphore, OpensOnceAndStaysOpen) {
  Semaphore latch;
  latch.notify();
  latch.notify();
  latch.wait();
  EXPECT_FALSE(latch.reset());
  latch.wait();  // still open after a reset it does not know
}

TEST(CountdownSemaphore, HoldsUntilTheTotalAndReportsAnOverrun) {
  Halcyra::Test::LogCapture::install(true);
  CountdownSemaphore countdown(3);
  std::atomic<bool> passed{false};
  countdown.notify();
  countdown.notify();
  std::thread waiter([&] {
    countdown.wait();
    passed = true;
  });
  // Two of three notifies leave it shut, so this holds wherever the waiter has got to.
  EXPECT_FALSE(passed.load());
  countdown.notify();
  waiter.join();
  EXPECT_TRUE(passed.load());

  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("overrun"));
  countdown.notify();
  // The fourth notify makes passed 4 against a total of 3; the third, equal to the total, logged
  // nothing.
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("CountdownSemaphore overrun: 4/3", G_LOG_LEVEL_CRITICAL));
  EXPECT_FALSE(countdown.reset());
  countdown.wait();

  CountdownSemaphore none(0);
  // Returns without any notify because 0 of 0 is already enough.
  none.wait();
}

TEST(EventSemaphore, ResetClosesItUntilTheNextNotify) {
  EventSemaphore event;
  event.notify();
  event.wait();
  // Waiting does not use up the event, so a second wait passes too.
  event.wait();
  EXPECT_TRUE(event.reset());

  std::atomic<bool> passed{false};
  Semaphore started;
  std::thread waiter([&] {
    started.notify();
    event.wait();
    passed = true;
  });
  started.wait();
  EXPECT_FALSE(passed.load());
  event.notify();
  waiter.join();
  EXPECT_TRUE(passed.load());
}

}  // namespace
