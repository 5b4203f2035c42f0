#include "photos/threads/background-job.h"

#include <cxxabi.h>
#include <glibmm/error.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "common/awaiters.h"
#include "common/log.h"
#include "photos/threads/detail/main-loop-call.h"

namespace {

struct PendingNotification {
  BackgroundJob::NotificationCallback callback;
  std::shared_ptr<BackgroundJob> job;
  std::shared_ptr<NotificationObject> user;
};

// One queue for the whole process: each delivery takes the oldest record, whichever job posted it, so
// notifications arrive strictly in posting order even when jobs deliver at different priorities.
struct PendingNotifications {
  std::mutex mutex;
  std::deque<PendingNotification> records;
  // Signalled when a record is posted, for a pool that waits for its threads on the main thread.
  std::condition_variable posted;

  bool has_interlocked() const {
    return std::any_of(records.begin(), records.end(), [](const PendingNotification& r) {
      return dynamic_cast<InterlockedNotificationObject*>(r.user.get()) != nullptr;
    });
  }
};

PendingNotifications& pending_notifications() {
  static auto* pending = new PendingNotifications;  // outlives every job, even at exit
  return *pending;
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);
  return result;
}

std::string message_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Glib::Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void deliver(PendingNotification& record) {
  ThreadsDetail::guarded_call("background job notification", [&] {
    if (record.callback) record.callback(*record.job, record.user);
  });
  if (auto* interlocked = dynamic_cast<InterlockedNotificationObject*>(record.user.get()))
    interlocked->internal_completed();
}

gboolean on_notification_ready(gpointer) {
  auto& pending = pending_notifications();
  PendingNotification record;
  {
    std::lock_guard lock(pending.mutex);
    // A pool that waited on the main thread may have delivered it already.
    if (pending.records.empty()) return G_SOURCE_REMOVE;
    record = std::move(pending.records.front());
    pending.records.pop_front();
  }
  deliver(record);
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace ThreadsDetail {

void wait_delivering_interlocked(const std::function<void()>& blocking) {
  GMainContext* context = Halcyra::capture_context();
  // When another thread runs this main loop, it delivers; just wait.
  if (!g_main_context_acquire(context)) {
    g_main_context_unref(context);
    blocking();
    return;
  }
  auto& pending = pending_notifications();
  bool done = false;
  std::thread waiter([&] {
    blocking();
    std::lock_guard lock(pending.mutex);
    done = true;
    pending.posted.notify_all();
  });
  std::unique_lock lock(pending.mutex);
  for (;;) {
    pending.posted.wait(lock, [&] { return done || pending.has_interlocked(); });
    if (done) break;
    // Everything up to the oldest interlocked record, in posting order, as the main loop would have.
    std::vector<PendingNotification> due;
    bool reached = false;
    while (!reached) {
      due.push_back(std::move(pending.records.front()));
      pending.records.pop_front();
      reached = dynamic_cast<InterlockedNotificationObject*>(due.back().user.get()) != nullptr;
    }
    lock.unlock();
    for (auto& record : due) deliver(record);
    due.clear();
    lock.lock();
  }
  lock.unlock();
  waiter.join();
  g_main_context_release(context);
  g_main_context_unref(context);
}

}  // namespace ThreadsDetail

BackgroundJob::BackgroundJob(std::shared_ptr<void> owner, Callback completion_callback,
                             Glib::RefPtr<Gio::Cancellable> cancellable, Callback cancellation_callback,
                             std::shared_ptr<AbstractSemaphore> completion_semaphore)
    : owner_(std::move(owner)),
      completion_callback_(std::move(completion_callback)),
      cancellable_(std::move(cancellable)),
      cancellation_callback_(std::move(cancellation_callback)),
      completion_semaphore_(std::move(completion_semaphore)),
      context_(Halcyra::capture_context()) {}

BackgroundJob::~BackgroundJob() { g_main_context_unref(context_); }

void BackgroundJob::cancel() {
  if (cancellable_) cancellable_->cancel();
}

bool BackgroundJob::is_cancelled() const {
  return abandoned_.load() || (cancellable_ && cancellable_->is_cancelled());
}

void BackgroundJob::wait_for_completion() {
  if (completion_semaphore_) completion_semaphore_->wait();
}

bool BackgroundJob::wait_for_completion_until(std::chrono::steady_clock::time_point deadline) {
  return completion_semaphore_ && completion_semaphore_->wait_until(deadline);
}

std::string BackgroundJob::get_error_message() const { return error_ ? message_of(error_) : std::string(); }

void BackgroundJob::notify(NotificationCallback callback, std::shared_ptr<NotificationObject> user) {
  auto& pending = pending_notifications();
  {
    std::lock_guard lock(pending.mutex);
    pending.records.push_back({std::move(callback), shared_from_this(), user});
  }
  pending.posted.notify_all();
  add_idle(notification_priority_, on_notification_ready, nullptr);
  // No lock is held here, so the main loop can take the record and release this worker.
  if (auto* interlocked = dynamic_cast<InterlockedNotificationObject*>(user.get()))
    interlocked->internal_wait_for_completion();
}

void BackgroundJob::run() {
  if (is_cancelled()) return;
  try {
    execute();
  } catch (const Glib::Error& e) {
    // A job that gives up on its cancellable has simply been cancelled.
    if (Halcyra::is_cancelled(e)) return;
    error_ = std::current_exception();
  } catch (...) {
    error_ = std::current_exception();
  }
  if (error_)
    HLOG_WARNING("Background job %s failed: %s", type_name(typeid(*this)).c_str(),
                 message_of(error_).c_str());
}

void BackgroundJob::internal_notify_completion(std::shared_ptr<BackgroundJob> job) {
  if (job->completion_semaphore_) job->completion_semaphore_->notify();

  bool has_callback = job->completion_callback_ || job->cancellation_callback_;
  if (has_callback && !(job->is_cancelled() && !job->cancellation_callback_)) {
    // The idle's reference keeps the job alive until its completion step has run.
    int priority = job->completion_priority_;
    BackgroundJob* raw = job.get();
    raw->add_idle(priority, on_notify_completion, std::move(job));
    return;
  }
  // What the owner or the callbacks captured belongs to the main loop: let the last reference go there.
  if (job->owner_ || has_callback) {
    BackgroundJob* raw = job.get();
    raw->add_idle(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, std::move(job));
  }
}

gboolean BackgroundJob::on_notify_completion(gpointer data) {
  auto& job = *static_cast<std::shared_ptr<BackgroundJob>*>(data);
  // Asked again: a cancel that came after execute but before this step still counts.
  bool cancelled = job->is_cancelled();
  Callback callback = std::move(cancelled ? job->cancellation_callback_ : job->completion_callback_);
  job->completion_callback_ = nullptr;
  job->cancellation_callback_ = nullptr;
  if (callback)
    ThreadsDetail::guarded_call(cancelled ? "background job cancellation" : "background job completion",
                                [&] { callback(*job); });
  return G_SOURCE_REMOVE;
}

void BackgroundJob::add_idle(int priority, GSourceFunc func, std::shared_ptr<BackgroundJob> held) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  if (held)
    g_source_set_callback(source, func, new std::shared_ptr<BackgroundJob>(std::move(held)),
                          [](gpointer p) { delete static_cast<std::shared_ptr<BackgroundJob>*>(p); });
  else
    g_source_set_callback(source, func, nullptr, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
}
