#pragma once
// Per-channel counts of a pixbuf and the small three-colour histogram picture shown above the colour
// sliders, cleaned of the gaps and spikes that 8-bit quantisation leaves. The picture is made once.
#include <array>
#include <memory>
#include <mutex>

#include "photos/imaging/pixbuf-ptr.h"

class RGBHistogram {
 public:
  using Counts = std::array<int, 256>;

  explicit RGBHistogram(GdkPixbuf* pixbuf);
  // Null (with a critical warning) when there is no pixbuf.
  static std::shared_ptr<RGBHistogram> create(GdkPixbuf* pixbuf);

  // 256 x 100, RGB without alpha; the same pixbuf on every call.
  PixbufPtr get_graphic() const;

 private:
  void correct_counts() const;
  void draw() const;

  Counts red_counts_{};
  Counts green_counts_{};
  Counts blue_counts_{};
  mutable Counts qualitative_red_counts_{};
  mutable Counts qualitative_green_counts_{};
  mutable Counts qualitative_blue_counts_{};
  mutable PixbufPtr graphic_;
  mutable std::once_flag graphic_once_;
};
