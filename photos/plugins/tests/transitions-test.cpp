/*
 * Checks the arithmetic of transition motions, the argument rules of visuals, and the effects
 * manager with the transition clocks it creates. The fixture puts a test module in the user's
 * plug-in folder, and start_unit() then brings up the plug-ins and the slideshow and hands the
 * manager a manual clock. Tests enable effects by id, start a transition and step that clock from
 * timer to timer, so no real time passes. Results are read from the repaint counter, the captured
 * log and the string of events that the test effect records.
 */
#include <cairo.h>

#include "photos/plugins/transitions/transition-effects.h"
#include "photos/threads/manual-clock.h"
#include "plugins-test-support.h"

using PluginsTest::PluginFolders;

namespace {

const char* const STEADY = "org.test.transitions.steadyGood";
const char* const REFUSING = "org.test.transitions.refusingGood";

// Both pictures are null but both positions are set, which is the least the constructor accepts.
// The caller owns the returned object and has to unref it.
VexoTransitionsVisuals* make_visuals() {
  const GdkRectangle pos = {0, 0, 40, 30};
  const GdkRGBA black = {0, 0, 0, 1};
  return vexo_transitions_visuals_new(nullptr, &pos, nullptr, &pos, &black);
}

// A clock that falls behind: now_ms() runs `lag` milliseconds ahead of the timers.
class LaggingClock : public ManualClock {
 public:
  // Timers still fire by the base clock; only the time that is read moves. With a lag of 118, a
  // timer due at 132 ms reads 250 ms, which looks like a slow machine to whoever measures elapsed
  // time.
  uint64_t now_ms() override { return ManualClock::now_ms() + lag; }
  uint64_t lag = 0;
};

}  // namespace

TEST(TransitionMotion, FramesTicksAndAlpha) {
  struct Case {
    int fps, duration, total, tick;
  };
  // Total frames are fps * duration / 1000 and the tick is 1000 / fps, both cut to whole numbers:
  // 24 fps gives 41, not 41.67. At 30 fps, 10 ms is shorter than one frame, so the total is 0.
  for (const Case& c : std::vector<Case>{{30, 2000, 60, 33}, {24, 1000, 24, 41}, {30, 10, 0, 33}}) {
    VexoTransitionsMotion* motion = vexo_transitions_motion_new(VEXO_TRANSITIONS_DIRECTION_FORWARD, c.fps, c.duration);
    EXPECT_EQ(vexo_transitions_motion_get_total_frames(motion), c.total) << c.fps << "/" << c.duration;
    EXPECT_EQ(vexo_transitions_motion_get_tick_msec(motion), c.tick) << c.fps << "/" << c.duration;
    int total = 0;
    g_object_get(motion, "total-frames", &total, nullptr);
    EXPECT_EQ(total, c.total);
    g_object_unref(motion);
  }
  VexoTransitionsMotion* motion = vexo_transitions_motion_new(VEXO_TRANSITIONS_DIRECTION_BACKWARD, 30, 2000);
  // Alpha is the frame's share of the total: 15 of 60 frames is 0.25.
  EXPECT_DOUBLE_EQ(vexo_transitions_motion_get_alpha(motion, 15), 0.25);
  EXPECT_EQ(vexo_transitions_motion_get_direction(motion), VEXO_TRANSITIONS_DIRECTION_RIGHT);
  // Nothing of a motion can be set through the property system.
  for (const char* name : {"direction", "fps", "duration-msec", "total-frames", "tick-msec"}) {
    GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(motion), name);
    ASSERT_NE(pspec, nullptr) << name;
    // Construct properties are ruled out as well, since those could still be set through
    // g_object_new().
    EXPECT_FALSE(pspec->flags & (G_PARAM_WRITABLE | G_PARAM_CONSTRUCT)) << name;
  }
  g_object_unref(motion);
  static_assert(VEXO_TRANSITIONS_DIRECTION_FORWARD == VEXO_TRANSITIONS_DIRECTION_LEFT);
  static_assert(VEXO_TRANSITIONS_DIRECTION_BACKWARD == VEXO_TRANSITIONS_DIRECTION_RIGHT);
}

TEST(TransitionVisuals, PicturesMayBeMissingButPositionsNot) {
  // Capture has to be in place before the refused constructor call below, whose critical message
  // is checked last.
  Halcyra::Test::LogCapture::install(true);
  VexoTransitionsVisuals* visuals = make_visuals();
  ASSERT_NE(visuals, nullptr);
  EXPECT_EQ(vexo_transitions_visuals_get_from_pixbuf(visuals), nullptr);
  GdkRectangle pos;
  vexo_transitions_visuals_get_to_pos(visuals, &pos);
  EXPECT_EQ(pos.width, 40);
  GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(visuals), "bg-color");
  EXPECT_FALSE(pspec->flags & G_PARAM_WRITABLE);
  g_object_unref(visuals);

  const GdkRGBA black = {0, 0, 0, 1};
  const GdkRectangle rect = {0, 0, 1, 1};
  // The second argument is the starting position. Leaving it null yields no object and a critical
  // message, while the null pictures beside it are accepted.
  EXPECT_EQ(vexo_transitions_visuals_new(nullptr, nullptr, nullptr, &rect, &black), nullptr);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("from_pos != NULL", G_LOG_LEVEL_CRITICAL));
}

class Transitions : public PluginFolders {
 protected:
  // Only places the module. Plug-ins are started later by start_unit(), so a test can still change
  // the folder first.
  void SetUp() override {
    PluginFolders::SetUp();
    place("good", user_dir, "good.so");
  }
  void TearDown() override {
    Slideshow::terminate();
    PluginFolders::TearDown();
  }
  // The clock is swapped in before a test creates any transition, so the timers of those
  // transitions land on the manual clock and not on the main loop.
  void start_unit() {
    Plugins::init();
    Slideshow::init();
    manager = TransitionEffectsManager::get_instance();
    manager->set_clock(clock);
  }

  std::shared_ptr<LaggingClock> clock = std::make_shared<LaggingClock>();
  std::shared_ptr<TransitionEffectsManager> manager;
};

TEST_F(Transitions, BuiltInEffectsAloneWithoutPlugins) {
  Plugins::terminate();
  // Takes away the module that SetUp() placed, before start_unit() looks for plug-ins.
  g_unlink((user_dir + "/good.so").c_str());
  start_unit();
  auto ids = manager->get_effect_ids();
  // Sorting keeps the check independent of the order in which the manager hands out its ids.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{TransitionEffectsManager::NULL_EFFECT_ID,
                                           TransitionEffectsManager::RANDOM_EFFECT_ID}));
  EXPECT_EQ(manager->get_effect_names([](const std::string& a, const std::string& b) { return a.compare(b); }),
            (std::vector<std::string>{"None", "Random"}));
  // An unknown id gets the placeholder "(None)", which differs from "None", the name of the
  // built-in null effect.
  EXPECT_EQ(manager->get_effect_name("org.example.gone"), "(None)");
  EXPECT_EQ(manager->get_id_for_effect_name("Random").value_or(""), TransitionEffectsManager::RANDOM_EFFECT_ID);
  EXPECT_EQ(manager->create_transition_clock("org.example.gone"), nullptr);

  // The null clock never runs.
  auto null_clock = manager->create_null_transition_clock();
  VexoTransitionsVisuals* visuals = make_visuals();
  int repaints = 0;
  null_clock->start(visuals, VEXO_TRANSITIONS_DIRECTION_FORWARD, 2000, [&] { ++repaints; });
  EXPECT_FALSE(null_clock->is_in_progress());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* ctx = cairo_create(surface);
  EXPECT_FALSE(null_clock->paint(ctx, 40, 30));
  // Starting the null clock with a real duration registered no timer at all.
  EXPECT_EQ(clock->get_timer_count(), 0);
  cairo_destroy(ctx);
  cairo_surface_destroy(surface);
  g_object_unref(visuals);
}

// Plug-in effects join the table as they are enabled; one that refuses the interface is left out.
TEST_F(Transitions, EnabledPluginEffectsJoinTheTable) {
  start_unit();
  EXPECT_EQ(manager->get_effect_descriptor(STEADY), nullptr);  // not core, no stored state: disabled
  Plugins::set_pluggable_enabled(STEADY, true);
  EXPECT_NE(manager->get_effect_descriptor(STEADY), nullptr);
  EXPECT_EQ(manager->get_effect_name(STEADY), "Steady Good");
  Plugins::set_pluggable_enabled(REFUSING, true);
  EXPECT_EQ(manager->get_effect_descriptor(REFUSING), nullptr);
  // The effect is enabled yet missing from the table. The warning names the module's id, not the
  // effect's, and may be logged more than once.
  EXPECT_GE(count("Unable to load transitions plug-in org.test.good: reported interface -1", G_LOG_LEVEL_WARNING), 1);
  Plugins::set_pluggable_enabled(STEADY, false);
  EXPECT_EQ(manager->get_effect_descriptor(STEADY), nullptr);
}

// A 2000 ms transition at 30 fps advances frames 2 to 60; the tick after frame 60 ends the timer.
TEST_F(Transitions, ClockRunsEveryFrame) {
  start_unit();
  Plugins::set_pluggable_enabled(STEADY, true);
  auto transition = manager->create_transition_clock(STEADY);
  ASSERT_NE(transition, nullptr);
  VexoTransitionsVisuals* visuals = make_visuals();
  int repaints = 0;
  transition->start(visuals, VEXO_TRANSITIONS_DIRECTION_FORWARD, 2000, [&] { ++repaints; });
  EXPECT_TRUE(transition->is_in_progress());
  ASSERT_EQ(clock->get_timer_count(), 1);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  cairo_t* ctx = cairo_create(surface);
  // Painting before the first tick draws frame 1, which is why "paint 1;" stands between the start
  // and the first advance in the expected events.
  EXPECT_TRUE(transition->paint(ctx, 40, 30));

  // Run the whole transition on its own timer, then one tick more.
  while (clock->advance_to_next()) {
  }
  EXPECT_FALSE(transition->is_in_progress());
  EXPECT_FALSE(transition->paint(ctx, 40, 30));
  EXPECT_EQ(clock->get_timer_count(), 0);
  EXPECT_EQ(transition->get_frame_number(), 60);
  // 59 ticks advance to frames 2 to 60 and repaint once each; the closing tick repaints once more
  // without raising the frame number. Starting causes no repaint.
  EXPECT_EQ(repaints, 60);

  std::string expected = "start 60;paint 1;";
  for (int frame = 2; frame <= 60; ++frame) expected += "advance " + std::to_string(frame) + ";";
  const std::string seen = events();
  // Searching for one unbroken string also proves that no frame was skipped, repeated or
  // interleaved with another event.
  EXPECT_NE(seen.find(expected), std::string::npos) << seen;
  EXPECT_EQ(seen.find("cancel"), std::string::npos);

  // Frame 1 of 60: the effect's red band covers part of the first pixel, over the cleared background.
  cairo_surface_flush(surface);
  // The surface still shows frame 1, as the refused paint after the end drew nothing over it. At
  // four bytes a pixel, offset 20 * 4 is the pixel at x = 20 in the top row: no red there, but
  // opaque background.
  const unsigned char* pixel = cairo_image_surface_get_data(surface);  // B, G, R, A
  EXPECT_GT(pixel[2], 0);
  EXPECT_EQ(pixel[20 * 4 + 2], 0);
  EXPECT_EQ(pixel[20 * 4 + 3], 255);
  cairo_destroy(ctx);
  cairo_surface_destroy(surface);
  g_object_unref(visuals);
}

// An effect of 30 fps minimum 20 that reaches frame 4 only 250 ms after the start (16 fps) is
// cancelled on that tick; the repaint runs during the cancel and once more in the tick.
TEST_F(Transitions, SlowEffectIsCancelledAtFrameFour) {
  start_unit();
  Plugins::set_pluggable_enabled(STEADY, true);
  auto transition = manager->create_transition_clock(STEADY);
  VexoTransitionsVisuals* visuals = make_visuals();
  int repaints = 0;
  transition->start(visuals, VEXO_TRANSITIONS_DIRECTION_FORWARD, 2000, [&] {
    // The third tick lands at 99 ms; the fourth, at 132 ms, reads 250 ms.
    if (++repaints == 3) clock->lag = 250 - 132;
  });
  while (clock->advance_to_next()) {
  }
  EXPECT_FALSE(transition->is_in_progress());
  EXPECT_EQ(transition->get_frame_number(), 4);
  // 4 frames in 250 ms is 4 * 1000 / 250 = 16, below the effect's minimum of 20.
  EXPECT_EQ(transition->get_current_fps(), 16);
  // Three ticks advance to frames 2, 3 and 4 with a repaint each. The fourth finds the rate too
  // low before advancing, so frame 5 is never reached, and adds the last two repaints.
  EXPECT_EQ(repaints, 5);
  EXPECT_EQ(clock->get_timer_count(), 0);
  const std::string seen = events();
  EXPECT_NE(seen.find("advance 2;advance 3;advance 4;cancel;"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("advance 5"), std::string::npos) << seen;
  EXPECT_EQ(count("Transition rate of 16fps below minimum of 20fps (elapsed=250.000000 frames=4)", G_LOG_LEVEL_DEBUG), 1);
  EXPECT_EQ(count("Cancelling transition: below minimum fps", G_LOG_LEVEL_DEBUG), 1);
  g_object_unref(visuals);
}
