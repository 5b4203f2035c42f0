#pragma once
// The one thread that makes the camera library's blocking calls for the whole program: a camera
// takes one call at a time, and the main loop never waits on one.
#include <functional>

namespace CameraWorker {

// `work` on the worker, then `done` on the main loop. `done` checks that its receiver still lives.
void run(std::function<void()> work, std::function<void()> done);

// From the worker: runs a step on the main loop, in posting order and before `done`.
using Post = std::function<void(std::function<void()> step)>;
// As above, for work that reports its progress to the main loop while it runs.
void run(std::function<void(const Post& post)> work, std::function<void()> done);

}  // namespace CameraWorker
