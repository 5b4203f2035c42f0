#pragma once
// A notification wakes every current waiter; later waiters wait for the next one.
#include "mail/engine/nonblocking/abstract-semaphore.h"

namespace Mirel::Nonblocking {

class Event : public AbstractSemaphore {
 public:
  explicit Event(Glib::RefPtr<Gio::Cancellable> cancellable = {})
      : AbstractSemaphore(true, true, std::move(cancellable)) {}
  static std::shared_ptr<Event> create(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return std::make_shared<Event>(std::move(cancellable));
  }
};

}  // namespace Mirel::Nonblocking
