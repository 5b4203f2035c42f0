#include "mail/client/util/util-random.h"

#include <glib.h>

std::string random_string(std::size_t length) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz";
  std::string out(length, 'a');
  // The upper bound is exclusive, so the index stays within 0 to 25 and misses the terminator.
  for (auto& c : out) c = letters[g_random_int_range(0, 26)];
  return out;
}
