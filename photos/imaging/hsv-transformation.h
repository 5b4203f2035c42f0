#pragma once
// The adjustments that remap the HSV value through a 256-entry table: tone expansion (black and white
// points), shadows and highlights. They never compose.
#include <array>
#include <string>

#include "photos/imaging/pixel-transformation.h"

class IntensityHistogram;

class HSVTransformation : public PixelTransformation {
 public:
  using Table = std::array<float, 256>;

  PixelFormat get_preferred_format() const override { return PixelFormat::HSV; }
  RGBAnalyticPixel transform_pixel_rgb(const RGBAnalyticPixel& p) const override {
    return transform_pixel_hsv(p.to_hsv()).to_rgb();
  }
  // The remap table of the three kinds, or null; lets the transformer's inner loop skip virtual calls.
  const Table* get_remap_table() const { return has_table_ ? &table_ : nullptr; }
  // Hue and saturation pass; the value is looked up by its level.
  static HSVAnalyticPixel remap(const Table& table, const HSVAnalyticPixel& p) {
    return HSVAnalyticPixel{p.hue, p.saturation,
                            ImagingDetail::clamp_unit(table[static_cast<int>(255.0 * p.value)])};
  }

 protected:
  explicit HSVTransformation(PixelTransformationType type) : PixelTransformation(type) {}
  HSVAnalyticPixel remap(const HSVAnalyticPixel& p) const { return remap(table_, p); }

  Table table_{};
  bool has_table_ = false;
};

class ExpansionTransformation : public HSVTransformation {
 public:
  // Clips 2 % of the histogram's pixels at each end.
  explicit ExpansionTransformation(const IntensityHistogram& histogram);
  ExpansionTransformation(int black_point, int white_point);
  static std::shared_ptr<ExpansionTransformation> create(const IntensityHistogram& histogram) {
    return std::make_shared<ExpansionTransformation>(histogram);
  }
  static std::shared_ptr<ExpansionTransformation> create_from_extrema(int black_point, int white_point) {
    return std::make_shared<ExpansionTransformation>(black_point, white_point);
  }
  // Reads the "{ black, white }" form of to_string; damaged text gives the identity expansion.
  static std::shared_ptr<ExpansionTransformation> create_from_string(const std::string& encoded_transformation);

  bool is_identity() const override { return black_point_ == 0 && white_point_ == 255; }
  HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const override { return remap(p); }
  std::string to_string() const override;
  std::shared_ptr<PixelTransformation> copy() const override;
  int get_black_point() const { return black_point_; }
  int get_white_point() const { return white_point_; }

 private:
  void set_extrema(int black_point, int white_point);
  void build_table();

  int black_point_ = 0;
  int white_point_ = 255;
};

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
