#pragma once
// Real images for the imaging tests: made in memory with gdk-pixbuf or on disk with ImageMagick.
#include <functional>
#include <string>

#include "photos/imaging/pixbuf-ptr.h"

namespace ImagingTest {

struct Rgb {
  unsigned char r, g, b;
};

// A new 8-bit RGB pixbuf, with alpha on request, each pixel from `color(x, y)` (alpha 255).
PixbufPtr make_pixbuf(int width, int height, const std::function<Rgb(int x, int y)>& color, bool alpha = false);
PixbufPtr make_uniform(int width, int height, Rgb color, bool alpha = false);
// Deterministic noise over the whole colour range.
PixbufPtr make_noise(int width, int height, unsigned seed, bool alpha = false);

// Runs ImageMagick's convert with `arguments` writing `file_name` in the case's temp folder and loads it.
PixbufPtr make_with_imagemagick(const std::string& arguments, const std::string& file_name);

// Every pixel byte, row by row, without padding.
std::string pixel_bytes(GdkPixbuf* pixbuf);
Rgb pixel_at(GdkPixbuf* pixbuf, int x, int y);

}  // namespace ImagingTest
