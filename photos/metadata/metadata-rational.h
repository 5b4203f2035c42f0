#pragma once
// An EXIF rational (exposure time, f-number, focal length) as the two stored integers.
#include <cstdint>
#include <string>

struct MetadataRational {
  int32_t numerator = 0;
  int32_t denominator = 0;

  MetadataRational() = default;
  MetadataRational(int32_t numerator, int32_t denominator) : numerator(numerator), denominator(denominator) {}

  // Both parts within 0 to 1000000; a zero denominator counts as valid, a negative part does not.
  bool is_valid() const;
  // "numerator/denominator" for a valid rational, the empty text otherwise.
  std::string to_string() const;

  bool operator==(const MetadataRational&) const = default;
};
