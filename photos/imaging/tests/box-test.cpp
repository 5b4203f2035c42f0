// Box geometry: normalisation, scaling, rotation, hit-testing and the repaint strips.
#include <gtest/gtest.h>

#include "photos/imaging/box.h"

namespace {

void expect_box(const Box& b, int l, int t, int r, int bo) {
  EXPECT_EQ(b.left, l) << b.to_string();
  EXPECT_EQ(b.top, t) << b.to_string();
  EXPECT_EQ(b.right, r) << b.to_string();
  EXPECT_EQ(b.bottom, bo) << b.to_string();
}

TEST(Box, ConstructionNormalises) {
  expect_box(Box(0, 0, 0, 0), 0, 0, 1, 1);
  expect_box(Box(10, 10, 5, 20), 10, 10, 11, 20);
  expect_box(Box(-5, 3, -2, 3), 0, 3, 1, 4);
  expect_box(Box::from_center(GdkPoint{10, 10}, 4, 4), 8, 8, 12, 12);
  EXPECT_EQ(Box::from_center(GdkPoint{10, 10}, 4, 4).get_width(), 5);
  expect_box(Box::from_points(GdkPoint{30, 5}, GdkPoint{10, 40}), 10, 5, 30, 40);
  expect_box(Box::from_rectangle(GdkRectangle{2, 3, 10, 20}), 2, 3, 11, 22);
  GdkRectangle r = Box(2, 3, 11, 22).get_rectangle();
  EXPECT_EQ(r.width, 10);
  EXPECT_EQ(r.height, 20);
  EXPECT_EQ(Box(1, 2, 3, 4).to_string(), "1,2 3,4 (3x3)");
  EXPECT_FALSE(Box().equals(Box(0, 0, 0, 0)));
}

TEST(Box, QueriesAndDerivedBoxes) {
  Box b(10, 20, 30, 40);
  EXPECT_TRUE(b.contains(GdkPoint{10, 40}));
  EXPECT_FALSE(b.contains(GdkPoint{31, 30}));
  EXPECT_TRUE(b.intersects(Box(30, 0, 50, 20)));  // one shared column and row
  EXPECT_FALSE(b.intersects(Box(31, 0, 50, 60)));
  EXPECT_EQ(b.get_center().x, 20);
  expect_box(b.get_offset(-20, 5), 0, 25, 10, 45);
  expect_box(b.get_reduced(5), 15, 25, 25, 35);
  expect_box(b.get_expanded(15), 0, 5, 45, 55);
  expect_box(b.rubber_band(GdkPoint{5, 50}), 5, 20, 30, 50);
  Box adjusted = b;
  adjusted.adjust_width(6);
  expect_box(adjusted, 17, 20, 23, 40);
  Box invalid;
  invalid.left = 5;
  invalid.right = 4;
  EXPECT_FALSE(invalid.is_valid());
}

TEST(Box, ScaledBetweenSpaces) {
  // 99 x 0.5 rounds to 50; the clamp to the target brings it back to 49.
  expect_box(Box(0, 0, 99, 99).get_scaled_similar(Dimensions(100, 100), Dimensions(50, 50)), 0, 0, 49, 49);
  expect_box(Box(10, 20, 59, 69).get_scaled_similar(Dimensions(100, 100), Dimensions(200, 50)), 20, 10, 118,
             35);
  Box scaled = Box(10, 20, 59, 69).get_scaled(Dimensions(100, 25));
  expect_box(scaled, 20, 10, 119, 34);
  EXPECT_TRUE(scaled.get_dimensions().equals(Dimensions(100, 25)));
  // A target side of one pixel is below what a box holds: it comes out as two, without aborting.
  expect_box(Box(10, 20, 59, 69).get_scaled(Dimensions(1, 1)), 0, 0, 1, 1);
  expect_box(Box(10, 20, 59, 69).get_scaled(Dimensions(1, 30)), 0, 12, 1, 41);
}

TEST(Box, RotationsAndFlipsRoundTrip) {
  Dimensions space(100, 50);
  Box b(10, 5, 29, 14);
  Box cw = b.rotate_clockwise(Dimensions(50, 100));
  expect_box(cw, 35, 10, 44, 29);
  // Both rotations take the size of their own result.
  expect_box(cw.rotate_counterclockwise(space), 10, 5, 29, 14);
  expect_box(b.flip_left_to_right(space), 70, 5, 89, 14);
  expect_box(b.flip_left_to_right(space).flip_left_to_right(space), 10, 5, 29, 14);
  expect_box(b.flip_top_to_bottom(space), 10, 35, 29, 44);
}

TEST(Box, HitTesting) {
  Box b(100, 100, 200, 200);
  struct Case {
    int x, y;
    BoxLocation expected;
  };
  const Case cases[] = {
      {95, 95, BoxLocation::TOP_LEFT},      {100, 150, BoxLocation::LEFT_SIDE},
      {150, 100, BoxLocation::TOP_SIDE},    {150, 150, BoxLocation::INSIDE},
      {150, 300, BoxLocation::OUTSIDE},     {88, 150, BoxLocation::OUTSIDE},
      {89, 150, BoxLocation::LEFT_SIDE},    {205, 205, BoxLocation::BOTTOM_RIGHT},
      {200, 100, BoxLocation::TOP_RIGHT},   {150, 211, BoxLocation::BOTTOM_SIDE},
      {100, 195, BoxLocation::BOTTOM_LEFT}, {201, 150, BoxLocation::RIGHT_SIDE},
  };
  for (const Case& c : cases) EXPECT_EQ(b.approx_location(c.x, c.y), c.expected) << c.x << "," << c.y;
  // On a short box the top wins and a point near both edges is a top corner.
  Box shorty(100, 100, 200, 110);
  EXPECT_EQ(shorty.approx_location(150, 109), BoxLocation::TOP_SIDE);
  EXPECT_EQ(shorty.approx_location(100, 109), BoxLocation::TOP_LEFT);
}

TEST(Box, ResizedComplements) {
  Box old_box(10, 10, 50, 50);
  Box h, v;
  bool h_enlarged = true, v_enlarged = false;
  EXPECT_EQ(old_box.resized_complements(Box(5, 10, 50, 50), &h, &h_enlarged, &v, &v_enlarged),
            BoxComplements::VERTICAL);
  expect_box(v, 5, 10, 10, 50);
  EXPECT_TRUE(v_enlarged);
  EXPECT_FALSE(h_enlarged);
  expect_box(h, 0, 0, 1, 1);  // the empty box

  // Shrunk at the bottom and the right: both strips, neither enlarged.
  EXPECT_EQ(old_box.resized_complements(Box(10, 10, 40, 45), &h, &h_enlarged, &v, &v_enlarged),
            BoxComplements::BOTH);
  expect_box(h, 10, 45, 50, 50);
  expect_box(v, 40, 10, 50, 50);
  EXPECT_FALSE(h_enlarged);
  EXPECT_FALSE(v_enlarged);
  // Outputs may be left out.
  EXPECT_EQ(old_box.resized_complements(Box(10, 5, 50, 50), nullptr, nullptr, nullptr, nullptr),
            BoxComplements::HORIZONTAL);
  EXPECT_EQ(old_box.resized_complements(old_box, nullptr, nullptr, nullptr, nullptr), BoxComplements::NONE);
}

TEST(Box, ShiftedComplements) {
  Box old_box(10, 10, 50, 50);
  Box h_this, v_this, h_shifted, v_shifted;
  EXPECT_EQ(old_box.shifted_complements(old_box.get_offset(5, -5), &h_this, &v_this, &h_shifted, &v_shifted),
            BoxComplements::BOTH);
  expect_box(h_this, 10, 45, 50, 50);
  expect_box(h_shifted, 15, 5, 55, 10);
  expect_box(v_this, 10, 10, 15, 50);
  expect_box(v_shifted, 50, 5, 55, 45);
  // Moved right by at least its own width: nothing overlaps, no vertical strips.
  EXPECT_EQ(old_box.shifted_complements(old_box.get_offset(41, 0), &h_this, &v_this, &h_shifted, &v_shifted),
            BoxComplements::NONE);
  expect_box(v_this, 0, 0, 1, 1);
  expect_box(v_shifted, 0, 0, 1, 1);
}

}  // namespace
