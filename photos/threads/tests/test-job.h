/*
 * Tests fill in the parts of a Spec they need and pass it to create(), which splits it between
 * BackgroundJob and the job's own work and priority. The pool then calls execute(), which counts
 * the call and runs the work.
 */
#pragma once
// A background job whose work is a function, counted while alive so tests can see that a pool and
// the main loop let every job go.
#include <giomm/init.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "photos/threads/background-job.h"

class TestJob : public BackgroundJob {
 public:
  struct Spec {
    std::function<void(TestJob&)> work = {};
    int priority = NORMAL;
    Callback completed = {};
    Callback cancelled = {};
    bool cancellable = false;
    std::shared_ptr<AbstractSemaphore> done = {};
    std::shared_ptr<void> owner = {};
  };

  static std::shared_ptr<TestJob> create(Spec spec) {
    return std::shared_ptr<TestJob>(new TestJob(std::move(spec)));
  }
  ~TestJob() override { --live(); }

  static std::atomic<int>& live() {
    // A static inside an inline function is one object for the whole program, so all test files
    // share the count.
    static std::atomic<int> count{0};
    return count;
  }

  void execute() override {
    // Counted before the work starts, so the count is already 1 while the work runs or if it
    // throws.
    ++executions;
    if (work_) work_(*this);
  }
  int get_priority() const override { return priority_; }

  using BackgroundJob::notify;

  std::atomic<int> executions{0};

 private:
  explicit TestJob(Spec spec)
      : BackgroundJob(std::move(spec.owner), std::move(spec.completed),
                      spec.cancellable ? Gio::Cancellable::create() : Glib::RefPtr<Gio::Cancellable>(),
                      std::move(spec.cancelled), std::move(spec.done)),
        work_(std::move(spec.work)),
        priority_(spec.priority) {
    ++live();
  }

  std::function<void(TestJob&)> work_;
  int priority_;
};
