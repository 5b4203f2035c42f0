#pragma once
// Counts of the intensity (the largest channel) of a pixbuf's pixels and their cumulative distribution,
// from which the tone expansion picks its black and white points. Immutable once counted.
#include <array>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

class IntensityHistogram {
 public:
  explicit IntensityHistogram(GdkPixbuf* pixbuf);
  // Null (with a critical warning) when there is no pixbuf.
  static std::shared_ptr<IntensityHistogram> create(GdkPixbuf* pixbuf);

  // The fraction of pixels at most at `level`, clamped into 0 .. 255.
  float get_cumulative_probability(int level) const;

 private:
  std::array<int, 256> counts_{};
  std::array<float, 256> probabilities_{};
  std::array<float, 256> cumulative_probabilities_{};
};
