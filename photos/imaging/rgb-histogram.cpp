/*
 * Counts the levels of red, green and blue and turns them into a small bar picture on first
 * request. The constructor does all the counting, so the pixbuf is not needed afterwards.
 * get_graphic() runs draw() under a once flag, and draw() has correct_counts() derive the cleaned
 * counts before it reads them. The raw counts stay as counted; the mutable members are written
 * only inside that one guarded call.
 */
#include "photos/imaging/rgb-histogram.h"

#include <algorithm>

#include "common/log.h"

namespace {
constexpr int kGraphicWidth = 256;
constexpr int kGraphicHeight = 100;

// Single empty levels between two filled ones take the mean of their neighbours.
RGBHistogram::Counts fill_gaps(const RGBHistogram::Counts& counts) {
  // Neighbours are read from counts, not from out, so a filled level never helps to fill the next:
  // 10, 0, 20 becomes 10, 15, 20, but 10, 0, 0, 20 stays as it is.
  RGBHistogram::Counts out{};
  for (int i = 0; i < 256; ++i) {
    if (i == 0 || i == 255 || counts[i] > 0)
      out[i] = counts[i];
    else if (counts[i - 1] > 0 && counts[i + 1] > 0)
      out[i] = (counts[i - 1] + counts[i + 1]) >> 1;
    else
      out[i] = 0;
  }
  return out;
}

// Single spikes are cut to the mean of their neighbours.
RGBHistogram::Counts remove_spikes(const RGBHistogram::Counts& counts) {
  RGBHistogram::Counts out = counts;
  for (int i = 0; i < 256; ++i) {
    if (counts[i] <= 0) continue;
    if (i == 0) {
      if (counts[1] > 0 && counts[0] > 2 * counts[1]) out[0] = counts[1];
    } else if (i == 255) {
      if (counts[254] > 0 && counts[255] > 2 * counts[254]) out[255] = counts[254];
    } else {
      // With 10, 50, 20 the middle drops to 15; a level between two empty ones drops to 0.
      out[i] = std::min(counts[i], (counts[i - 1] + counts[i + 1]) / 2);
    }
  }
  return out;
}

// The weights of each line add up to its divisor, so a flat run keeps its height. It works in
// place from the ends inwards: for 100 followed by zeros c[0] becomes 50, and c[1] is then
// computed from that 50, giving 11.
void smooth_extremes(RGBHistogram::Counts& c) {
  c[0] = (5 * c[0] + 3 * c[1] + 2 * c[2]) / 10;
  c[1] = (5 * c[1] + 3 * c[0] + 3 * c[2] + 2 * c[3]) / 13;
  c[2] = (2 * c[0] + 3 * c[1] + 5 * c[2] + 3 * c[3] + 2 * c[4]) / 15;
  c[3] = (2 * c[1] + 3 * c[2] + 5 * c[3] + 3 * c[4] + 2 * c[5]) / 15;
  c[4] = (2 * c[2] + 3 * c[3] + 5 * c[4] + 3 * c[5] + 2 * c[6]) / 15;
  c[255] = (5 * c[255] + 3 * c[254] + 2 * c[253]) / 10;
  c[254] = (5 * c[254] + 3 * c[255] + 3 * c[253] + 2 * c[252]) / 13;
  c[253] = (2 * c[255] + 3 * c[254] + 5 * c[253] + 3 * c[252] + 2 * c[251]) / 15;
  c[252] = (2 * c[254] + 3 * c[253] + 5 * c[252] + 3 * c[251] + 2 * c[250]) / 15;
  c[251] = (2 * c[253] + 3 * c[252] + 5 * c[251] + 3 * c[250] + 2 * c[249]) / 15;
}
}  // namespace

RGBHistogram::RGBHistogram(GdkPixbuf* pixbuf) {
  int sample_bytes = gdk_pixbuf_get_bits_per_sample(pixbuf) / 8;
  int pixel_bytes = sample_bytes * gdk_pixbuf_get_n_channels(pixbuf);
  int row_bytes = gdk_pixbuf_get_width(pixbuf) * pixel_bytes;
  int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<size_t>(y) * rowstride;
    for (int offset = 0; offset + 2 * sample_bytes < row_bytes; offset += pixel_bytes) {
      ++red_counts_[row[offset]];
      ++green_counts_[row[offset + sample_bytes]];
      ++blue_counts_[row[offset + 2 * sample_bytes]];
    }
  }
}

std::shared_ptr<RGBHistogram> RGBHistogram::create(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("rgb_histogram_new: assertion 'pixbuf != NULL' failed");
    return nullptr;
  }
  return std::make_shared<RGBHistogram>(pixbuf);
}

void RGBHistogram::correct_counts() const {
  // Gaps must be filled before spikes are cut: in 12, 0, 12, 0, 12 the filled middle level keeps
  // its 12, while cutting first would see two empty neighbours and erase it.
  qualitative_red_counts_ = remove_spikes(fill_gaps(red_counts_));
  qualitative_green_counts_ = remove_spikes(fill_gaps(green_counts_));
  qualitative_blue_counts_ = remove_spikes(fill_gaps(blue_counts_));

  long long sum = 0;
  for (const Counts* c : {&qualitative_red_counts_, &qualitative_green_counts_, &qualitative_blue_counts_})
    for (int v : *c) sum += v;
  // The cap is eight times the mean over the 3 x 256 levels, with the mean rounded down first: a
  // sum of 76800 gives 100 and a cap of 800.
  int cap = static_cast<int>(sum / 768 * 8);
  for (Counts* c : {&qualitative_red_counts_, &qualitative_green_counts_, &qualitative_blue_counts_}) {
    for (int& v : *c) v = std::min(v, cap);
    smooth_extremes(*c);
  }
}

void RGBHistogram::draw() const {
  correct_counts();
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kGraphicWidth, kGraphicHeight);
  if (!picture) {
    HLOG_CRITICAL("out of memory while drawing a histogram");
    return;
  }
  graphic_ = PixbufPtr::adopt(picture);
  int rowstride = gdk_pixbuf_get_rowstride(picture);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  int max = 0;
  for (int i = 0; i < 256; ++i)
    max = std::max({max, qualitative_red_counts_[i], qualitative_green_counts_[i], qualitative_blue_counts_[i]});
  for (int y = 0; y < kGraphicHeight; ++y) std::fill_n(pixels + static_cast<size_t>(y) * rowstride, 3 * kGraphicWidth, 120);
  // Without this return the scale below would divide by zero; the picture stays plain grey.
  if (max == 0) return;
  double scale = 98.0 / max;
  for (int i = 0; i < kGraphicWidth; ++i) {
    int heights[3] = {static_cast<int>(qualitative_red_counts_[i] * scale),
                      static_cast<int>(qualitative_green_counts_[i] * scale),
                      static_cast<int>(qualitative_blue_counts_[i] * scale)};
    int top = std::max({heights[0], heights[1], heights[2]});
    for (int row = kGraphicHeight - 1; row >= kGraphicHeight - top; --row) {
      guchar* p = pixels + static_cast<size_t>(row) * rowstride + static_cast<size_t>(i) * 3;
      // For heights 98, 50 and 0 the bottom row has all three channels bright, rows 98 to 49 red
      // and green, and rows 48 to 2 red alone.
      for (int c = 0; c < 3; ++c) p[c] = row >= kGraphicHeight - 1 - heights[c] ? 210 : 30;
    }
  }
}

PixbufPtr RGBHistogram::get_graphic() const {
  // Concurrent first callers wait here until the picture is finished. A failed allocation also
  // counts as the one run, so the result then stays empty.
  std::call_once(graphic_once_, [this] { draw(); });
  return graphic_;
}
