#include "common/awaiters.h"

#include <giomm/error.h>

#include "common/time-scale.h"

namespace Halcyra {

namespace {
gboolean resume_cb(gpointer address) {
  std::coroutine_handle<>::from_address(address).resume();
  return G_SOURCE_REMOVE;
}
}  // namespace

GMainContext* capture_context() noexcept { return g_main_context_ref_thread_default(); }

void resume_later(std::coroutine_handle<> waiter, int priority, GMainContext* context) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, resume_cb, waiter.address(), nullptr);
  if (context) {
    g_source_attach(source, context);
  } else {
    GMainContext* own = capture_context();
    g_source_attach(source, own);
    g_main_context_unref(own);
  }
  g_source_unref(source);
}

bool is_cancelled(const Glib::Error& error) noexcept {
  return error.domain() == G_IO_ERROR && error.code() == G_IO_ERROR_CANCELLED;
}

void throw_cancelled() { throw Gio::Error(Gio::Error::CANCELLED, "Operation was cancelled"); }

void check_cancelled(const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (cancellable && cancellable->is_cancelled()) throw_cancelled();
}

// --- sleep ---

SleepAwaiter::SleepAwaiter(uint64_t ms, Glib::RefPtr<Gio::Cancellable> cancellable, int priority)
    : ms_(ms), cancellable_(std::move(cancellable)), priority_(priority) {}

SleepAwaiter::~SleepAwaiter() {
  if (cancel_id_) g_cancellable_disconnect(cancellable_->gobj(), cancel_id_);
  if (timer_) {
    g_source_destroy(timer_);
    g_source_unref(timer_);
  }
  if (context_) g_main_context_unref(context_);
}

bool SleepAwaiter::await_ready() const noexcept { return cancellable_ && cancellable_->is_cancelled(); }

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
  handle_ = h;
  context_ = capture_context();
  timer_ = g_timeout_source_new(scaled_ms(ms_));
  g_source_set_priority(timer_, priority_);
  g_source_set_callback(timer_, &SleepAwaiter::on_timer, this, nullptr);
  // Connect before attaching: a cancellation that comes first wins the race through fired_.
  if (cancellable_)
    cancel_id_ =
        g_cancellable_connect(cancellable_->gobj(), G_CALLBACK(&SleepAwaiter::on_cancelled), this, nullptr);
  if (!fired_.load()) g_source_attach(timer_, context_);
}

gboolean SleepAwaiter::on_timer(gpointer self) {
  auto* a = static_cast<SleepAwaiter*>(self);
  if (!a->fired_.exchange(true)) a->handle_.resume();
  return G_SOURCE_REMOVE;
}

void SleepAwaiter::on_cancelled(GCancellable*, gpointer self) {
  // May run on any thread, inside g_cancellable_cancel(): wake the waiter on its own loop, later.
  auto* a = static_cast<SleepAwaiter*>(self);
  if (a->fired_.exchange(true)) return;
  a->cancelled_ = true;
  resume_later(a->handle_, a->priority_, a->context_);
}

void SleepAwaiter::await_resume() {
  if (cancel_id_) {
    g_cancellable_disconnect(cancellable_->gobj(), cancel_id_);
    cancel_id_ = 0;
  }
  if (cancelled_ || (!handle_ && cancellable_ && cancellable_->is_cancelled())) throw_cancelled();
}

// --- GIO ---

void GioAwaiter::await_suspend(std::coroutine_handle<> h) {
  call_ = std::make_shared<Call>();
  call_->handle = h;
  call_->priority = priority_;
  // A callback that comes inside the start only records its result: the resume waits until the start
  // has returned, so a start that then throws is never resumed twice.
  call_->starting = true;
  try {
    if (c_start_) {
      // Freed by the callback. When the start throws, whether the operation began is unknown, so
      // the ticket stays for a callback that may still come.
      c_start_(&GioAwaiter::on_ready, new std::shared_ptr<Call>(call_));
    } else {
      cxx_start_([call = call_](Glib::RefPtr<Gio::AsyncResult>& result) { call->complete(result); });
    }
  } catch (...) {
    call_->abandoned = true;
    throw;
  }
  call_->starting = false;
  if (call_->result) resume_later(h, priority_, call_->context.get());
}

void GioAwaiter::on_ready(GObject*, GAsyncResult* result, gpointer ticket) {
  std::unique_ptr<std::shared_ptr<Call>> call(static_cast<std::shared_ptr<Call>*>(ticket));
  (*call)->complete(Glib::wrap(result, true));
}

void GioAwaiter::Call::complete(Glib::RefPtr<Gio::AsyncResult> r) {
  if (abandoned) return;
  result = std::move(r);
  if (!starting) resume_later(handle, priority, context.get());
}

namespace detail {
GMainContext* iteration_context(GMainContext* context) noexcept {
  if (context) return context;
  GMainContext* own = g_main_context_get_thread_default();
  return own ? own : g_main_context_default();
}

ThreadDefaultScope::ThreadDefaultScope(GMainContext* context) noexcept {
  if (context && context != iteration_context(nullptr)) {
    g_main_context_push_thread_default(context);
    pushed_ = context;
  }
}

ThreadDefaultScope::~ThreadDefaultScope() {
  if (pushed_) g_main_context_pop_thread_default(pushed_);
}
}  // namespace detail

}  // namespace Halcyra
