/*
 * Tests the histogram widget whose two nubs bound a range within the levels 0 to 255 and stay at
 * least 14 apart. Positions come either from the setters or from synthetic pointer events handed
 * straight to the widget. The fixture counts the widget's change signals, which lets the pointer
 * tests check when a drag reports itself. The last test draws the widget into an image and
 * compares single columns with the plain histogram graphic.
 */
#include "photos/editing/rgb-histogram-manipulator.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "photos/editing/tests/tool-page-fixture.h"
#include "photos/imaging/rgb-histogram.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace {

class HistogramManipulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The nub's picture is among the program's icons, so the folders are set up before the widget
    // is built.
    EditingToolsTest::init_app_dirs();
    manipulator = std::make_unique<RGBHistogramManipulator>();
    window.add(*manipulator);
    window.show_all();
    // The synthetic events need the widget's GDK window, which a mapped widget is sure to have.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return manipulator->get_mapped(); }));
    manipulator->signal_nub_position_changed().connect([this] { ++signals; });
  }
  bool press(int x, int y) { return button(GDK_BUTTON_PRESS, x, y); }
  bool release(int x, int y) { return button(GDK_BUTTON_RELEASE, x, y); }
  bool button(GdkEventType type, int x, int y) {
    GdkEvent* event = gdk_event_new(type);
    // Freeing the event drops a reference to its window. Without one of its own here, each event
    // would take a reference away from the widget's window.
    event->button.window = GDK_WINDOW(g_object_ref(manipulator->get_window()->gobj()));
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, pointer());
    const bool handled = manipulator->event(event);
    gdk_event_free(event);
    return handled;
  }
  bool motion(int x, int y) {
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(manipulator->get_window()->gobj()));
    event->motion.x = x;
    event->motion.y = y;
    // Marks button 1 as held, as it is during a real drag.
    event->motion.state = GDK_BUTTON1_MASK;
    gdk_event_set_device(event, pointer());
    const bool handled = manipulator->event(event);
    gdk_event_free(event);
    return handled;
  }
  GdkDevice* pointer() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  }
  std::pair<int, int> nubs() const {
    return {manipulator->get_left_nub_position(), manipulator->get_right_nub_position()};
  }

  // Members are built in the order of declaration, so GTK is initialised before the window below.
  // They are destroyed in reverse, so the manipulator goes before the window that holds it.
  struct GtkReady {
    GtkReady() { Halcyra::Test::init_gtk(); }
  } gtk_ready;
  Gtk::Window window;
  std::unique_ptr<RGBHistogramManipulator> manipulator;
  int signals = 0;
};

TEST_F(HistogramManipulatorTest, SettersKeepTheNubsFourteenApart) {
  struct Step {
    char nub;
    int position;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int left, right;
  };
  // The order of steps matters, since each setter clamps against the other nub as it stands at
  // that moment. In the fourth case right goes to 120, left asks for 150 and gets 120 - 14 = 106,
  // and moving right on to 250 does not bring the 150 back.
  const Case cases[] = {
      {"fresh", {}, 0, 255},
      {"left past the right's limit", {{'L', 250}}, 241, 255},
      {"right below the left's limit", {{'R', 5}}, 0, 14},
      {"left clamped against the old right", {{'R', 120}, {'L', 150}, {'R', 250}}, 106, 250},
      {"a narrower expansion is shown wider", {{'L', 100}, {'R', 105}}, 100, 114},
  };
  for (const Case& c : cases) {
    RGBHistogramManipulator fresh;
    for (const Step& step : c.steps)
      step.nub == 'L' ? fresh.set_left_nub_position(step.position)
                      : fresh.set_right_nub_position(step.position);
    EXPECT_EQ(fresh.get_left_nub_position(), c.left) << c.what;
    EXPECT_EQ(fresh.get_right_nub_position(), c.right) << c.what;
    EXPECT_EQ(fresh.get_left_nub_max(), c.right - 14) << c.what;
    EXPECT_EQ(fresh.get_right_nub_min(), c.left + 14) << c.what;
  }
  EXPECT_EQ(signals, 0) << "setting from code never signals";
}

TEST_F(HistogramManipulatorTest, APressActsOnlyInTheNubBands) {
  struct Case {
    int x, y;
    bool handled;
    std::pair<int, int> nubs;
    int signals;
  };
  // The nubs start at 0 and 255.
  const Case cases[] = {
      {5, 102, false, {0, 255}, 0},    // above the nubs
      {0, 103, false, {0, 255}, 0},    // exactly on the left nub's position does not grab it
      {100, 105, false, {0, 255}, 0},  // beside the nubs, above the band
      {100, 108, true, {94, 255}, 1},  // the band moves the nearer nub to x - 6
      {200, 110, true, {0, 194}, 1},  {300, 110, true, {0, 255}, 1},  // the right nub stops at 255
  };
  // The band takes a press at x to mean position x - 6. So 100 gives 94 for the left nub, 200
  // gives 194 for the right one, and 300 gives 294, cut to 255.
  for (const Case& c : cases) {
    manipulator->set_left_nub_position(0);
    manipulator->set_right_nub_position(255);
    // Cleared after the setters, so the count covers this press and release alone.
    signals = 0;
    EXPECT_EQ(press(c.x, c.y), c.handled) << c.x << "," << c.y;
    release(c.x, c.y);
    EXPECT_EQ(nubs(), c.nubs) << c.x << "," << c.y;
    EXPECT_EQ(signals, c.signals) << c.x << "," << c.y;
  }
}

TEST_F(HistogramManipulatorTest, ADragSignalsOnceOnReleaseAndStopsAtItsLimits) {
  // The press lands 5 to the right of the left nub's position, and the nub keeps that offset to
  // the pointer. At x = 400 it would reach 395, but stops at 255 - 14 = 241.
  ASSERT_TRUE(press(5, 104));
  EXPECT_TRUE(motion(400, 104));
  EXPECT_EQ(nubs(), std::make_pair(241, 255)) << "stops 14 below the right nub";
  motion(-60, 104);
  EXPECT_EQ(nubs().first, 0);
  // Overshooting both limits has not disturbed the offset: 105 - 5 = 100.
  motion(105, 104);
  EXPECT_EQ(nubs().first, 100);
  EXPECT_EQ(signals, 0);
  release(105, 104);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(manipulator->get_right_nub_min(), 114);
  release(105, 104);
  EXPECT_EQ(signals, 1) << "a release without a drag says nothing";
  EXPECT_FALSE(motion(50, 104));

  // The right nub stands at 255 and is again grabbed with an offset of 5. The left nub was left at
  // 100, so a drag to 0 stops at 100 + 14 = 114.
  ASSERT_TRUE(press(260, 104));
  motion(500, 104);
  EXPECT_EQ(nubs().second, 255);
  motion(0, 104);
  EXPECT_EQ(nubs().second, 114);
  release(0, 104);
  EXPECT_EQ(signals, 2);
}

TEST_F(HistogramManipulatorTest, ColumnsOutsideTheNubsAreShaded) {
  // Levels 0 .. 255 across, so every column of the histogram holds something.
  PixbufPtr picture = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 256, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x) {
      // Rows of a pixbuf may be padded, so they are stepped by the row stride and not by width
      // times 3.
      guchar* p = gdk_pixbuf_get_pixels(picture.get()) + y * gdk_pixbuf_get_rowstride(picture.get()) + x * 3;
      p[0] = p[1] = p[2] = guchar(x);
    }
  manipulator->update_histogram(picture.get());
  PixbufPtr graphic = RGBHistogram(picture.get()).get_graphic();

  auto render = [&] {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 270, 118);
    auto ctx = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(manipulator->gobj()), ctx->cobj());
    // Cairo may hold drawing back, so the surface is flushed before its bytes are read directly.
    surface->flush();
    return surface;
  };
  Gtk::Border padding = manipulator->get_style_context()->get_padding(Gtk::STATE_FLAG_NORMAL);
  const int y = 60;
  auto drawn = [&](const Cairo::RefPtr<Cairo::ImageSurface>& surface, int column) {
    // Column 0 of the histogram lies 6 pixels to the right of the padding, and its top row 2
    // pixels below it.
    const unsigned char* p = surface->get_data() + (padding.get_top() + 2 + y) * surface->get_stride() +
                             (padding.get_left() + 6 + column) * 4;
    // An RGB24 pixel is a native 32-bit word, so byte 2 is red on a little-endian machine. In the
    // graphic, red is the first of three bytes.
    return int(p[2]);
  };
  auto level = [&](int column) {
    return int(
        gdk_pixbuf_read_pixels(graphic.get())[y * gdk_pixbuf_get_rowstride(graphic.get()) + column * 3]);
  };

  // The nubs still stand at 0 and 255, and the columns there are plain too: a nub at its end of
  // the range shades nothing.
  auto plain = render();
  for (int column : {0, 50, 200, 255}) EXPECT_EQ(drawn(plain, column), level(column)) << column;

  manipulator->set_left_nub_position(100);
  manipulator->set_right_nub_position(200);
  auto shaded = render();
  // Shading is a half-and-half blend. Left of the range it mixes in 20 and right of it 200, while
  // the nubs' own columns mix in 0 and 250. A level of 200 would show as 110 at column 50, 100 at
  // column 100 and 225 at column 200.
  EXPECT_EQ(drawn(shaded, 50), (level(50) + 20) / 2);
  EXPECT_EQ(drawn(shaded, 100), level(100) / 2);
  EXPECT_EQ(drawn(shaded, 150), level(150));
  EXPECT_EQ(drawn(shaded, 200), (level(200) + 250) / 2);
  EXPECT_EQ(drawn(shaded, 230), (level(230) + 200) / 2);
}

}  // namespace
