/*
 * Holds the matrix that the colour adjustments share and multiplies two of them into one. A new
 * object starts as the identity, and identity_ is a flag kept beside the matrix, not worked out
 * from its values.
 */
#include "photos/imaging/rgb-transformation.h"

#include <algorithm>

#include "common/log.h"

namespace {
constexpr RGBTransformation::Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

float RGBTransformation::clamp_parameter(float x) { return std::clamp(x, -16.0f, 16.0f); }

RGBTransformation::RGBTransformation(PixelTransformationType type) : PixelTransformation(type), matrix_(kIdentity) {}

void RGBTransformation::compose_with(const PixelTransformation& other) {
  // The cast below relies on this check.
  if (other.get_composition_mode() != CompositionMode::RGB_MATRIX)
    HLOG_FATAL("RGBTransformation: compose_with( ): 'other' transformation does not support RGB_MATRIX composition mode");
  const auto& o = static_cast<const RGBTransformation&>(other);
  Matrix product{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // The other matrix stands on the left, so this one acts on the pixel first. Nothing is
      // clamped in between: 0.8 through factors 1.5 and 0.5 gives 0.6, where two separate steps
      // would give 0.5.
      for (int k = 0; k < 4; ++k) sum += o.matrix_[i * 4 + k] * matrix_[k * 4 + j];
      product[i * 4 + j] = sum;
    }
  matrix_ = product;
  identity_ = identity_ && o.identity_;
}

std::shared_ptr<PixelTransformation> RGBTransformation::copy() const {
  auto copy = std::make_shared<RGBTransformation>(get_transformation_type());
  copy->matrix_ = matrix_;
  copy->identity_ = identity_;
  return copy;
}
