#pragma once
// Tone expansion: levels at or below the black point become 0, at or above the white point 1,
// and those between are stretched linearly.
#include <string>

#include "photos/imaging/hsv-transformation.h"

class IntensityHistogram;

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
