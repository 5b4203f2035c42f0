#pragma once
// How long a program's main loop is held, timed from outside over the accessibility bus: a thread of
// ours asks the program's accessible root for its name every 5 ms, and the toolkit's accessibility
// bridge answers from the program's main loop, so each answer's delay is at least the hold it met.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

class MainLoopPinger {
 public:
  using Clock = std::chrono::steady_clock;

  // Connects to this session's accessibility bus; throws std::runtime_error without one.
  MainLoopPinger();
  ~MainLoopPinger();
  MainLoopPinger(const MainLoopPinger&) = delete;
  MainLoopPinger& operator=(const MainLoopPinger&) = delete;

  // Pings the program of process `pid` from the moment its accessible root answers (it registers
  // some time after its start) until stop(). False when it did not register within `timeout`.
  bool start(pid_t pid, std::chrono::milliseconds timeout);
  void stop();
  // The longest answer delay of the pings sent between `from` and `to`, in seconds.
  double longest_hold(Clock::time_point from, Clock::time_point to) const;
  // When that ping was sent (`from` when none was), to find the hold in a profile.
  Clock::time_point longest_hold_sent(Clock::time_point from, Clock::time_point to) const;

 private:
  void run(std::string name);

  GDBusConnection* bus_ = nullptr;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex lock_;
  std::vector<std::pair<Clock::time_point, double>> pings_;
};
