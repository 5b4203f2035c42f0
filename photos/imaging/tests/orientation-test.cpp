// The eight EXIF orientations on orientations, sizes, points, boxes and pixbufs.
#include <gtest/gtest.h>

#include "photos/imaging/orientation.h"
#include "test-images.h"

namespace {

// All eight values in EXIF order, for the loops that must hold for every orientation. The values 0
// and 9 used further down lie just outside this range.
constexpr Orientation kAll[] = {Orientation::TOP_LEFT,    Orientation::TOP_RIGHT,   Orientation::BOTTOM_RIGHT,
                                Orientation::BOTTOM_LEFT, Orientation::LEFT_TOP,    Orientation::RIGHT_TOP,
                                Orientation::RIGHT_BOTTOM, Orientation::LEFT_BOTTOM};

TEST(Orientation, ArithmeticRoundTrips) {
  for (Orientation o : kAll) {
    SCOPED_TRACE(orientation_to_string(o));
    Orientation r = o;
    // Four quarter turns must come back to the start, for the mirrored orientations as well as the
    // plain ones.
    for (int i = 0; i < 4; ++i) r = orientation_rotate_clockwise(r);
    EXPECT_EQ(r, o);
    EXPECT_EQ(orientation_rotate_counterclockwise(orientation_rotate_clockwise(o)), o);
    EXPECT_EQ(orientation_flip_top_to_bottom(orientation_flip_top_to_bottom(o)), o);
    EXPECT_EQ(orientation_flip_left_to_right(orientation_flip_left_to_right(o)), o);
    Orientation built = Orientation::TOP_LEFT;
    // The list of rotations is a recipe: applied in order to an upright image it must build
    // exactly this orientation. The order matters, since a turn and a mirroring do not commute.
    for (Rotation rotation : orientation_to_rotations(o)) built = orientation_perform(built, rotation);
    EXPECT_EQ(built, o);
    for (Rotation rotation : {Rotation::CLOCKWISE, Rotation::COUNTERCLOCKWISE, Rotation::MIRROR, Rotation::UPSIDE_DOWN})
      EXPECT_EQ(orientation_perform(orientation_perform(o, rotation), rotation_opposite(rotation)), o);
  }
  // The round trips above would also pass with the two turning directions swapped everywhere.
  // These fixed results pin down which way is clockwise and which axis is flipped.
  EXPECT_EQ(orientation_rotate_clockwise(Orientation::TOP_RIGHT), Orientation::RIGHT_BOTTOM);
  EXPECT_EQ(orientation_flip_left_to_right(Orientation::LEFT_TOP), Orientation::RIGHT_TOP);
  // Upside down is a reflection, not a half turn.
  EXPECT_EQ(orientation_perform(Orientation::TOP_LEFT, Rotation::UPSIDE_DOWN), Orientation::BOTTOM_LEFT);
}

TEST(Orientation, Texts) {
  EXPECT_EQ(orientation_to_string(Orientation::RIGHT_TOP), "right-top");
  // Naming accepts a value out of range and prints its number, unlike the arithmetic, which ends
  // the program on one.
  EXPECT_EQ(orientation_to_string(static_cast<Orientation>(0)), "unknown orientation 0");
  EXPECT_EQ(orientation_to_string(static_cast<Orientation>(9)), "unknown orientation 9");
}

TEST(Orientation, DimensionsPointsAndBoxes) {
  Dimensions space(4, 3);
  EXPECT_TRUE(orientation_rotate_dimensions(Orientation::BOTTOM_RIGHT, space).equals(space));
  EXPECT_TRUE(orientation_rotate_dimensions(Orientation::LEFT_TOP, space).equals(Dimensions(3, 4)));
  // For RIGHT_TOP a stored (x, y) is shown at (height - 1 - y, x), so the origin of the 4x3 image
  // goes to (2, 0) in a 3x4 picture. LEFT_BOTTOM uses (y, width - 1 - x), which gives (0, 3).
  GdkPoint p = orientation_rotate_point(Orientation::RIGHT_TOP, space, GdkPoint{0, 0});
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 0);
  p = orientation_rotate_point(Orientation::LEFT_BOTTOM, space, GdkPoint{0, 0});
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 3);
  // Box edges are inclusive pixel positions. The corners (0, 0) and (1, 2) map to (2, 0) and (0,
  // 1), and the result is put back in order as left 0, top 0, right 2, bottom 1.
  Box b = orientation_rotate_box(Orientation::RIGHT_TOP, space, Box(0, 0, 1, 2));
  EXPECT_TRUE(b.equals(Box(0, 0, 2, 1))) << b.to_string();
  // A box past the image is clamped before rotating.
  b = orientation_rotate_box(Orientation::BOTTOM_RIGHT, space, Box(2, 1, 40, 30));
  EXPECT_TRUE(b.equals(Box(0, 0, 1, 1))) << b.to_string();

  for (Orientation o : kAll) {
    SCOPED_TRACE(orientation_to_string(o));
    for (int y = 0; y < space.height; ++y)
      for (int x = 0; x < space.width; ++x) {
        // Both directions take the stored size, not the rotated one, even where the sides are
        // swapped.
        GdkPoint back = orientation_derotate_point(o, space, orientation_rotate_point(o, space, GdkPoint{x, y}));
        EXPECT_EQ(back.x, x);
        EXPECT_EQ(back.y, y);
      }
    // The box is off centre on purpose of the check: mirrored left to right it would be (0, 0, 2,
    // 1), so a missing step cannot go unnoticed.
    Box box(1, 0, 3, 1);
    Box round = orientation_derotate_box(o, space, orientation_rotate_box(o, space, box));
    EXPECT_TRUE(round.equals(box)) << round.to_string();
  }
}

// Each pixel of the stored image lands where the point mapping says, and the size as the size mapping
// says: the pixbuf, point and size mappings agree for all eight cases.
TEST(Orientation, PixbufsAgreeWithPointMapping) {
  Dimensions space(5, 3);
  // Red encodes the column and green the row, up to 160 each, so each pixel names the place it
  // came from.
  PixbufPtr stored = ImagingTest::make_pixbuf(space.width, space.height, [](int x, int y) {
    return ImagingTest::Rgb{static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 80), 7};
  });
  for (Orientation o : kAll) {
    SCOPED_TRACE(orientation_to_string(o));
    PixbufPtr upright = orientation_rotate_pixbuf(o, stored.get());
    ASSERT_TRUE(upright);
    EXPECT_TRUE(Dimensions::for_pixbuf(upright.get()).equals(orientation_rotate_dimensions(o, space)));
    for (int y = 0; y < space.height; ++y)
      for (int x = 0; x < space.width; ++x) {
        GdkPoint d = orientation_rotate_point(o, space, GdkPoint{x, y});
        ImagingTest::Rgb shown = ImagingTest::pixel_at(upright.get(), d.x, d.y);
        EXPECT_EQ(shown.r, x * 40);
        EXPECT_EQ(shown.g, y * 80);
      }
  }
  // An upright image is returned as the same object, not as a copy.
  EXPECT_EQ(orientation_rotate_pixbuf(Orientation::TOP_LEFT, stored.get()).get(), stored.get());
}

TEST(Rotation, PixbufEffects) {
  // One dark pixel on the left and one bright on the right are enough to tell the turns and the
  // mirroring apart.
  PixbufPtr stored = ImagingTest::make_pixbuf(2, 1, [](int x, int) {
    return ImagingTest::Rgb{static_cast<unsigned char>(x ? 200 : 10), 0, 0};
  });
  PixbufPtr cw = rotation_perform(Rotation::CLOCKWISE, stored.get());
  ASSERT_EQ(gdk_pixbuf_get_height(cw.get()), 2);
  EXPECT_EQ(ImagingTest::pixel_at(cw.get(), 0, 0).r, 10);  // the left end goes to the top
  PixbufPtr ccw = rotation_perform(Rotation::COUNTERCLOCKWISE, stored.get());
  EXPECT_EQ(ImagingTest::pixel_at(ccw.get(), 0, 0).r, 200);
  PixbufPtr mirror = rotation_perform(Rotation::MIRROR, stored.get());
  EXPECT_EQ(ImagingTest::pixel_at(mirror.get(), 0, 0).r, 200);
  PixbufPtr upside = rotation_perform(Rotation::UPSIDE_DOWN, stored.get());
  // Flipping a single row top to bottom changes nothing, so the dark end stays on the left. A half
  // turn would have put 200 there.
  EXPECT_EQ(ImagingTest::pixel_at(upside.get(), 0, 0).r, 10);
  EXPECT_EQ(rotation_opposite(Rotation::MIRROR), Rotation::MIRROR);
  EXPECT_EQ(rotation_opposite(Rotation::CLOCKWISE), Rotation::COUNTERCLOCKWISE);
}

TEST(OrientationDeathTest, OutOfRangeEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(orientation_rotate_clockwise(static_cast<Orientation>(9)), "rotate_clockwise: 9");
  EXPECT_DEATH(orientation_perform(Orientation::TOP_LEFT, static_cast<Rotation>(7)), "perform: 7");
}

}  // namespace
