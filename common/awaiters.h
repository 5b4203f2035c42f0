#pragma once
// Awaiters that join coroutines to the GLib main loop: GIO callback-style operations, idles, timers
// and cancellation, and the completion rule every wait primitive follows.
#include <gio/gio.h>
#include <giomm/asyncresult.h>
#include <giomm/cancellable.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/task.h"

namespace Halcyra {

// The completion rule: a waiter resumes from an idle callback of the main context it waited on, at
// `priority`, never inside the call that completed or woke it. `context` null means the waiter's
// thread-default context as captured by capture_context().
void resume_later(std::coroutine_handle<> waiter, int priority = G_PRIORITY_DEFAULT,
                  GMainContext* context = nullptr);

// The thread-default main context of the calling thread, referenced (release with g_main_context_unref).
GMainContext* capture_context() noexcept;

// A referenced main context held by a waiter record.
class ContextRef {
 public:
  ContextRef() : ctx_(capture_context()) {}
  ContextRef(const ContextRef&) = delete;
  ContextRef& operator=(const ContextRef&) = delete;
  ~ContextRef() { g_main_context_unref(ctx_); }
  GMainContext* get() const noexcept { return ctx_; }

 private:
  GMainContext* ctx_;
};

// Cancellation.
bool is_cancelled(const Glib::Error& error) noexcept;
[[noreturn]] void throw_cancelled();
// Throws the cancelled error when `cancellable` is set and cancelled.
void check_cancelled(const Glib::RefPtr<Gio::Cancellable>& cancellable);

// co_await idle(priority): yields to the main loop and comes back from an idle callback.
struct IdleAwaiter {
  int priority;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { resume_later(h, priority); }
  void await_resume() const noexcept {}
};
inline IdleAwaiter idle(int priority = G_PRIORITY_DEFAULT_IDLE) { return IdleAwaiter{priority}; }

// co_await sleep_ms(ms, cancellable): waits `ms` (at the test time scale); a cancellation ends the wait
// at once with the cancelled error.
class SleepAwaiter {
 public:
  SleepAwaiter(uint64_t ms, Glib::RefPtr<Gio::Cancellable> cancellable, int priority);
  SleepAwaiter(const SleepAwaiter&) = delete;
  SleepAwaiter& operator=(const SleepAwaiter&) = delete;
  ~SleepAwaiter();

  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> h);
  void await_resume();

 private:
  static gboolean on_timer(gpointer self);
  static void on_cancelled(GCancellable*, gpointer self);

  uint64_t ms_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  int priority_;
  std::coroutine_handle<> handle_;
  GMainContext* context_ = nullptr;
  GSource* timer_ = nullptr;
  gulong cancel_id_ = 0;
  std::atomic<bool> fired_{false};
  bool cancelled_ = false;
};
inline SleepAwaiter sleep_ms(uint64_t ms, Glib::RefPtr<Gio::Cancellable> cancellable = {},
                             int priority = G_PRIORITY_DEFAULT) {
  return SleepAwaiter(ms, std::move(cancellable), priority);
}
// A plain time-out: the same wait without a cancellable.
inline SleepAwaiter timeout_ms(uint64_t ms, int priority = G_PRIORITY_DEFAULT) {
  return SleepAwaiter(ms, {}, priority);
}

// co_await gio(start): a GIO callback-style operation. `start` begins the *_async call with the
// callback given to it; the awaiter resumes (by the completion rule) with the GAsyncResult to pass to
// the matching *_finish.
//   auto res = co_await Halcyra::gio([&](const Gio::SlotAsyncReady& slot) { file->read_async(slot, c); });
//   auto stream = file->read_finish(res);
// and for the C API:
//   auto res = co_await Halcyra::gio_c([&](GAsyncReadyCallback cb, gpointer data) {
//     g_dbus_connection_call(conn, ..., cancellable, cb, data); });
//   GVariant* reply = g_dbus_connection_call_finish(conn, res->gobj(), &error);
// When `start` throws, the exception comes out of the co_await. An operation it had already begun
// still calls back later; that callback finds the call abandoned and only drops its result, so
// nothing is written into the awaiter, which is gone by then. (With gio_c, a start that throws
// before it began the operation leaves the small record of the call behind.)
class GioAwaiter {
 public:
  using CStart = std::function<void(GAsyncReadyCallback, gpointer)>;
  using CxxStart = std::function<void(const Gio::SlotAsyncReady&)>;

  GioAwaiter(CStart start, int priority) : c_start_(std::move(start)), priority_(priority) {}
  GioAwaiter(CxxStart start, int priority) : cxx_start_(std::move(start)), priority_(priority) {}
  GioAwaiter(const GioAwaiter&) = delete;
  GioAwaiter& operator=(const GioAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  Glib::RefPtr<Gio::AsyncResult> await_resume() { return std::move(call_->result); }

 private:
  // What the pending callback reaches: shared between the awaiter and the callback, so whichever
  // ends last frees it.
  struct Call {
    std::coroutine_handle<> handle;
    int priority = G_PRIORITY_DEFAULT;
    ContextRef context;
    Glib::RefPtr<Gio::AsyncResult> result;
    bool starting = false;
    bool abandoned = false;
    void complete(Glib::RefPtr<Gio::AsyncResult> r);
  };
  static void on_ready(GObject*, GAsyncResult* result, gpointer ticket);

  CStart c_start_;
  CxxStart cxx_start_;
  int priority_;
  std::shared_ptr<Call> call_;
};
// The start becomes a std::function in here rather than at the call: made inside the caller's co_await
// expression, that conversion would be a temporary that g++ 12 can destroy twice.
template <class Start>
GioAwaiter gio(Start&& start, int priority = G_PRIORITY_DEFAULT) {
  return GioAwaiter(GioAwaiter::CxxStart(std::forward<Start>(start)), priority);
}
template <class Start>
GioAwaiter gio_c(Start&& start, int priority = G_PRIORITY_DEFAULT) {
  return GioAwaiter(GioAwaiter::CStart(std::forward<Start>(start)), priority);
}

// Runs `task` to its end by iterating `context` (the thread-default one when null), for tests and
// one-shot programs. A context that is not the thread's default is pushed as its default meanwhile,
// so the awaiters inside attach their sources to it. Returns the task's value or rethrows its failure.
namespace detail {
template <class T>
struct RunState {
  bool done = false;
  std::exception_ptr error;
  std::optional<NonVoid<T>> value;
};
// The state is shared with the frame: a caller that stops waiting (a test's time-out) leaves the
// frame a live place to write when the task ends later.
template <class T>
Detached drive(Task<T> task, std::shared_ptr<RunState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      state->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
}
GMainContext* iteration_context(GMainContext* context) noexcept;

// Makes `context` the thread's default for its lifetime, unless it already is.
class ThreadDefaultScope {
 public:
  explicit ThreadDefaultScope(GMainContext* context) noexcept;
  ~ThreadDefaultScope();
  ThreadDefaultScope(const ThreadDefaultScope&) = delete;
  ThreadDefaultScope& operator=(const ThreadDefaultScope&) = delete;

 private:
  GMainContext* pushed_ = nullptr;
};
}  // namespace detail

template <class T>
T run_until_complete(Task<T> task, GMainContext* context = nullptr) {
  detail::ThreadDefaultScope scope(context);
  auto state = std::make_shared<detail::RunState<T>>();
  detail::drive(std::move(task), state);
  GMainContext* ctx = detail::iteration_context(context);
  while (!state->done) g_main_context_iteration(ctx, TRUE);
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

}  // namespace Halcyra
