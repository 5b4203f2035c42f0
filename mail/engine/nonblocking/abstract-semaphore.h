#pragma once
// The base of the main-loop wait primitives. Callers wait asynchronously; other main-loop code
// notifies. A notification wakes every waiter (broadcast) or the oldest one, and an autoreset kind falls
// back to not-passed right after it. A woken waiter resumes from the idle queue at WAKE_PRIORITY, never
// inside the notifying call.
//
// Waiters hold no reference to the semaphore: when it is destroyed with waiters, they resume with the
// cancelled error instead of being left suspended.
#include <giomm/cancellable.h>

#include <list>
#include <memory>
#include <thread>

#include "common/awaiters.h"
#include "common/task.h"
#include "mail/engine/common/base-object.h"
#include "mail/engine/nonblocking/nonblocking-error.h"

namespace Mirel::Nonblocking {

class AbstractSemaphore : public BaseObject {
 public:
  ~AbstractSemaphore() override;

  // Raises "Semaphore cancelled" when the semaphore's own token is cancelled.
  virtual void notify();
  // notify() that logs its error instead of raising it.
  void blind_notify();
  // Completes once the semaphore has passed for this waiter; raises the cancelled error when the
  // caller's or the semaphore's token is cancelled.
  virtual Halcyra::Task<void> wait_async(Glib::RefPtr<Gio::Cancellable> cancellable = {});
  // Back to not-passed; waiters stay.
  virtual void reset();

  bool is_passed() const { return passed_; }
  bool is_cancelled() const;

 protected:
  AbstractSemaphore(bool broadcast, bool autoreset, Glib::RefPtr<Gio::Cancellable> cancellable);

 private:
  struct Pending;
  struct WaitAwaiter;

  void enlist(const std::shared_ptr<Pending>& pending);
  void schedule(Pending& pending, bool passed);
  void trigger(bool all);
  void cancel_waiter(Pending& pending);
  void on_own_cancelled();
  static void own_cancelled_cb(GCancellable*, gpointer self);
  static void waiter_cancelled_cb(GCancellable*, gpointer pending);

  const bool broadcast_;
  const bool autoreset_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  gulong cancel_id_ = 0;
  bool passed_ = false;
  // Where the semaphore lives: a token cancelled on another thread is handled there.
  std::thread::id thread_ = std::this_thread::get_id();
  Halcyra::ContextRef context_;
  std::list<std::shared_ptr<Pending>> pending_;
  // Shared with every waiter record, so a record can tell whether its semaphore still exists.
  std::shared_ptr<bool> alive_;
};

}  // namespace Mirel::Nonblocking
