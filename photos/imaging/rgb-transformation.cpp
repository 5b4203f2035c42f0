#include "photos/imaging/rgb-transformation.h"

#include <algorithm>

#include "common/log.h"

namespace {
constexpr RGBTransformation::Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float clamp_parameter(float x) { return std::clamp(x, -16.0f, 16.0f); }
}  // namespace

RGBTransformation::RGBTransformation(PixelTransformationType type) : PixelTransformation(type), matrix_(kIdentity) {}

void RGBTransformation::compose_with(const PixelTransformation& other) {
  if (other.get_composition_mode() != CompositionMode::RGB_MATRIX)
    HLOG_FATAL("RGBTransformation: compose_with( ): 'other' transformation does not support RGB_MATRIX composition mode");
  const auto& o = static_cast<const RGBTransformation&>(other);
  Matrix product{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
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

TintTransformation::TintTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::TINT), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float shift = parameter_ * 0.0625f * 0.25f;
  matrix_[7] += shift;
  matrix_[3] -= 0.5f * shift;
  matrix_[11] -= 0.5f * shift;
  identity_ = false;
}

TemperatureTransformation::TemperatureTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::TEMPERATURE), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float shift = parameter_ * 0.0625f * 0.33f;
  matrix_[3] += 0.5f * shift;
  matrix_[7] += 0.5f * shift;
  matrix_[11] -= shift;
  identity_ = false;
}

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

ExposureTransformation::ExposureTransformation(float parameter)
    : RGBTransformation(PixelTransformationType::EXPOSURE), parameter_(clamp_parameter(parameter)) {
  if (parameter_ == 0.0f) return;
  float k = (parameter_ + 16.0f) * 0.03125f + 0.5f;
  matrix_[0] = matrix_[5] = matrix_[10] = k;
  identity_ = false;
}
