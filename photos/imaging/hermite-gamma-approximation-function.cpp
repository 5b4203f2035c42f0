/*
 * Stores the interval's upper end, held to 0.1 .. 1, with its reciprocal, so that evaluate needs
 * one multiplication to bring x to t in 0 .. 1.
 */
#include "photos/imaging/hermite-gamma-approximation-function.h"

#include "photos/imaging/analytic-pixel.h"

HermiteGammaApproximationFunction::HermiteGammaApproximationFunction(float user_interval_upper) {
  if (user_interval_upper > 1.0f) {
    nonzero_interval_upper_ = 1.0f;
    x_scale_ = 1.0f;
  } else if (user_interval_upper < 0.1f) {
    nonzero_interval_upper_ = 0.1f;
    x_scale_ = 10.0f;
  } else {
    nonzero_interval_upper_ = user_interval_upper;
    x_scale_ = 1.0f / user_interval_upper;
  }
}

float HermiteGammaApproximationFunction::evaluate(float x) const {
  if (x < 0.0f || x > nonzero_interval_upper_) return 0.0f;
  float t = x * x_scale_;
  float t2 = t * t;
  // At t = 1/3 the bracket is 4/27, so the result is about 0.89.
  return ImagingDetail::clamp_unit((t + (t * t2 - 2.0f * t2)) * 6.0f);
}
