#pragma once
// The colours of a picture written as a palette where its file was one: the file's own palette while
// the picture's colours are its, else the colours the picture has, and only when an edit made more
// than a palette holds, at most 256 chosen for them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

using PaletteColour = uint32_t;  // R, G, B, A from the high byte down

// Each box of colours is split at the median of its widest channel until there are 256, and each
// stands for the mean of its pixels.
std::vector<PaletteColour> palette_quantised(const std::map<PaletteColour, uint64_t>& counts);
// The entry of `palette` closest to `colour`.
size_t palette_nearest(const std::vector<PaletteColour>& palette, PaletteColour colour);
// A palette for the colours counted, with each colour's entry: every colour its own while there are
// at most 256, else 256 chosen for them.
struct Palette {
  std::vector<PaletteColour> colours;
  std::map<PaletteColour, size_t> index;
};
Palette palette_for(const std::map<PaletteColour, uint64_t>& counts);
