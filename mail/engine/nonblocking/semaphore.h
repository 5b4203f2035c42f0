#pragma once
// Stays passed after a notification until reset(); later waiters pass at once.
#include "mail/engine/nonblocking/abstract-semaphore.h"

namespace Mirel::Nonblocking {

class Semaphore : public AbstractSemaphore {
 public:
  explicit Semaphore(Glib::RefPtr<Gio::Cancellable> cancellable = {})
      : AbstractSemaphore(true, false, std::move(cancellable)) {}
  static std::shared_ptr<Semaphore> create(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return std::make_shared<Semaphore>(std::move(cancellable));
  }
};

}  // namespace Mirel::Nonblocking
