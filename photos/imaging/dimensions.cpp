/*
 * Keeps a width and height and derives scaled sizes from them. The scaling functions compute a
 * ratio in floating point, round through round_to_int and mostly finish with floor(1, 1), so that
 * a very thin picture does not lose a side. They divide by the current or original sides, so those
 * must not be zero. get_scaled and get_scaled_by_constraint only choose between scaling by width
 * and by height.
 */
#include "photos/imaging/dimensions.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/log.h"

namespace ImagingDetail {
// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. The result has to fit an int.
int round_to_int(double value) { return static_cast<int>(std::round(value)); }
}  // namespace ImagingDetail

using ImagingDetail::round_to_int;

std::string scale_constraint_to_string(ScaleConstraint constraint) {
  switch (constraint) {
    case ScaleConstraint::ORIGINAL: return g_dgettext("halcyra-photos", "Original size");
    case ScaleConstraint::DIMENSIONS: return g_dgettext("halcyra-photos", "Width or height");
    case ScaleConstraint::WIDTH: return g_dgettext("halcyra-photos", "Width");
    case ScaleConstraint::HEIGHT: return g_dgettext("halcyra-photos", "Height");
    case ScaleConstraint::FILL_VIEWPORT: return "Fill Viewport";
  }
  // The switch has no default, so a value outside the enumeration lands here and yields an empty
  // string.
  HLOG_WARNING("should not be reached: scale constraint %d", static_cast<int>(constraint));
  return {};
}

Dimensions::Dimensions(int width, int height) : width(width), height(height) {
  // Negative sides are raised to 0, not rejected, so a caller can still receive a size with a zero
  // side.
  if (width < 0 || height < 0) {
    HLOG_WARNING("Tried to construct a Dimensions object with negative width or height - forcing sensible default values.");
    this->width = std::max(width, 0);
    this->height = std::max(height, 0);
  }
}

Dimensions Dimensions::for_pixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("dimensions_for_pixbuf: assertion 'pixbuf != NULL' failed");
    return {};
  }
  return Dimensions(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
}

Dimensions Dimensions::for_allocation(const GdkRectangle& allocation) {
  return Dimensions(allocation.width, allocation.height);
}

Dimensions Dimensions::for_rectangle(const GdkRectangle& rectangle) {
  return Dimensions(rectangle.width, rectangle.height);
}

// A lower bound for each side separately, not a rounding: 300x0 with a minimum of 1x1 becomes
// 300x1. The proportions may change.
Dimensions Dimensions::floor(const Dimensions& minimum) const {
  return Dimensions(std::max(width, minimum.width), std::max(height, minimum.height));
}

Dimensions Dimensions::with_min(int min_width, int min_height) const {
  return Dimensions(std::max(width, min_width), std::max(height, min_height));
}

Dimensions Dimensions::with_max(int max_width, int max_height) const {
  return Dimensions(std::min(width, max_width), std::min(height, max_height));
}

std::string Dimensions::to_string() const { return Halcyra::format("%dx%d", width, height); }

bool Dimensions::approx_equals(const Dimensions& other, int fudge) const {
  return std::abs(width - other.width) <= fudge && std::abs(height - other.height) <= fudge;
}

// Only an upper limit; a much smaller size passes too.
bool Dimensions::approx_scaled(int scale, int fudge) const {
  return width <= scale + fudge && height <= scale + fudge;
}

int Dimensions::major_axis() const { return std::max(width, height); }
int Dimensions::minor_axis() const { return std::min(width, height); }
double Dimensions::get_aspect_ratio() const { return static_cast<double>(width) / height; }

void Dimensions::get_scale_ratios(const Dimensions& scaled, double* x_scale, double* y_scale) const {
  if (x_scale) *x_scale = static_cast<double>(scaled.width) / width;
  if (y_scale) *y_scale = static_cast<double>(scaled.height) / height;
}

// The smaller ratio decides, so the whole picture fits. 6000x4000 in 300x300 has ratios 0.05 and
// 0.075 and becomes 300x200. The deciding side is copied from the viewport, which spares it any
// rounding error.
Dimensions Dimensions::get_scaled_proportional(const Dimensions& viewport) const {
  double x_ratio = static_cast<double>(viewport.width) / width;
  double y_ratio = static_cast<double>(viewport.height) / height;
  Dimensions scaled;
  if (y_ratio > x_ratio)
    scaled = Dimensions(viewport.width, round_to_int(x_ratio * height));
  else
    scaled = Dimensions(round_to_int(width * y_ratio), viewport.height);
  g_assert(scaled.height <= viewport.height);
  g_assert(scaled.width <= viewport.width);
  // Applied after the checks: 10000x10 in 100x100 rounds to a height of 0, which is raised to 1.
  return scaled.floor(Dimensions(1, 1));
}

// The result covers the viewport and may stick out on one side. If just one side is too short,
// that side decides: 50x200 for 100x100 becomes 100x400. Otherwise the larger ratio does: 200x400
// becomes 100x200.
Dimensions Dimensions::get_scaled_to_fill_viewport(const Dimensions& viewport) const {
  double x_ratio = static_cast<double>(viewport.width) / width;
  double y_ratio = static_cast<double>(viewport.height) / height;
  bool narrower = width < viewport.width;
  bool lower = height < viewport.height;
  Dimensions scaled;
  if (narrower && !lower)
    scaled = Dimensions(viewport.width, round_to_int(height * x_ratio));
  else if (lower && !narrower)
    scaled = Dimensions(round_to_int(width * y_ratio), viewport.height);
  else {
    double ratio = std::max(x_ratio, y_ratio);
    scaled = Dimensions(round_to_int(width * ratio), round_to_int(height * ratio));
  }
  return scaled.floor(Dimensions(1, 1));
}

GdkRectangle Dimensions::get_scaled_rectangle(const Dimensions& scaled, const GdkRectangle& rectangle) const {
  double x_ratio = 0, y_ratio = 0;
  get_scale_ratios(scaled, &x_ratio, &y_ratio);
  GdkRectangle result;
  result.x = round_to_int(rectangle.x * x_ratio);
  result.y = round_to_int(rectangle.y * y_ratio);
  // The position may round to 0, but the rectangle keeps at least one pixel each way.
  result.width = std::max(round_to_int(rectangle.width * x_ratio), 1);
  result.height = std::max(round_to_int(rectangle.height * y_ratio), 1);
  return result;
}

// Applies to this size the ratio that fits original into target. With 6000x4000 into 600x600 the
// ratio is 0.1, so 3000x1000 becomes 300x100.
Dimensions Dimensions::get_scaled_similar(const Dimensions& original, const Dimensions& target) const {
  double ratio = std::min(static_cast<double>(target.width) / original.width,
                          static_cast<double>(target.height) / original.height);
  return Dimensions(round_to_int(width * ratio), round_to_int(height * ratio)).floor(Dimensions(1, 1));
}

// The width is exactly scale and only the height is rounded: 6000x4000 at 1024 gives 1024x683.
Dimensions Dimensions::get_scaled_by_width(int scale) const {
  g_assert(scale > 0);
  double ratio = static_cast<double>(scale) / width;
  return Dimensions(scale, round_to_int(ratio * height)).floor(Dimensions(1, 1));
}

Dimensions Dimensions::get_scaled_by_height(int scale) const {
  g_assert(scale > 0);
  double ratio = static_cast<double>(scale) / height;
  return Dimensions(round_to_int(ratio * width), scale).floor(Dimensions(1, 1));
}

Dimensions Dimensions::get_scaled(int scale, bool scale_up) const {
  g_assert(scale > 0);
  // Returns the size unchanged only when both sides are below scale: 800x600 at 1024 stays as it
  // is.
  if (!scale_up && width < scale && height < scale) return *this;
  // The longer side becomes scale. A square goes by height, with the same result.
  return width > height ? get_scaled_by_width(scale) : get_scaled_by_height(scale);
}

Dimensions Dimensions::get_scaled_by_constraint(int scale, ScaleConstraint constraint) const {
  switch (constraint) {
    case ScaleConstraint::ORIGINAL: return *this;
    // Also sets the longer side to scale, but unlike get_scaled it has no way to refuse enlarging.
    case ScaleConstraint::DIMENSIONS: return width < height ? get_scaled_by_height(scale) : get_scaled_by_width(scale);
    case ScaleConstraint::WIDTH: return get_scaled_by_width(scale);
    case ScaleConstraint::HEIGHT: return get_scaled_by_height(scale);
    default: break;
  }
  // FILL_VIEWPORT ends up here too, since one number cannot describe a viewport. No return
  // follows, so HLOG_FATAL must not come back.
  HLOG_FATAL("Bad constraint: %d", static_cast<int>(constraint));
}
