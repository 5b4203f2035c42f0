/*
 * Drives the adjust tool as a user would, with key presses and clicks sent to its window, and
 * checks the sliders, the preview pixels, the undo history and the adjustments stored in the
 * photo. A slider move becomes a command only after SLIDER_DELAY_MSEC on the test's clock, so
 * tests advance that clock before they count undo steps. AdjustToolTest opens the tool before each
 * test and collects the commands it applies. A second, parameterised fixture opens it on tiny
 * photos to check where the histogram's source changes size.
 */
#include "photos/editing/adjust-tool.h"

#include <gtest/gtest.h>

#include "photos/editing/tests/tool-page-fixture.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"

namespace {

using EditingTools::AdjustTool;
using Slider = AdjustTool::Slider;

// The shared pointer keeps the tool object alive after the page has closed it, which lets a test
// prove that a closed tool does nothing more. window_ is a plain pointer to the window of the tool
// opened last: a test that reopens the tool must fetch both again.
class AdjustToolTest : public EditingToolsTest::ToolPageFixture {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the tool is opened on what it sets up. If the assertion
    // below fails, GoogleTest skips the test body, so window_ is not used while null.
    ToolPageFixture::SetUp();
    tool = open<AdjustTool>(EditingHostPage::Tool::ADJUST);
    ASSERT_TRUE(tool);
    window_ = tool->get_adjust_window();
    applied_connection =
        tool->signal_applied().connect([this](std::shared_ptr<Command> command, PixbufPtr, Dimensions, bool) {
          applied.push_back(command);
        });
  }

  // The enum value is the index, so the order of Slider has to match that of the window's sliders.
  Gtk::Scale& slider(Slider which) { return window_->sliders[int(which)]; }
  // Arrow keys on a focused slider, as a person nudges it, one step each.
  void nudge(Slider which, int steps) {
    // The keys go to the window, which hands them to the focused widget. The sign picks the
    // direction: -3 sends Left three times.
    slider(which).grab_focus();
    for (int i = 0; i < std::abs(steps); ++i)
      Halcyra::Test::press_key(*window_, steps > 0 ? GDK_KEY_Right : GDK_KEY_Left);
  }
  // Tries the four classes that carry a single parameter. Anything else, a missing transformation
  // included, ends in a test failure and not in a silent 0. The tone expansion has two points and
  // is read in its own test.
  float value_of(PixelTransformationType type) {
    auto t = tool->get_current_adjustments().get_transformation(type);
    if (auto* e = dynamic_cast<ExposureTransformation*>(t.get())) return e->get_parameter();
    if (auto* s = dynamic_cast<SaturationTransformation*>(t.get())) return s->get_parameter();
    if (auto* s = dynamic_cast<ShadowDetailTransformation*>(t.get())) return s->get_parameter();
    if (auto* s = dynamic_cast<TemperatureTransformation*>(t.get())) return s->get_parameter();
    ADD_FAILURE() << "no parameter read for this type";
    return 0;
  }
  // The preview pixels as bytes, row after row.
  static std::vector<guchar> pixels_of(GdkPixbuf* pixbuf) {
    std::vector<guchar> out;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    // Rows may be padded, so each one is found by its stride and not by width times channels. Only
    // the three colour bytes are copied: padding holds no defined values and would make equal
    // pictures compare as different.
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          out.push_back(gdk_pixbuf_read_pixels(pixbuf)[y * stride + x * channels + c]);
    return out;
  }
  // Repaints first, so that the pixels read include the latest settings.
  std::vector<guchar> preview() {
    tool->repaint();
    return pixels_of(tool->get_draw_pixbuf().get());
  }

  std::shared_ptr<AdjustTool> tool;
  AdjustTool::AdjustToolWindow* window_ = nullptr;
  std::vector<std::shared_ptr<Command>> applied;
  sigc::connection applied_connection;
};

TEST_F(AdjustToolTest, ARunOfOneSliderIsOneUndoStepAndAnotherSliderStartsTheNext) {
  const std::vector<guchar> original = preview();
  EXPECT_EQ(undo_steps(), 0) << "opening the tool makes no command";

  // A drag with pauses longer than the delay between its moves.
  for (int i = 0; i < 3; ++i) {
    // Each round waits past the delay, so the slider's run is committed three times. The steps add
    // up to 3 * 2 = 6, yet the history must hold one entry.
    nudge(Slider::EXPOSURE, 2);
    clock->advance(AdjustTool::SLIDER_DELAY_MSEC + 50);
  }
  EXPECT_FLOAT_EQ(value_of(PixelTransformationType::EXPOSURE), 6);
  EXPECT_EQ(undo_steps(), 1);
  const std::vector<guchar> exposed = preview();
  EXPECT_NE(exposed, original);

  // Another slider must not join the exposure's step, even though nothing else happened in
  // between.
  nudge(Slider::SATURATION, -3);
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  EXPECT_EQ(undo_steps(), 2);

  // Sliders, settings and pixels are checked together, because an undo has to bring back all
  // three.
  ASSERT_TRUE(manager()->undo());
  EXPECT_DOUBLE_EQ(slider(Slider::SATURATION).get_value(), 0);
  EXPECT_FLOAT_EQ(value_of(PixelTransformationType::EXPOSURE), 6) << "the exposure step stays";
  EXPECT_EQ(preview(), exposed);
  ASSERT_TRUE(manager()->undo());
  EXPECT_DOUBLE_EQ(slider(Slider::EXPOSURE).get_value(), 0);
  EXPECT_EQ(preview(), original);
  ASSERT_TRUE(manager()->redo());
  EXPECT_DOUBLE_EQ(slider(Slider::EXPOSURE).get_value(), 6);
  EXPECT_EQ(preview(), exposed);
  // Undo and redo set the sliders by code. If that started a run, the elapsed delay would add a
  // command and drop the saturation step still waiting to be redone.
  clock->advance(1000);
  EXPECT_TRUE(manager()->can_redo()) << "moving the sliders from undo and redo makes no command";
  EXPECT_TRUE(photo->get_color_adjustments()->is_identity()) << "nothing touched the photo";
}

TEST_F(AdjustToolTest, TheNubsMakeAContrastStep) {
  auto& histogram = window_->histogram_manipulator;
  auto area = histogram.get_window();
  ASSERT_TRUE(area);
  // A press moves the nearer nub at once, without a drag. The position is 6 less than the x of the
  // click: 60 gives 54 and 200 gives 194. The clock is not advanced here, so nub moves don't wait
  // for the slider delay.
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_PRESS, 60, 112, 1);
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_RELEASE, 60, 112, 1);
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_PRESS, 200, 112, 1);
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_RELEASE, 200, 112, 1);
  EXPECT_EQ(undo_steps(), 1) << "consecutive nub moves are one step";
  auto expansion = std::dynamic_pointer_cast<ExpansionTransformation>(
      tool->get_current_adjustments().get_transformation(PixelTransformationType::TONE_EXPANSION));
  ASSERT_TRUE(expansion);
  EXPECT_EQ(expansion->get_black_point(), 54);
  EXPECT_EQ(expansion->get_white_point(), 194);
  // A single undo takes back both nubs, which shows that the two moves were merged.
  ASSERT_TRUE(manager()->undo());
  EXPECT_EQ(histogram.get_left_nub_position(), 0);
  EXPECT_EQ(histogram.get_right_nub_position(), 255);
}

TEST_F(AdjustToolTest, ResetOrEnhanceTwiceIsOneStep) {
  nudge(Slider::SHADOWS, 4);
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  ASSERT_EQ(undo_steps(), 1);

  // The first reset adds a step to the one for the shadows; the second has to merge with it, so
  // the count is 2 and not 3.
  window_->reset_button.clicked();
  window_->reset_button.clicked();
  EXPECT_EQ(undo_steps(), 2);
  EXPECT_TRUE(tool->get_current_adjustments().is_identity());
  EXPECT_DOUBLE_EQ(slider(Slider::SHADOWS).get_value(), 0);
  // Had the second reset replaced the state to return to, this undo would give 0 and not 4.
  ASSERT_TRUE(manager()->undo());
  EXPECT_FLOAT_EQ(value_of(PixelTransformationType::SHADOWS), 4) << "back to before the first reset";
  EXPECT_DOUBLE_EQ(slider(Slider::SHADOWS).get_value(), 4);

  // The undo left one step, with the reset still open to redo. A new command drops what could be
  // redone, so the count goes from 1 to 2, and the second enhance merges with the first.
  page->on_enhance();
  page->on_enhance();
  EXPECT_EQ(undo_steps(), 2) << "the reset step was undone; one enhance step replaced it";
  EXPECT_FALSE(tool->get_current_adjustments().is_identity()) << "the gradient's range is widened";
  EXPECT_EQ(manager()->get_undo_description()->get_name(), "Enhance");
  ASSERT_TRUE(manager()->undo());
  // The photo's stored adjustments when the enhance was made: none, whatever the sliders said.
  EXPECT_TRUE(tool->get_current_adjustments().is_identity());
  EXPECT_TRUE(page->get_current_tool()) << "Enhance keeps the tool open";
}

TEST_F(AdjustToolTest, ApplyHandsThePageOneCommandAndEmptiesTheToolsHistory) {
  // This run is committed by the delay, while the temperature below is still pending when Return
  // is pressed, so both ways into the applied command are covered.
  nudge(Slider::EXPOSURE, 5);
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  nudge(Slider::TEMPERATURE, -4);
  // Applied before the temperature's delay ran out: what the slider shows is applied all the same.
  Halcyra::Test::press_key(*window_, GDK_KEY_Return);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0]->get_name(), "Adjust");
  EXPECT_FALSE(page->get_current_tool());
  // Lets the temperature's delay run out after the close. A timer still alive would add a second
  // step here.
  clock->advance(1000);
  EXPECT_EQ(undo_steps(), 1) << "only the page's command is left";
  EXPECT_EQ(manager()->get_undo_description()->get_name(), "Adjust");
  auto stored = photo->get_color_adjustments();
  EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<ExposureTransformation>(
                      stored->get_transformation(PixelTransformationType::EXPOSURE))
                      ->get_parameter(),
                  5);
  EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<TemperatureTransformation>(
                      stored->get_transformation(PixelTransformationType::TEMPERATURE))
                      ->get_parameter(),
                  -4);
  // Undoing the page's command takes both settings off the photo at once.
  ASSERT_TRUE(manager()->undo());
  EXPECT_TRUE(photo->get_color_adjustments()->is_identity());
}

TEST_F(AdjustToolTest, CancelLeavesThePhotoAndEmptiesTheHistory) {
  nudge(Slider::EXPOSURE, 3);
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  // Makes sure there is a step to lose; otherwise an empty history after Escape would prove
  // nothing.
  ASSERT_EQ(undo_steps(), 1);
  Halcyra::Test::press_key(*window_, GDK_KEY_Escape);
  EXPECT_FALSE(page->get_current_tool());
  // Cancel must neither signal a command nor leave the tool's own steps behind for the page.
  EXPECT_TRUE(applied.empty());
  EXPECT_FALSE(manager()->can_undo());
  EXPECT_TRUE(photo->get_color_adjustments()->is_identity());
}

// Six sliders make six steps, since moving another slider ends the run before it, and the one
// delay below commits the last. The nub adds the seventh. The values differ in size and sign, so a
// setting that was dropped or mixed up would show in the pixels.
TEST_F(AdjustToolTest, ThePreviewIsTheColourPipelinesOutput) {
  nudge(Slider::EXPOSURE, 4);
  nudge(Slider::SATURATION, 6);
  nudge(Slider::TINT, -3);
  nudge(Slider::TEMPERATURE, 5);
  nudge(Slider::SHADOWS, 9);
  nudge(Slider::HIGHLIGHTS, -7);
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  auto area = window_->histogram_manipulator.get_window();
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_PRESS, 40, 112, 1);
  Halcyra::Test::send_button(area->gobj(), GDK_BUTTON_RELEASE, 40, 112, 1);
  EXPECT_EQ(undo_steps(), 7);

  // The same settings through the pipeline the photo's own rendering uses.
  const PixelTransformationBundle& settings = tool->get_current_adjustments();
  ASSERT_EQ(settings.get_count(), 7);
  PixbufPtr scaled = page->get_scaled_pixbuf();
  // The transformer writes into the pixbuf it is given, so it gets a copy and the page's own
  // picture stays as it was.
  PixbufPtr expected = PixbufPtr::adopt(gdk_pixbuf_copy(scaled.get()));
  settings.generate_transformer()->transform_pixbuf(expected.get());
  EXPECT_EQ(preview(), pixels_of(expected.get()));

  // And what the page shows is the preview.
  Halcyra::Test::press_key(*window_, GDK_KEY_KP_Enter);
  ASSERT_EQ(applied.size(), 1u);
  // After the apply the page's picture must match byte for byte, so the user sees no jump when the
  // tool closes.
  PixbufPtr shown = page->get_unscaled_pixbuf();
  EXPECT_EQ(pixels_of(shown.get()), pixels_of(expected.get()));
}

TEST_F(AdjustToolTest, CtrlClickAloneResetsASlider) {
  Gtk::Scale& tint = slider(Slider::TINT);
  // Straight to the slider: its pointer window is the toolkit's own.
  auto click = [&](GdkEventType type, guint button, guint state) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free() drops a reference on the event's window, so one is taken here to balance
    // it.
    event->button.window = GDK_WINDOW(g_object_ref(tint.get_window()->gobj()));
    event->button.button = button;
    event->button.state = state;
    event->button.x = event->button.y = 2;
    // An event built by hand has no device, so it gets the pointer of the default seat.
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool consumed = tint.event(event);
    gdk_event_free(event);
    return consumed;
  };
  // With the handlers off, the new value starts no run and leaves no command; only the click under
  // test can do that.
  auto set_quietly = [&](double value) {
    tool->unbind_window_handlers();
    tint.set_value(value);
    tool->bind_window_handlers();
  };
  struct Case {
    const char* what;
    guint button;
    guint state;
    bool resets;
  };
  // Caps Lock and Num Lock set bits of their own in the state and must not matter, while Shift is
  // a real modifier and turns the reset off.
  const Case cases[] = {
      {"Ctrl", 1, GDK_CONTROL_MASK, true},
      {"Ctrl with Caps Lock and Num Lock", 1, GDK_CONTROL_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK, true},
      {"Ctrl-Shift", 1, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false},
      {"plain", 1, 0, false},
      {"Ctrl with another button", 3, GDK_CONTROL_MASK, false},
  };
  for (const Case& c : cases) {
    // Starts each case away from 0, so that a reset can be told from no change.
    set_quietly(7);
    const bool consumed = click(GDK_BUTTON_PRESS, c.button, c.state);
    // Both halves are needed: the slider may consume a plain click for its own use, so being
    // consumed alone doesn't mean that it was reset.
    EXPECT_EQ(consumed && tint.get_value() == 0, c.resets) << c.what;
    // Ends the click, so that a slider which took the press isn't left holding it in the next
    // case.
    click(GDK_BUTTON_RELEASE, c.button, 0);
  }
  // Lets the runs started by the cases end, then empties the history, so that the checks below see
  // only the last click.
  clock->advance(1000);
  manager()->reset();
  set_quietly(7);
  click(GDK_BUTTON_PRESS, 1, GDK_CONTROL_MASK);
  click(GDK_BUTTON_RELEASE, 1, 0);
  EXPECT_FALSE(manager()->can_undo());
  clock->advance(AdjustTool::SLIDER_DELAY_MSEC);
  EXPECT_TRUE(manager()->can_undo()) << "the reset becomes a step after the delay";
}

TEST_F(AdjustToolTest, AnAdjustedPhotoOpensWithItsSettingsOverItsPlainPicture) {
  // Closes the tool that SetUp() opened, as the photo has to be adjusted before the tool opens on
  // it.
  page->toggle_adjust();
  // Kept only to compare addresses in the wait below, not to read pixels.
  GdkPixbuf* unadjusted = page->get_unscaled_pixbuf().get();
  PixelTransformationBundle stored;
  stored.set_to_identity();
  stored.set(ExposureTransformation::create(5));
  stored.set(ExpansionTransformation::create_from_extrema(30, 220));
  photo->set_color_adjustments(stored);
  // Empties the history, so that any undo step found later comes from opening the tool.
  manager()->reset();
  // The page shows the adjusted photo first, as a person opening the tool on it sees it.
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    // The cache may still hold the picture from before the adjustments, and the page may still
    // show it. Without the comparison with the old address the wait could end at once on that
    // picture.
    auto ready = page->get_cache()->get_ready_pixbuf(*photo);
    return ready && ready.get() != unadjusted && page->get_unscaled_pixbuf().get() == ready.get();
  }));
  tool = open<AdjustTool>(EditingHostPage::Tool::ADJUST);
  ASSERT_TRUE(tool);
  // The earlier window belonged to the closed tool, and slider() reads through this pointer.
  window_ = tool->get_adjust_window();
  EXPECT_DOUBLE_EQ(slider(Slider::EXPOSURE).get_value(), 5);
  EXPECT_EQ(window_->histogram_manipulator.get_left_nub_position(), 30);
  EXPECT_EQ(window_->histogram_manipulator.get_right_nub_position(), 220);
  clock->advance(1000);
  EXPECT_FALSE(manager()->can_undo()) << "opening makes no command";

  // The tool starts from the picture without the adjustments and shows them once, not twice.
  PixbufPtr plain = photo->get_pixbuf_with_options(page->get_canvas_scaling(), PHOTO_EXCEPTION_ADJUST);
  // Checked first because equal bytes mean little if the sizes differ.
  ASSERT_EQ(Dimensions::for_pixbuf(plain.get()), Dimensions::for_pixbuf(page->get_scaled_pixbuf().get()));
  EXPECT_EQ(pixels_of(page->get_scaled_pixbuf().get()), pixels_of(plain.get()));
  // Changes plain in place, so it has to follow the comparison with the unadjusted picture above.
  // If the tool had started from the adjusted picture, the preview would carry the settings twice
  // and differ.
  stored.generate_transformer()->transform_pixbuf(plain.get());
  EXPECT_EQ(preview(), pixels_of(plain.get()));
}

TEST_F(AdjustToolTest, APendingSliderRunDoesNotReachAClosedTool) {
  // The clock is not advanced, so the run is still pending when the tool closes. The fixture keeps
  // the tool object alive, so a timer that went on would reach it and leave a step in the history.
  nudge(Slider::EXPOSURE, 2);
  page->toggle_adjust();
  EXPECT_FALSE(page->get_current_tool());
  clock->advance(1000);
  EXPECT_FALSE(manager()->can_undo());
}

// One photo size, with the size expected for the histogram's source. frozen marks a picture for
// which the widget has no histogram; its nubs then don't follow an undo.
struct SmallPicture {
  const char* name;
  Dimensions size;
  Dimensions histogram;
  bool frozen;
};

class AdjustSmallPictureTest : public EditingToolsTest::ToolPageFixture,
                               public ::testing::WithParamInterface<SmallPicture> {
 protected:
  // Set in the constructor, because that runs before SetUp(), where the photo size is needed.
  AdjustSmallPictureTest() { photo_size = GetParam().size; }
};

TEST_P(AdjustSmallPictureTest, TheHistogramComesFromAHalfSizeCopyOnlyAbove8192Pixels) {
  auto tool = open<AdjustTool>(EditingHostPage::Tool::ADJUST);
  ASSERT_TRUE(tool);
  // Both limits count pixels of the shown picture, so this rules out that the page has scaled it
  // first.
  ASSERT_EQ(Dimensions::for_pixbuf(tool->get_draw_pixbuf().get()), GetParam().size) << "shown unscaled";
  EXPECT_EQ(Dimensions::for_pixbuf(tool->get_histogram_pixbuf().get()), GetParam().histogram);
  auto& histogram = tool->get_adjust_window()->histogram_manipulator;
  // The histogram is looked for only after a repaint.
  tool->repaint();
  EXPECT_EQ(histogram.has_histogram(), !GetParam().frozen);

  // A nub move, then its undo: a frozen widget keeps its nubs, the preview follows either way.
  const std::vector<guchar> before =
      std::vector<guchar>(gdk_pixbuf_read_pixels(tool->get_draw_pixbuf().get()),
                          gdk_pixbuf_read_pixels(tool->get_draw_pixbuf().get()) + 3);
  Halcyra::Test::send_button(histogram.get_window()->gobj(), GDK_BUTTON_PRESS, 200, 112, 1);
  Halcyra::Test::send_button(histogram.get_window()->gobj(), GDK_BUTTON_RELEASE, 200, 112, 1);
  // The user can move the nub in either case; frozen concerns only moves that come from the
  // history.
  ASSERT_EQ(histogram.get_right_nub_position(), 194);
  ASSERT_TRUE(manager()->undo());
  // The settings go back in both cases, but the frozen widget still shows 194.
  EXPECT_EQ(histogram.get_right_nub_position(), GetParam().frozen ? 194 : 255);
  // Brings the expansion back, so that the pixels read next should differ from those read before.
  // Comparing the three bytes of the first pixel is enough, and it is all that a picture of one
  // pixel has.
  ASSERT_TRUE(manager()->redo());
  tool->repaint();
  const std::vector<guchar> after =
      std::vector<guchar>(gdk_pixbuf_read_pixels(tool->get_draw_pixbuf().get()),
                          gdk_pixbuf_read_pixels(tool->get_draw_pixbuf().get()) + 3);
  EXPECT_NE(after, before) << "the expansion reaches the preview";
}

// The sizes lie on both sides of the limit: 90 * 91 = 8190 keeps the full size, and 91 * 91 = 8281
// is halved to 45 by 45, rounded down. The single pixel is the smallest picture there is.
INSTANTIATE_TEST_SUITE_P(Sizes, AdjustSmallPictureTest,
                         ::testing::Values(SmallPicture{"OnePixel", {1, 1}, {1, 1}, true},
                                           SmallPicture{"At8190Pixels", {90, 91}, {90, 91}, false},
                                           SmallPicture{"At8281Pixels", {91, 91}, {45, 45}, false}),
                         [](const ::testing::TestParamInfo<SmallPicture>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the names above have no spaces.
                           return std::string(info.param.name);
                         });

}  // namespace
