#pragma once
// Shadows: lifts dark tones, most around a third of the range (intensity effective 0 .. 32).
#include "photos/imaging/hsv-transformation.h"

class ShadowDetailTransformation : public HSVTransformation {
 public:
  explicit ShadowDetailTransformation(float intensity);
  static std::shared_ptr<ShadowDetailTransformation> create(float intensity) {
    return std::make_shared<ShadowDetailTransformation>(intensity);
  }
  bool is_identity() const override { return intensity_ == 0.0f; }
  HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const override { return remap(p); }
  std::shared_ptr<PixelTransformation> copy() const override { return create(intensity_); }
  float get_parameter() const { return intensity_; }

 private:
  float intensity_;
};
