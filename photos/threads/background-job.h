#pragma once
// A unit of background work: `execute` runs on a worker thread of a `Workers` pool, everything else
// (construction, the completion or cancellation callback, notifications) on the main loop of the
// thread that made the job. While it runs a job can post notifications to that main loop, and wait
// until one has been handled by posting an `InterlockedNotificationObject`.
//
// Cancellation is a flag: a job cancelled before a thread takes it is skipped; one cancelled during
// `execute` must poll `is_cancelled` itself; one cancelled before its completion step reaches the
// main loop gets its cancellation callback instead of its completion callback. A job that throws out
// of `execute` is logged and completes with `get_error` set.
#include <giomm/cancellable.h>
#include <glib.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "photos/core/sorted-list.h"
#include "photos/threads/semaphore.h"

class Workers;

// The payload of a notification; subclasses carry what the main loop needs.
class NotificationObject {
 public:
  virtual ~NotificationObject() = default;

 protected:
  NotificationObject() = default;
};

// A notification whose posting worker blocks until the main loop has run its callback.
class InterlockedNotificationObject : public NotificationObject {
 public:
  void internal_wait_for_completion() { semaphore_.wait(); }
  void internal_completed() { semaphore_.notify(); }

 protected:
  InterlockedNotificationObject() = default;

 private:
  Semaphore semaphore_;
};

class BackgroundJob : public std::enable_shared_from_this<BackgroundJob> {
 public:
  enum JobPriority : int { HIGHEST = 100, HIGH = 75, NORMAL = 50, LOW = 25, LOWEST = 0 };

  using Callback = std::function<void(BackgroundJob& job)>;
  using NotificationCallback =
      std::function<void(BackgroundJob& job, const std::shared_ptr<NotificationObject>& user)>;

  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  virtual ~BackgroundJob();

  // The work, on a worker thread.
  virtual void execute() = 0;
  virtual int get_priority() const { return NORMAL; }

  // Main-loop priorities of the completion step (default G_PRIORITY_HIGH) and of notification
  // delivery (default G_PRIORITY_DEFAULT_IDLE). Set before the job is enqueued.
  void set_completion_priority(int priority) { completion_priority_ = priority; }
  void set_notification_priority(int priority) { notification_priority_ = priority; }

  // Without a cancellable a job can only be cancelled by its pool's shutdown.
  void cancel();
  bool is_cancelled() const;
  Glib::RefPtr<Gio::Cancellable> get_cancellable() const { return cancellable_; }

  // Blocks until the job is done on its worker thread (before the main loop hears of it); returns at
  // once for a job made without a completion semaphore.
  void wait_for_completion();
  // As wait_for_completion, but no later than `deadline`: answers whether the job is done.
  bool wait_for_completion_until(std::chrono::steady_clock::time_point deadline);

  // What `execute` threw, or null. Read it in the completion or cancellation callback.
  std::exception_ptr get_error() const { return error_; }
  // The thrown error's message ("" without one).
  std::string get_error_message() const;

  // Higher priority first: b's priority minus a's.
  static int priority_compare_func(const BackgroundJob& a, const BackgroundJob& b) {
    return b.get_priority() - a.get_priority();
  }
  static int64_t priority_comparator(const std::shared_ptr<BackgroundJob>& a,
                                     const std::shared_ptr<BackgroundJob>& b) {
    return priority_compare_func(*a, *b);
  }
  static int job_priority_compare(int a, int b) { return b - a; }

 protected:
  // Every argument may be absent. `owner` is kept alive for the job's life and released on the main
  // loop; `completion_semaphore` is notified on the worker thread as soon as the job is done.
  explicit BackgroundJob(std::shared_ptr<void> owner = {}, Callback completion_callback = {},
                         Glib::RefPtr<Gio::Cancellable> cancellable = {}, Callback cancellation_callback = {},
                         std::shared_ptr<AbstractSemaphore> completion_semaphore = {});

  // From `execute`: delivers `callback(job, user)` on the main loop, in posting order across every job
  // of the process. With an interlocked object it returns only after the callback has run.
  void notify(NotificationCallback callback, std::shared_ptr<NotificationObject> user = {});

 private:
  friend class Workers;

  // Worker side: execute unless cancelled, catching what it throws.
  void run();
  // After the job ran or was skipped; takes over the caller's reference so that the last one goes on
  // the main loop whenever the job holds something of the main loop's (owner, callbacks).
  static void internal_notify_completion(std::shared_ptr<BackgroundJob> job);
  // Marks a job its pool dropped at shutdown.
  void abandon() { abandoned_.store(true); }

  static gboolean on_notify_completion(gpointer data);
  void add_idle(int priority, GSourceFunc func, std::shared_ptr<BackgroundJob> held);

  std::shared_ptr<void> owner_;
  Callback completion_callback_;
  Glib::RefPtr<Gio::Cancellable> cancellable_;
  Callback cancellation_callback_;
  std::shared_ptr<AbstractSemaphore> completion_semaphore_;
  int completion_priority_ = G_PRIORITY_HIGH;
  int notification_priority_ = G_PRIORITY_DEFAULT_IDLE;
  GMainContext* context_;
  std::atomic<bool> abandoned_{false};
  std::exception_ptr error_;
};

// Jobs ordered from the highest priority down.
class BackgroundJobBatch : public SortedList<std::shared_ptr<BackgroundJob>> {
 public:
  BackgroundJobBatch() : SortedList(&BackgroundJob::priority_comparator) {}
};
