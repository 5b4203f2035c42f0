#pragma once
// One-step enhancement: a complete bundle of all seven adjustments computed from one image.
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "photos/imaging/pixel-transformation-bundle.h"

namespace AutoEnhance {

// A tone expansion that clips 2 % at each end, or for images with many dark pixels a shadow lift with a
// white-point expansion only. Null (with a critical warning) when there is no pixbuf.
std::shared_ptr<PixelTransformationBundle> create_auto_enhance_adjustments(GdkPixbuf* pixbuf);

}  // namespace AutoEnhance
