/*
 * Splits waiting in two: the base class owns the lock, the sleeping and the waking, while each
 * kind keeps a little state and answers from it whether to signal or sleep. Both run under the
 * same mutex, so no notify can slip in between a waiter's check and its sleep.
 */
#include "photos/threads/semaphore.h"

#include "common/log.h"

void AbstractSemaphore::notify() {
  std::lock_guard lock(mutex_);
  NotifyAction action = do_notify();
  switch (action) {
    case NotifyAction::NONE:
      return;
    case NotifyAction::SIGNAL:
      if (type_ == Type::SERIAL)
        condition_.notify_one();
      else
        condition_.notify_all();
      return;
  }
  HLOG_FATAL("Unknown semaphore action: %d", static_cast<int>(action));
}

void AbstractSemaphore::wait() {
  std::unique_lock lock(mutex_);
  // Spurious wake-ups only ask the rule again.
  while (do_wait() == WaitAction::SLEEP) condition_.wait(lock);
}

bool AbstractSemaphore::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // A notify may land just as the deadline passes, so a timeout asks the rule one last time.
  while (do_wait() == WaitAction::SLEEP)
    if (condition_.wait_until(lock, deadline) == std::cv_status::timeout) return do_wait() == WaitAction::READY;
  return true;
}

bool AbstractSemaphore::reset() {
  std::lock_guard lock(mutex_);
  return do_reset();
}

AbstractSemaphore::NotifyAction Semaphore::do_notify() {
  if (passed_) return NotifyAction::NONE;
  passed_ = true;
  return NotifyAction::SIGNAL;
}

AbstractSemaphore::WaitAction Semaphore::do_wait() { return passed_ ? WaitAction::READY : WaitAction::SLEEP; }

AbstractSemaphore::NotifyAction CountdownSemaphore::do_notify() {
  ++passed_;
  if (passed_ > total_) HLOG_CRITICAL("CountdownSemaphore overrun: %d/%d", passed_, total_);
  // With a total of 3, the third notify opens it and a fourth logs 4/3; a total of 0 is open from
  // the start.
  return passed_ >= total_ ? NotifyAction::SIGNAL : NotifyAction::NONE;
}

AbstractSemaphore::WaitAction CountdownSemaphore::do_wait() {
  return passed_ >= total_ ? WaitAction::READY : WaitAction::SLEEP;
}

AbstractSemaphore::NotifyAction EventSemaphore::do_notify() {
  fired_ = true;
  return NotifyAction::SIGNAL;
}

AbstractSemaphore::WaitAction EventSemaphore::do_wait() {
  return fired_ ? WaitAction::READY : WaitAction::SLEEP;
}

bool EventSemaphore::do_reset() {
  // A woken waiter that has not re-checked yet sleeps again if this gets the mutex first.
  fired_ = false;
  return true;
}
