#pragma once
// A count of outstanding work: acquire() adds one, notify() takes one away, and waiters wait until
// the count is back at zero.
#include <sigc++/signal.h>

#include "mail/engine/nonblocking/abstract-semaphore.h"

namespace Mirel::Nonblocking {

class CountingSemaphore : public AbstractSemaphore {
 public:
  explicit CountingSemaphore(Glib::RefPtr<Gio::Cancellable> cancellable = {})
      : AbstractSemaphore(true, true, std::move(cancellable)) {}
  static std::shared_ptr<CountingSemaphore> create(Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return std::make_shared<CountingSemaphore>(std::move(cancellable));
  }

  // Returns the new count.
  int acquire();
  int get_count() const { return count_; }

  // Raises the nonblocking error "notify() on a zeroed CountingSemaphore" when the count is zero.
  void notify() override;
  Halcyra::Task<void> wait_async(Glib::RefPtr<Gio::Cancellable> cancellable = {}) override;

  sigc::signal<void(int)>& signal_count_changed() { return count_changed_; }

 private:
  int count_ = 0;
  sigc::signal<void(int)> count_changed_;
};

}  // namespace Mirel::Nonblocking
