#pragma once
// A one-shot flag that one thread waits for while another sets it, the waiting thread getting control
// back once per poll interval to run its poll callback.
#include <giomm/cancellable.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "mail/engine/common/base-object.h"

namespace Mirel::Synchronization {

class SpinWaiter : public BaseObject {
 public:
  // Returning false from the callback ends the wait. A negative interval counts as 0.
  using PollCallback = std::function<bool()>;

  SpinWaiter(int poll_msec, PollCallback callback);
  static std::shared_ptr<SpinWaiter> create(int poll_msec, PollCallback callback);

  // Whether it was notified; raises "SpinWaiter.wait cancelled" when `cancellable` is cancelled.
  bool wait(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  void notify();
  bool is_notified() const;

 private:
  int poll_msec_;
  PollCallback callback_;
  mutable std::mutex lock_;
  std::condition_variable cond_;
  bool notified_ = false;
};

}  // namespace Mirel::Synchronization
