/*
 * Holds the out-of-line parts of the pixel types: the fatal stop for a bad hue and the hash codes.
 */
#include "photos/imaging/analytic-pixel.h"

#include "common/log.h"

namespace ImagingDetail {
void bad_hexant() { HLOG_FATAL("bad color hexant in HSV-to-RGB conversion"); }
}  // namespace ImagingDetail

namespace {
unsigned hash3(float a, float b, float c) {
  auto q = [](float v) { return static_cast<unsigned>(static_cast<int>(255.0 * v)); };
  // One byte per component: (1, 0.5, 0) gives 0xFF7F00.
  return (q(a) << 16) + (q(b) << 8) + q(c);
}
}  // namespace

unsigned RGBAnalyticPixel::hash_code() const { return hash3(red, green, blue); }
unsigned HSVAnalyticPixel::hash_code() const { return hash3(hue, saturation, value); }
