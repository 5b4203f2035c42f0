#pragma once
// One colour adjustment, applied one pixel at a time in the colour space it prefers. Transformations do
// not change after construction (except the private copies a transformer composes), so they are shared.
#include <memory>
#include <string>

#include "photos/imaging/analytic-pixel.h"

enum class PixelFormat { RGB = 0, HSV = 1 };

enum class CompositionMode { NONE = 0, RGB_MATRIX = 1 };

// Also the order in which a bundle applies its adjustments.
enum class PixelTransformationType {
  TONE_EXPANSION = 0,
  SHADOWS = 1,
  HIGHLIGHTS = 2,
  TEMPERATURE = 3,
  TINT = 4,
  SATURATION = 5,
  EXPOSURE = 6,
};

class PixelTransformation {
 public:
  virtual ~PixelTransformation() = default;

  PixelTransformationType get_transformation_type() const { return type_; }
  virtual PixelFormat get_preferred_format() const = 0;
  virtual CompositionMode get_composition_mode() const { return CompositionMode::NONE; }
  // Folds `other` into this one so that applying this equals applying the old this, then other.
  virtual void compose_with(const PixelTransformation& other);
  virtual bool is_identity() const { return true; }
  virtual HSVAnalyticPixel transform_pixel_hsv(const HSVAnalyticPixel& p) const { return p; }
  virtual RGBAnalyticPixel transform_pixel_rgb(const RGBAnalyticPixel& p) const { return p; }
  virtual std::string to_string() const { return "PixelTransformation"; }
  virtual std::shared_ptr<PixelTransformation> copy() const = 0;

 protected:
  explicit PixelTransformation(PixelTransformationType type) : type_(type) {}
  PixelTransformation(const PixelTransformation&) = default;
  PixelTransformation& operator=(const PixelTransformation&) = default;

 private:
  PixelTransformationType type_;
};
