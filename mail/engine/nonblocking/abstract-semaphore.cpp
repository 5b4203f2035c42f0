#include "mail/engine/nonblocking/abstract-semaphore.h"

#include <giomm/error.h>

#include <thread>

#include "common/awaiters.h"
#include "common/log.h"

namespace Mirel::Nonblocking {

namespace {
const char* const USER_CANCELLED = "User cancelled operation";
const char* const SEMAPHORE_CANCELLED = "Semaphore cancelled";
const char* const SEMAPHORE_DESTROYED = "Semaphore destroyed";

// Runs `fn` later from `context`'s loop. Always through a source: g_main_context_invoke() would run it
// right here when no thread owns the context at the moment.
template <class Fn>
void on_context(GMainContext* context, Fn fn) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, WAKE_PRIORITY);
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        (*static_cast<Fn*>(p))();
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(fn)), [](gpointer p) { delete static_cast<Fn*>(p); });
  g_source_attach(source, context);
  g_source_unref(source);
}
}  // namespace

// One suspended waiter. The semaphore's list and the waiting frame share it.
struct AbstractSemaphore::Pending : std::enable_shared_from_this<Pending> {
  Pending(AbstractSemaphore* owner, Glib::RefPtr<Gio::Cancellable> cancellable)
      : owner(owner), alive(owner->alive_), cancellable(std::move(cancellable)) {}
  ~Pending() { disconnect(); }
  void disconnect() {
    if (cancel_id) g_cancellable_disconnect(cancellable->gobj(), std::exchange(cancel_id, 0));
  }

  AbstractSemaphore* owner;  // valid while *alive
  std::shared_ptr<bool> alive;
  Glib::RefPtr<Gio::Cancellable> cancellable;
  gulong cancel_id = 0;
  std::coroutine_handle<> handle;
  Halcyra::ContextRef context;
  std::thread::id thread = std::this_thread::get_id();
  std::list<std::shared_ptr<Pending>>::iterator position;
  bool listed = false;
  bool passed = false;
  bool scheduled = false;
};

struct AbstractSemaphore::WaitAwaiter {
  AbstractSemaphore& semaphore;
  std::shared_ptr<Pending> pending;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    pending->handle = h;
    semaphore.enlist(pending);
  }
  // The passed value captured when this waiter was woken.
  bool await_resume() {
    pending->disconnect();
    if (!*pending->alive) std::rethrow_exception(detail::cancelled(SEMAPHORE_DESTROYED));
    return pending->passed;
  }
};

AbstractSemaphore::AbstractSemaphore(bool broadcast, bool autoreset,
                                     Glib::RefPtr<Gio::Cancellable> cancellable)
    : broadcast_(broadcast),
      autoreset_(autoreset),
      cancellable_(std::move(cancellable)),
      alive_(std::make_shared<bool>(true)) {
  if (cancellable_)
    cancel_id_ = g_cancellable_connect(cancellable_->gobj(), G_CALLBACK(&AbstractSemaphore::own_cancelled_cb),
                                       this, nullptr);
}

AbstractSemaphore::~AbstractSemaphore() {
  if (cancel_id_) g_cancellable_disconnect(cancellable_->gobj(), cancel_id_);
  *alive_ = false;
  if (pending_.empty()) return;
  HLOG_WARNING("Nonblocking semaphore destroyed with %d pending callers", int(pending_.size()));
  // Resume every waiter, which then fails with the cancelled error: a frame left suspended would leak.
  auto waiters = std::move(pending_);
  for (auto& p : waiters) {
    p->listed = false;
    if (!p->scheduled) {
      p->scheduled = true;
      Halcyra::resume_later(p->handle, WAKE_PRIORITY, p->context.get());
    }
  }
}

bool AbstractSemaphore::is_cancelled() const { return cancellable_ && cancellable_->is_cancelled(); }

void AbstractSemaphore::notify() {
  if (is_cancelled()) std::rethrow_exception(detail::cancelled(SEMAPHORE_CANCELLED));
  passed_ = true;
  trigger(broadcast_);
  if (autoreset_) reset();
}

void AbstractSemaphore::blind_notify() {
  try {
    notify();
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Error notifying semaphore: %s", e.what().c_str());
  }
}

void AbstractSemaphore::reset() { passed_ = false; }

Halcyra::Task<void> AbstractSemaphore::wait_async(Glib::RefPtr<Gio::Cancellable> cancellable) {
  auto alive = alive_;
  std::exception_ptr failure;
  bool waited = false;
  for (;;) {
    if (cancellable && cancellable->is_cancelled()) {
      failure = detail::cancelled(USER_CANCELLED);
      break;
    }
    if (is_cancelled()) {
      failure = detail::cancelled(SEMAPHORE_CANCELLED);
      break;
    }
    if (passed_) break;
    // A named awaiter: g++ 12 mishandles temporaries that own resources inside co_await.
    WaitAwaiter awaiter{*this, std::make_shared<Pending>(this, cancellable)};
    bool passed = co_await awaiter;
    waited = true;
    if (passed) {
      if (cancellable && cancellable->is_cancelled()) {
        // A wake-up meant for one waiter must not die with it, or the next one waits for ever.
        if (!broadcast_ && !pending_.empty()) {
          auto& next = *pending_.front();
          pending_.pop_front();
          next.listed = false;
          schedule(next, true);
        }
        std::rethrow_exception(detail::cancelled(USER_CANCELLED));
      }
      co_return;
    }
  }
  if (!waited) {
    // Even an answer that is ready at once is reported from the main loop.
    co_await Halcyra::idle(WAKE_PRIORITY);
    if (!*alive && !failure) failure = detail::cancelled(SEMAPHORE_DESTROYED);
  }
  if (failure) std::rethrow_exception(failure);
}

void AbstractSemaphore::enlist(const std::shared_ptr<Pending>& pending) {
  pending->position = pending_.insert(pending_.end(), pending);
  pending->listed = true;
  // Connected after listing: an already-cancelled token calls back at once and finds the record.
  if (pending->cancellable)
    pending->cancel_id =
        g_cancellable_connect(pending->cancellable->gobj(),
                              G_CALLBACK(&AbstractSemaphore::waiter_cancelled_cb), pending.get(), nullptr);
}

void AbstractSemaphore::schedule(Pending& pending, bool passed) {
  if (pending.scheduled) HLOG_FATAL("assertion failed: (!scheduled)");
  pending.passed = passed;
  pending.scheduled = true;
  Halcyra::resume_later(pending.handle, WAKE_PRIORITY, pending.context.get());
}

void AbstractSemaphore::trigger(bool all) {
  if (pending_.empty()) return;
  if (all) {
    auto woken = std::move(pending_);
    pending_.clear();
    for (auto& p : woken) {
      p->listed = false;
      schedule(*p, passed_);
    }
  } else {
    auto first = std::move(pending_.front());
    pending_.pop_front();
    first->listed = false;
    schedule(*first, passed_);
  }
}

void AbstractSemaphore::cancel_waiter(Pending& pending) {
  if (pending.scheduled) return;  // it resumes with its captured value and checks its token itself
  if (!pending.listed) HLOG_FATAL("assertion failed: (removed)");
  auto keep = pending.shared_from_this();
  pending_.erase(pending.position);
  pending.listed = false;
  // Resumed without passing: the waiter sees its cancelled token and fails.
  schedule(pending, false);
}

void AbstractSemaphore::waiter_cancelled_cb(GCancellable*, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  if (std::this_thread::get_id() == pending->thread) {
    if (*pending->alive) pending->owner->cancel_waiter(*pending);
    return;
  }
  // Cancelled from another thread: the list belongs to the waiter's loop, so handle it there.
  auto held = pending->weak_from_this().lock();
  if (!held) return;
  on_context(held->context.get(), [held] {
    if (*held->alive) held->owner->cancel_waiter(*held);
  });
}

void AbstractSemaphore::on_own_cancelled() { trigger(true); }

void AbstractSemaphore::own_cancelled_cb(GCancellable*, gpointer data) {
  auto* self = static_cast<AbstractSemaphore*>(data);
  if (std::this_thread::get_id() == self->thread_) {
    self->on_own_cancelled();
    return;
  }
  on_context(self->context_.get(), [alive = self->alive_, self] {
    if (*alive) self->on_own_cancelled();
  });
}

}  // namespace Mirel::Nonblocking
