#pragma once
// Highlights: lowers bright tones (only a negative intensity, effective -32 .. 0, acts).
#include "photos/imaging/hsv-transformation.h"

class HighlightDetailTransformation : public HSVTransformation {
 public:
  // Only a negative intensity has an effect: bright tones are lowered.
  explicit HighlightDetailTransformation(float intensity);
  static std::shared_ptr<HighlightDetailTransformation> create(float intensity) {
    return std::make_shared<HighlightDetailTransformation>(intensity);
  }
  bool is_identity() const override { return intensity_ == 0.0f; }
  HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const override { return remap(p); }
  std::shared_ptr<PixelTransformation> copy() const override { return create(intensity_); }
  float get_parameter() const { return intensity_; }

 private:
  float intensity_;
};
