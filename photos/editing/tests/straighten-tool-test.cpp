/*
 * Follows a straightening angle from a line drawn on the picture to the command that turns and
 * crops the photo. The first test feeds the guide alone; the others run the tool on a real photo
 * page, where a released guide sets the slider and the slider sets the angle and its label. The
 * preview's quality depends on a delay measured by the fixture's manual clock, so a test moves
 * time itself instead of waiting. The helper that opens the tool also records what it hands over
 * on apply.
 */
#include "photos/editing/straighten-tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "photos/commands/photo-transformation-commands.h"
#include "photos/editing/tests/tool-page-fixture.h"

namespace {

using EditingTools::StraightenTool;

double degrees(double radians) { return radians * 180.0 / M_PI; }

TEST(StraightenGuideTest, TheLineAsksForTheAngleThatMakesItLevelOrUpright) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    double start;
    std::optional<double> angle;
  };
  // From a start of 0 a mostly horizontal line gives -atan(dy / dx) and a mostly vertical one
  // atan(dx / dy); a level or upright line returns the start angle as it is. Equal sides take the
  // horizontal rule, so 100 by 100 gives -45 and not 45. A line counts from a squared length of
  // 40: 6 by 1 makes 37 and has no angle, 6 by 2 makes exactly 40 and has one.
  const Case cases[] = {
      {"falling 10 over 200 to the right", 0, 0, 200, 10, 0, -degrees(std::atan(10.0 / 200.0))},
      {"mostly vertical adds dx / dy", 0, 0, 10, 200, 0, degrees(std::atan(10.0 / 200.0))},
      {"level", 5, 5, 305, 5, 1.5, 1.5},
      {"upright", 5, 5, 5, 305, -2, -2},
      {"diagonal counts as horizontal", 0, 0, 100, 100, 0, -45},
      {"shorter than the square root of 40", 0, 0, 6, 1, 0, std::nullopt},
      {"just long enough", 0, 0, 6, 2, 0, -degrees(std::atan(2.0 / 6.0))},
  };
  for (const Case& c : cases) {
    StraightenTool::StraightenGuide guide;
    guide.reset(c.x1, c.y1, c.start);
    guide.update(c.x2, c.y2);
    std::optional<double> angle = guide.get_angle();
    // Presence must agree first, since the comparison below reads both values.
    ASSERT_EQ(angle.has_value(), c.angle.has_value()) << c.what;
    if (angle) {
      EXPECT_NEAR(*angle, *c.angle, 1e-9) << c.what;
    }
  }
  StraightenTool::StraightenGuide idle;
  idle.update(100, 100);
  EXPECT_FALSE(idle.is_active()) << "an inactive guide does not follow the pointer";
}

class StraightenToolTest : public EditingToolsTest::ToolPageFixture {
 protected:
  std::shared_ptr<StraightenTool> start() {
    auto tool = open<StraightenTool>(EditingHostPage::Tool::STRAIGHTEN);
    // A tool that did not open is returned as null, and the caller's own ASSERT then ends the
    // test.
    if (tool)
      tool->signal_applied().connect(
          [this](std::shared_ptr<Command> command, PixbufPtr pixbuf, Dimensions dim, bool improve) {
            // Commands add up over all the tools started in one test, while the other fields keep
            // the last call alone.
            applied.push_back(command);
            applied_dim = dim;
            applied_improve = improve;
            applied_pixbuf = bool(pixbuf);
          });
    return tool;
  }
  void guide(GdkPoint from, GdkPoint to) {
    page_button(GDK_BUTTON_PRESS, from.x, from.y);
    page_motion(to.x, to.y);
    page_button(GDK_BUTTON_RELEASE, to.x, to.y);
  }
  GdkPoint middle() const {
    // Read afresh on each call, since the shown rectangle can change while a test runs.
    const GdkRectangle p = page->get_scaled_pixbuf_position();
    return {p.x + p.width / 2, p.y + p.height / 2};
  }

  std::vector<std::shared_ptr<Command>> applied;
  Dimensions applied_dim;
  bool applied_improve = false, applied_pixbuf = false;
};

TEST_F(StraightenToolTest, AGuideFalling10Over200SetsTheAngleAndApplyStraightens) {
  auto tool = start();
  ASSERT_TRUE(tool);
  auto* window = tool->get_straighten_window();
  EXPECT_EQ(window->angle_label.get_text(), "0.0°");
  const GdkPoint m = middle();
  // Drops 10 over 200 in page pixels. That is about -2.86 degrees, which the label rounds to -2.9.
  guide({m.x - 100, m.y - 5}, {m.x + 100, m.y + 5});
  const double expected = -degrees(std::atan(10.0 / 200.0));
  EXPECT_NEAR(window->angle_slider.get_value(), expected, 1e-6);
  EXPECT_NEAR(tool->get_photo_angle(), expected, 1e-6);
  EXPECT_EQ(window->angle_label.get_text(), "-2.9°");
  EXPECT_TRUE(tool->is_high_quality()) << "a released guide repaints at high quality";
  EXPECT_FALSE(tool->get_guide().is_active());

  window->ok_button.clicked();
  ASSERT_EQ(applied.size(), 1u);
  ASSERT_TRUE(std::dynamic_pointer_cast<StraightenCommand>(applied[0]));
  EXPECT_EQ(applied_dim, Dimensions(1600, 1200));
  EXPECT_TRUE(applied_improve);
  EXPECT_TRUE(applied_pixbuf);
  EXPECT_FALSE(page->get_current_tool());
  EXPECT_NEAR(photo->get_straighten().value_or(0), expected, 1e-6);
  // Without an earlier crop the box is the whole photo, shrunk to fit the turn.
  std::optional<Box> crop = photo->get_crop(PHOTO_EXCEPTION_NONE);
  ASSERT_TRUE(crop);
  // A turned picture no longer fills its old corners, so the crop must be smaller on both sides
  // while it keeps the photo's shape of 4 to 3.
  EXPECT_LT(crop->get_width(), 1600);
  EXPECT_LT(crop->get_height(), 1200);
  EXPECT_NEAR(crop->get_width() / double(crop->get_height()), 1600.0 / 1200.0, 0.01);
  EXPECT_EQ(undo_steps(), 1);
}

TEST_F(StraightenToolTest, ASteepGuideIsShownFadedAndTheSliderStopsAt15) {
  auto tool = start();
  ASSERT_TRUE(tool);
  const GdkPoint m = middle();
  // Falls 120 over 200, which asks for -atan(0.6), about -31 degrees. The slider cuts this to its
  // end at -15.
  guide({m.x - 100, m.y - 60}, {m.x + 100, m.y + 60});
  EXPECT_DOUBLE_EQ(tool->get_straighten_window()->angle_slider.get_value(), -15);
  guide({m.x, m.y}, {m.x + 2, m.y + 1});
  EXPECT_DOUBLE_EQ(tool->get_straighten_window()->angle_slider.get_value(), -15) << "too short to count";
}

TEST_F(StraightenToolTest, TheSliderPreviewsFastThenWellAndResetReturnsToZero) {
  // Stored before the tool opens, so that the slider has an angle to start from.
  photo->set_straighten(3.2);
  auto tool = start();
  ASSERT_TRUE(tool);
  auto* window = tool->get_straighten_window();
  EXPECT_DOUBLE_EQ(window->angle_slider.get_value(), 3.2);
  EXPECT_EQ(window->angle_label.get_text(), "3.2°");
  // Lets a delay begun while opening run out, so the next change starts from a settled state.
  clock->advance(StraightenTool::SLIDER_STOPPED_MSEC);

  window->angle_slider.set_value(5);
  EXPECT_FALSE(tool->is_high_quality()) << "nearest-neighbour while the slider moves";
  // One millisecond short of the delay. After the same wait again, nearly two delays have passed
  // since the change to 5, but still one millisecond too few since the change to 6.
  clock->advance(StraightenTool::SLIDER_STOPPED_MSEC - 1);
  window->angle_slider.set_value(6);
  clock->advance(StraightenTool::SLIDER_STOPPED_MSEC - 1);
  EXPECT_FALSE(tool->is_high_quality()) << "each change restarts the delay";
  clock->advance(1);
  EXPECT_TRUE(tool->is_high_quality());

  window->reset_button.clicked();
  EXPECT_DOUBLE_EQ(window->angle_slider.get_value(), 0);
  EXPECT_EQ(window->angle_label.get_text(), "0.0°");
  EXPECT_DOUBLE_EQ(tool->get_photo_angle(), 0);
}

TEST_F(StraightenToolTest, CancelAndEscapeApplyNothing) {
  // Round 0 cancels with the button and round 1 with the Escape key. The second round also needs
  // the tool to open again after a cancel.
  for (int round = 0; round < 2; ++round) {
    auto tool = start();
    ASSERT_TRUE(tool);
    int cancelled = 0;
    tool->signal_cancelled().connect([&] { ++cancelled; });
    tool->get_straighten_window()->angle_slider.set_value(4);
    if (round == 0)
      tool->get_straighten_window()->cancel_button.clicked();
    else
      Halcyra::Test::press_key(*tool->get_straighten_window(), GDK_KEY_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(page->get_current_tool());
    EXPECT_TRUE(applied.empty());
    // Passes for no stored angle as well as for a stored 0; a real turn fails.
    EXPECT_FALSE(photo->get_straighten().has_value() && *photo->get_straighten() != 0);
    // Time moves on after the cancel, so a delay still pending from the slider change would get
    // its chance to run.
    clock->advance(1000);
  }
}

TEST_F(StraightenToolTest, ThePreviewIsPreparedAgainOnlyWhileTheCanvasIsUnder768) {
  window->resize(500, 400);
  // Resizing is carried out by the main loop, so the test waits for the small size and drains what
  // is left before the tool opens.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return page->viewport.get_allocated_width() < 520; }));
  Halcyra::Test::drain_main_loop();
  auto tool = start();
  ASSERT_TRUE(tool);
  // A baseline: only growth from here on matters, however often opening itself prepared the
  // preview.
  const int prepared = tool->get_prepare_count();
  window->resize(1100, 1000);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return tool->get_prepare_count() > prepared; }));
  const int at_large = tool->get_prepare_count();
  // The smaller ratio wins: 768 / 1600 = 0.48 against 768 / 1200 = 0.64. The width is then 1601 *
  // 0.48 = 768.48, cut to 768.
  EXPECT_EQ(tool->get_view_size().width, int(1601 * std::min(768.0 / 1600, 768.0 / 1200)));
  window->resize(1200, 1010);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return page->viewport.get_allocated_width() > 1150; }));
  // Work set off by the resize gets to run before the count is read; without this the check could
  // pass too early.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(tool->get_prepare_count(), at_large) << "both sides past 768 already";
}

}  // namespace
