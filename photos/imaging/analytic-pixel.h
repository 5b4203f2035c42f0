/*
 * Converts pixels between bytes, unit-range RGB floats and HSV. Values enter through the
 * init_from_ functions, to_hsv and to_rgb cross between the two types, and the quantized_ getters
 * turn RGB back into bytes. The fields are public, and neither to_rgb nor the getters clamp, so
 * code that sets a field directly has to keep it within 0 .. 1.
 */
#pragma once
// Normalised floating-point pixels in RGB and HSV (every component 0 .. 1; a hue of 1 is 360 degrees).
// The conversions are inline: the transformer runs them for every pixel of full-size images.
#include <algorithm>

namespace ImagingDetail {
// 1/255 as its nearest float; bytes are scaled by multiplying, so byte -> float -> byte is exact.
inline constexpr float kByteScale = 0.003921569f;
inline float clamp_unit(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }
[[noreturn]] void bad_hexant();
}  // namespace ImagingDetail

struct HSVAnalyticPixel;

struct RGBAnalyticPixel {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;

  static RGBAnalyticPixel init_from_components(float red, float green, float blue) {
    using ImagingDetail::clamp_unit;
    return RGBAnalyticPixel{clamp_unit(red), clamp_unit(green), clamp_unit(blue)};
  }
  static RGBAnalyticPixel init_from_quantized_components(unsigned char red, unsigned char green, unsigned char blue) {
    using ImagingDetail::kByteScale;
    return RGBAnalyticPixel{red * kByteScale, green * kByteScale, blue * kByteScale};
  }
  static RGBAnalyticPixel init_from_hsv(const HSVAnalyticPixel& p);

  // Truncates rather than rounds: 0.5 gives 127.5 and so 127, and within 0 .. 1 only 1.0 itself
  // reaches 255.
  unsigned char quantized_red() const { return static_cast<unsigned char>(255.0 * red); }
  unsigned char quantized_green() const { return static_cast<unsigned char>(255.0 * green); }
  unsigned char quantized_blue() const { return static_cast<unsigned char>(255.0 * blue); }
  bool equals(const RGBAnalyticPixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
  // Taken from components cut to bytes, whereas equals compares the exact floats: equal pixels
  // share a code, but unequal ones may too.
  unsigned hash_code() const;
  HSVAnalyticPixel to_hsv() const;
};

struct HSVAnalyticPixel {
  float hue = 0.0f;
  float saturation = 0.0f;
  float value = 0.0f;

  static HSVAnalyticPixel init_from_components(float hue, float saturation, float value) {
    using ImagingDetail::clamp_unit;
    return HSVAnalyticPixel{clamp_unit(hue), clamp_unit(saturation), clamp_unit(value)};
  }
  static HSVAnalyticPixel init_from_quantized_components(unsigned char hue, unsigned char saturation,
                                                         unsigned char value) {
    using ImagingDetail::kByteScale;
    return HSVAnalyticPixel{hue * kByteScale, saturation * kByteScale, value * kByteScale};
  }
  static HSVAnalyticPixel init_from_rgb(const RGBAnalyticPixel& p) {
    float max = std::max(p.red, std::max(p.green, p.blue));
    float min = std::min(p.red, std::min(p.green, p.blue));
    HSVAnalyticPixel out;
    out.value = max;
    // Black keeps hue and saturation 0, which avoids dividing by a zero max; a grey stops at the
    // saturation test below, where delta is 0.
    if (max != 0.0f) {
      float delta = max - min;
      out.saturation = delta / max;
      if (out.saturation != 0.0f) {
        float h;
        if (max == p.red)
          h = (p.green - p.blue) / delta;
        else if (max == p.green)
          h = (p.blue - p.red) / delta + 2.0f;
        else
          h = (p.red - p.green) / delta + 4.0f;
        h *= 60.0f;
        // Only the red branch can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.5, so
        // -30, wrapped to 330 and stored as about 0.917.
        if (h < 0.0f) h += 360.0f;
        out.hue = h / 360.0f;
      }
    }
    using ImagingDetail::clamp_unit;
    return HSVAnalyticPixel{clamp_unit(out.hue), clamp_unit(out.saturation), clamp_unit(out.value)};
  }

  RGBAnalyticPixel to_rgb() const {
    float h = hue, s = saturation, v = value;
    if (s == 0.0f) return RGBAnalyticPixel{v, v, v};
    float hh = 360.0f * h;
    // Hue 1 is the same red as hue 0; without this it would give i = 6, which the switch has no
    // case for.
    if (hh == 360.0f) return RGBAnalyticPixel{v, v * (1.0f - s), v * (1.0f - s)};
    hh /= 60.0f;
    int i = static_cast<int>(hh);
    // The position inside the sextant: a hue of 330 degrees gives 5.5, so i is 5 and f 0.5; with s
    // and v at 1, case 5 returns (1, 0, 0.5).
    float f = hh - static_cast<float>(i);
    float pp = (1.0f - s) * v;
    float q = (1.0f - s * f) * v;
    float t = (1.0f - s * (1.0f - f)) * v;
    switch (i) {
      case 0: return RGBAnalyticPixel{v, t, pp};
      case 1: return RGBAnalyticPixel{q, v, pp};
      case 2: return RGBAnalyticPixel{pp, v, t};
      case 3: return RGBAnalyticPixel{pp, q, v};
      case 4: return RGBAnalyticPixel{t, pp, v};
      case 5: return RGBAnalyticPixel{v, pp, q};
      // Reached by an out-of-range hue such as 1.5, which gives i = 9.
      default: ImagingDetail::bad_hexant();
    }
  }
  bool equals(const HSVAnalyticPixel& o) const {
    return hue == o.hue && saturation == o.saturation && value == o.value;
  }
  unsigned hash_code() const;
};

inline RGBAnalyticPixel RGBAnalyticPixel::init_from_hsv(const HSVAnalyticPixel& p) { return p.to_rgb(); }
inline HSVAnalyticPixel RGBAnalyticPixel::to_hsv() const { return HSVAnalyticPixel::init_from_rgb(*this); }
