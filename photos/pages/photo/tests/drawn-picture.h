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

inline Drawn drawn_in(const std::vector<int>& viewport) {
  if (viewport.size() != 4) return {};
  const int w = viewport[2], h = viewport[3];
  const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(viewport[0]) +
                               "+" + std::to_string(viewport[1]);
  const std::string rgb =
      Halcyra::Test::run_command({"import", "-window", "root", "-crop", geometry, "-depth", "8", "rgb:-"}).out;
  if (rgb.size() != size_t(w) * h * 3) return {};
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

// What the page of the program shows once it has settled on one picture (after 20 s, what it shows
// then).
inline Drawn settled_picture(pid_t pid) {
  Drawn drawn;
  wait_for(
      [&] {
        drawn = drawn_in(ProgramDriver::extents_of(pid, "drawing area", ""));
        return drawn.one_picture;
      },
      std::chrono::seconds(20));
  return drawn;
}

}  // namespace PhotosTest
