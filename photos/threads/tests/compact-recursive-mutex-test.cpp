#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "photos/threads/compact-recursive-mutex.h"

namespace {

static_assert(sizeof(CompactRecursiveMutex) == 16);

// Threads that take the lock nested and update unguarded state in several steps: a lost wake-up
// hangs the test, a second holder shows as an overlap or a lost increment.
TEST(CompactRecursiveMutex, NestedHoldersExcludeEachOtherUnderContention) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  CompactRecursiveMutex mutex;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard outer(mutex);
        if (inside.fetch_add(1) != 0) overlapped = true;
        {
          std::unique_lock inner(mutex);
          long seen = counter;
          if ((i + t) % 64 == 0) std::this_thread::yield();
          counter = seen + 1;
        }
        ASSERT_TRUE(mutex.try_lock());
        mutex.unlock();
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

// Another thread cannot take the lock until the holder has undone every nested lock, and can then.
TEST(CompactRecursiveMutex, FreedOnlyByTheLastUnlock) {
  CompactRecursiveMutex mutex;
  auto other_takes = [&] {
    bool taken = false;
    std::thread probe([&] {
      taken = mutex.try_lock();
      if (taken) mutex.unlock();
    });
    probe.join();
    return taken;
  };
  mutex.lock();
  ASSERT_TRUE(mutex.try_lock());
  mutex.lock();
  EXPECT_FALSE(other_takes());
  mutex.unlock();
  EXPECT_FALSE(other_takes());
  mutex.unlock();
  EXPECT_FALSE(other_takes());
  mutex.unlock();
  EXPECT_TRUE(other_takes());
  // The probe's lock and unlock leave it free for this thread too.
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

// A thread asleep in lock() goes on once the holder lets go.
TEST(CompactRecursiveMutex, SleepingWaiterWakesOnUnlock) {
  CompactRecursiveMutex mutex;
  std::atomic<bool> started{false}, acquired{false};
  mutex.lock();
  std::thread waiter([&] {
    started = true;
    std::lock_guard hold(mutex);
    acquired = true;
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(acquired.load());
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

}  // namespace
