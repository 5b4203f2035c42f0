// The helpers of image-utilities.h that draw through cairo or parse colours through GDK. They are
// apart from the pixel and geometry helpers so that code which only reads and scales pictures (the
// format readers, interrogation, import) links neither library: a process of it loads some fifty
// fewer libraries, most of its start.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "photos/imaging/image-utilities.h"

namespace {
double degrees_to_radians(double degrees) { return degrees * (G_PI / 180.0); }
}  // namespace

bool is_color_parsable(const std::string& text) {
  // Only a scratch output: the answer is whether the parse succeeded.
  GdkColor color;
  // The legacy parser is the narrower of the two: what it accepts, the RGBA parser accepts too.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gdk_color_parse(text.c_str(), &color);
  // Must stay paired with the opening macro even after a return, because the two save and restore
  // the compiler's warning state, not anything at run time.
  G_GNUC_END_IGNORE_DEPRECATIONS
}

GdkRGBA parse_color(const std::string& text) { return fetch_color(text); }

GdkRGBA fetch_color(const std::string& text) {
  GdkRGBA rgba;
  // A failed parse leaves no usable colour in rgba, so the return below relies on the fatal log
  // not coming back.
  if (!gdk_rgba_parse(&rgba, text.c_str())) HLOG_FATAL("Can't parse color %s", text.c_str());
  return rgba;
}

void set_source_color_from_string(cairo_t* ctx, const std::string& text) {
  if (!ctx) {
    HLOG_WARNING("set_source_color_from_string: assertion 'ctx != NULL' failed");
    return;
  }
  GdkRGBA rgba = fetch_color(text);
  cairo_set_source_rgba(ctx, rgba.red, rgba.green, rgba.blue, rgba.alpha);
}

void context_rounded_corners(cairo_t* ctx, const Dimensions& dim, GdkPoint origin, double radius_proportion) {
  if (!ctx) {
    HLOG_WARNING("context_rounded_corners: assertion 'ctx != NULL' failed");
    return;
  }
  // The radius is the shorter side divided by this, so a larger proportion means sharper corners.
  // The lower bound of 2 keeps the radius within half the shorter side, so the arcs cannot
  // overlap: a 200x100 area gets radius 10 at 10, and 50 at 1, which is read as 2.
  double proportion = std::clamp(radius_proportion, 2.0, 100.0);
  double r = dim.minor_axis() / proportion;
  double x = origin.x, y = origin.y, w = dim.width, h = dim.height;
  cairo_new_path(ctx);
  cairo_move_to(ctx, x, y);
  // cairo joins the current point to the start of each arc with a line, which is how the straight
  // edges arise. With y pointing down, growing angles run clockwise: top right, bottom right,
  // bottom left, top left. The start at the square corner only doubles back along the top edge, so
  // that corner is still rounded.
  cairo_arc(ctx, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(ctx, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(ctx, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(ctx, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  // Closes the path, intersects it with the clip already set and clears it. The clip stays on the
  // context until the caller restores an earlier state.
  cairo_clip(ctx);
}

void draw_rounded_corners_filled(cairo_t* ctx, const Dimensions& dim, GdkPoint origin,
                                 double radius_proportion) {
  if (!ctx) {
    HLOG_WARNING("draw_rounded_corners_filled: assertion 'ctx != NULL' failed");
    return;
  }
  context_rounded_corners(ctx, dim, origin, radius_proportion);
  // Paints the context's current source through the clip, so the caller sets the source first; the
  // clip remains afterwards.
  cairo_paint(ctx);
}

PixbufPtr rotate_arb(GdkPixbuf* source_pixbuf, double angle) {
  if (!source_pixbuf) {
    HLOG_WARNING("rotate_arb: assertion 'source_pixbuf != NULL' failed");
    return {};
  }
  // No drawing at angle zero: the source itself goes through share, while other angles give a
  // newly allocated image.
  if (angle == 0.0) return PixbufPtr::share(source_pixbuf);
  int source_width = gdk_pixbuf_get_width(source_pixbuf);
  int source_height = gdk_pixbuf_get_height(source_pixbuf);
  auto [rotated_width, rotated_height] = compute_arb_rotated_size(source_width, source_height, angle);
  int width = static_cast<int>(std::round(rotated_width));
  int height = static_cast<int>(std::round(rotated_height));
  // Has alpha even for an opaque source, because both cairo formats used below take four bytes per
  // pixel and fix_cairo_pixbuf insists on four channels.
  PixbufPtr dest = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
  if (!dest) {
    HLOG_WARNING("rotate_arb: out of memory for a %dx%d image", width, height);
    return {};
  }
  cairo_format_t format = gdk_pixbuf_get_has_alpha(source_pixbuf) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  // The surface draws straight into dest's memory, so dest must outlive it and its own rowstride
  // must be passed.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      gdk_pixbuf_get_pixels(dest.get()), format, width, height, gdk_pixbuf_get_rowstride(dest.get()));
  cairo_t* ctx = cairo_create(surface);
  // The opaque black ground colours the corners outside the picture. It also makes every ARGB32
  // pixel end up opaque, so cairo's premultiplied colours equal plain ones and swapping bytes is
  // enough afterwards.
  cairo_set_source_rgba(ctx, 0.0, 0.0, 0.0, 1.0);
  cairo_rectangle(ctx, 0, 0, width, height);
  cairo_fill(ctx);
  // Transformations act on the picture in reverse order of these calls: its centre moves to the
  // origin, it is turned there, then it moves to the centre of dest.
  cairo_translate(ctx, width / 2, height / 2);
  cairo_rotate(ctx, degrees_to_radians(angle));
  cairo_translate(ctx, -(source_width / 2), -(source_height / 2));
  gdk_cairo_set_source_pixbuf(ctx, source_pixbuf, 0, 0);
  // The filter belongs to the current source pattern, so it has to be set after the pixbuf becomes
  // the source.
  cairo_pattern_set_filter(cairo_get_source(ctx), CAIRO_FILTER_BEST);
  cairo_paint(ctx);
  cairo_destroy(ctx);
  // Pending drawing must reach the memory before the bytes are changed directly below.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  fix_cairo_pixbuf(dest.get());
  // Drawn without alpha, the fourth byte is the drawing's to leave as it likes (at right angles it is
  // left 0); an opaque picture over opaque black is opaque.
  if (format == CAIRO_FORMAT_RGB24) {
    guchar* pixels = gdk_pixbuf_get_pixels(dest.get());
    const int stride = gdk_pixbuf_get_rowstride(dest.get());
    for (int y = 0; y < height; ++y) {
      guchar* p = pixels + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) p[x * 4 + 3] = 255;
    }
  }
  return dest;
}

// Maps a point of the unrotated picture to the rotated one by the same three steps as rotate_arb,
// or back when invert is set. In a 100x50 picture turned by 90 degrees, (0, 0) lands at about (50,
// 0), the top right corner.
GdkPoint rotate_point_arb(GdkPoint source_point, int img_w, int img_h, double angle, bool invert) {
  if (angle == 0.0) return source_point;
  auto [rotated_width, rotated_height] = compute_arb_rotated_size(img_w, img_h, angle);
  cairo_matrix_t matrix;
  cairo_matrix_init_identity(&matrix);
  cairo_matrix_translate(&matrix, rotated_width / 2, rotated_height / 2);
  cairo_matrix_rotate(&matrix, degrees_to_radians(angle));
  cairo_matrix_translate(&matrix, -(img_w / 2), -(img_h / 2));
  if (invert) cairo_matrix_invert(&matrix);
  double x = source_point.x, y = source_point.y;
  cairo_matrix_transform_point(&matrix, &x, &y);
  // The cast cuts toward zero instead of rounding, so 12.9 becomes 12 and -0.5 becomes 0.
  return GdkPoint{static_cast<int>(x), static_cast<int>(y)};
}

GdkPoint derotate_point_arb(GdkPoint source_point, int img_w, int img_h, double angle) {
  return rotate_point_arb(source_point, img_w, img_h, angle, true);
}

// Takes a box in rotated coordinates, turns its corners back into picture coordinates, and
// measures there how far they pass each picture edge. The overshoot times the cosine of the angle
// is the correction for the matching side of the box.
Box clamp_inside_rotated_image(const Box& src, int img_w, int img_h, double angle_deg, bool preserve_geom) {
  GdkPoint top_left = derotate_point_arb(GdkPoint{src.left, src.top}, img_w, img_h, angle_deg);
  GdkPoint top_right = derotate_point_arb(GdkPoint{src.right, src.top}, img_w, img_h, angle_deg);
  GdkPoint bottom_left = derotate_point_arb(GdkPoint{src.left, src.bottom}, img_w, img_h, angle_deg);
  GdkPoint bottom_right = derotate_point_arb(GdkPoint{src.right, src.bottom}, img_w, img_h, angle_deg);
  double c = std::cos(degrees_to_radians(angle_deg));

  int top_offset = 0, bottom_offset = 0, left_offset = 0, right_offset = 0;
  int min_top = std::min(top_left.y, top_right.y);
  // Top and left corrections are positive and bottom and right ones negative, so each points
  // inward. At 30 degrees a corner at -10 gives 10 * 0.866, cut to 8.
  if (min_top < 0) top_offset = static_cast<int>(-min_top * c);
  int max_bottom = std::max(bottom_left.y, bottom_right.y);
  if (max_bottom > img_h) bottom_offset = static_cast<int>((img_h - max_bottom) * c);
  int min_left = std::min(top_left.x, bottom_left.x);
  if (min_left < 0) left_offset = static_cast<int>(-min_left * c);
  int max_right = std::max(top_right.x, bottom_right.x);
  if (max_right > img_w) right_offset = static_cast<int>((img_w - max_right) * c);

  // With preserve_geom the corrections of opposite sides add up to one shift, so 8 from the left
  // and -5 from the right move the box by 3. Otherwise each side moves by its own correction and
  // the box may change size.
  if (preserve_geom) return src.get_offset(left_offset + right_offset, top_offset + bottom_offset);
  return Box(src.left + left_offset, src.top + top_offset, src.right + right_offset,
             src.bottom + bottom_offset);
}
