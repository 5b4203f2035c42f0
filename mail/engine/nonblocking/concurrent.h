#pragma once
// Runs blocking or CPU-bound work on a pool of worker threads and completes on the caller's main
// loop. The work must not touch main-loop objects: it works on what it was given and reports through
// its error or through state the caller reads after the schedule completes.
#include <giomm/cancellable.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/task.h"
#include "mail/engine/common/base-object.h"

namespace Mirel::Nonblocking {

class Concurrent : public BaseObject {
 public:
  // Runs on a worker thread; may throw Glib::Error.
  using Callback = std::function<void(const Glib::RefPtr<Gio::Cancellable>&)>;

  // The process-wide pool of at most 4 threads, made on first use and kept for the process's life.
  static std::shared_ptr<Concurrent> get_global();
  static std::shared_ptr<Concurrent> create(int max_threads);
  // Waits until every queued job has been run.
  ~Concurrent() override;

  // Runs `callback` on a worker (skipped when the token is already cancelled when a worker takes it)
  // and resumes the caller on its own main context from the idle queue. Raises the callback's error,
  // or the cancelled error when the token was cancelled by the time the work came back.
  // The callable becomes a Callback in here, not inside the caller's co_await expression, where g++ 12
  // can destroy that temporary twice.
  template <class F>
  Halcyra::Task<void> schedule_async(F&& callback, Glib::RefPtr<Gio::Cancellable> cancellable = {}) {
    return schedule_callback_async(Callback(std::forward<F>(callback)), std::move(cancellable));
  }

 protected:
  explicit Concurrent(int max_threads);

 private:
  Halcyra::Task<void> schedule_callback_async(Callback callback, Glib::RefPtr<Gio::Cancellable> cancellable);

  struct Operation;
  struct PushAwaiter;
  static void work(gpointer data, gpointer);

  GThreadPool* pool_ = nullptr;
  std::optional<Glib::Error> init_error_;
};

}  // namespace Mirel::Nonblocking
