/*
 * Scales and recolours pixbufs and does the plain arithmetic on rectangles, points and rotated
 * sizes. Scaling runs from scale_pixbuf, which works out the target, to resize_pixbuf, which
 * raises it to the minimum and allocates. The recolouring functions change the caller's pixels in
 * place, and dim_pixbuf combines a saturation change with shift_colors. A null pixbuf is logged
 * and skipped, whereas a pixel layout or angle that a function cannot handle is fatal.
 */
#include "photos/imaging/image-utilities.h"

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "photos/imaging/pixel-transformer.h"
#include "photos/imaging/saturation-transformation.h"

namespace {
double degrees_to_radians(double degrees) { return degrees * (G_PI / 180.0); }
}  // namespace

PixbufPtr resize_pixbuf(GdkPixbuf* pixbuf, Dimensions& resized, GdkInterpType interp) {
  if (!pixbuf) {
    HLOG_WARNING("resize_pixbuf: assertion 'pixbuf != NULL' failed");
    return {};
  }
  // Compared before the minimum is applied, so a 6x6 image asked for at 6x6 comes back as it is,
  // while 7x7 would give 10x10.
  if (Dimensions::for_pixbuf(pixbuf).equals(resized)) return PixbufPtr::share(pixbuf);
  // gdk-pixbuf's scaler leaves artefacts below 10 pixels.
  resized = resized.with_min(10, 10);
  // Returns a new reference, hence adopt rather than share below; when memory runs out, adopt
  // receives the null.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, resized.width, resized.height, interp);
  if (!scaled) HLOG_WARNING("resize_pixbuf: out of memory scaling to %s", resized.to_string().c_str());
  return PixbufPtr::adopt(scaled);
}

PixbufPtr scale_pixbuf(GdkPixbuf* pixbuf, int scale, GdkInterpType interp, bool scale_up) {
  if (!pixbuf) {
    HLOG_WARNING("scale_pixbuf: assertion 'pixbuf != NULL' failed");
    return {};
  }
  // A named local because resize_pixbuf writes the raised size back through its reference.
  Dimensions scaled = Dimensions::for_pixbuf(pixbuf).get_scaled(scale, scale_up);
  return resize_pixbuf(pixbuf, scaled, interp);
}

unsigned char shift_color_byte(int byte, int shift) {
  // Saturates instead of wrapping: 250 + 20 gives 255 and 20 - 30 gives 0.
  return static_cast<unsigned char>(std::clamp(byte + shift, 0, 255));
}

void shift_colors(GdkPixbuf* pixbuf, int red, int green, int blue, int alpha) {
  if (!pixbuf) {
    HLOG_WARNING("shift_colors: assertion 'pixbuf != NULL' failed");
    return;
  }
  // All shifts and the pixel layout are checked before the first byte is written.
  for (int shift : {red, green, blue, alpha})
    if (shift < -255 || shift > 255) HLOG_FATAL("shift_colors: shift %d outside -255 .. 255", shift);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels < 3 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    HLOG_FATAL("shift_colors: the image must be 8-bit RGB with at least three channels");
  // Without a fourth channel the alpha shift becomes 0, and zero shifts are skipped in the loop.
  int shifts[4] = {red, green, blue, channels == 4 ? alpha : 0};
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    // Rows are found by the stride because they may be padded at the end; the size_t product keeps
    // the offset of a very large image from overflowing int.
    guchar* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += channels)
      for (int c = 0; c < std::min(channels, 4); ++c)
        if (shifts[c] != 0) p[c] = shift_color_byte(p[c], shifts[c]);
  }
}

void dim_pixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_WARNING("dim_pixbuf: assertion 'pixbuf != NULL' failed");
    return;
  }
  PixelTransformer transformer;
  transformer.attach_transformation(SaturationTransformation::create(-16.0f));
  transformer.transform_pixbuf(pixbuf);
  // Lowers an opaque alpha of 255 to 155; an image without alpha gets only the saturation change.
  shift_colors(pixbuf, 0, 0, 0, -100);
}

void fix_cairo_pixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_WARNING("fix_cairo_pixbuf: assertion 'pixbuf != NULL' failed");
    return;
  }
  // The loop steps four bytes per pixel, so three-channel data would be misread and overrun.
  if (gdk_pixbuf_get_n_channels(pixbuf) != 4)
    HLOG_FATAL("fix_cairo_pixbuf: the image must have four channels");
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    guchar* p = pixels + static_cast<size_t>(y) * stride;
    // Green and alpha keep their places, and a second call would undo the first.
    for (int x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
  }
}

bool coord_in_rectangle(int x, int y, const GdkRectangle& rect) {
  return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
}

bool rectangles_equal(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string rectangle_to_string(const GdkRectangle& rect) {
  return Halcyra::format("%d,%d %dx%d", rect.x, rect.y, rect.width, rect.height);
}

GdkRectangle clamp_rectangle(const GdkRectangle& original, const Dimensions& max) {
  // Each field is limited on its own, so x 80 with width 50 stays unchanged in a width of 100.
  // std::clamp needs the sides of max to be non-negative.
  return GdkRectangle{std::clamp(original.x, 0, max.width), std::clamp(original.y, 0, max.height),
                      std::clamp(original.width, 0, max.width), std::clamp(original.height, 0, max.height)};
}

GdkPoint scale_point(GdkPoint p, double factor) {
  // Adding a half before the cut rounds non-negative products to the nearest integer: 5 * 0.5
  // becomes 3.
  return GdkPoint{static_cast<int>(p.x * factor + 0.5), static_cast<int>(p.y * factor + 0.5)};
}

GdkPoint add_points(GdkPoint p1, GdkPoint p2) { return GdkPoint{p1.x + p2.x, p1.y + p2.y}; }
GdkPoint subtract_points(GdkPoint p1, GdkPoint p2) { return GdkPoint{p1.x - p2.x, p1.y - p2.y}; }

std::pair<double, double> compute_arb_rotated_size(double src_width, double src_height, double angle) {
  // The enclosing size is the same for either direction of turn, so the sign is dropped. Up to 90
  // degrees sine and cosine are both non-negative, which the sums below need. For 400x300 at 30
  // degrees they give about 496.4 by 459.8.
  double a = std::fabs(degrees_to_radians(angle));
  if (a > G_PI / 2) HLOG_FATAL("compute_arb_rotated_size: angle %g beyond 90 degrees", angle);
  return {src_width * std::cos(a) + src_height * std::sin(a),
          src_width * std::sin(a) + src_height * std::cos(a)};
}
