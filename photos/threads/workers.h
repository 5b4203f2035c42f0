#pragma once
// A pool of worker threads that runs `BackgroundJob`s in descending priority (equal priorities in
// the order they were enqueued) and hands their completions back to the main loop. Built on GLib's
// thread pool: each enqueue pushes one run request, and each run takes whichever job heads the
// pool's own priority queue. Enqueue and shut down from the main loop.
#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "photos/threads/background-job.h"
#include "photos/threads/semaphore.h"

class Workers {
 public:
  static constexpr int UNLIMITED_THREADS = -1;

  // At most `max_threads` threads (UNLIMITED_THREADS for no bound; any other value below 1 means 1).
  // An exclusive pool owns its threads; the others share idle threads process-wide.
  Workers(int max_threads, bool exclusive);
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // Runs every job still queued, then frees the pool (see shutdown() for a quick end).
  ~Workers();

  // Processors × per, clamped to 0..max when max ≥ 0; per must be above 0.
  static int threads_per_cpu(int per = 1, int max = -1);
  // Processors − 1, but 1 on a single-processor machine.
  static int thread_per_cpu_minus_one();

  void enqueue(std::shared_ptr<BackgroundJob> job);
  void enqueue_many(const BackgroundJobBatch& batch);
  // Blocks until no job is pending and the thread that took the last one has finished it (jobs taken
  // earlier by other threads may still run).
  void wait_for_empty_queue();
  int get_pending_job_count() const;
  // The bound on threads the pool was made with (UNLIMITED_THREADS for none).
  int get_max_threads() const;

  // Cancels every queued job (each completes as cancelled), waits for the running ones and frees the
  // threads. Jobs enqueued afterwards complete as cancelled without running.
  void shutdown();

 private:
  static void thread_start(gpointer request, gpointer self);
  void free_pool();

  int max_threads_;
  GThreadPool* thread_pool_ = nullptr;
  // Guards queue_, enqueued_ and shut_down_, and orders the empty event's resets and notifies.
  mutable std::mutex queue_lock_;
  // Highest priority first; equal keys keep their insertion order.
  std::multimap<int, std::shared_ptr<BackgroundJob>, std::greater<int>> queue_;
  int enqueued_ = 0;
  bool shut_down_ = false;
  EventSemaphore empty_event_;
};

namespace Threads {
// Start-up and close of the threads unit; nothing to do, kept for the start-up sequence.
inline void init() {}
inline void terminate() {}
}  // namespace Threads
