/*
 * Grants the lock by setting a flag on the main loop and tells holders apart by a running token,
 * which release() checks before it frees the lock and wakes one waiter.
 */
#include "mail/engine/nonblocking/mutex.h"

#include <giomm/error.h>

#include "common/printf.h"

namespace Mirel::Nonblocking {

Halcyra::Task<int> Mutex::claim_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  bool waited = false;
  while (locked_) {
    co_await spinlock_.wait_async(cancellable);
    waited = true;
  }
  // Taken before the idle hop below, so claims made during the hop have to wait.
  locked_ = true;
  int token = next_token_ == -1 ? 0 : next_token_;
  // Wraps through the negative numbers like the 32-bit counter it is; -1 is skipped above.
  next_token_ = static_cast<int>(static_cast<unsigned>(token) + 1u);
  locked_token_ = token;
  if (!waited) co_await Halcyra::idle(WAKE_PRIORITY);
  co_return token;
}

void Mutex::release(int& token) {
  // While the lock is free locked_token_ is -1 too, so without the second test a repeated release
  // would match.
  if (token != locked_token_ || token == -1)
    throw Gio::Error(Gio::Error::INVALID_ARGUMENT, Halcyra::format("Token %d is not the lock token", token));
  locked_ = false;
  token = -1;
  locked_token_ = -1;
  spinlock_.notify();
}

}  // namespace Mirel::Nonblocking
