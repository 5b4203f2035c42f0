// Dimensions, scaling and zoom.
#include <gtest/gtest.h>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/scaling.h"
#include "photos/imaging/zoom-state.h"
#include "test-images.h"

namespace {

// Both checks are non-fatal, so a wrong width does not hide a wrong height, and a failure prints
// the whole size as text. Failures are reported at these two lines, not at the caller's, so a test
// that calls this in a loop needs a trace to tell its cases apart.
void expect_dim(const Dimensions& d, int w, int h) {
  EXPECT_EQ(d.width, w) << d.to_string();
  EXPECT_EQ(d.height, h) << d.to_string();
}

// A negative side becomes 0 by itself and the other side is kept, so -3x5 gives 0x5. One zero side
// is enough for a size to have no area.
TEST(Dimensions, NegativeSidesBecomeZero) {
  expect_dim(Dimensions(-3, 5), 0, 5);
  expect_dim(Dimensions(4, -1), 4, 0);
  EXPECT_FALSE(Dimensions(4, 0).has_area());
  EXPECT_EQ(Dimensions(640, 480).to_string(), "640x480");
}

TEST(Dimensions, ScalingRules) {
  struct Case {
    const char* what;
    Dimensions got;
    int w, h;
  };
  // The sizes in got are computed while this array is built, before the loop sets a trace, so the
  // trace names the row of a failed comparison but not of a crash inside a scaling call. Filling
  // 200x200 from 400x300 takes the larger ratio, 200/300, and 400 becomes 266.7, rounded to 267.
  // The similar row goes the other way: of the ratios 0.5 and 0.25 the smaller applies, so 200x100
  // becomes 50x25.
  const Case cases[] = {
      {"landscape to 360", Dimensions(4000, 3000).get_scaled(360, false), 360, 270},
      {"small, no scale-up", Dimensions(300, 200).get_scaled(360, false), 300, 200},
      {"small, scale-up", Dimensions(300, 200).get_scaled(360, true), 360, 240},
      {"portrait goes by height", Dimensions(3000, 4000).get_scaled(360, false), 270, 360},
      {"square goes by height", Dimensions(500, 500).get_scaled(100, false), 100, 100},
      {"by width keeps tall", Dimensions(1, 1000).get_scaled_by_width(1), 1, 1000},
      {"by width never below 1", Dimensions(1000, 1).get_scaled_by_width(10), 10, 1},
      {"by height rounds half away", Dimensions(3, 2).get_scaled_by_height(1), 2, 1},
      {"proportional landscape", Dimensions(4000, 3000).get_scaled_proportional(Dimensions(800, 800)), 800,
       600},
      {"proportional square", Dimensions(123, 123).get_scaled_proportional(Dimensions(50, 50)), 50, 50},
      {"proportional portrait", Dimensions(3000, 4000).get_scaled_proportional(Dimensions(800, 800)), 600,
       800},
      {"fill viewport", Dimensions(400, 300).get_scaled_to_fill_viewport(Dimensions(200, 200)), 267, 200},
      {"fill viewport, one side short",
       Dimensions(100, 300).get_scaled_to_fill_viewport(Dimensions(200, 200)), 200, 600},
      {"similar", Dimensions(200, 100).get_scaled_similar(Dimensions(1000, 1000), Dimensions(500, 250)), 50,
       25},
      {"constraint original", Dimensions(40, 30).get_scaled_by_constraint(10, ScaleConstraint::ORIGINAL), 40,
       30},
      {"constraint dimensions, tall",
       Dimensions(30, 40).get_scaled_by_constraint(20, ScaleConstraint::DIMENSIONS), 15, 20},
      {"constraint dimensions, square",
       Dimensions(40, 40).get_scaled_by_constraint(20, ScaleConstraint::DIMENSIONS), 20, 20},
      {"constraint width", Dimensions(30, 40).get_scaled_by_constraint(15, ScaleConstraint::WIDTH), 15, 20},
      {"constraint height", Dimensions(40, 30).get_scaled_by_constraint(15, ScaleConstraint::HEIGHT), 20, 15},
      {"floor is a lower bound", Dimensions(5, 50).floor(Dimensions(10, 10)), 10, 50},
      {"with max", Dimensions(5, 50).with_max(4, 60), 4, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_dim(c.got, c.w, c.h);
  }
}

TEST(Dimensions, ScaledRectangleAndComparisons) {
  // Going from 100x100 to 50x25 gives a factor of 0.5 across and 0.25 down. So x 10 becomes 5, y
  // 10 becomes 2.5, width 1 becomes 0.5 and height 30 becomes 7.5, which rounds up to 8.
  GdkRectangle r = Dimensions(100, 100).get_scaled_rectangle(Dimensions(50, 25), GdkRectangle{10, 10, 1, 30});
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 3);      // 2.5 rounds away from zero
  EXPECT_EQ(r.width, 1);  // 0.5 rounds to 1, never below 1
  EXPECT_EQ(r.height, 8);
  // The tolerance is inclusive: sides that differ by exactly 2 still match, and 103 against 100
  // does not.
  EXPECT_TRUE(Dimensions(100, 100).approx_equals(Dimensions(102, 98), 2));
  EXPECT_FALSE(Dimensions(100, 100).approx_equals(Dimensions(103, 100), 2));
  EXPECT_TRUE(Dimensions(362, 200).approx_scaled(360, 2));
  EXPECT_EQ(Dimensions(3, 7).major_axis(), 7);
  EXPECT_EQ(Dimensions(3, 7).minor_axis(), 3);
}

TEST(Scaling, KindsAndTargetSizes) {
  Dimensions photo(4000, 3000);
  EXPECT_TRUE(Scaling::for_original().get_scaled_dimensions(photo).equals(photo));
  expect_dim(Scaling::for_best_fit(360, false).get_scaled_dimensions(photo), 360, 270);
  expect_dim(Scaling::for_viewport(Dimensions(800, 800), false).get_scaled_dimensions(photo), 800, 600);
  // A smaller image is not enlarged into a viewport unless asked.
  expect_dim(Scaling::for_viewport(Dimensions(800, 800), false).get_scaled_dimensions(Dimensions(400, 300)),
             400, 300);
  // The ratios are 2 across and about 2.67 down. The smaller one applies, so the image stays
  // inside the viewport at 800x600.
  expect_dim(Scaling::for_viewport(Dimensions(800, 800), true).get_scaled_dimensions(Dimensions(400, 300)),
             800, 600);
  expect_dim(Scaling::to_fill_viewport(Dimensions(200, 200)).get_scaled_dimensions(Dimensions(400, 300)), 267,
             200);
  expect_dim(Scaling::for_constraint(ScaleConstraint::WIDTH, 100, false).get_scaled_dimensions(photo), 100,
             75);

  // A target of 1x1, or a fill viewport with one side of 1, counts as no scaling at all, while 2x2
  // is already a real target.
  EXPECT_TRUE(Scaling::for_widget(Dimensions(1, 1), true).is_unscaled());
  EXPECT_TRUE(Scaling::to_fill_viewport(Dimensions(1, 50)).is_unscaled());
  EXPECT_FALSE(Scaling::for_widget(Dimensions(2, 2), true).is_unscaled());

  // Starting at -1 shows that the output is written even when the answer is false: it must come
  // back as 0, not keep its old value.
  int pixels = -1;
  EXPECT_FALSE(Scaling::for_viewport(Dimensions(10, 10), true).is_best_fit(photo, &pixels));
  EXPECT_EQ(pixels, 0);
  EXPECT_TRUE(Scaling::for_best_fit(99, true).is_best_fit(photo, &pixels));
  EXPECT_EQ(pixels, 99);
}

TEST(Scaling, TextsAndEquality) {
  EXPECT_EQ(Scaling::for_original().to_string(), "scaling: UNSCALED");
  EXPECT_EQ(Scaling::to_fill_viewport(Dimensions(20, 10)).to_string(), "scaling: fill viewport 20x10");
  EXPECT_EQ(Scaling::for_best_fit(360, true).to_string(),
            "scaling: best-fit (Width or height 360 pixels scaled up)");
  EXPECT_EQ(Scaling::for_viewport(Dimensions(8, 6), false).to_string(),
            "scaling: viewport 8x6 (not scaled up)");
  // Equality leaves out the scale-up flag, so two equal scalings can still give different sizes:
  // 400x300 in an 800x800 viewport stays as it is without the flag and becomes 800x600 with it.
  EXPECT_TRUE(
      Scaling::for_viewport(Dimensions(8, 6), false).equals(Scaling::for_viewport(Dimensions(8, 6), true)));
  EXPECT_FALSE(
      Scaling::for_viewport(Dimensions(8, 6), false).equals(Scaling::for_viewport(Dimensions(8, 7), false)));
  EXPECT_EQ(scale_constraint_to_string(ScaleConstraint::FILL_VIEWPORT), "Fill Viewport");
  EXPECT_EQ(scale_constraint_to_string(ScaleConstraint::HEIGHT), "Height");
}

TEST(Scaling, PerformOnRealPixbuf) {
  PixbufPtr photo = ImagingTest::make_noise(400, 300, 1);
  PixbufPtr same = Scaling::for_original().perform_on_pixbuf(photo.get(), GDK_INTERP_BILINEAR, false);
  // The pointers are compared, not the pixels. Unscaled work hands back the source pixbuf itself,
  // so drawing into the result would also change the photo.
  EXPECT_EQ(same.get(), photo.get());
  PixbufPtr best =
      Scaling::for_best_fit(100, false).perform_on_pixbuf(photo.get(), GDK_INTERP_BILINEAR, false);
  expect_dim(Dimensions::for_pixbuf(best.get()), 100, 75);
  PixbufPtr fill = Scaling::to_fill_viewport(Dimensions(200, 200))
                       .perform_on_pixbuf(photo.get(), GDK_INTERP_NEAREST, false);
  expect_dim(Dimensions::for_pixbuf(fill.get()), 267, 200);
  // The call's own scale-up flag decides for a best fit.
  PixbufPtr up = Scaling::for_best_fit(800, false).perform_on_pixbuf(photo.get(), GDK_INTERP_NEAREST, true);
  expect_dim(Dimensions::for_pixbuf(up.get()), 800, 600);
}

TEST(ZoomState, FactorsAndIsomorphicRescale) {
  // The fit factor is the smaller of 1000/2000 and 1000/1000, so interpolation 0 stands for a zoom
  // of 0.5.
  ZoomState min_state(Dimensions(2000, 1000), Dimensions(1000, 1000), 0.0);
  EXPECT_DOUBLE_EQ(min_state.get_zoom_factor(), 0.5);
  EXPECT_TRUE(min_state.is_min());
  EXPECT_TRUE(min_state.is_default());
  EXPECT_FALSE(min_state.is_isomorphic());
  ZoomState half(Dimensions(2000, 1000), Dimensions(1000, 1000), 0.5);
  // Interpolation is geometric, not linear. Between the minimum 0.5 and the maximum 2.0, the
  // halfway point is 0.5 * sqrt(4) = 1.0, where a linear scale would give 1.25.
  EXPECT_DOUBLE_EQ(half.get_zoom_factor(), 1.0);
  ZoomState iso = ZoomState::init_rescale_to_isomorphic(min_state);
  EXPECT_DOUBLE_EQ(iso.get_interpolation_factor(), 0.5);
  EXPECT_DOUBLE_EQ(iso.get_zoom_factor(), 1.0);
  ZoomState max = ZoomState::init_rescale(min_state, 1.0);
  EXPECT_TRUE(max.is_max());
  // The maximum zoom is 2.0 here, so the content width of 2000 becomes 4000.
  EXPECT_EQ(max.get_zoomed_width(), 4000);
  // The interpolation factor is not part of equality.
  EXPECT_TRUE(iso.equals(ZoomState::init_rescale(min_state, 0.5)));
  // The semicolon is part of the searched text, so the test fails if another mode is listed after
  // MAX.
  EXPECT_NE(max.to_string().find("named modes = MAX;"), std::string::npos);
  EXPECT_NE(min_state.to_string().find("named modes = MIN, DEFAULT;"), std::string::npos);
}

TEST(ZoomState, SmallImageIsCentredOnScreen) {
  ZoomState state(Dimensions(100, 100), Dimensions(1000, 1000), 0.0);
  // Fitting to the window would allow a factor of 10, but a small image is not enlarged and its
  // minimum zoom stays at 1.
  EXPECT_DOUBLE_EQ(state.get_zoom_factor(), 1.0);
  GdkRectangle content = state.get_viewing_rectangle_wrt_content();
  EXPECT_EQ(content.x, 0);
  EXPECT_EQ(content.y, 0);
  EXPECT_EQ(content.width, 100);
  EXPECT_EQ(content.height, 100);
  GdkRectangle screen = state.get_viewing_rectangle_wrt_screen();
  // The free space is split evenly: (1000 - 100) / 2 = 450.
  EXPECT_EQ(screen.x, 450);
  EXPECT_EQ(screen.y, 450);
}

TEST(ZoomState, PanIsClampedAndRescaleMovesTheCentre) {
  // 2000 x 1000 at zoom 1 in 1000 x 1000: 2000 x 1000 zoomed.
  ZoomState state(Dimensions(2000, 1000), Dimensions(1000, 1000), 0.5);
  EXPECT_EQ(state.get_viewport_center().x, 1000);
  // The pan point is in zoomed pixels and names the wanted centre of the viewport, which is then
  // held far enough from the edges for the view to stay on the content.
  ZoomState panned = ZoomState::init_pan(state, GdkPoint{1900, 10});
  EXPECT_EQ(panned.get_viewport_center().x, 1499);  // 2000 - 500 - 1
  GdkRectangle r = panned.get_viewing_rectangle_wrt_content();
  // The left edge is the centre less half the viewport, 1499 - 500 = 999. With a width of 1000 the
  // view ends at 1999, one short of the content's 2000.
  EXPECT_EQ(r.x, 999);
  EXPECT_EQ(r.width, 1000);
  ZoomState left = ZoomState::init_pan(state, GdkPoint{10, 10});
  EXPECT_EQ(left.get_viewport_center().x, 500);
  // Panning to y 400 is clamped to half the viewport (500); doubling the zoom doubles the centre.
  ZoomState zoomed = ZoomState::init_rescale(ZoomState::init_pan(state, GdkPoint{800, 400}), 1.0);
  // The x of 800 lies within the allowed 500 to 1499, so it is kept and doubles to 1600 as the
  // zoom goes from 1 to 2.
  EXPECT_EQ(zoomed.get_viewport_center().x, 1600);
  EXPECT_EQ(zoomed.get_viewport_center().y, 1000);

  // The visible part in the pixels of the full-size image (twice the content size).
  PixbufPtr full = ImagingTest::make_uniform(4000, 2000, {1, 2, 3});
  // At zoom 1 the view starts at 999 and is 1000 wide. The pixbuf is twice the content size, so
  // these become 1998 and 2000.
  GdkRectangle projected = panned.get_viewing_rectangle_projection(full.get());
  EXPECT_EQ(projected.x, 1998);
  EXPECT_EQ(projected.width, 2000);
  EXPECT_EQ(projected.height, 2000);
}

// A very tall or very wide image fitted to the window: its short side zooms to under one pixel, and
// the visible part is still the whole image, never an empty or undefined rectangle.
TEST(ZoomState, ExtremeShapesFitWithTheWholeImageVisible) {
  struct Case {
    int width, height;
  };
  // Fitting 39x30000 uses 768/30000 = 0.0256, which takes 39 to about 0.998 pixels, and 5000x1
  // takes its short side to about 0.2. The 30000x39 case stays just above one pixel, at about
  // 1.33.
  for (const Case c : {Case{39, 30000}, Case{30000, 39}, Case{1, 5000}, Case{5000, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    ZoomState state(Dimensions(c.width, c.height), Dimensions(1024, 768), 0.0);
    // A zoomed side of 0 would leave no ratio for mapping the view back to image pixels, so both
    // sides are held to at least 1.
    EXPECT_GE(state.get_zoomed_width(), 1);
    EXPECT_GE(state.get_zoomed_height(), 1);
    PixbufPtr image = ImagingTest::make_uniform(c.width, c.height, {9, 9, 9});
    GdkRectangle r = state.get_viewing_rectangle_projection(image.get());
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    // The far edges must also lie inside the image, or the rectangle could not be used as a source
    // area of the pixbuf.
    EXPECT_LE(r.x + r.width, c.width);
    EXPECT_LE(r.y + r.height, c.height);
    // Fitted, all of it shows (up to the rounding of the zoomed sides).
    EXPECT_GE(r.width, c.width * 0.95);
    // The margin is a share of the side: 30000 may lose up to 1500 pixels, 39 must show at least
    // 38, and a side of 1 must show its single pixel.
    EXPECT_GE(r.height, c.height * 0.95);
  }
}

}  // namespace
