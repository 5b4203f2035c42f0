#pragma once
// Clamping and range tests.
#include <cstdint>

namespace Mirel::Numeric {

constexpr int int_floor(int value, int floor) { return value < floor ? floor : value; }
constexpr int64_t int64_floor(int64_t value, int64_t floor) { return value < floor ? floor : value; }
constexpr int int_ceiling(int value, int ceiling) { return value > ceiling ? ceiling : value; }
constexpr int64_t int64_ceiling(int64_t value, int64_t ceiling) { return value > ceiling ? ceiling : value; }
constexpr unsigned uint_ceiling(unsigned value, unsigned ceiling) { return value > ceiling ? ceiling : value; }

constexpr bool int_in_range_inclusive(int value, int low, int high) { return low <= value && value <= high; }
constexpr bool int64_in_range_inclusive(int64_t value, int64_t low, int64_t high) {
  return low <= value && value <= high;
}
constexpr bool int_in_range_exclusive(int value, int low, int high) { return low < value && value < high; }
constexpr bool int64_in_range_exclusive(int64_t value, int64_t low, int64_t high) {
  return low < value && value < high;
}

// For a non-negative value, the smallest multiple of `unit` not below it. `unit` must be positive.
int int_round_up(int value, int unit);

// -1, 0 or 1, for sorted containers of 64-bit keys.
constexpr int int64_compare(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace Mirel::Numeric
