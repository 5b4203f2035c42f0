#pragma once
// A notification wakes only the oldest waiter; one with no waiter is lost.
#include "mail/engine/nonblocking/abstract-semaphore.h"

namespace Mirel::Nonblocking {

class Spinlock : public AbstractSemaphore {
 public:
  explicit Spinlock(Glib::RefPtr<Gio::Cancellable> cancellable = {})
      : AbstractSemaphore(false, true, std::move(cancellable)) {}
  static std::shared_ptr<Spinlock> create(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return std::make_shared<Spinlock>(std::move(cancellable));
  }
};

}  // namespace Mirel::Nonblocking
