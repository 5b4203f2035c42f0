/*
 * Plain functions over 64-bit values: a hash folded to 32 bits, equality, and three-way orders.
 */
#include "hash-compare.h"

#include <cstring>

unsigned int64_hash(const int64_t& value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  uint32_t hash = 0;
  // On a little-endian machine the value 1 gives 1, then seven rotations: 0x10000000.
  for (unsigned char byte : bytes) hash = ((hash << 4) | (hash >> 28)) ^ byte;
  return hash;
}

bool int64_equal(const int64_t& a, const int64_t& b) { return a == b; }

int int64_compare(const int64_t& a, const int64_t& b) { return a < b ? -1 : a > b ? 1 : 0; }

int uint64_compare(const uint64_t& a, const uint64_t& b) { return a < b ? -1 : a > b ? 1 : 0; }
