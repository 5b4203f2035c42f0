#pragma once
// An asynchronous lock for critical sections on the main loop. A claim suspends until the lock is free
// and hands out a numbered token that the holder presents to release it. Not reentrant, and not
// strictly first-come: a claim that arrives while a woken claimer is still queued may win.
#include "mail/engine/nonblocking/spinlock.h"

namespace Mirel::Nonblocking {

class Mutex : public BaseObject {
 public:
  Mutex() = default;
  static std::shared_ptr<Mutex> create() { return std::make_shared<Mutex>(); }

  // The token (0, 1, 2, ... never -1); raises the cancelled error when the caller's token is cancelled
  // while waiting.
  Halcyra::Task<int> claim_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Releases the lock held under `token` and sets it to -1; a token that does not hold the lock raises
  // the I/O invalid-argument error and changes nothing.
  void release(int& token);
  bool is_locked() const { return locked_; }

 private:
  Spinlock spinlock_;
  bool locked_ = false;
  int next_token_ = 0;
  int locked_token_ = -1;
};

}  // namespace Mirel::Nonblocking
