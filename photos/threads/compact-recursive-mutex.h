#pragma once
// A recursive mutex of 16 bytes instead of the system's 40, for objects a library holds by the
// hundred thousand with several locks each. Waiters sleep on the lock word (a futex on Linux), so an
// uncontended lock and unlock are one atomic operation each. Meets the Lockable requirements, so
// std::lock_guard and std::unique_lock take it.
#include <atomic>
#include <cstdint>
#include <thread>

class CompactRecursiveMutex {
 public:
  CompactRecursiveMutex() = default;
  CompactRecursiveMutex(const CompactRecursiveMutex&) = delete;
  CompactRecursiveMutex& operator=(const CompactRecursiveMutex&) = delete;

  void lock() {
    const std::thread::id me = std::this_thread::get_id();
    // Only this thread ever stores its own id, so seeing it means this thread holds the lock.
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    uint32_t state = UNLOCKED;
    if (!state_.compare_exchange_strong(state, LOCKED, std::memory_order_acquire)) {
      // Marked as contended while anyone sleeps, so the unlock knows to wake one.
      if (state != CONTENDED) state = state_.exchange(CONTENDED, std::memory_order_acquire);
      while (state != UNLOCKED) {
        state_.wait(CONTENDED, std::memory_order_relaxed);
        state = state_.exchange(CONTENDED, std::memory_order_acquire);
      }
    }
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return true;
    }
    uint32_t state = UNLOCKED;
    if (!state_.compare_exchange_strong(state, LOCKED, std::memory_order_acquire)) return false;
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  // The calling thread must hold the lock.
  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    if (state_.exchange(UNLOCKED, std::memory_order_release) == CONTENDED) state_.notify_one();
  }

 private:
  enum : uint32_t { UNLOCKED = 0, LOCKED = 1, CONTENDED = 2 };

  std::atomic<uint32_t> state_{UNLOCKED};
  uint32_t depth_ = 0;
  std::atomic<std::thread::id> owner_{};
};
