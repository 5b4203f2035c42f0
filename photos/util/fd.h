#pragma once

#include <unistd.h>

#include <utility>

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // The descriptor, no longer closed here: for a caller that checks its close.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};
