/*
 * Counts a pixbuf's pixels into 256 intensity bins and turns the counts into running fractions,
 * all in the constructor, so that a later lookup is a plain array read. create is the entry that
 * tolerates a null pixbuf; the constructor uses its argument unchecked.
 */
#include "photos/imaging/intensity-histogram.h"

#include <algorithm>

#include "common/log.h"
#include "photos/imaging/analytic-pixel.h"

IntensityHistogram::IntensityHistogram(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<size_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<size_t>(x) * channels;
      HSVAnalyticPixel hsv = RGBAnalyticPixel::init_from_quantized_components(p[0], p[1], p[2]).to_hsv();
      // The product is truncated to the bin below: a value of 0.5 gives 127.5 and counts in bin
      // 127.
      ++counts_[static_cast<int>(255.0 * hsv.value)];
    }
  }
  float pixel_count = static_cast<float>(width) * static_cast<float>(height);
  float running = 0.0f;
  for (int i = 0; i < 256; ++i) {
    probabilities_[i] = static_cast<float>(counts_[i]) / pixel_count;
    running += probabilities_[i];
    // Stored after the bin itself is added, so a level includes its own pixels: with pixels at 0,
    // 0, 255 and 255 the entry is 0.5 from 0 to 254 and 1.0 at 255.
    cumulative_probabilities_[i] = running;
  }
}

std::shared_ptr<IntensityHistogram> IntensityHistogram::create(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("intensity_histogram_new: assertion 'pixbuf != NULL' failed");
    return nullptr;
  }
  return std::make_shared<IntensityHistogram>(pixbuf);
}

float IntensityHistogram::get_cumulative_probability(int level) const {
  return cumulative_probabilities_[std::clamp(level, 0, 255)];
}
