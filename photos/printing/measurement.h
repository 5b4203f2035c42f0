#pragma once
// A length with its unit, as print sizes and the custom content size are given.

enum class MeasurementUnit { INCHES = 0, CENTIMETERS = 1 };

struct Measurement {
  double value = 0;
  MeasurementUnit unit = MeasurementUnit::INCHES;

  Measurement() = default;
  Measurement(double value, MeasurementUnit unit) : value(value), unit(unit) {}

  Measurement convert_to(MeasurementUnit to) const;
  // The right-hand side is converted into this unit first.
  bool is_less_than(const Measurement& rhs) const;
  bool is_greater_than(const Measurement& rhs) const;
};
