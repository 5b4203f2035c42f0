/*
 * Tracks a folder's open state as a count: the first open and the last close send the
 * notifications, and calls in between just change the count. The closed semaphore is reset on
 * opening, notified on closing and awaited by wait_for_close_async.
 */
#include "mail/engine/api/abstract-local-folder.h"

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"

namespace Mirel {

namespace {
// The completion rule: callers resume from the main loop, also when the answer was ready at once.
auto completion() { return Halcyra::idle(G_PRIORITY_DEFAULT); }
}  // namespace

void AbstractLocalFolder::check_open() const {
  if (open_count_ == 0)
    raise_engine_error(EngineError::NOT_OPEN, Halcyra::format("%s not open", to_string().c_str()));
}

FolderOpenState AbstractLocalFolder::get_open_state() const {
  return open_count_ > 0 ? FolderOpenState::LOCAL : FolderOpenState::CLOSED;
}

Halcyra::Task<bool> AbstractLocalFolder::open_async(FolderOpenFlags, Glib::RefPtr<Gio::Cancellable>) {
  // Keeps the folder alive while the coroutine is suspended, even if its other owners let go.
  auto hold = shared_from_this();
  bool opened = open_count_++ == 0;
  if (opened) {
    closed_semaphore_->reset();
    auto properties = get_properties();
    notify_opened(FolderOpenState::LOCAL, properties ? properties->get_email_total() : 0);
  }
  co_await completion();
  co_return opened;
}

Halcyra::Task<void> AbstractLocalFolder::wait_for_open_async(Glib::RefPtr<Gio::Cancellable>) {
  auto hold = shared_from_this();
  // Sampled at the call: a folder open now passes even if it closes meanwhile, and one closed now
  // gets a second look after the wait.
  bool open = open_count_ > 0;
  co_await completion();
  if (!open) check_open();
}

Halcyra::Task<bool> AbstractLocalFolder::close_async(Glib::RefPtr<Gio::Cancellable>) {
  auto hold = shared_from_this();
  // A close too many leaves the count at 0 and notifies nobody.
  if (open_count_ > 0 && --open_count_ == 0) {
    closed_semaphore_->blind_notify();
    notify_closed(FolderCloseReason::LOCAL_CLOSE);
    notify_closed(FolderCloseReason::FOLDER_CLOSED);
  }
  co_await completion();
  co_return false;
}

Halcyra::Task<void> AbstractLocalFolder::wait_for_close_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto hold = shared_from_this();
  auto semaphore = closed_semaphore_;
  co_await semaphore->wait_async(std::move(cancellable));
}

}  // namespace Mirel
