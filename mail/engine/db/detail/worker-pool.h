#pragma once
// Up to a fixed number of worker threads serving one queue of items in order, each started only when
// an item finds no worker free to take it: a caller that runs one item at a time keeps one thread,
// and a program that opens a database pays for no thread until it needs one. A worker that finishes an item
// spins briefly before it sleeps unless another idle worker already spins, and a push wakes a sleeper
// only when no spinning worker is left to take the item: a run of short transactions then pays no
// thread wake-up per item, which on a virtual machine costs more than a small transaction itself.
#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Mirel::Db::Detail {

// Busy-waits until `done()` holds or the monotonic clock reaches `until`; says whether it holds.
// Between looks the processor is offered to other threads, so on a loaded machine the waiter does
// not keep the thread it waits for from running.
template <class Done>
bool spin_until(int64_t until, Done&& done) {
  for (;;) {
    if (done()) return true;
    if (g_get_monotonic_time() >= until) return false;
    for (int i = 0; i < 16; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    std::this_thread::yield();
  }
}

class WorkerPool {
 public:
  using Run = void (*)(void* item, void* user_data);

  WorkerPool(int max_threads, Run run, void* user_data, int64_t spin_usec);
  // Every queued item runs first; then the threads end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Raises a Glib::Error, the item not taken, when no worker runs and the system refuses a thread.
  void push(void* item);
  // For tests: the threads started so far.
  int thread_count();

 private:
  void work();

  Run run_;
  void* user_data_;
  size_t max_threads_;
  int64_t spin_usec_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<void*> queue_;
  std::atomic<int> queued_{0};
  // Workers busy-waiting for an item (0 or 1); lowered only under lock_, so a push that counts them
  // under lock_ knows that each will look at the queue before it sleeps.
  std::atomic<int> spinning_{0};
  // Workers not running an item (starting, spinning or asleep); lowered under lock_ as one takes an
  // item, so a push that reads it under lock_ never counts a worker that is not there for its item.
  std::atomic<size_t> free_{0};
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace Mirel::Db::Detail
