#pragma once
// Blocking wait primitives between worker threads and the main loop: a one-shot latch, a countdown
// and a resettable event. Each pairs a mutex with a condition; a kind decides what a notify does and
// when a waiter may go on, always with the mutex held, so its rules must not block. Any thread may
// notify, wait or reset. A semaphore must have no waiters when it is destroyed.
#include <chrono>
#include <condition_variable>
#include <mutex>

class AbstractSemaphore {
 public:
  // SERIAL wakes one waiter per signal, BROADCAST every waiter (each re-checks its rule).
  enum class Type { SERIAL = 0, BROADCAST = 1 };
  enum class NotifyAction { NONE = 0, SIGNAL = 1 };
  enum class WaitAction { SLEEP = 0, READY = 1 };

  AbstractSemaphore(const AbstractSemaphore&) = delete;
  AbstractSemaphore& operator=(const AbstractSemaphore&) = delete;
  virtual ~AbstractSemaphore() = default;

  void notify();
  // Blocks until the kind's rule lets the caller go on.
  void wait();
  // As wait, but no later than `deadline`: answers whether the rule let the caller go on.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // Answers whether the kind knows how to reset.
  bool reset();

 protected:
  explicit AbstractSemaphore(Type type) : type_(type) {}

  // Called with the mutex held.
  virtual NotifyAction do_notify() = 0;
  virtual WaitAction do_wait() = 0;
  virtual bool do_reset() { return false; }

 private:
  Type type_;
  std::mutex mutex_;
  std::condition_variable condition_;
};

// Opens once, at the first notify, and stays open.
class Semaphore : public AbstractSemaphore {
 public:
  Semaphore() : AbstractSemaphore(Type::BROADCAST) {}

 protected:
  NotifyAction do_notify() override;
  WaitAction do_wait() override;

 private:
  bool passed_ = false;
};

// Opens after `total` notifies and stays open; a notify beyond that is reported and harmless.
class CountdownSemaphore : public AbstractSemaphore {
 public:
  explicit CountdownSemaphore(int total) : AbstractSemaphore(Type::BROADCAST), total_(total) {}

 protected:
  NotifyAction do_notify() override;
  WaitAction do_wait() override;

 private:
  int total_;
  int passed_ = 0;
};

// Set by notify, cleared by reset; starts clear.
class EventSemaphore : public AbstractSemaphore {
 public:
  EventSemaphore() : AbstractSemaphore(Type::BROADCAST) {}

 protected:
  NotifyAction do_notify() override;
  WaitAction do_wait() override;
  bool do_reset() override;

 private:
  bool fired_ = false;
};
