/*
 * Both run() overloads wrap their work in a job and queue it on one shared pool of a single
 * thread, so camera calls follow one another and each `done` goes out as the job's completion.
 */
#include "photos/camera/camera-worker.h"

#include <memory>

#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

namespace CameraWorker {

namespace {

class Call : public BackgroundJob {
 public:
  Call(std::function<void(const Post&)> work, std::function<void()> done, bool posts)
      : BackgroundJob({}, [done = std::move(done)](BackgroundJob&) { done(); }), work_(std::move(work)) {
    // The steps are notifications; a completion at their priority, posted after them, comes after them.
    if (posts) set_completion_priority(G_PRIORITY_DEFAULT_IDLE);
  }
  void execute() override {
    // The work gets a Post that wraps each step in a payload-free notification of this job, so it
    // may only be called while the job is alive.
    work_([this](std::function<void()> step) {
      notify([step = std::move(step)](BackgroundJob&, const std::shared_ptr<NotificationObject>&) { step(); });
    });
  }

 private:
  std::function<void(const Post&)> work_;
};

Workers& workers() {
  static Workers pool(1, true);
  return pool;
}

}  // namespace

void run(std::function<void()> work, std::function<void()> done) {
  workers().enqueue(std::make_shared<Call>([work = std::move(work)](const Post&) { work(); }, std::move(done), false));
}

void run(std::function<void(const Post& post)> work, std::function<void()> done) {
  workers().enqueue(std::make_shared<Call>(std::move(work), std::move(done), true));
}

}  // namespace CameraWorker
