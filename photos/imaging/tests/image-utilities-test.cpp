// Image helpers on real pixbufs and drawing surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "photos/imaging/banded-scale.h"
#include "photos/imaging/image-utilities.h"
#include "test-images.h"

namespace {

using ImagingTest::Rgb;

TEST(ImageUtilities, RectanglesAndPoints) {
  GdkRectangle r{0, 0, 10, 20};
  EXPECT_FALSE(coord_in_rectangle(10, 20, r));  // the right edge is outside
  EXPECT_TRUE(coord_in_rectangle(9, 20, r));    // the bottom edge inside
  EXPECT_FALSE(coord_in_rectangle(-1, 5, r));
  EXPECT_EQ(rectangle_to_string(GdkRectangle{5, 6, 70, 80}), "5,6 70x80");
  // The origin and the size are limited separately: x = -5 becomes 0, width 500 becomes 400 and
  // height 30 becomes 20, while y = 10 stays. The height is held to the full 20, not to what
  // remains below y = 10.
  GdkRectangle clamped = clamp_rectangle(GdkRectangle{-5, 10, 500, 30}, Dimensions(400, 20));
  EXPECT_TRUE(rectangles_equal(clamped, GdkRectangle{0, 10, 400, 20}));
  EXPECT_FALSE(rectangles_equal(clamped, GdkRectangle{0, 10, 400, 21}));
  // Halves round up: 3 * 0.5 = 1.5 gives 2 and 5 * 0.5 = 2.5 gives 3. Truncation would give 1 and
  // 2, and rounding to the even neighbour would give 2 for both.
  GdkPoint p = scale_point(GdkPoint{3, 5}, 0.5);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
  // Points may go negative: y is 2 + 20 - 40 = -18, with no clamp at zero.
  p = subtract_points(add_points(GdkPoint{1, 2}, GdkPoint{10, 20}), GdkPoint{4, 40});
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, -18);
}

TEST(ImageUtilities, ScalingKeepsTenPixels) {
  // At 100 pixels wide the plain ratio would leave a height of 1, so this strip shows the lower
  // limit of ten pixels at work.
  PixbufPtr wide = ImagingTest::make_noise(1000, 10, 5);
  PixbufPtr scaled = scale_pixbuf(wide.get(), 100, GDK_INTERP_BILINEAR, false);
  EXPECT_TRUE(Dimensions::for_pixbuf(scaled.get()).equals(Dimensions(100, 10)));
  // The target is both input and output: resize_pixbuf writes the size it really used back into
  // it, here raising the height from 1 to 10. Callers that lay out by the target must read it
  // after the call.
  Dimensions target(100, 1);
  PixbufPtr resized = resize_pixbuf(wide.get(), target, GDK_INTERP_NEAREST);
  EXPECT_TRUE(target.equals(Dimensions(100, 10)));
  EXPECT_TRUE(Dimensions::for_pixbuf(resized.get()).equals(target));
  Dimensions same(1000, 10);
  // When nothing has to change, the source pixbuf itself comes back and not a copy, so writing to
  // the result would write to the source. The next check gets the same for a width of 2000, since
  // an enlargement is not made when the last argument is false.
  EXPECT_EQ(resize_pixbuf(wide.get(), same, GDK_INTERP_NEAREST).get(), wide.get());
  EXPECT_EQ(scale_pixbuf(wide.get(), 2000, GDK_INTERP_NEAREST, false).get(), wide.get());
}

TEST(ImageUtilities, ScalingInBandsMakesTheSingleScalesPicture) {
  // Large enough to be made in bands, with and without alpha, down and up, and at a size a band
  // boundary falls inside a source row.
  for (bool alpha : {false, true})
    for (auto [w, h] : {std::pair{1024, 683}, std::pair{1777, 1301}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (alpha ? " alpha" : ""));
      // From 1500x1000, the first size shrinks and the second enlarges. 1777x1301 also scales the
      // two axes by different ratios, about 1.18 and 1.30.
      GdkPixbuf* source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, 1500, 1000);
      const int channels = gdk_pixbuf_get_n_channels(source), stride = gdk_pixbuf_get_rowstride(source);
      guchar* pixels = gdk_pixbuf_get_pixels(source);
      // The product term makes the step between neighbouring bytes vary from row to row, so a band
      // that starts at a slightly wrong source position gives different bytes. The inner loop
      // counts bytes, not pixels, so alpha varies too.
      for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1500 * channels; ++x)
          pixels[size_t(y) * stride + x] = guchar(x * 7 + y * 13 + (x * y) % 251);
      PixbufPtr single = PixbufPtr::adopt(gdk_pixbuf_scale_simple(source, w, h, GDK_INTERP_BILINEAR));
      PixbufPtr banded = scale_pixbuf_in_bands(source, w, h, GDK_INTERP_BILINEAR);
      ASSERT_TRUE(banded);
      ASSERT_EQ(gdk_pixbuf_get_has_alpha(banded.get()), alpha);
      ASSERT_EQ(Dimensions::for_pixbuf(banded.get()), Dimensions(w, h));
      // Rows are compared one at a time, each pixbuf with its own row stride, and only over the
      // pixel bytes. At 1777 pixels of three channels a row holds 5331 bytes, and the padding
      // after them has no defined content.
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(
            std::memcmp(
                gdk_pixbuf_read_pixels(banded.get()) + size_t(y) * gdk_pixbuf_get_rowstride(banded.get()),
                gdk_pixbuf_read_pixels(single.get()) + size_t(y) * gdk_pixbuf_get_rowstride(single.get()),
                size_t(w) * channels),
            0)
            << "row " << y;
      g_object_unref(source);
    }
}

TEST(ImageUtilities, ShiftingDimmingAndByteOrder) {
  PixbufPtr rgb = ImagingTest::make_uniform(3, 2, {200, 50, 7});
  // Sums are clamped and do not wrap: 200 + 100 stops at 255 and 50 - 60 stops at 0. The alpha
  // shift of -100 meets a pixbuf without alpha. The pixel read is the last one of the second row,
  // which is found only if row padding is respected.
  shift_colors(rgb.get(), 100, -60, 0, -100);
  Rgb p = ImagingTest::pixel_at(rgb.get(), 2, 1);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 7);
  EXPECT_EQ(shift_color_byte(10, -20), 0);

  PixbufPtr rgba = ImagingTest::make_uniform(3, 2, {240, 0, 0}, true);
  // Dimming replaces the colour by the plain mean of its channels, (240 + 0 + 0) / 3 = 80, and
  // lowers alpha by 100, from 255 to 155.
  dim_pixbuf(rgba.get());
  const guchar* px = gdk_pixbuf_read_pixels(rgba.get());
  EXPECT_EQ(px[0], 80);
  EXPECT_EQ(px[1], 80);
  EXPECT_EQ(px[2], 80);
  EXPECT_EQ(px[3], 155);

  PixbufPtr order = ImagingTest::make_uniform(2, 2, {1, 2, 3}, true);
  // Cairo keeps a pixel as a native-endian 32-bit word, so on a little-endian machine blue comes
  // first in memory, while a pixbuf wants red first. The fix swaps the first and third bytes and
  // leaves green.
  fix_cairo_pixbuf(order.get());
  p = ImagingTest::pixel_at(order.get(), 1, 1);
  EXPECT_EQ(p.r, 3);
  EXPECT_EQ(p.g, 2);
  EXPECT_EQ(p.b, 1);
}

TEST(ImageUtilities, ArbitraryRotation) {
  auto [w, h] = compute_arb_rotated_size(100, 50, 90);
  // The sides swap at a right angle. The tolerance is needed because the cosine of 90 degrees is
  // not exactly zero in floating point.
  EXPECT_NEAR(w, 50, 1e-9);
  EXPECT_NEAR(h, 100, 1e-9);
  // The direction of the turn must not matter to the size: the box around a 100x50 image turned by
  // 30 degrees either way is about 111.6 by 93.3.
  auto [w30, h30] = compute_arb_rotated_size(100, 50, 30);
  auto [wm30, hm30] = compute_arb_rotated_size(100, 50, -30);
  EXPECT_DOUBLE_EQ(w30, wm30);
  EXPECT_DOUBLE_EQ(h30, hm30);

  PixbufPtr red = ImagingTest::make_uniform(100, 50, {250, 0, 0});
  // A zero angle hands back the source itself, without drawing and without adding alpha.
  EXPECT_EQ(rotate_arb(red.get(), 0.0).get(), red.get());
  // Right angles included: there the drawing takes a path that writes no alpha of its own.
  for (double angle : {30.0, 90.0, -90.0, 45.0, -7.5}) {
    SCOPED_TRACE(angle);
    auto [rw, rh] = compute_arb_rotated_size(100, 50, angle);
    PixbufPtr rotated = rotate_arb(red.get(), angle);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(gdk_pixbuf_get_width(rotated.get()), static_cast<int>(std::round(rw)));
    EXPECT_EQ(gdk_pixbuf_get_height(rotated.get()), static_cast<int>(std::round(rh)));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(rotated.get()));
    Rgb centre = ImagingTest::pixel_at(rotated.get(), gdk_pixbuf_get_width(rotated.get()) / 2,
                                       gdk_pixbuf_get_height(rotated.get()) / 2);
    EXPECT_EQ(centre.r, 250);  // red stays red: the byte order is fixed
    EXPECT_EQ(centre.b, 0);
    // At a right angle the turned image fills the whole result, so its corner is red. At the other
    // angles the corner lies outside the image and is black.
    if (std::fabs(angle) != 90.0) {
      Rgb corner = ImagingTest::pixel_at(rotated.get(), 0, 0);
      EXPECT_EQ(corner.r, 0);
      EXPECT_EQ(corner.g, 0);
    }
    // Opaque everywhere, corners included.
    const guchar* pixels = gdk_pixbuf_read_pixels(rotated.get());
    int stride = gdk_pixbuf_get_rowstride(rotated.get());
    for (int y = 0; y < gdk_pixbuf_get_height(rotated.get()); ++y)
      for (int x = 0; x < gdk_pixbuf_get_width(rotated.get()); ++x)
        ASSERT_EQ(pixels[y * stride + x * 4 + 3], 255) << x << "," << y;
  }
}

TEST(ImageUtilities, RotatedPointsAndClamping) {
  for (double angle : {-12.5, 5.0, 30.0, 45.0}) {
    SCOPED_TRACE(angle);
    for (GdkPoint p : {GdkPoint{0, 0}, GdkPoint{99, 49}, GdkPoint{40, 10}}) {
      // Each direction ends in whole pixels, so a round trip may be off by one on each axis.
      GdkPoint back = derotate_point_arb(rotate_point_arb(p, 100, 50, angle), 100, 50, angle);
      EXPECT_NEAR(back.x, p.x, 1);
      EXPECT_NEAR(back.y, p.y, 1);
    }
    // A box in the middle of the image stays; one over a black corner is pulled inward.
    auto [w, h] = compute_arb_rotated_size(100, 50, angle);
    GdkPoint c = rotate_point_arb(GdkPoint{50, 25}, 100, 50, angle);
    Box middle = Box::from_center(c, 10, 6);
    EXPECT_TRUE(clamp_inside_rotated_image(middle, 100, 50, angle, true).equals(middle));
    // A third of the rotated size, placed at the origin, surely covers the empty top left corner
    // at all four angles.
    Box corner(0, 0, static_cast<int>(w) / 3, static_cast<int>(h) / 3);
    // With true the box keeps its size and only moves; with false, below, it may be cut smaller
    // instead. Either way its left or top edge has to leave zero.
    Box moved = clamp_inside_rotated_image(corner, 100, 50, angle, true);
    EXPECT_EQ(moved.get_width(), corner.get_width());
    EXPECT_TRUE(moved.left > 0 || moved.top > 0) << moved.to_string();
    Box shrunk = clamp_inside_rotated_image(corner, 100, 50, angle, false);
    EXPECT_TRUE(shrunk.left > 0 || shrunk.top > 0) << shrunk.to_string();
  }
}

TEST(ImageUtilities, Colours) {
  EXPECT_TRUE(is_color_parsable("#ff0000"));
  EXPECT_TRUE(is_color_parsable("red"));
  EXPECT_FALSE(is_color_parsable("no such colour"));
  GdkRGBA c = fetch_color("rgba(255,0,0,0.5)");
  EXPECT_DOUBLE_EQ(c.red, 1.0);
  EXPECT_DOUBLE_EQ(c.alpha, 0.5);
  c = parse_color("#0000ff");
  EXPECT_DOUBLE_EQ(c.blue, 1.0);
}

TEST(ImageUtilities, RoundedCornersClipTheCorners) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
  cairo_t* ctx = cairo_create(surface);
  set_source_color_from_string(ctx, "#ffffff");
  // The radius is the shorter side over the last argument, 60 / 3 = 20. The centre of pixel (1, 1)
  // is about 26 away from the arc's centre at (20, 20), so it stays transparent.
  draw_rounded_corners_filled(ctx, Dimensions(100, 60), GdkPoint{0, 0}, 3);  // radius 20
  cairo_destroy(ctx);
  // Cairo asks for a flush before the bytes are read directly. The data pointer belongs to the
  // surface, so the surface is destroyed only after the last check.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  auto alpha_at = [&](int x, int y) { return data[y * stride + x * 4 + 3]; };
  EXPECT_EQ(alpha_at(1, 1), 0);
  EXPECT_EQ(alpha_at(98, 58), 0);
  EXPECT_EQ(alpha_at(50, 30), 255);
  EXPECT_EQ(alpha_at(50, 1), 255);  // the straight edges are not cut
  cairo_surface_destroy(surface);
}

TEST(ImageUtilitiesDeathTest, ProgrammingErrorsEndTheProgram) {
  // In this style the child process runs the test again from its start up to the statement that
  // should die, so the pixbuf below exists there too. A bare fork would be unreliable once the
  // libraries have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fetch_color("no such colour"), "Can't parse color no such colour");
  PixbufPtr rgb = ImagingTest::make_uniform(2, 2, {1, 2, 3});
  EXPECT_DEATH(shift_colors(rgb.get(), 300, 0, 0, 0), "outside -255 .. 255");
  EXPECT_DEATH(compute_arb_rotated_size(10, 10, 91), "beyond 90 degrees");
}

}  // namespace
