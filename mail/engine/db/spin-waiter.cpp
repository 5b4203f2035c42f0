/*
 * Blocks a thread on a condition variable until notify() sets a flag, waking at each interval to
 * run a callback. The flag is guarded by the mutex and is not cleared again, so a wait() begun
 * after notify() returns true at once.
 */
#include "mail/engine/db/spin-waiter.h"

#include <giomm/error.h>

#include <chrono>

namespace Mirel::Synchronization {

SpinWaiter::SpinWaiter(int poll_msec, PollCallback callback)
    : poll_msec_(poll_msec < 0 ? 0 : poll_msec), callback_(std::move(callback)) {}

std::shared_ptr<SpinWaiter> SpinWaiter::create(int poll_msec, PollCallback callback) {
  return std::make_shared<SpinWaiter>(poll_msec, std::move(callback));
}

bool SpinWaiter::wait(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  const auto interval = std::chrono::milliseconds(poll_msec_);
  std::unique_lock lock(lock_);
  while (!notified_) {
    // Cancelling does not signal the condition, so it is noticed only when the current interval
    // has run out.
    if (cancellable && cancellable->is_cancelled()) break;
    auto deadline = std::chrono::steady_clock::now() + interval;
    // A wake-up before the deadline (a notify, or spurious) goes back to the test.
    if (cond_.wait_until(lock, deadline) == std::cv_status::no_timeout) continue;
    // The callback runs unlocked so that it may call notify() or is_notified(), which take the
    // same mutex.
    lock.unlock();
    bool go_on = !callback_ || callback_();
    lock.lock();
    if (!go_on) break;
  }
  bool notified = notified_;
  lock.unlock();
  // Cancellation wins even when the flag was set.
  if (cancellable && cancellable->is_cancelled())
    throw Gio::Error(Gio::Error::CANCELLED, "SpinWaiter.wait cancelled");
  return notified;
}

void SpinWaiter::notify() {
  std::lock_guard lock(lock_);
  notified_ = true;
  cond_.notify_all();
}

bool SpinWaiter::is_notified() const {
  std::lock_guard lock(lock_);
  return notified_;
}

}  // namespace Mirel::Synchronization
