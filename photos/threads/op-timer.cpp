/*
 * Accumulates readings of one GTimer: start() restarts it, stop() adds the seconds since then to
 * the total, the extremes and the count, and to_string() derives the average from them.
 */
#include "photos/threads/op-timer.h"

#include <limits>

#include "common/printf.h"

OpTimer::OpTimer(std::string name)
    : name_(std::move(name)),
      timer_(g_timer_new()),
      shortest_(std::numeric_limits<double>::max()),
      // The smallest positive normal double, not 0.
      longest_(std::numeric_limits<double>::min()) {}

OpTimer::~OpTimer() { g_timer_destroy(timer_); }

void OpTimer::start() { g_timer_start(timer_); }

void OpTimer::stop() {
  // Reading does not halt the GTimer, so each stop() needs a start() of its own before it.
  double seconds = g_timer_elapsed(timer_, nullptr);
  elapsed_ += seconds;
  if (seconds < shortest_) shortest_ = seconds;
  if (seconds > longest_) longest_ = seconds;
  ++count_;
}

std::string OpTimer::to_string() const {
  // Keeps the average from dividing by 0 and the constructor's starting extremes out of the text.
  if (count_ == 0) return Halcyra::format("%s: no operations", name_.c_str());
  return Halcyra::format("%s: count=%ld elapsed=%.03lfs min/avg/max=%.03lf/%.03lf/%.03lf", name_.c_str(),
                         static_cast<long>(count_), elapsed_, shortest_,
                         elapsed_ / static_cast<double>(count_), longest_);
}
