/*
 * Drives a small test tool and a canvas through what editing tools share: activation, input in the
 * tool's window, coordinate conversion, drawing and the release of the window. The fixture shows a
 * 200x100 photo at half size on an image surface, so conversions have a known factor of two and
 * drawn pixels can be read back. Handlers append to lists, which are compared whole to check order
 * and number together. A tool gets input from its window between activate() and deactivate(). The
 * last test does without the fixture and follows a window handed over for later release.
 */
#include "photos/editing/editing-tool.h"

#include <gtest/gtest.h>

#include "photos/editing/tests/test-tool.h"
#include "photos/editing/tests/tool-canvas.h"
#include "photos/editing/tool-window-release.h"
#include "photos/pages/photo/tests/photo-library.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using EditingToolsTest::Canvas;
using EditingToolsTest::MainWindow;
using EditingToolsTest::TestTool;
using Halcyra::Test::run_until;

class EditingToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show_all();
    ASSERT_TRUE(run_until([&] { return window.get_mapped(); }));
    photo = library.add("p.jpg", 200, 100, 0);
    surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 400, 300);
    // The photo is shown at half its size at (100, 125).
    scaled = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 100, 50));
    gdk_pixbuf_fill(scaled.get(), 0x2080c0ff);
    canvas = std::make_shared<Canvas>(window, photo, surface, scaled, GdkRectangle{100, 125, 100, 50});
  }
  // Has to be called before activate(), or the first signal is missed.
  void count(TestTool& tool) {
    tool.signal_activated().connect([this] { signals.push_back("activated"); });
    tool.signal_deactivated().connect([this] { signals.push_back("deactivated"); });
    tool.signal_cancelled().connect([this] { signals.push_back("cancelled"); });
  }

  struct GtkReady {
    GtkReady() { Halcyra::Test::init_gtk(); }
  } gtk_ready;
  PhotoPageTest::Library library{Halcyra::Test::make_temp_subdir("tool")};
  MainWindow window;
  std::shared_ptr<PhotoPageTest::LibraryPhoto> photo;
  Cairo::RefPtr<Cairo::ImageSurface> surface;
  PixbufPtr scaled;
  std::shared_ptr<Canvas> canvas;
  std::vector<std::string> signals;
};

TEST_F(EditingToolTest, ATurnOfActivationSignalsOnceEachWay) {
  TestTool tool("TestTool", false);
  count(tool);
  // Starts at 7 by 7 so that the reset to zero shows. A tool with no picture of its own answers
  // with null and a zero size, both of which the caller can test.
  Dimensions max_dim(7, 7);
  EXPECT_FALSE(tool.get_display_pixbuf(Scaling::for_original(), photo, max_dim));
  EXPECT_EQ(max_dim, Dimensions(0, 0));
  EXPECT_FALSE(tool.is_activated());
  tool.activate(canvas);
  EXPECT_TRUE(tool.is_activated());
  tool.deactivate();
  // The second call finds nothing to end and must not signal again.
  tool.deactivate();
  EXPECT_FALSE(tool.is_activated());
  EXPECT_EQ(signals, (std::vector<std::string>{"activated", "deactivated"}));
  // The fixture's pointer is the one left; a tool holding on to the canvas would keep its surface
  // and pixbuf alive too.
  EXPECT_EQ(canvas.use_count(), 1) << "the tool let go of the canvas";
}

TEST_F(EditingToolTest, KeysInTheToolWindowGoToTheToolThenToTheMainWindow) {
  TestTool tool;
  count(tool);
  std::vector<guint> main_keys;
  // Connected ahead of the default handler and returning false, so it records the key without
  // consuming it.
  window.signal_key_press_event().connect([&](GdkEventKey* e) { main_keys.push_back(e->keyval); return false; }, false);
  tool.activate(canvas);
  tool.window->show_all();
  ASSERT_TRUE(run_until([&] { return tool.window->get_mapped(); }));
  // The tool sees q first, makes no use of it, and the key goes on to the main window. Escape
  // below is used up by the tool and stops there.
  Halcyra::Test::send_key(*tool.window, GDK_KEY_PRESS, GDK_KEY_q);
  EXPECT_EQ(main_keys, std::vector<guint>{GDK_KEY_q});
  Halcyra::Test::send_key(*tool.window, GDK_KEY_PRESS, GDK_KEY_Escape);
  EXPECT_EQ(main_keys, std::vector<guint>{GDK_KEY_q}) << "Escape is the tool's";
  EXPECT_EQ(std::count(signals.begin(), signals.end(), "cancelled"), 1);
  EXPECT_EQ(tool.events, (std::vector<std::string>{"activate", "key q", "key Escape"}));
  tool.deactivate();
  // Once deactivated the window no longer feeds the tool.
  tool.window->show_all();
  // The window still exists, so a key handler left connected would raise the count to 2.
  Halcyra::Test::send_key(*tool.window, GDK_KEY_PRESS, GDK_KEY_Escape);
  EXPECT_EQ(std::count(signals.begin(), signals.end(), "cancelled"), 1);
}

TEST_F(EditingToolTest, OnlyTheFirstButtonDragsTheToolWindow) {
  TestTool tool;
  tool.activate(canvas);
  tool.window->show_all();
  ASSERT_TRUE(run_until([&] { return tool.window->get_mapped(); }));
  // Button 3 goes first, because the flag that button 1 raises would hide a wrong response to it.
  Halcyra::Test::send_button(tool.window->get_window()->gobj(), GDK_BUTTON_PRESS, 3, 3, 3);
  EXPECT_FALSE(tool.window->has_user_moved());
  Halcyra::Test::send_button(tool.window->get_window()->gobj(), GDK_BUTTON_PRESS, 3, 3, 1);
  EXPECT_TRUE(tool.window->has_user_moved());
  Halcyra::Test::send_button(tool.window->get_window()->gobj(), GDK_BUTTON_RELEASE, 3, 3, 1);
}

TEST_F(EditingToolTest, TheCanvasMapsBetweenTheToolsCoordinateSpaces) {
  // user is a point on the surface, active is relative to the shown picture's corner, and unscaled
  // is in photo pixels: 103 - 100 = 3, then 3 * 200 / 100 = 6.
  struct Case {
    GdkPoint user, active, unscaled;
  };
  // The photo is 200 x 100 shown at 100 x 50 from (100, 125).
  const Case cases[] = {
      {{100, 125}, {0, 0}, {0, 0}},
      {{103, 128}, {3, 3}, {6, 6}},
      {{99, 124}, {-1, -1}, {-1, -1}},  // trunc(-2 + 0.5) is -1
      {{200, 175}, {100, 50}, {200, 100}},
  };
  // (200, 175) is one past the last shown pixel and (99, 124) one before the first; both are
  // converted, not clamped to the photo.
  for (const Case& c : cases) {
    GdkPoint a = canvas->user_to_active_point(c.user);
    EXPECT_EQ(a.x, c.active.x);
    EXPECT_EQ(a.y, c.active.y);
    GdkPoint u = canvas->active_to_unscaled_point(a);
    EXPECT_EQ(u.x, c.unscaled.x) << c.user.x;
    EXPECT_EQ(u.y, c.unscaled.y) << c.user.y;
  }
  GdkRectangle r = canvas->active_to_unscaled_rect({3, 3, 10, 5});
  EXPECT_EQ(r.x, 6);
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(r.height, 10);
}

TEST_F(EditingToolTest, ErasingPutsThePhotoBackUnderALine) {
  auto ctx = canvas->get_default_ctx();
  ctx->set_source_rgb(1, 0, 0);
  // Offset by the picture's corner, row 10 becomes surface row 125 + 10 = 135, and the line runs
  // from x = 100, so (150, 135) lies on it.
  canvas->draw_horizontal_line(ctx, 0, 10, 100);
  // Cairo may hold drawing back, so the surface is flushed before its bytes are read through
  // get_data().
  surface->flush();
  auto pixel = [&](int x, int y) {
    const unsigned char* data = surface->get_data() + y * surface->get_stride() + x * 4;
    return (uint32_t(data[2]) << 16) | (uint32_t(data[1]) << 8) | data[0];
  };
  EXPECT_EQ(pixel(150, 135), 0xff0000u);
  canvas->erase_horizontal_line(0, 10, 100);
  surface->flush();
  EXPECT_EQ(pixel(150, 135), 0x2080c0u);
  // Surface coordinates when asked: the same line lands at the surface's row 10, outside the photo.
  canvas->draw_horizontal_line(ctx, 0, 10, 100, false);
  surface->flush();
  EXPECT_EQ(pixel(50, 10), 0xff0000u);
}

TEST_F(EditingToolTest, ANewSurfaceAndARescaledPhotoReachTheTool) {
  std::vector<std::string> seen;
  canvas->signal_new_surface().connect([&](const Cairo::RefPtr<Cairo::Context>&, const Dimensions& d) {
    seen.push_back("surface " + d.to_string());
  });
  canvas->signal_resized_scaled_pixbuf().connect([&](const Dimensions& old_dim, const PixbufPtr& p, const GdkRectangle& r) {
    seen.push_back("resized " + old_dim.to_string() + " " + std::to_string(gdk_pixbuf_get_width(p.get())) + "@" +
                   std::to_string(r.x));
  });
  canvas->set_surface(canvas->get_default_ctx(), Dimensions(400, 300));
  PixbufPtr bigger = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 200, 100));
  // The old size travels with the new picture so that a handler can work out the change of scale,
  // here 100 to 200 wide.
  canvas->resized_pixbuf(Dimensions(100, 50), bigger, GdkRectangle{100, 100, 200, 100});
  EXPECT_EQ(seen, (std::vector<std::string>{"surface " + Dimensions(400, 300).to_string(),
                                            "resized " + Dimensions(100, 50).to_string() + " 200@100"}));
  // The same object, not a copy with equal pixels.
  EXPECT_EQ(canvas->get_scaled_pixbuf().get(), bigger.get());
}

}  // namespace

// A tool window handed over for release goes exactly once, whether its idle runs first or its main
// window goes first (the main loop quit before the idle ran).
TEST(ToolWindowRelease, TheWindowGoesOnceWhetherItsIdleOrItsParentComesFirst) {
  Halcyra::Test::init_gtk();
  for (bool idle_first : {true, false}) {
    SCOPED_TRACE(idle_first ? "idle first" : "parent first");
    auto parent = std::make_unique<Gtk::Window>();
    auto tool_window = std::make_unique<EditingTools::EditingToolWindow>(*parent);
    int disposed = 0;
    // A weak reference reports disposal without owning the window, so counting does not prolong
    // its life.
    g_object_weak_ref(
        G_OBJECT(tool_window->gobj()), [](gpointer count, GObject*) { ++*static_cast<int*>(count); }, &disposed);
    // Ownership moves away here, but the release is merely queued, since the caller may be inside
    // one of the window's own handlers.
    EditingTools::release_tool_window_later(std::move(tool_window));
    EXPECT_EQ(disposed, 0) << "released while its handler may still run";
    if (idle_first) {
      ASSERT_TRUE(run_until([&] { return disposed == 1; }));
    }
    // With the idle still queued, the parent's end has to dispose of the tool window. In the other
    // round the window is already gone and the count must stay at 1.
    parent.reset();
    EXPECT_EQ(disposed, 1);
    // Runs the idle left from the parent-first round, which must cope with a window already
    // disposed.
    Halcyra::Test::drain_main_loop();
    EXPECT_EQ(disposed, 1);
  }
}
