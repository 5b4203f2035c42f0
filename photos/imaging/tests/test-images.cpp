/*
 * Builds the pictures that the imaging tests work on and reads their pixels back. The in-memory
 * makers all end in make_pixbuf, which asks a function for each colour, row by row; the noise
 * maker relies on that fixed order to repeat itself for a given seed. The reading helpers step by
 * the row stride, so padding never reaches a comparison.
 */
#include "test-images.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "tests/support/test-env.h"

namespace ImagingTest {

PixbufPtr make_pixbuf(int width, int height, const std::function<Rgb(int, int)>& color, bool alpha) {
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
  int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * channels;
      Rgb c = color(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
      if (alpha) p[3] = 255;
    }
  return pixbuf;
}

PixbufPtr make_uniform(int width, int height, Rgb color, bool alpha) {
  return make_pixbuf(width, height, [color](int, int) { return color; }, alpha);
}

PixbufPtr make_noise(int width, int height, unsigned seed, bool alpha) {
  GRand* rand = g_rand_new_with_seed(seed);
  PixbufPtr pixbuf = make_pixbuf(
      width, height,
      [rand](int, int) {
        // The upper bound is exclusive, so 256 gives 0 to 255. Braces evaluate from left to right,
        // which fixes the draw order as red, green, blue.
        return Rgb{static_cast<unsigned char>(g_rand_int_range(rand, 0, 256)),
                   static_cast<unsigned char>(g_rand_int_range(rand, 0, 256)),
                   static_cast<unsigned char>(g_rand_int_range(rand, 0, 256))};
      },
      alpha);
  // The generator can go now, because make_pixbuf has already made all its calls to the lambda.
  g_rand_free(rand);
  return pixbuf;
}

PixbufPtr make_with_imagemagick(const std::string& arguments, const std::string& file_name) {
  std::string path = Halcyra::Test::temp_dir() + "/" + file_name;
  // The arguments reach the shell unquoted, so the caller can pass several options in one string.
  std::string command = std::string(IMAGEMAGICK_CONVERT) + " " + arguments + " '" + path + "'";
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  // A failed load is recorded but does not stop here; the result is then empty, and the caller has
  // to assert on it.
  EXPECT_NE(pixbuf, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  return PixbufPtr::adopt(pixbuf);
}

std::string pixel_bytes(GdkPixbuf* pixbuf) {
  int row_bytes = gdk_pixbuf_get_width(pixbuf) * gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::string out;
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
    out.append(reinterpret_cast<const char*>(pixels + y * gdk_pixbuf_get_rowstride(pixbuf)), row_bytes);
  return out;
}

Rgb pixel_at(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return Rgb{p[0], p[1], p[2]};
}

}  // namespace ImagingTest
