#pragma once
// Width and height with the scaling arithmetic every thumbnail, preview, export and print size uses.
#include <string>

#include "photos/imaging/gdk-types.h"

enum class ScaleConstraint { ORIGINAL = 0, DIMENSIONS = 1, WIDTH = 2, HEIGHT = 3, FILL_VIEWPORT = 4 };

// The display text; empty (with a warning) for a value outside the enumeration.
std::string scale_constraint_to_string(ScaleConstraint constraint);

struct Dimensions {
  int width = 0;
  int height = 0;

  Dimensions() = default;
  // A negative side becomes 0, with a warning.
  Dimensions(int width, int height);

  static Dimensions for_pixbuf(GdkPixbuf* pixbuf);
  static Dimensions for_allocation(const GdkRectangle& allocation);
  static Dimensions for_rectangle(const GdkRectangle& rectangle);

  bool has_area() const { return width > 0 && height > 0; }
  // A lower bound on both sides, whatever the name suggests.
  Dimensions floor(const Dimensions& minimum) const;
  Dimensions with_min(int min_width, int min_height) const;
  Dimensions with_max(int max_width, int max_height) const;
  std::string to_string() const;
  bool equals(const Dimensions& other) const { return width == other.width && height == other.height; }
  bool operator==(const Dimensions& other) const { return equals(other); }
  bool approx_equals(const Dimensions& other, int fudge) const;
  bool approx_scaled(int scale, int fudge) const;
  int major_axis() const;
  int minor_axis() const;
  double get_aspect_ratio() const;
  void get_scale_ratios(const Dimensions& scaled, double* x_scale, double* y_scale) const;

  Dimensions get_scaled_proportional(const Dimensions& viewport) const;
  Dimensions get_scaled_to_fill_viewport(const Dimensions& viewport) const;
  GdkRectangle get_scaled_rectangle(const Dimensions& scaled, const GdkRectangle& rectangle) const;
  Dimensions get_scaled_similar(const Dimensions& original, const Dimensions& target) const;
  Dimensions get_scaled_by_width(int scale) const;
  Dimensions get_scaled_by_height(int scale) const;
  // The larger side becomes `scale`; a smaller image stays as it is unless `scale_up`.
  Dimensions get_scaled(int scale, bool scale_up) const;
  Dimensions get_scaled_by_constraint(int scale, ScaleConstraint constraint) const;
};

namespace ImagingDetail {
// Nearest integer with halves away from zero, then truncated to 32 bits: the rounding of every scaling.
int round_to_int(double value);
}  // namespace ImagingDetail
