#include "mail/engine/db/detail/worker-pool.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Mirel::Db::Detail {
namespace {

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Items that all run at once, so that every worker has just finished one when the pool goes idle.
struct Barrier {
  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  int finished = 0;
  int width = 0;

  static void run(void*, void* self) {
    auto& barrier = *static_cast<Barrier*>(self);
    std::unique_lock hold(barrier.lock);
    ++barrier.started;
    barrier.changed.notify_all();
    barrier.changed.wait(hold, [&] { return barrier.started == barrier.width; });
    ++barrier.finished;
    barrier.changed.notify_all();
  }
};

// A pool that has just run a burst on all its workers must not keep them all busy-waiting: a store
// with four workers otherwise burns four processors between the transactions of a long sync.
TEST(WorkerPoolTest, IdleWorkersBurnAtMostOneProcessor) {
  constexpr int workers = 4;
  // Far longer than the window measured, so every worker that spins at all spins through it.
  constexpr int64_t spin_usec = 600'000;
  Barrier barrier;
  barrier.width = workers;
  {
    WorkerPool pool(workers, &Barrier::run, &barrier, spin_usec);
    for (int i = 0; i < workers; ++i) pool.push(nullptr);
    {
      std::unique_lock hold(barrier.lock);
      barrier.changed.wait(hold, [&] { return barrier.finished == workers; });
    }
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpu = process_cpu_seconds() - cpu_start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    // One spinner takes at most the whole window; four would take up to four times it.
    EXPECT_LT(cpu, 1.5 * wall) << "processor seconds " << cpu << " in " << wall << " s";
  }
}

// Every item pushed runs once, also when far more arrive than there are workers and the pool goes
// away with some still queued.
TEST(WorkerPoolTest, RunsEveryItemOnceBeforeItGoes) {
  struct Count {
    std::mutex lock;
    std::vector<int> runs = std::vector<int>(1000);
    static void run(void* item, void* self) {
      auto& count = *static_cast<Count*>(self);
      std::lock_guard hold(count.lock);
      ++count.runs[static_cast<size_t>(reinterpret_cast<intptr_t>(item))];
    }
  } count;
  {
    WorkerPool pool(4, &Count::run, &count, 50);
    for (intptr_t i = 0; i < 1000; ++i) pool.push(reinterpret_cast<void*>(i));
  }
  for (size_t i = 0; i < count.runs.size(); ++i) EXPECT_EQ(count.runs[i], 1) << "item " << i;
}

}  // namespace
}  // namespace Mirel::Db::Detail
