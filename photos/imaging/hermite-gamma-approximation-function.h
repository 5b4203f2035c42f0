#pragma once
// The bump 6 t (1 - t)^2 over [0, upper end], 0 outside: shapes how strongly the shadow and highlight
// adjustments act on each tone (most around a third of the range).
class HermiteGammaApproximationFunction {
 public:
  explicit HermiteGammaApproximationFunction(float user_interval_upper);
  float evaluate(float x) const;

 private:
  float x_scale_ = 1.0f;
  float nonzero_interval_upper_ = 1.0f;
};
