#include "photos/imaging/auto-enhance.h"

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/intensity-histogram.h"
#include "photos/imaging/shadow-detail-transformation.h"

namespace AutoEnhance {

namespace {
constexpr int kShadowDetectLowerBound = 8;
constexpr int kShadowDetectUpperBound = 100;
constexpr float kShadowAggressiveness = 0.4f;
constexpr float kShadowMaxIntensity = 32.0f;

// All pixels at one intensity level: there is no tone range to stretch, and stretching an empty one
// would turn the image black (or white).
bool has_single_level(const IntensityHistogram& h) {
  float total = h.get_cumulative_probability(255);
  int lowest = 0;
  while (lowest < 255 && h.get_cumulative_probability(lowest) == 0.0f) ++lowest;
  int highest = 0;
  while (highest < 255 && h.get_cumulative_probability(highest) != total) ++highest;
  return lowest == highest;
}

// Whether the histogram's 2 % and 98 % points leave a range between them; nearly all pixels at one
// level leave none, and stretching them is no enhancement.
bool has_tone_range(const ExpansionTransformation& clipped) {
  return clipped.get_white_point() > clipped.get_black_point();
}

// Levels apart that the averaged frame's clipped ends must be for its tones to be more than grain.
constexpr int kNoiseFreeToneRange = 8;
constexpr int kNoiseBlock = 8;

// Sensor noise spreads a frame of one tone over a dozen levels or more, which the clipped ends take
// for a range worth stretching: a dark frame would come out bright grey. Averaged over blocks of
// pixels the grain cancels and only the frame's real tones are left to measure.
bool has_tones_beyond_noise(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int block = std::min(kNoiseBlock, std::min(width, height) / 16);
  if (block < 2) return true;  // too small to average: the histogram's own ends decide
  GdkPixbuf* averaged = gdk_pixbuf_scale_simple(pixbuf, width / block, height / block, GDK_INTERP_BILINEAR);
  if (!averaged) return true;
  ExpansionTransformation clipped{IntensityHistogram(averaged)};
  g_object_unref(averaged);
  return clipped.get_white_point() - clipped.get_black_point() >= kNoiseFreeToneRange;
}
// The highest level any pixel has.
int brightest_level(const IntensityHistogram& h) {
  const float total = h.get_cumulative_probability(255);
  int level = 255;
  while (level > 0 && h.get_cumulative_probability(level - 1) == total) --level;
  return level;
}

// At most this much brighter on average, over the three channels, may a dark scene come out that
// already reaches its highlights (a night sky with a lamp or the moon in it): well under twice in
// any one channel.
constexpr double kMaxLitSceneLift = 1.75;
constexpr int kLiftSampleSide = 256;

double mean_level(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) sum += pixels[size_t(y) * stride + size_t(x) * channels + c];
  return sum / (3.0 * width * height);
}

// The white point below the top 2 % stretches the bulk of a dark scene up to the highlights; when the
// scene has highlights of its own far above that point, the bulk would come out as day. There the
// shadow lift and the stretch are both scaled back together until the mean brightness keeps to
// kMaxLitSceneLift, measured on a reduced copy.
void hold_lift_of_lit_scene(GdkPixbuf* pixbuf, PixelTransformationBundle& adjustments, float shadows, int white) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const double scale = std::min(1.0, double(kLiftSampleSide) / std::max(width, height));
  GdkPixbuf* sample = gdk_pixbuf_scale_simple(pixbuf, std::max(1, int(width * scale)), std::max(1, int(height * scale)),
                                              GDK_INTERP_TILES);
  if (!sample) return;
  const double before = mean_level(sample);
  auto lift = [&](double t) {
    adjustments.set(ShadowDetailTransformation::create(float(shadows * t)));
    adjustments.set(ExpansionTransformation::create_from_extrema(0, int(std::lround(255 - (255 - white) * t))));
  };
  auto mean_after = [&](double t) {
    lift(t);
    GdkPixbuf* copy = gdk_pixbuf_copy(sample);
    adjustments.generate_transformer()->transform_pixbuf(copy);
    const double mean = mean_level(copy);
    g_object_unref(copy);
    return mean;
  };
  double low = 0, high = 1;
  if (mean_after(high) > before * kMaxLitSceneLift) {
    for (int step = 0; step < 12; ++step) {
      const double middle = (low + high) / 2;
      (mean_after(middle) > before * kMaxLitSceneLift ? high : low) = middle;
    }
    high = low;
  }
  lift(high);
  g_object_unref(sample);
}
}  // namespace

std::shared_ptr<PixelTransformationBundle> create_auto_enhance_adjustments(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("auto_enhance_create_auto_enhance_adjustments: assertion 'pixbuf != NULL' failed");
    return nullptr;
  }
  auto adjustments = PixelTransformationBundle::create();
  adjustments->set_to_identity();
  IntensityHistogram histogram(pixbuf);
  if (has_single_level(histogram)) return adjustments;

  float c8 = histogram.get_cumulative_probability(kShadowDetectLowerBound);
  float c100 = histogram.get_cumulative_probability(kShadowDetectUpperBound);
  double dark = (c100 - c8) * 100.0;
  double half = (c8 + c100) * 0.5;
  int median = kShadowDetectLowerBound;
  while (median < kShadowDetectUpperBound + 1 && histogram.get_cumulative_probability(median) < half)
    ++median;

  if (dark > 40.0 || (dark > 20.0 && median < 30)) {
    float intensity =
        ((100.0f - static_cast<float>(median)) / 92.0f) * kShadowMaxIntensity * kShadowAggressiveness;
    adjustments->set(ShadowDetailTransformation::create(intensity));
    // The white point below the top 2 % lies under the bulk of the pixels when nearly all of them
    // share one level (a dark frame with a bright dot): that stretch would turn the image white.
    if (has_tone_range(*ExpansionTransformation::create(histogram)) && has_tones_beyond_noise(pixbuf)) {
      int white = 255;
      while (white >= 0 && 1.0f - histogram.get_cumulative_probability(white) <= 0.02) --white;
      adjustments->set(ExpansionTransformation::create_from_extrema(0, white));
      if (brightest_level(histogram) > 2 * std::max(white, 0) + 1)
        hold_lift_of_lit_scene(pixbuf, *adjustments, intensity, white);
    }
  } else {
    auto expansion = ExpansionTransformation::create(histogram);
    // Such a stretch would map most of the image to black, so the tones stay as they are.
    if (has_tone_range(*expansion) && has_tones_beyond_noise(pixbuf)) adjustments->set(expansion);
  }
  return adjustments;
}

}  // namespace AutoEnhance
