/*
 * Drives the red-eye tool through a real photo page, from the geometry of its circle to the
 * correction kept with the photo. The fixture opens the tool from the toolbar and turns pointer
 * positions into press, motion and release events on the page. The tests then read the circle back
 * from the tool and the result from the photo's "redeye" transformation. The circle is measured in
 * pixels of the page while stored points are pixels of the photo, so the two differ by the scale
 * of the shown picture.
 */
#include "photos/editing/redeye-tool.h"

#include <gtest/gtest.h>

#include "photos/editing/tests/tool-page-fixture.h"

namespace {

using EditingTools::RedeyeInstance;
using EditingTools::RedeyeTool;

TEST(RedeyeInstanceTest, BoundsRectanglesBothWays) {
  struct Case {
    GdkRectangle rect;
    GdkPoint center;
    int radius;
  };
  // Halves are cut to whole pixels: a 7 by 6 rectangle at the origin gives 7 / 2 = 3 and 6 / 2 = 3
  // for the center, and a radius of 3.
  const Case from_rect[] = {
      {{10, 20, 128, 128}, {74, 84}, 64},
      {{0, 0, 7, 6}, {3, 3}, 3},
  };
  for (const Case& c : from_rect) {
    RedeyeInstance instance = RedeyeInstance::from_bounds_rect(c.rect);
    EXPECT_EQ(instance.radius, c.radius);
    EXPECT_EQ(instance.center.x, c.center.x);
    EXPECT_EQ(instance.center.y, c.center.y);
  }
  // The way back spans twice the radius: 50 - 10 = 40, 40 - 10 = 30, and sides of 20.
  GdkRectangle r = RedeyeInstance::to_bounds_rect({{50, 40}, 10});
  EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.width, r.height}), (std::array<int, 4>{40, 30, 20, 20}));
}

class RedeyeToolTest : public EditingToolsTest::ToolPageFixture {
 protected:
  void SetUp() override {
    ToolPageFixture::SetUp();
    tool = open<RedeyeTool>(EditingHostPage::Tool::REDEYE);
    ASSERT_TRUE(tool);
    // A copy taken once. It does not follow a later resize, which lets a test compare the old
    // rectangle with the new one.
    position = page->get_scaled_pixbuf_position();
  }
  GdkPoint center() const { return tool->get_interaction_instance().center; }
  void drag(GdkPoint from, GdkPoint to) {
    page_button(GDK_BUTTON_PRESS, from.x, from.y);
    // The stop halfway gives the tool more than one motion per drag, so a displacement added up
    // wrongly would show in the end position.
    page_motion((from.x + to.x) / 2, (from.y + to.y) / 2);
    page_motion(to.x, to.y);
    page_button(GDK_BUTTON_RELEASE, to.x, to.y);
  }
  int stored_instances() {
    // A photo without a correction may have no group at all, which counts as 0.
    auto group = photo->get_transformation("redeye");
    return group ? group->get_int("num_points", 0) : 0;
  }

  std::shared_ptr<RedeyeTool> tool;
  GdkRectangle position{};
};

TEST_F(RedeyeToolTest, TheCircleStartsInTheMiddleAndIsOnlyDragged) {
  const GdkPoint middle{position.x + position.width / 2, position.y + position.height / 2};
  EXPECT_EQ(center().x, middle.x);
  EXPECT_EQ(center().y, middle.y);
  EXPECT_EQ(tool->get_interaction_instance().radius, 10);
  EXPECT_DOUBLE_EQ(tool->get_redeye_window()->slider.get_value(), 10);

  // Outside the circle a drag changes nothing.
  drag({middle.x + 40, middle.y}, {middle.x + 90, middle.y + 30});
  EXPECT_EQ(center().x, middle.x);
  // The right edge of the bounds is outside, the left and bottom edges inside.
  drag({middle.x + 10, middle.y}, {middle.x + 30, middle.y});
  EXPECT_EQ(center().x, middle.x);
  // The grab point lies 10 left of and 10 below the center, outside the circle itself but within
  // its square bounds. The displacement is 20 - (-10) = 30 across and 25 - 10 = 15 down.
  drag({middle.x - 10, middle.y + 10}, {middle.x + 20, middle.y + 25});
  EXPECT_EQ(center().x, middle.x + 30) << "moved by the pointer's displacement, not to the pointer";
  EXPECT_EQ(center().y, middle.y + 15);

  // Never closer than a pixel to the picture's edges.
  drag(center(), {center().x + 5000, center().y - 5000});
  // The limit holds for the circle's rim, so the center stops 10 + 1 pixels short of the edge.
  EXPECT_EQ(center().x, position.x + position.width - 10 - 1);
  EXPECT_EQ(center().y, position.y + 10 + 1);
}

TEST_F(RedeyeToolTest, TheSliderSizesTheCircle) {
  auto& slider = tool->get_redeye_window()->slider;
  // The window passes a key press on to its focused widget, so the slider needs the focus first.
  slider.grab_focus();
  Halcyra::Test::press_key(*tool->get_redeye_window(), GDK_KEY_Right);
  EXPECT_DOUBLE_EQ(slider.get_value(), 11);
  EXPECT_EQ(tool->get_interaction_instance().radius, 11);
}

TEST_F(RedeyeToolTest, EachApplyIsOneUndoStepOnThePhoto) {
  auto* window = tool->get_redeye_window();
  const GdkPoint before = center();
  window->apply_button.clicked();
  drag(center(), {center().x - 50, center().y - 40});
  window->apply_button.clicked();
  // Counting undoes and redoes the whole history, so the two instances checked next have also been
  // through a redo.
  EXPECT_EQ(undo_steps(), 2);
  EXPECT_EQ(stored_instances(), 2);
  EXPECT_EQ(center().x, before.x - 50) << "the circle stays where it was";

  // The first circle sat in the middle of the shown picture: the middle of the photo's pixels.
  auto group = photo->get_transformation("redeye");
  const KeyValueMap::Point first = group->get_point("center0", {});
  // Half of 1600 by 1200. The shown middle is a whole pixel, and scaling it back up magnifies that
  // rounding, hence the tolerance.
  EXPECT_NEAR(first.x, 800, 3);
  EXPECT_NEAR(first.y, 600, 3);
  const double scale = 1600.0 / position.width;
  // The radius is stored in photo pixels: were the picture shown 800 wide, the scale would be 2
  // and the 10 screen pixels would be stored as about 20.
  EXPECT_NEAR(group->get_int("radius0", 0), 10 * scale, 1.5);
  EXPECT_TRUE(tool->get_current_pixbuf()) << "the page's picture was drawn again with the correction";

  ASSERT_TRUE(manager()->undo());
  EXPECT_EQ(stored_instances(), 1);
  ASSERT_TRUE(manager()->undo());
  EXPECT_EQ(stored_instances(), 0);
}

TEST_F(RedeyeToolTest, CloseHandsOverThePictureWithoutACommand) {
  for (guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter}) {
    std::vector<std::shared_ptr<Command>> applied;
    bool got_pixbuf = false;
    tool->signal_applied().connect(
        [&](std::shared_ptr<Command> command, PixbufPtr pixbuf, Dimensions dim, bool improve) {
          applied.push_back(command);
          got_pixbuf = bool(pixbuf);
          EXPECT_EQ(dim, Dimensions(1600, 1200));
          EXPECT_FALSE(improve);
        });
    Halcyra::Test::press_key(*tool->get_redeye_window(), key);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied[0]);
    EXPECT_TRUE(got_pixbuf);
    EXPECT_FALSE(page->get_current_tool());
    EXPECT_FALSE(manager()->can_undo());
    // Closing took the tool off the page, so the next key needs a newly opened one.
    tool = open<RedeyeTool>(EditingHostPage::Tool::REDEYE);
    ASSERT_TRUE(tool);
  }
}

TEST_F(RedeyeToolTest, AfterAResizeTheCircleKeepsItsPlaceAndCloseHandsOverNoPicture) {
  drag(center(), {center().x - 60, center().y + 20});
  // The place is kept as a fraction of the shown picture, since the position in pixels changes
  // with its scale.
  const double fx = double(center().x - position.x) / position.width;
  const double fy = double(center().y - position.y) / position.height;
  window->resize(500, 420);
  // A resize takes effect through the main loop, so the new rectangle is read only after the
  // picture has shrunk.
  ASSERT_TRUE(
      Halcyra::Test::run_until([&] { return page->get_scaled_pixbuf_position().width < position.width; }));
  const GdkRectangle now = page->get_scaled_pixbuf_position();
  EXPECT_NEAR(double(center().x - now.x) / now.width, fx, 0.01);
  EXPECT_NEAR(double(center().y - now.y) / now.height, fy, 0.01);
  EXPECT_EQ(tool->get_interaction_instance().radius, 10) << "the radius stays in screen pixels";

  // Starts as true, so the false expected below can only come from the handler having run with an
  // empty picture.
  bool got_pixbuf = true;
  tool->signal_applied().connect(
      [&](std::shared_ptr<Command>, PixbufPtr pixbuf, Dimensions, bool) { got_pixbuf = bool(pixbuf); });
  tool->get_redeye_window()->close_button.clicked();
  EXPECT_FALSE(got_pixbuf);
  EXPECT_FALSE(page->get_current_tool());
}

TEST(RedeyeAvailabilityTest, ThePictureMustBeAtLeast64Square) {
  Halcyra::Test::init_gtk();
  PhotoPageTest::Library library(Halcyra::Test::make_temp_subdir("redeye"));
  struct Case {
    int width, height;
    bool available;
  };
  const Case cases[] = {{64, 64, true}, {63, 200, false}, {200, 63, false}, {640, 480, true}};
  for (const Case& c : cases) {
    auto photo = library.add("p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".jpg", c.width,
                             c.height, 0);
    EXPECT_EQ(RedeyeTool::is_available(*photo, Scaling::for_original()), c.available)
        << c.width << "x" << c.height;
  }
  // The scaled size is what counts. Fitting 1280 by 1260 into 1000 by 63 scales by 63 / 1260 =
  // 0.05 and gives 64 by 63, so the height alone is one pixel short.
  auto big = library.add("big.jpg", 1280, 1260, 0);
  EXPECT_FALSE(RedeyeTool::is_available(*big, Scaling::for_viewport(Dimensions(1000, 63), false)));
}

}  // namespace
