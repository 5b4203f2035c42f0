#pragma once
// The shadows and highlights adjustments: an intensity and the remap table each kind builds from it
// in its constructor.
#include <memory>

#include "photos/imaging/hsv-transformation.h"

template <class Kind>
class ToneDetailTransformation : public HSVTransformation {
 public:
  static std::shared_ptr<Kind> create(float intensity) { return std::make_shared<Kind>(intensity); }
  bool is_identity() const override { return intensity_ == 0.0f; }
  HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const override { return remap(p); }
  std::shared_ptr<PixelTransformation> copy() const override { return create(intensity_); }
  float get_parameter() const { return intensity_; }

 protected:
  ToneDetailTransformation(PixelTransformationType type, float intensity)
      : HSVTransformation(type), intensity_(intensity) {}

 private:
  float intensity_;
};
