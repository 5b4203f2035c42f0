/*
 * Builds a matrix whose rows each add up to 1, so greys keep their level; at 16, s is 2, off
 * -0.333 and the diagonal 1.667.
 */
#include "photos/imaging/saturation-transformation.h"

SaturationTransformation::SaturationTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::SATURATION), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float s = parameter_ * 0.0625f + 1.0f;
  float off = (1.0f - s) * 0.3333333f;
  float diagonal = s + off;
  matrix_[0] = matrix_[5] = matrix_[10] = diagonal;
  matrix_[1] = matrix_[2] = matrix_[4] = matrix_[6] = matrix_[8] = matrix_[9] = off;
  identity_ = false;
}
