#pragma once
// Hash, equality and order of 64-bit values for the photo program's maps and sorted lists.
#include <cstdint>

// Rotates left by 4 bits and mixes in each of the value's bytes in memory order.
unsigned int64_hash(const int64_t& value);
bool int64_equal(const int64_t& a, const int64_t& b);
// -1, 0 or 1; compares directly, so ids far apart never wrap around into the wrong order.
int int64_compare(const int64_t& a, const int64_t& b);
int uint64_compare(const uint64_t& a, const uint64_t& b);
