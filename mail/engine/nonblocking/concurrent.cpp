#include "mail/engine/nonblocking/concurrent.h"

#include <giomm/error.h>

#include "common/awaiters.h"
#include "common/log.h"
#include "mail/engine/nonblocking/nonblocking-error.h"

namespace Mirel::Nonblocking {

struct Concurrent::Operation {
  Operation(Callback callback, Glib::RefPtr<Gio::Cancellable> cancellable)
      : callback(std::move(callback)), cancellable(std::move(cancellable)) {}
  Callback callback;
  Glib::RefPtr<Gio::Cancellable> cancellable;
  // Written by the worker before the completion is queued, read on the main loop after it ran.
  std::exception_ptr caught;
  std::coroutine_handle<> waiter;
  Halcyra::ContextRef context;  // the caller's loop, where the completion goes
};

struct Concurrent::PushAwaiter {
  GThreadPool* pool;
  std::shared_ptr<Operation> operation;
  std::exception_ptr push_error;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    operation->waiter = h;
    auto* job = new std::shared_ptr<Operation>(operation);
    GError* error = nullptr;
    if (!g_thread_pool_push(pool, job, &error)) {
      delete job;
      push_error = std::make_exception_ptr(Glib::Error(error));
      Halcyra::resume_later(h, WAKE_PRIORITY, operation->context.get());
    }
  }
  void await_resume() {
    if (push_error) std::rethrow_exception(push_error);
  }
};

std::shared_ptr<Concurrent> Concurrent::get_global() {
  // Never freed: freeing would block the process's exit on whatever work is still queued.
  static const auto* const global = new std::shared_ptr<Concurrent>(create(4));
  return *global;
}

std::shared_ptr<Concurrent> Concurrent::create(int max_threads) {
  return std::shared_ptr<Concurrent>(new Concurrent(max_threads));
}

Concurrent::Concurrent(int max_threads) {
  GError* error = nullptr;
  // Shared, not exclusive: threads start on demand and may serve the process's other shared pools.
  pool_ = g_thread_pool_new(&Concurrent::work, nullptr, max_threads, FALSE, &error);
  if (!pool_) {
    init_error_.emplace(error);
    HLOG_WARNING("Unable to create Mirel.Nonblocking.Concurrent: %s", init_error_->what().c_str());
  }
}

Concurrent::~Concurrent() {
  if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
}

Halcyra::Task<void> Concurrent::schedule_callback_async(Callback callback,
                                                        Glib::RefPtr<Gio::Cancellable> cancellable) {
  if (init_error_) {
    Glib::Error copy = *init_error_;
    co_await Halcyra::idle(WAKE_PRIORITY);
    detail::throw_copy(copy);
  }
  auto operation = std::make_shared<Operation>(std::move(callback), cancellable);
  PushAwaiter push{pool_, operation, {}};  // named: see the note on temporaries in co_await
  co_await push;
  if (operation->caught) std::rethrow_exception(operation->caught);
  if (cancellable && cancellable->is_cancelled())
    std::rethrow_exception(detail::cancelled("Mirel.Nonblocking.Concurrent cancelled"));
}

void Concurrent::work(gpointer data, gpointer) {
  std::unique_ptr<std::shared_ptr<Operation>> job(static_cast<std::shared_ptr<Operation>*>(data));
  Operation& op = **job;
  if (!(op.cancellable && op.cancellable->is_cancelled())) {
    try {
      op.callback(op.cancellable);
    } catch (...) {
      op.caught = std::current_exception();
    }
  }
  std::coroutine_handle<> waiter = op.waiter;
  GMainContext* context = g_main_context_ref(op.context.get());
  // The waiting frame keeps the operation; dropping ours first leaves its destruction to the main loop.
  job.reset();
  Halcyra::resume_later(waiter, WAKE_PRIORITY, context);
  g_main_context_unref(context);
}

}  // namespace Mirel::Nonblocking
