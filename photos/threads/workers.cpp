#include "photos/threads/workers.h"

#include <algorithm>
#include <utility>

#include "common/log.h"
#include "photos/threads/detail/main-loop-call.h"
#include "photos/util/processors.h"

namespace {
// GLib's pool will not carry a null task; the run request's value is never read.
gpointer const RUN_REQUEST = GINT_TO_POINTER(1);
}  // namespace

Workers::Workers(int max_threads, bool exclusive) {
  if (max_threads != UNLIMITED_THREADS && max_threads < 1) max_threads = 1;
  max_threads_ = max_threads;
  // The queue starts empty.
  empty_event_.notify();
  GError* error = nullptr;
  thread_pool_ = g_thread_pool_new(&Workers::thread_start, this, max_threads, exclusive, &error);
  if (!thread_pool_)
    HLOG_FATAL("Unable to create thread pool: %s",
               error ? error->message : "an exclusive pool needs a bounded number of threads");
}

Workers::~Workers() { free_pool(); }

int Workers::threads_per_cpu(int per, int max) {
  if (per <= 0) {
    HLOG_CRITICAL("%s: assertion '%s' failed", G_STRFUNC, "per > 0");
    return 0;
  }
  int result = number_of_processors() * per;
  if (max >= 0) result = std::clamp(result, 0, max);
  if (result <= 0) HLOG_CRITICAL("%s: assertion '%s' failed", G_STRFUNC, "result > 0");
  return result;
}

int Workers::thread_per_cpu_minus_one() { return std::max(number_of_processors() - 1, 1); }

void Workers::enqueue(std::shared_ptr<BackgroundJob> job) {
  if (!job) {
    HLOG_CRITICAL("%s: assertion '%s' failed", G_STRFUNC, "job != NULL");
    return;
  }
  bool refused;
  {
    std::lock_guard lock(queue_lock_);
    // A pool being freed takes no more work either.
    refused = shut_down_ || !thread_pool_;
    if (!refused) {
      // Reset and insert together, so a thread finishing the previous last job cannot set the
      // event again while this one waits.
      empty_event_.reset();
      queue_.emplace(job->get_priority(), job);
      ++enqueued_;
    } else {
      job->abandon();
    }
  }
  if (refused) {
    BackgroundJob::internal_notify_completion(std::move(job));
    return;
  }
  GError* error = nullptr;
  if (!g_thread_pool_push(thread_pool_, RUN_REQUEST, &error)) {
    // The job stays queued; the next run request takes it.
    HLOG_WARNING("Unable to create worker thread: %s", error ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

void Workers::enqueue_many(const BackgroundJobBatch& batch) {
  for (const auto& job : batch) enqueue(job);
}

void Workers::wait_for_empty_queue() { empty_event_.wait(); }

int Workers::get_pending_job_count() const {
  std::lock_guard lock(queue_lock_);
  return enqueued_;
}

int Workers::get_max_threads() const { return max_threads_; }

void Workers::shutdown() {
  {
    std::lock_guard lock(queue_lock_);
    shut_down_ = true;
    // The run requests already pushed still come; each finds its job cancelled and skips it.
    for (auto& [priority, job] : queue_) job->abandon();
  }
  free_pool();
}

void Workers::free_pool() {
  if (!thread_pool_) return;
  // Waits until every run request has been served, so no thread touches this pool afterwards.
  GThreadPool* pool = std::exchange(thread_pool_, nullptr);
  ThreadsDetail::wait_delivering_interlocked([pool] { g_thread_pool_free(pool, FALSE, TRUE); });
}

void Workers::thread_start(gpointer, gpointer data) {
  auto* self = static_cast<Workers*>(data);
  std::shared_ptr<BackgroundJob> job;
  bool emptied;
  {
    std::lock_guard lock(self->queue_lock_);
    if (self->queue_.empty() || self->enqueued_ <= 0)
      HLOG_FATAL("A worker thread found no job for its run request (%d queued)", self->enqueued_);
    auto head = self->queue_.begin();
    job = std::move(head->second);
    self->queue_.erase(head);
    emptied = --self->enqueued_ == 0;
  }

  job->run();
  BackgroundJob::internal_notify_completion(std::move(job));

  if (emptied) {
    std::lock_guard lock(self->queue_lock_);
    // Only while still empty: a job enqueued meanwhile keeps the event clear.
    if (self->enqueued_ == 0) self->empty_event_.notify();
  }
}
