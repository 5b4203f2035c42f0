#pragma once
// Times a repeated operation: start() and stop() around each run; to_string() gives the count, the
// total and the shortest, average and longest time in seconds.
#include <glib.h>

#include <cstdint>
#include <string>

class OpTimer {
 public:
  explicit OpTimer(std::string name);
  OpTimer(const OpTimer&) = delete;
  OpTimer& operator=(const OpTimer&) = delete;
  ~OpTimer();

  void start();
  void stop();

  std::string to_string() const;

 private:
  std::string name_;
  GTimer* timer_;
  int64_t count_ = 0;
  double elapsed_ = 0;
  double shortest_;
  double longest_;
};
