/*
 * Keeps one scale for the whole process in a function-local static, filled from the environment on
 * first use, and multiplies timer lengths by it. Negative or non-finite scales never get in.
 */
#include "common/time-scale.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Halcyra {

namespace {
std::atomic<double>& scale_slot() {
  static std::atomic<double> scale = [] {
    const char* env = std::getenv("HALCYRA_TIME_SCALE");
    double v = env ? std::strtod(env, nullptr) : 1.0;
    return (std::isfinite(v) && v >= 0.0) ? v : 1.0;
  }();
  return scale;
}
}  // namespace

double time_scale() noexcept { return scale_slot().load(std::memory_order_relaxed); }

void set_time_scale(double scale) noexcept {
  if (std::isfinite(scale) && scale >= 0.0) scale_slot().store(scale, std::memory_order_relaxed);
}

unsigned scaled_ms(uint64_t ms) noexcept {
  double v = std::round(static_cast<double>(ms) * time_scale());
  if (v <= 0.0) return 0;
  // Clamped before the cast, because converting a double beyond the range of unsigned is undefined
  // behaviour.
  if (v >= static_cast<double>(std::numeric_limits<unsigned>::max())) return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(v);
}

}  // namespace Halcyra
