#pragma once
// An adjustment that is a 4 x 4 colour matrix in RGB (row-major; the fourth column holds the offsets),
// which a transformer multiplies with its neighbours into one matrix. Tint, temperature, saturation and
// exposure only build their matrix; a copy of any of them is a plain RGBTransformation.
#include <array>

#include "photos/imaging/pixel-transformation.h"

class RGBTransformation : public PixelTransformation {
 public:
  using Matrix = std::array<float, 16>;

  explicit RGBTransformation(PixelTransformationType type);
  static std::shared_ptr<RGBTransformation> create(PixelTransformationType type) {
    return std::make_shared<RGBTransformation>(type);
  }

  PixelFormat get_preferred_format() const override { return PixelFormat::RGB; }
  CompositionMode get_composition_mode() const override { return CompositionMode::RGB_MATRIX; }
  void compose_with(const PixelTransformation& other) override;
  bool is_identity() const override { return identity_; }
  HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const override {
    return transform_pixel_rgb(p.to_rgb()).to_hsv();
  }
  RGBAnalyticPixel transform_pixel_rgb(const RGBAnalyticPixel& p) const override { return apply(p); }
  std::shared_ptr<PixelTransformation> copy() const override;

  const Matrix& get_matrix() const { return matrix_; }
  // The matrix applied without a virtual call, for the transformer's inner loop.
  RGBAnalyticPixel apply(const RGBAnalyticPixel& p) const {
    using ImagingDetail::clamp_unit;
    const Matrix& m = matrix_;
    return RGBAnalyticPixel{clamp_unit(m[0] * p.red + m[1] * p.green + m[2] * p.blue + m[3]),
                            clamp_unit(m[4] * p.red + m[5] * p.green + m[6] * p.blue + m[7]),
                            clamp_unit(m[8] * p.red + m[9] * p.green + m[10] * p.blue + m[11])};
  }

 protected:
  // The four kinds take parameters in -16 .. 16.
  static float clamp_parameter(float x);

  Matrix matrix_;
  bool identity_ = true;
};
