#pragma once
// What a photo page of the built program draws, read from the screen over its canvas as a user
// sees it.
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace PhotosTest {

// What the page draws, read from the screen over its canvas: the box of the pixels that differ
// from the background (the colour of the canvas's corner), and whether they fill that box, as a
// picture does; an earlier picture left around it would leave corners of background inside the box.
struct Drawn {
  int width = 0, height = 0;
  bool one_picture = false;
};

// The pixels of a screen box (x, y, width, height), three bytes each; empty when it cannot be read.
inline std::string screen_rgb(const std::vector<int>& box) {
  if (box.size() != 4) return {};
  const std::string geometry = std::to_string(box[2]) + "x" + std::to_string(box[3]) + "+" + std::to_string(box[0]) +
                               "+" + std::to_string(box[1]);
  std::string rgb =
      Halcyra::Test::run_command({"import", "-window", "root", "-crop", geometry, "-depth", "8", "rgb:-"}).out;
  if (rgb.size() != size_t(box[2]) * box[3] * 3) return {};
  return rgb;
}

inline Drawn drawn_in(const std::vector<int>& viewport) {
  const std::string rgb = screen_rgb(viewport);
  if (rgb.empty()) return {};
  const int w = viewport[2], h = viewport[3];
  auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * w + x) * 3; };
  const unsigned char* background = at(0, 0);
  auto differs = [&](int x, int y) {
    const unsigned char* p = at(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[c]) - int(background[c])) > 12) return true;
    return false;
  };
  int left = w, right = -1, top = h, bottom = -1;
  long painted = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (differs(x, y)) {
        ++painted;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  Drawn drawn{right - left + 1, bottom - top + 1, false};
  drawn.one_picture = painted == long(drawn.width) * drawn.height;
  return drawn;
}

// The lettering of a message the page paints over its canvas: the box of the pixels that stand out
// from the background (the colour of the canvas's corner) and how many there are.
struct Lettering {
  int width = 0, height = 0;
  long pixels = 0;
};

inline Lettering lettering_in(const std::vector<int>& viewport) {
  const std::string rgb = screen_rgb(viewport);
  if (rgb.empty()) return {};
  const int w = viewport[2], h = viewport[3];
  int left = w, right = -1, top = h, bottom = -1;
  Lettering lettering;
  const auto* background = reinterpret_cast<const unsigned char*>(rgb.data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * w + x) * 3;
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(p[c]) - int(background[c])));
      if (most < 80) continue;
      ++lettering.pixels;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  if (right >= 0) lettering.width = right - left + 1, lettering.height = bottom - top + 1;
  return lettering;
}

// Whether the page paints a line of text across its canvas, which a screen reader names `canvas`
// (within 20 s): lettering at least `min_width` pixels wide and no taller than a few lines.
inline bool paints_a_message(pid_t pid, const std::string& canvas, int min_width, Lettering* seen = nullptr) {
  Lettering lettering;
  const bool painted = wait_for(
      [&] {
        lettering = lettering_in(ProgramDriver::extents_of(pid, "drawing area", canvas));
        return lettering.width >= min_width && lettering.height > 5 && lettering.height < 80 &&
               lettering.pixels > 3 * min_width;
      },
      std::chrono::seconds(20));
  if (seen) *seen = lettering;
  return painted;
}

// What the page of the program shows once it has settled on one picture (after 20 s, what it shows
// then); a screen reader names its canvas for the photo, `photo`.
inline Drawn settled_picture(pid_t pid, const std::string& photo) {
  Drawn drawn;
  wait_for(
      [&] {
        drawn = drawn_in(ProgramDriver::extents_of(pid, "drawing area", photo));
        return drawn.one_picture;
      },
      std::chrono::seconds(20));
  return drawn;
}

}  // namespace PhotosTest
