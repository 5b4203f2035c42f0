/*
 * Range-checks a rational's two parts and prints it unreduced: 10/2500 stays "10/2500", and 1/-3
 * gives an empty text.
 */
#include "metadata-rational.h"

#include "common/printf.h"

bool MetadataRational::is_valid() const {
  constexpr int32_t limit = 1000000;
  return numerator >= 0 && numerator <= limit && denominator >= 0 && denominator <= limit;
}

std::string MetadataRational::to_string() const {
  return is_valid() ? Halcyra::format("%d/%d", numerator, denominator) : std::string();
}
