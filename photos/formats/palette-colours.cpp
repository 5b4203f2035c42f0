/*
 * Reduces the counted colours of a picture to a palette of at most 256 and tells which entry each
 * colour takes. palette_for copies the colours while they fit; beyond that palette_quantised
 * splits them into boxes and averages each, and palette_nearest then maps every counted colour to
 * an entry.
 */
#include "palette-colours.h"

#include <algorithm>
#include <utility>

std::vector<PaletteColour> palette_quantised(const std::map<PaletteColour, uint64_t>& counts) {
  struct Box {
    std::vector<std::pair<PaletteColour, uint64_t>> colours;
  };
  auto channel = [](PaletteColour c, int k) { return int(c >> (24 - 8 * k) & 0xFF); };
  std::vector<Box> boxes(1);
  boxes[0].colours.assign(counts.begin(), counts.end());
  while (boxes.size() < 256) {
    int best = -1, best_channel = 0, best_range = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A box of one colour cannot be split. The colours are distinct map keys, so a box of two or
      // more has a range above zero in some channel, and the loop ends early only when every box
      // is down to one.
      if (boxes[i].colours.size() < 2) continue;
      for (int k = 0; k < 4; ++k) {
        int low = 255, high = 0;
        for (const auto& [c, n] : boxes[i].colours) {
          low = std::min(low, channel(c, k));
          high = std::max(high, channel(c, k));
        }
        if (high - low > best_range) {
          best = int(i);
          best_channel = k;
          best_range = high - low;
        }
      }
    }
    if (best < 0) break;
    auto& colours = boxes[size_t(best)].colours;
    std::sort(colours.begin(), colours.end(),
              [&](const auto& a, const auto& b) { return channel(a.first, best_channel) < channel(b.first, best_channel); });
    uint64_t total = 0, half = 0;
    for (const auto& entry : colours) total += entry.second;
    // Pixels are halved, not colours: counts 5, 1, 1, 1 stop at once and cut after the first.
    // Counts 1, 1, 1, 5 run to the end, where the clamp brings 4 back to 3, so that neither box is
    // left empty.
    size_t cut = 0;
    while (cut + 1 < colours.size() && (half += colours[cut].second) < total / 2) ++cut;
    cut = std::clamp<size_t>(cut + 1, 1, colours.size() - 1);
    Box other;
    other.colours.assign(colours.begin() + long(cut), colours.end());
    colours.resize(cut);
    // Comes last because it may move the boxes, after which the reference `colours` no longer
    // holds.
    boxes.push_back(std::move(other));
  }
  std::vector<PaletteColour> palette;
  for (const Box& box : boxes) {
    uint64_t sums[4] = {}, total = 0;
    for (const auto& [c, n] : box.colours) {
      for (int k = 0; k < 4; ++k) sums[k] += uint64_t(channel(c, k)) * n;
      total += n;
    }
    PaletteColour mean = 0;
    // Adding half the total rounds to the nearest: one pixel of 10 and three of 20 give (70 + 2) /
    // 4 = 18. The floor of 1 on the divisor covers an empty count, whose single box becomes colour
    // 0.
    for (int k = 0; k < 4; ++k) mean |= PaletteColour((sums[k] + total / 2) / std::max<uint64_t>(total, 1)) << (24 - 8 * k);
    palette.push_back(mean);
  }
  return palette;
}

size_t palette_nearest(const std::vector<PaletteColour>& palette, PaletteColour c) {
  size_t best = 0;
  long best_distance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    long distance = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const long d = long(c >> shift & 0xFF) - long(palette[i] >> shift & 0xFF);
      distance += d * d;
    }
    // Alpha weighs as much as each colour channel. On a tie the earlier entry stays, and an empty
    // palette yields 0.
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

Palette palette_for(const std::map<PaletteColour, uint64_t>& counts) {
  Palette palette;
  if (counts.size() <= 256) {
    for (const auto& entry : counts) {
      palette.index[entry.first] = palette.colours.size();
      palette.colours.push_back(entry.first);
    }
  } else {
    // The edit made more colours than a palette holds: only then are they chosen anew.
    palette.colours = palette_quantised(counts);
    // The whole palette is searched, since the mean of a neighbouring box can lie closer to a
    // colour than that of its own.
    for (const auto& entry : counts) palette.index[entry.first] = palette_nearest(palette.colours, entry.first);
  }
  return palette;
}
