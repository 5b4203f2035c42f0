/*
 * Builds the exposure matrix by putting one shared gain on its diagonal; a zero parameter returns
 * early.
 */
#include "photos/imaging/exposure-transformation.h"

ExposureTransformation::ExposureTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::EXPOSURE), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  // For 8 the gain is 24 * 0.03125 + 0.5 = 1.25.
  float k = (parameter_ + 16.0f) * 0.03125f + 0.5f;
  matrix_[0] = matrix_[5] = matrix_[10] = k;
  identity_ = false;
}
