#pragma once
// An adjustment that works in HSV; tone expansion, shadows and highlights remap the value through a
// 256-entry table. They never compose.
#include <array>

#include "photos/imaging/pixel-transformation.h"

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
