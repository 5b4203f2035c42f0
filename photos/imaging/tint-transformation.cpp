/*
 * Turns the tint parameter into offsets that cancel out: 16 adds 0.25 to one entry, takes 0.125
 * from two.
 */
#include "photos/imaging/tint-transformation.h"

TintTransformation::TintTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::TINT), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float shift = parameter_ * 0.0625f * 0.25f;
  matrix_[7] += shift;
  matrix_[3] -= 0.5f * shift;
  matrix_[11] -= 0.5f * shift;
  identity_ = false;
}
