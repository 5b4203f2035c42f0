/*
 * Writes only the offset column: at 16 red and green gain 0.165 and blue loses 0.33, so the
 * offsets cancel out.
 */
#include "photos/imaging/temperature-transformation.h"

TemperatureTransformation::TemperatureTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::TEMPERATURE), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float shift = parameter_ * 0.0625f * 0.33f;
  matrix_[3] += 0.5f * shift;
  matrix_[7] += 0.5f * shift;
  matrix_[11] -= shift;
  identity_ = false;
}
