#pragma once
// Coroutine tasks on the GLib main loop.
//
// Task<T> is lazy and move-only: nothing runs until it is awaited (or spawned). Awaiting one task from
// another runs it directly, without a main-loop hop, and an exception thrown inside comes out of the
// co_await. spawn() starts a task eagerly for work nobody waits for; its frame owns itself and a
// failure is logged (a cancellation never is). when_all() runs several tasks together.
//
// Recursion through tasks: each level of a chain of nested awaits is a heap frame, and when the
// deepest one ends, each level resumes the one above inside the call that ended it (the compilers do
// not make that hand-over a tail call in unoptimised and sanitizer builds). A chain that ends in one
// cascade therefore takes stack per level: about 200 bytes in the sanitizer build. 1000 levels (the
// depth the tests run) are safe in every build; the depth must never follow input (MIME nesting, a
// folder tree): bound it far lower, or walk the input with a loop and a stack of its own.
#include <atomic>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Halcyra {

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool started = false;
  // Set by whichever side gets there second: the awaiting coroutine after starting the task, or the
  // task at its end. A task that ends before its awaiter suspended hands control back by returning,
  // not by resuming the awaiter, so a loop over tasks that finish at once never grows the stack
  // (compilers do not make symmetric transfer a tail call in unoptimised or sanitizer builds).
  std::atomic<bool> handoff{false};

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& p = h.promise();
      if (!p.handoff.exchange(true, std::memory_order_acq_rel)) return std::noop_coroutine();
      return p.continuation ? p.continuation : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U = T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

// Destroying a frame that is suspended somewhere other than its end would leave a callback or waiter
// pointing at freed memory; such a frame is left alone and reported instead.
void report_abandoned_task();
// Awaiting an empty task, or one already started, is a programming error that ends the process.
[[noreturn]] void report_bad_await(bool empty);

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) noexcept : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const noexcept { return static_cast<bool>(h_); }
  bool done() const noexcept { return h_ && h_.done(); }

  struct Awaiter {
    std::coroutine_handle<promise_type> h;
    bool await_ready() const noexcept { return h.done(); }
    bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
      auto& p = h.promise();
      p.continuation = awaiting;
      h.resume();
      // Suspend only when the task has not already ended; otherwise go straight on.
      return !p.handoff.exchange(true, std::memory_order_acq_rel);
    }
    T await_resume() { return h.promise().take(); }
  };
  // A task is awaited once, as an rvalue (co_await std::move(t), or a temporary). A second await,
  // from another coroutine or after the end, would share one continuation and one result between
  // two waiters: it ends the process instead.
  Awaiter operator co_await() && noexcept { return Awaiter{claim()}; }
  Awaiter operator co_await() & = delete;

 private:
  std::coroutine_handle<promise_type> claim() noexcept {
    if (!h_) detail::report_bad_await(true);
    if (h_.promise().started) detail::report_bad_await(false);
    h_.promise().started = true;
    return h_;
  }
  void reset() noexcept {
    if (!h_) return;
    if (h_.done() || !h_.promise().started)
      h_.destroy();
    else
      detail::report_abandoned_task();
    h_ = {};
  }
  std::coroutine_handle<promise_type> h_;
};

namespace detail {

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// A coroutine that starts at once and frees its own frame when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

// Registry of live spawned tasks, so a test can assert that a close left nothing running.
void spawn_registered(const char* name) noexcept;
void spawn_unregistered(const char* name) noexcept;
// Logs a spawned task's failure; cancellations stay silent.
void log_spawn_failure(std::exception_ptr error, const char* name) noexcept;

template <class T>
Detached run_spawned(Task<T> task, const char* name) {
  spawn_registered(name);
  try {
    co_await std::move(task);
  } catch (...) {
    log_spawn_failure(std::current_exception(), name);
  }
  spawn_unregistered(name);
}

template <class T>
using NonVoid = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

struct WhenAllState {
  std::size_t remaining;
  std::coroutine_handle<> parent;
  std::exception_ptr first_error;

  void child_done() {
    if (--remaining == 0) parent.resume();
  }
};

template <class T>
Detached when_all_child(Task<T> task, WhenAllState& state, std::optional<NonVoid<T>>& slot) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      slot.emplace();
    } else {
      slot.emplace(co_await std::move(task));
    }
  } catch (...) {
    if (!state.first_error) state.first_error = std::current_exception();
  }
  // The last child resumes the parent from here: the child's frame and its parameters go first, so
  // when the parent goes on they are released, as after a plain co_await.
  task = Task<T>();
  state.child_done();
}

template <class Start>
struct WhenAllAwaiter {
  WhenAllState& state;
  Start start;
  bool await_ready() const noexcept { return state.remaining == 1; }
  bool await_suspend(std::coroutine_handle<> parent) {
    state.parent = parent;
    start();
    // The parent's own share keeps the count above zero while the children start; any left means wait.
    return --state.remaining != 0;
  }
  void await_resume() const noexcept {}
};

}  // namespace detail

// Starts `task` now, running synchronously up to its first suspension; its frame lives until it ends.
// A task that needs its object takes a std::shared_ptr to it as a parameter (a lambda capture dies
// before the frame does).
template <class T>
void spawn(Task<T> task, const char* name = nullptr) {
  detail::run_spawned(std::move(task), name);
}

// The number of spawned tasks still running, and their names (unnamed ones as "task").
std::size_t spawned_task_count() noexcept;
std::vector<std::string> spawned_task_names();

// Runs all tasks together and waits for every one; the results keep the order of the input. When any
// fails, the first failure (in time) is rethrown after all have ended.
template <class T>
Task<std::conditional_t<std::is_void_v<T>, void, std::vector<T>>> when_all(std::vector<Task<T>> tasks) {
  std::vector<std::optional<detail::NonVoid<T>>> slots(tasks.size());
  detail::WhenAllState state{tasks.size() + 1, {}, {}};
  auto start = [&] {
    for (std::size_t i = 0; i < tasks.size(); ++i)
      detail::when_all_child(std::move(tasks[i]), state, slots[i]);
  };
  if (!tasks.empty()) co_await detail::WhenAllAwaiter<decltype(start)>{state, start};
  if (state.first_error) std::rethrow_exception(state.first_error);
  if constexpr (!std::is_void_v<T>) {
    std::vector<T> out;
    out.reserve(slots.size());
    for (auto& s : slots) out.push_back(std::move(*s));
    co_return out;
  }
}

template <class... Ts>
Task<std::tuple<detail::NonVoid<Ts>...>> when_all(Task<Ts>... tasks) {
  std::tuple<std::optional<detail::NonVoid<Ts>>...> slots;
  detail::WhenAllState state{sizeof...(Ts) + 1, {}, {}};
  std::tuple<Task<Ts>...> held(std::move(tasks)...);
  auto start = [&] {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (detail::when_all_child(std::move(std::get<I>(held)), state, std::get<I>(slots)), ...);
    }
    (std::index_sequence_for<Ts...>{});
  };
  co_await detail::WhenAllAwaiter<decltype(start)>{state, start};
  if (state.first_error) std::rethrow_exception(state.first_error);
  co_return std::apply([](auto&... s) { return std::tuple<detail::NonVoid<Ts>...>(std::move(*s)...); },
                       slots);
}

}  // namespace Halcyra
