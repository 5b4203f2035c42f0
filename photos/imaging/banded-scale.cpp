/*
 * Splits one large scaling job into horizontal bands of rows that write to disjoint parts of one
 * shared target. Small jobs, copies at the same size and machines with few cores take the single
 * call instead.
 */
#include "photos/imaging/banded-scale.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Below this many pixels made, the threads cost more than they save.
constexpr long kBandedFrom = 1L << 18;
constexpr int kMostBands = 8;

}  // namespace

PixbufPtr scale_pixbuf_in_bands(const GdkPixbuf* source, int width, int height, GdkInterpType interp) {
  // An unknown core count is reported as 0 and becomes 1 band here; 6 cores give 5.
  const int bands = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, kMostBands);
  if (bands == 1 || long(width) * height < kBandedFrom || height < 2 * bands ||
      (width == gdk_pixbuf_get_width(source) && height == gdk_pixbuf_get_height(source)))
    return PixbufPtr::adopt(gdk_pixbuf_scale_simple(source, width, height, interp));
  // What gdk_pixbuf_scale_simple makes and how it scales into it.
  GdkPixbuf* target = gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(source), 8, width, height);
  if (!target) return {};
  const double sx = double(width) / gdk_pixbuf_get_width(source),
               sy = double(height) / gdk_pixbuf_get_height(source);
  auto band = [&](int i) {
    // Ten rows in three bands split as 0-3, 3-6 and 6-10, with no gap or overlap.
    const int top = height * i / bands, bottom = height * (i + 1) / bands;
    gdk_pixbuf_scale(source, target, 0, top, width, bottom - top, 0, 0, sx, sy, interp);
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < bands; ++i) threads.emplace_back(band, i);
  // The calling thread does the first band itself.
  band(0);
  for (std::thread& thread : threads) thread.join();
  return PixbufPtr::adopt(target);
}
