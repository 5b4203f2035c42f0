#pragma once
// The test time seam: every timer made through common/ runs at this scale (1.0 in programs), so tests
// can shorten a 30 s greeting wait or a 60 s auto-commit without changing the code under test.
// Set from the environment (HALCYRA_TIME_SCALE) on first use, or by set_time_scale().
#include <cstdint>

namespace Halcyra {

double time_scale() noexcept;
void set_time_scale(double scale) noexcept;

// `ms` at the current scale, rounded, at least 0.
unsigned scaled_ms(uint64_t ms) noexcept;

}  // namespace Halcyra
