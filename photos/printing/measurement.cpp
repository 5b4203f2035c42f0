/*
 * Conversion multiplies by one of two constant factors, and both comparisons go through it: 1 in.
 * against 2.5 cm compares 1 with about 0.984.
 */
#include "photos/printing/measurement.h"

namespace {
constexpr double CENTIMETERS_PER_INCH = 2.54;
constexpr double INCHES_PER_CENTIMETER = 0.39370078740157477;
}  // namespace

Measurement Measurement::convert_to(MeasurementUnit to) const {
  if (unit == to) return *this;
  if (to == MeasurementUnit::CENTIMETERS) return {value * CENTIMETERS_PER_INCH, to};
  return {value * INCHES_PER_CENTIMETER, to};
}

bool Measurement::is_less_than(const Measurement& rhs) const { return value < rhs.convert_to(unit).value; }

bool Measurement::is_greater_than(const Measurement& rhs) const { return value > rhs.convert_to(unit).value; }
