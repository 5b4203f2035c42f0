#include "mail/engine/db/detail/worker-pool.h"

#include <glib.h>
#include <glibmm/error.h>

#include <algorithm>
#include <system_error>

namespace Mirel::Db::Detail {

WorkerPool::WorkerPool(int max_threads, Run run, void* user_data, int64_t spin_usec)
    : run_(run),
      user_data_(user_data),
      max_threads_(size_t(std::max(max_threads, 1))),
      spin_usec_(spin_usec) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::push(void* item) {
  bool wake;
  {
    std::lock_guard lock(lock_);
    queue_.push_back(item);
    queued_.fetch_add(1, std::memory_order_release);
    if (queue_.size() > free_.load(std::memory_order_acquire) && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
        free_.fetch_add(1, std::memory_order_acq_rel);
      } catch (const std::system_error& e) {
        // The workers there are still take it in turn; with none, nobody would.
        if (threads_.empty()) {
          queue_.pop_back();
          queued_.fetch_sub(1, std::memory_order_release);
          throw Glib::Error(G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, e.what());
        }
      }
    }
    wake = queue_.size() > static_cast<size_t>(spinning_.load(std::memory_order_acquire));
  }
  if (wake) wake_.notify_one();
}

int WorkerPool::thread_count() {
  std::lock_guard lock(lock_);
  return int(threads_.size());
}

void WorkerPool::work() {
  for (;;) {
    // One idle worker spins, the one that finished last; the others sleep at once. A lone caller's
    // next item then lands on the worker whose connection has the file's pages cached, and an idle
    // pool burns at most one processor, and only briefly.
    int none = 0;
    const bool spin = spinning_.compare_exchange_strong(none, 1, std::memory_order_acq_rel);
    if (spin)
      spin_until(g_get_monotonic_time() + spin_usec_,
                 [this] { return queued_.load(std::memory_order_acquire) > 0; });
    void* item;
    {
      std::unique_lock lock(lock_);
      if (spin) spinning_.fetch_sub(1, std::memory_order_acq_rel);
      wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      item = queue_.front();
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_release);
      free_.fetch_sub(1, std::memory_order_acq_rel);
    }
    run_(item, user_data_);
    free_.fetch_add(1, std::memory_order_acq_rel);
  }
}

}  // namespace Mirel::Db::Detail
