/*
 * Drives a live photo page with emitted clicks, hand-made events and real key presses, then checks
 * what its canvas draws, what its caches hold and which commands ran. Full images are read on
 * worker threads and reach the page through the main loop, so a check that needs one first waits
 * with wait_full or run_until, while a check straight after a call pins down what that call does
 * itself. The photos have distinct plain colours, so a pixel read back tells which one is drawn.
 * The fixture's tool and command logs show the order of steps.
 */
#include "photos/pages/photo/editing-host-page.h"

#include <glib/gstdio.h>

#include <algorithm>

#include "photos/pages/photo/tests/photo-page-fixture.h"
#include "photos/pages/photo/zoom-buffer.h"
#include "photos/threads/workers.h"

namespace {

using Halcyra::Test::run_until;
using PhotoPageTest::PhotoPageFixture;

using EditingHostPageTest = PhotoPageFixture;

void click(Gtk::ToolButton& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// A first-button press on a widget, as the toolkit hands it to the widget.
void press(Gtk::Widget& widget) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free releases the event's window, so the event needs a reference of its own; without
  // it the widget's window would lose one it still relies on.
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->button.button = 1;
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget.gobj(), "button-press-event", event, &handled);
  gdk_event_free(event);
}

TEST_F(EditingHostPageTest, APhotoShowsItsPreviewThenItsFullImageAndItsNeighboursAreReadAhead) {
  // The neighbours wait until the photo's first full picture is drawn.
  auto neighbours_read = [&] {
    auto& cache = *page->get_cache();
    for (int i = 1; i <= 4; ++i)
      if (cache.is_in_flight(*photos[i]) || cache.is_cached(*photos[i])) return true;
    return false;
  };
  page->display_copy_of(controller, photos[0]);
  // At once: the preview, before any full image is ready.
  EXPECT_FALSE(page->get_cache()->get_ready_pixbuf(*photos[0]));
  EXPECT_FALSE(neighbours_read());
  ASSERT_TRUE(page->get_unscaled_pixbuf());
  EXPECT_GE(photos[0]->preview_reads, 1);
  EXPECT_EQ(page->get_page_name(), photos[0]->get_name());
  wait_full(0);
  // wait_full returns as soon as the page holds the full picture, so a read-ahead started by
  // setting the picture rather than by drawing it would show here.
  EXPECT_FALSE(neighbours_read()) << "read before the first picture is drawn";
  EXPECT_TRUE(near(drawn_centre(), colour(0)));
  // Fitted into the 800 x 600 window, centred.
  const GdkRectangle& pos = page->get_scaled_pixbuf_position();
  EXPECT_EQ(pos.x + pos.width / 2, page->get_surface_dim().width / 2);
  // Next and previous, and the ones beyond them.
  ASSERT_TRUE(run_until([&] {
    auto& cache = *page->get_cache();
    // From photo 0 of five, next gives 1 and 2 while previous wraps to 4 and 3, so the four others
    // all end up cached.
    return cache.is_cached(*photos[1]) && cache.is_cached(*photos[4]) && cache.is_cached(*photos[2]) &&
           cache.is_cached(*photos[3]);
  }));
  // Untouched photos have no unedited original to read ahead.
  EXPECT_FALSE(page->get_master_cache()->is_in_flight(*photos[1]));
  EXPECT_FALSE(page->get_master_cache()->is_cached(*photos[1]));
  // The controller's selection follows the page.
  ASSERT_EQ(controller->get_selected_count(), 1);
  EXPECT_EQ(controller->get_selected_source_at(0), photos[0]);
}

// Without a preview to stand in, the photo is on the canvas once the page is mapped, before the
// window's first frame: the read under way is waited for, not drawn an empty frame later.
TEST_F(EditingHostPageTest, APhotoWithoutAPreviewIsOnTheCanvasForTheFirstFrame) {
  // The wait is set on the class and outlasts this page, so it is lowered again after show(). A
  // minute keeps a slow machine from mapping the page before the read is done.
  EditingHostPage::set_first_picture_wait(std::chrono::seconds(60));
  photos[0]->has_preview = false;
  auto gate = std::make_shared<PhotoPageTest::Gate>();
  gate->close();
  photos[0]->gate = gate;
  // The fixture has already mapped the page; hiding the window makes show() below map it once
  // more.
  window->hide();
  page->display_copy_of(controller, photos[0]);
  // Blocks this thread without running the main loop: the read is known to have begun, and no
  // result can have reached the page yet.
  gate->wait_for_waiting(1);
  EXPECT_FALSE(page->get_unscaled_pixbuf());
  // Opened before show(), which waits on this same thread and would otherwise sit out the whole
  // minute with the read still blocked.
  gate->open();
  window->show();
  EditingHostPage::set_first_picture_wait(std::chrono::milliseconds(20));
  const PixbufPtr shown = page->get_unscaled_pixbuf();
  ASSERT_TRUE(shown) << "mapped without its photo";
  EXPECT_EQ(shown.get(), page->get_cache()->get_ready_pixbuf(*photos[0]).get());
  // Its report from the main loop does not set it again.
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(page->get_unscaled_pixbuf().get(), shown.get());
  // Mapping waited for the read already running instead of starting another. The thumbnail made in
  // record() calls Photo::get_pixbuf directly and is not counted.
  EXPECT_EQ(photos[0]->reads, 1);
}

// Held, as a save holds them, the neighbours' reads under way stop and report nothing; released,
// they are read again.
TEST_F(EditingHostPageTest, HeldNeighbourReadsStopAndAreReadAgainOnceReleased) {
  auto gate = std::make_shared<PhotoPageTest::Gate>();
  gate->close();
  for (int i = 1; i <= 4; ++i) photos[i]->gate = gate;
  auto& cache = *page->get_cache();
  auto neighbours = [&](bool (PixbufCache::*state)(Photo&) const) {
    int count = 0;
    for (int i = 1; i <= 4; ++i) count += (cache.*state)(*photos[i]);
    return count;
  };
  page->display_copy_of(controller, photos[0]);
  wait_full(0);
  ASSERT_TRUE(run_until([&] { return neighbours(&PixbufCache::is_in_flight) == 4; }));
  // The reads under way, one a worker; the rest wait in the queue.
  const int under_way = std::min(4, PixbufCache::get_workers().get_max_threads());
  gate->wait_for_waiting(under_way);
  page->hold_neighbour_reads();
  EXPECT_EQ(neighbours(&PixbufCache::is_in_flight), 0);
  // The stopped reads are blocked inside get_pixbuf and can run on only now, after the hold, when
  // their results must be dropped.
  gate->open();
  page->release_neighbour_reads();
  EXPECT_TRUE(run_until([&] { return neighbours(&PixbufCache::is_cached) == 4; }));
  // Each from a read of its own after the release: the stopped ones kept nothing.
  EXPECT_EQ(photos[1]->reads + photos[2]->reads + photos[3]->reads + photos[4]->reads, under_way + 4);
  EXPECT_TRUE(cache.is_cached(*photos[0]));
}

TEST_F(EditingHostPageTest, NextAndPreviousWrapAndKeyRepeatsCloserThanTheIntervalMoveOnce) {
  show(4);
  key_at(GDK_KEY_Right, 20000);
  EXPECT_EQ(shown_index(), 0) << "next of the last is the first";
  // The interval is taken from the events' own times, since hardly any real time passes between
  // these calls. This one comes 150 ms after the move at 20000 and is ignored; 20400 is 400 ms
  // after it and moves.
  key_at(GDK_KEY_Right, 20150);
  EXPECT_EQ(shown_index(), 0) << "150 ms after the last move";
  key_at(GDK_KEY_space, 20400);
  EXPECT_EQ(shown_index(), 1);
  key_at(GDK_KEY_Left, 20700);
  key_at(GDK_KEY_KP_Left, 21000);
  EXPECT_EQ(shown_index(), 4) << "previous of the first is the last";
  wait_full(4);
  EXPECT_TRUE(near(drawn_centre(), colour(4)));
  // The buttons do the same.
  click(page->get_next_button());
  EXPECT_EQ(shown_index(), 0);
  EXPECT_TRUE(run_until([&] { return page->get_next_button().get_sensitive(); }));
}

TEST_F(EditingHostPageTest, OnePhotoAloneHasNoNeighboursToReadOrStepTo) {
  // The four other photos are still in the library's sources, so this shows that neighbours come
  // from the collection given to display_copy_of.
  auto alone = std::make_shared<ViewCollection>("alone");
  alone->add(std::make_shared<PhotoView>(photos[2]));
  page->display_copy_of(alone, photos[2]);
  wait_full(2);
  Halcyra::Test::drain_main_loop();
  for (int i : {0, 1, 3, 4}) EXPECT_FALSE(page->get_cache()->is_in_flight(*photos[i]) || page->get_cache()->is_cached(*photos[i]));
  ASSERT_TRUE(run_until([&] { return !page->get_next_button().get_sensitive(); }));
  EXPECT_FALSE(page->get_prev_button().get_sensitive());
  key(GDK_KEY_Right);
  EXPECT_EQ(shown_index(), 2);
}

TEST_F(EditingHostPageTest, AMissingFileIsDimmedWithItsMessageAndItsEditingIsOff) {
  const std::string path = photos[2]->get_file()->get_path();
  ASSERT_EQ(g_rename(path.c_str(), (path + ".away").c_str()), 0);
  photos[2]->discard_prefetched(true);
  page->display_copy_of(controller, photos[2]);
  EXPECT_TRUE(page->get_photo_missing());
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&page->rotate_button, &page->get_flip_button(),
                                                            &page->get_tool_button(EditingHostPage::Tool::CROP),
                                                            &page->enhance_button, &page->get_zoom_slider()})
    EXPECT_FALSE(w->get_sensitive());
  // Dimmed: the photo's colour at about 100/255 over black.
  const uint32_t c = colour(2), d = drawn(page->get_surface_dim().width / 2, page->get_surface_dim().height / 4);
  for (int shift : {0, 8, 16}) {
    const int original = (c >> shift) & 0xff, shown = (d >> shift) & 0xff;
    // For photo 2, 0x30a040, green is 160 and should come out near 160 * 100 / 255 = 62. The
    // margin of 10 takes in JPEG loss and rounding.
    EXPECT_NEAR(shown, original * 100 / 255, 10) << std::hex << d;
  }
  // The message is drawn in white across the middle.
  int white = 0;
  const int w = page->get_surface_dim().width, h = page->get_surface_dim().height;
  // Forty rows are searched across the full width because the font decides where the letters fall.
  // Dimming leaves no channel much above 100, so a fully white pixel can only belong to the text.
  for (int y = h / 2 - 20; y < h / 2 + 20; ++y)
    for (int x = 0; x < w; ++x) white += drawn(x, y) == 0xffffff;
  EXPECT_GT(white, 20);

  // Back on disk, the photo is shown again as it is.
  ASSERT_EQ(g_rename((path + ".away").c_str(), path.c_str()), 0);
  show(3);
  show(2);
  EXPECT_FALSE(page->get_photo_missing());
  EXPECT_TRUE(page->rotate_button.get_sensitive());
  EXPECT_TRUE(near(drawn_centre(), colour(2)));
}

TEST_F(EditingHostPageTest, AToolsAppliedPictureIsShownBeforeItsCommandRuns) {
  show(0);
  auto& crop = page->get_tool_button(EditingHostPage::Tool::CROP);
  crop.set_active(true);
  ASSERT_EQ(tools.size(), 1u);
  auto tool = tools[0];
  EXPECT_TRUE(page->has_current_tool());
  EXPECT_TRUE(tool->is_activated());
  EXPECT_FALSE(page->get_zoom_slider().get_sensitive());
  ASSERT_TRUE(tool->canvas);
  // The page's input and painting go to the tool.
  const GdkRectangle pos = page->get_scaled_pixbuf_position();
  // The point is in canvas coordinates, 10 right and 20 down from the picture's corner, and the
  // tool must receive the same numbers, not ones relative to the picture.
  Halcyra::Test::send_button(page->canvas.get_window()->gobj(), GDK_BUTTON_PRESS, pos.x + 10, pos.y + 20, 1);
  Halcyra::Test::send_button(page->canvas.get_window()->gobj(), GDK_BUTTON_RELEASE, pos.x + 10, pos.y + 20, 1);
  EXPECT_NE(std::find(tool->events.begin(), tool->events.end(),
                      "click " + std::to_string(pos.x + 10) + "," + std::to_string(pos.y + 20)),
            tool->events.end());
  page->repaint();
  EXPECT_GT(tool->paints, 0);

  PixbufPtr result = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 400, 300));
  gdk_pixbuf_fill(result.get(), 0xff00ffff);
  tool->apply(record(photos[0], "crop"), result, Dimensions(800, 600), false);
  EXPECT_EQ(executed, std::vector<std::string>{"crop"});
  ASSERT_EQ(shown_at_execute.size(), 1u);
  EXPECT_EQ(shown_at_execute[0], result.get()) << "the picture was on screen before the command ran";
  EXPECT_TRUE(near(drawn_centre(), 0xff00ff));
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_FALSE(crop.get_active());
  EXPECT_TRUE(page->get_zoom_slider().get_sensitive());
  EXPECT_TRUE(AppWindow::get_command_manager()->can_undo());
}

TEST_F(EditingHostPageTest, ASecondToolEndsTheFirstWithoutACommandAndCancelPutsThePictureBack) {
  show(1);
  PixbufPtr before = page->get_unscaled_pixbuf();
  // The factory copies these next_display values into a tool as it makes it, so they are set
  // before the toggle.
  next_display = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 160, 120));
  gdk_pixbuf_fill(next_display.get(), 0x00ff00ff);
  next_display_dim = Dimensions(1600, 1200);
  page->toggle_straighten();
  EXPECT_EQ(page->get_unscaled_pixbuf().get(), next_display.get()) << "the tool's own picture while it runs";
  page->toggle_crop();
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_FALSE(tools[0]->is_activated());
  EXPECT_FALSE(page->get_tool_button(EditingHostPage::Tool::STRAIGHTEN).get_active());
  EXPECT_TRUE(page->get_tool_button(EditingHostPage::Tool::CROP).get_active());
  EXPECT_TRUE(executed.empty());
  // Escape on the page reaches the tool, which cancels.
  page->grab_focus();
  Halcyra::Test::press_key(*window, GDK_KEY_Escape);
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_EQ(page->get_unscaled_pixbuf().get(), before.get());
  EXPECT_TRUE(executed.empty());

  // A tool that cannot show the photo is not started.
  next_display_error = "gone";
  page->toggle_adjust();
  EXPECT_FALSE(page->has_current_tool());
  EXPECT_FALSE(page->get_tool_button(EditingHostPage::Tool::ADJUST).get_active());
  // The file is still on disk, so the flag comes from the tool's failure and not from a look for
  // the file.
  EXPECT_TRUE(page->get_photo_missing());
}

TEST_F(EditingHostPageTest, AnAppliedPictureThatNeedsImprovementIsReplacedByTheFullOne) {
  show(0);
  page->toggle_redeye();
  PixbufPtr quick = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 80, 60));
  gdk_pixbuf_fill(quick.get(), 0x000000ff);
  // The null command means there is nothing to execute, and the last argument marks the picture as
  // a stopgap until the full one is read.
  tools[0]->apply(nullptr, quick, Dimensions(1600, 1200), true);
  EXPECT_EQ(page->get_unscaled_pixbuf().get(), quick.get());
  EXPECT_TRUE(executed.empty());
  wait_full(0);
}

TEST_F(EditingHostPageTest, ZoomKeysStepTheSliderAndSnapAtItsEnds) {
  show(0);
  for (double expected : {0.03, 0.06, 0.09}) {
    key(GDK_KEY_plus);
    // Adding 0.03 repeatedly is not exact in binary, hence the margin; the ends below are exact
    // because the slider is snapped to them.
    EXPECT_NEAR(page->get_zoom_slider_value(), expected, 1e-9);
  }
  EXPECT_FALSE(page->get_zoom_state().is_default());
  // One step down from 0.04 would leave 0.01, and one up from 0.95 gives 0.98; both are close
  // enough to an end to be snapped to 0 and 1.
  page->get_zoom_slider().set_value(0.04);
  key(GDK_KEY_minus);
  EXPECT_EQ(page->get_zoom_slider_value(), 0.0);
  EXPECT_TRUE(page->get_zoom_state().is_default());
  page->get_zoom_slider().set_value(0.95);
  key(GDK_KEY_KP_Add);
  EXPECT_EQ(page->get_zoom_slider_value(), 1.0);
  // The zoom buttons snap.
  press(page->get_zoom_out_box());
  EXPECT_EQ(page->get_zoom_slider_value(), 0.0);
  press(page->get_zoom_in_box());
  EXPECT_EQ(page->get_zoom_slider_value(), 1.0);
  press(page->get_zoom_original_box());
  EXPECT_TRUE(page->get_zoom_state().is_isomorphic());
}

TEST_F(EditingHostPageTest, ArrowKeysPanOnlyAZoomedPhoto) {
  show(0);
  // At fit: Left goes to the previous photo and Down does nothing.
  key(GDK_KEY_Down);
  EXPECT_EQ(shown_index(), 0);
  key(GDK_KEY_Left);
  EXPECT_EQ(shown_index(), 4);
  wait_full(4);
  page->snap_zoom_to_max();
  const GdkPoint before = page->get_zoom_state().get_viewport_center();
  key(GDK_KEY_Right);
  EXPECT_EQ(shown_index(), 4);
  EXPECT_EQ(page->get_zoom_state().get_viewport_center().x, before.x + EditingHostPage::PAN_STEP);
  key(GDK_KEY_KP_8);
  EXPECT_EQ(page->get_zoom_state().get_viewport_center().y, before.y - EditingHostPage::PAN_STEP);
}

TEST_F(EditingHostPageTest, CtrlWheelZoomsAboutThePointerWithinItsLimits) {
  show(0);
  auto scroll = [&](GdkScrollDirection direction, double x, double y) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(page->canvas.get_window()->gobj()));
    event->scroll.send_event = TRUE;
    event->scroll.direction = direction;
    event->scroll.x = x;
    event->scroll.y = y;
    // The mask alone does not make the page zoom: it goes by key presses it has seen, which is why
    // a real Ctrl is held down below.
    event->scroll.state = GDK_CONTROL_MASK;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  // Where on the photo (in photo pixels) a point of the screen shows.
  auto photo_point = [&](int sx, int sy) {
    // The offset from the screen rectangle's corner, added to the content rectangle's corner, is a
    // place in the zoomed picture; dividing by the zoom factor gives photo pixels. With screen.x
    // 0, content.x 100 and factor 0.5, sx 500 gives (100 + 500) / 0.5 = 1200.
    ZoomState z = page->get_zoom_state();
    GdkRectangle screen = z.get_viewing_rectangle_wrt_screen(), content = z.get_viewing_rectangle_wrt_content();
    return std::pair((content.x + sx - screen.x) / z.get_zoom_factor(), (content.y + sy - screen.y) / z.get_zoom_factor());
  };
  window->present();
  PhotoPageTest::x_key(GDK_KEY_Control_L, true);
  ASSERT_TRUE(run_until([&] {
    // The condition is met at the first try; its work is to give the Ctrl press a chance to arrive
    // before the first scroll.
    Halcyra::Test::drain_main_loop();
    scroll(GDK_SCROLL_DOWN, 10, 10);  // at fit: nothing
    return true;
  }));
  EXPECT_EQ(page->get_zoom_slider_value(), 0.0);
  const int px = 500, py = 250;
  scroll(GDK_SCROLL_UP, px, py);
  if (page->get_zoom_slider_value() == 0.0) {
    // The window has no keyboard focus on this display, so Ctrl did not reach it as held.
    PhotoPageTest::x_key(GDK_KEY_Control_L, false);
    // The skip returns from the test at once, so Ctrl has to be released above it, or the X server
    // would go on holding it down into the next test.
    GTEST_SKIP() << "no keyboard focus for real key presses";
  }
  EXPECT_NEAR(page->get_zoom_slider_value(), 0.03, 1e-9);
  // Once the photo covers the view, the point under the pointer stays where it is.
  page->get_zoom_slider().set_value(0.5);
  for (int i = 0; i < 5; ++i) {
    auto before = photo_point(px, py);
    scroll(GDK_SCROLL_UP, px, py);
    auto after = photo_point(px, py);
    // The rectangles are in whole pixels, so rounding can shift the point a little at each step;
    // two photo pixels are allowed for that.
    EXPECT_NEAR(after.first, before.first, 2.0);
    EXPECT_NEAR(after.second, before.second, 2.0);
  }
  EXPECT_NEAR(page->get_zoom_slider_value(), 0.65, 1e-9);
  page->snap_zoom_to_max();
  scroll(GDK_SCROLL_UP, px, py);
  EXPECT_EQ(page->get_zoom_slider_value(), 1.0) << "nothing beyond the maximum";
  page->get_zoom_slider().set_value(0.03);
  scroll(GDK_SCROLL_DOWN, px, py);
  EXPECT_EQ(page->get_zoom_slider_value(), 0.0);
  EXPECT_TRUE(page->get_zoom_state().is_default());
  PhotoPageTest::x_key(GDK_KEY_Control_L, false);
  // Without Ctrl the wheel does not zoom.
  ASSERT_TRUE(run_until([&] {
    Halcyra::Test::drain_main_loop();
    return !page->get_ctrl_pressed();
  }));
}

TEST_F(EditingHostPageTest, ShiftShowsTheOriginalWhileHeldAndCtrlSwapsRotateAndFlip) {
  show(0);
  // The photo is 1600 x 1200, so its edited picture is now taller than wide and the original is
  // not; the checks tell the two apart by shape alone.
  photos[0]->rotate(Rotation::CLOCKWISE);
  photos[0]->populate_prefetched();
  ASSERT_TRUE(run_until([&] {
    auto shown = page->get_unscaled_pixbuf();
    return shown && gdk_pixbuf_get_height(shown.get()) > gdk_pixbuf_get_width(shown.get());
  }));
  window->present();
  PhotoPageTest::x_key(GDK_KEY_Shift_L, true);
  if (!run_until([&] { return page->get_shift_pressed(); }, 5000)) {
    PhotoPageTest::x_key(GDK_KEY_Shift_L, false);
    GTEST_SKIP() << "no keyboard focus for real key presses";
  }
  auto shown = page->get_unscaled_pixbuf();
  EXPECT_GT(gdk_pixbuf_get_width(shown.get()), gdk_pixbuf_get_height(shown.get())) << "the original, unrotated";
  EXPECT_TRUE(page->get_swapped_pixbuf());
  PhotoPageTest::x_key(GDK_KEY_Shift_L, false);
  ASSERT_TRUE(run_until([&] { return !page->get_shift_pressed(); }));
  shown = page->get_unscaled_pixbuf();
  EXPECT_GT(gdk_pixbuf_get_height(shown.get()), gdk_pixbuf_get_width(shown.get()));
  EXPECT_FALSE(page->get_swapped_pixbuf());

  PhotoPageTest::x_key(GDK_KEY_Control_L, true);
  ASSERT_TRUE(run_until([&] { return page->get_ctrl_pressed(); }));
  EXPECT_EQ(page->rotate_button.get_icon_name(), "object-rotate-left");
  EXPECT_EQ(page->get_flip_button().get_label(), "Flip Vertically");
  // The emitted signal carries no modifier state, so the handlers learn about Ctrl from the page's
  // own record of it.
  click(page->rotate_button);
  click(page->get_flip_button());
  PhotoPageTest::x_key(GDK_KEY_Control_L, false);
  ASSERT_TRUE(run_until([&] { return !page->get_ctrl_pressed(); }));
  EXPECT_EQ(page->rotate_button.get_icon_name(), "object-rotate-right");
  EXPECT_EQ(page->get_flip_button().get_label(), "Flip Horizontally");
  click(page->rotate_button);
  click(page->get_flip_button());
  EXPECT_EQ(executed, (std::vector<std::string>{"rotate 1 Rotate Left", "rotate 3 Flip Vertically",
                                                "rotate 0 Rotate Right", "rotate 2 Flip Horizontally"}));
}

TEST_F(EditingHostPageTest, EnhancingTwiceUndoesTheFirstInsteadOfPilingUp) {
  show(0);
  auto manager = AppWindow::get_command_manager();
  click(page->enhance_button);
  // RecordingCommand only logs, so the photo was changed outside the command.
  EXPECT_TRUE(photos[0]->is_enhanced());
  EXPECT_TRUE(page->enhance_button.get_active());
  EXPECT_EQ(page->get_action("Enhance")->property_label().get_value(), "Revert _Enhancement");
  ASSERT_TRUE(manager->can_undo());
  EXPECT_EQ(manager->get_undo_description()->get_name(), "enhance");
  click(page->enhance_button);
  EXPECT_FALSE(photos[0]->is_enhanced());
  EXPECT_FALSE(manager->can_undo()) << "the enhance was undone, no un-enhance added";
  EXPECT_EQ(executed, std::vector<std::string>{"enhance"});
  EXPECT_EQ(page->get_action("Enhance")->property_label().get_value(), "_Enhance");
  // Something else in between: the un-enhance is a command of its own.
  click(page->enhance_button);
  // The rotation is now the latest command, with kind rotate, so is_enhance_of says no and undoing
  // would take back the wrong thing.
  page->on_rotate_clockwise();
  click(page->enhance_button);
  EXPECT_EQ(executed.back(), "unenhance");
}

}  // namespace
