#include "photos/camera/camera-worker.h"

#include <memory>

#include "photos/threads/background-job.h"
#include "photos/threads/workers.h"

namespace CameraWorker {

namespace {

class Call : public BackgroundJob {
 public:
  Call(std::function<void()> work, std::function<void()> done)
      : BackgroundJob({}, [done = std::move(done)](BackgroundJob&) { done(); }), work_(std::move(work)) {}
  void execute() override { work_(); }

 private:
  std::function<void()> work_;
};

Workers& workers() {
  static Workers pool(1, true);
  return pool;
}

}  // namespace

void run(std::function<void()> work, std::function<void()> done) {
  workers().enqueue(std::make_shared<Call>(std::move(work), std::move(done)));
}

}  // namespace CameraWorker
