#include "photos/threads/background-job.h"

#include <cxxabi.h>
#include <glibmm/error.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <typeinfo>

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

gboolean on_notification_ready(gpointer) {
  auto& pending = pending_notifications();
  PendingNotification record;
  {
    std::lock_guard lock(pending.mutex);
    if (pending.records.empty()) return G_SOURCE_REMOVE;
    record = std::move(pending.records.front());
    pending.records.pop_front();
  }
  ThreadsDetail::guarded_call("background job notification", [&] {
    if (record.callback) record.callback(*record.job, record.user);
  });
  if (auto* interlocked = dynamic_cast<InterlockedNotificationObject*>(record.user.get()))
    interlocked->internal_completed();
  return G_SOURCE_REMOVE;
}

}  // namespace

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

std::string BackgroundJob::get_error_message() const { return error_ ? message_of(error_) : std::string(); }

void BackgroundJob::notify(NotificationCallback callback, std::shared_ptr<NotificationObject> user) {
  auto& pending = pending_notifications();
  {
    std::lock_guard lock(pending.mutex);
    pending.records.push_back({std::move(callback), shared_from_this(), user});
  }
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
