#include "photos/imaging/expansion-transformation.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/log.h"
#include "common/printf.h"
#include "photos/imaging/intensity-histogram.h"

namespace {
// The two points of a stored "{ %d, %d }", or none when the text is not two integers (with an
// optional sign) in that shape. Values beyond int saturate; the caller refuses them as out of range.
std::optional<std::pair<long, long>> parse_points(const std::string& text) {
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  };
  auto take = [&](char c) {
    skip_blanks();
    if (pos < text.size() && text[pos] == c) ++pos;
  };
  auto number = [&]() -> std::optional<long> {
    skip_blanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    const size_t start = pos;
    long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      value = std::min(value * 10 + (text[pos] - '0'), 1000000L);
      ++pos;
    }
    if (pos == start) return std::nullopt;
    return negative ? -value : value;
  };
  take('{');
  auto black = number();
  take(',');
  auto white = black ? number() : std::nullopt;
  take('}');
  skip_blanks();
  if (!white || pos != text.size()) return std::nullopt;
  return std::make_pair(*black, *white);
}
}  // namespace

ExpansionTransformation::ExpansionTransformation(const IntensityHistogram& histogram)
    : HSVTransformation(PixelTransformationType::TONE_EXPANSION) {
  int black = 0;
  while (black < 255 && histogram.get_cumulative_probability(black) < 0.02) ++black;
  int white = 255;
  while (white >= 1 && histogram.get_cumulative_probability(white) > 0.98) --white;
  // Used as the histogram gives them: not pulled apart like extrema.
  black_point_ = black;
  white_point_ = white;
  build_table();
}

ExpansionTransformation::ExpansionTransformation(int black_point, int white_point)
    : HSVTransformation(PixelTransformationType::TONE_EXPANSION) {
  set_extrema(black_point, white_point);
  build_table();
}

std::shared_ptr<ExpansionTransformation> ExpansionTransformation::create_from_string(
    const std::string& encoded_transformation) {
  auto points = parse_points(encoded_transformation);
  // Points outside the 256 levels, or a black point above the white one, are not something this
  // program stores: read as they stand they would make the photo black or cut it to two tones, so
  // damaged text is read as no adjustment at all.
  if (!points || points->first < 0 || points->first > 255 || points->second < 0 || points->second > 255 ||
      points->first > points->second) {
    HLOG_WARNING("Tone expansion \"%s\" is damaged; the photo is shown without it",
                 encoded_transformation.c_str());
    return create_from_extrema(0, 255);
  }
  return create_from_extrema(static_cast<int>(points->first), static_cast<int>(points->second));
}

std::shared_ptr<PixelTransformation> ExpansionTransformation::copy() const {
  return create_from_extrema(black_point_, white_point_);
}

void ExpansionTransformation::set_extrema(int black, int white) {
  white = std::clamp(white, 0, 255);
  if (black > 255) {
    black = white == 255 ? 254 : 255;
  } else {
    black = std::max(black, 0);
    if (black == white) {
      if (white == 0)
        white = 1;
      else
        black = white - 1;
    }
  }
  black_point_ = black;
  white_point_ = white;
}

void ExpansionTransformation::build_table() {
  float black = black_point_ / 255.0f;
  float white = white_point_ / 255.0f;
  float range = white - black;
  // Every level at or below the black point is 0 and at or above the white point 1, so an empty or
  // reversed range never divides.
  for (int i = 0; i < 256; ++i) {
    if (i <= black_point_)
      table_[i] = 0.0f;
    else if (i >= white_point_)
      table_[i] = 1.0f;
    else
      table_[i] = (i / 255.0f) * (1.0f / range) - black / range;
  }
  has_table_ = true;
}

std::string ExpansionTransformation::to_string() const {
  return Halcyra::format("{ %d, %d }", black_point_, white_point_);
}
