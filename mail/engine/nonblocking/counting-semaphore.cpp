/*
 * Keeps the count in step with the wake-ups: each change is announced through the signal, and the
 * underlying semaphore is notified only when the count comes back to zero.
 */
#include "mail/engine/nonblocking/counting-semaphore.h"

namespace Mirel::Nonblocking {

int CountingSemaphore::acquire() {
  ++count_;
  count_changed_.emit(count_);
  return count_;
}

void CountingSemaphore::notify() {
  if (count_ == 0)
    error_domain().raise(int(NonblockingError::INVALID), "notify() on a zeroed CountingSemaphore");
  --count_;
  count_changed_.emit(count_);
  // Reads the count again after the signal: a handler that acquires at zero holds the wake-up
  // back.
  if (count_ == 0) AbstractSemaphore::notify();
}

Halcyra::Task<void> CountingSemaphore::wait_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (count_ == 0) {
    co_await Halcyra::idle(WAKE_PRIORITY);
    co_return;
  }
  co_await AbstractSemaphore::wait_async(std::move(cancellable));
}

}  // namespace Mirel::Nonblocking
