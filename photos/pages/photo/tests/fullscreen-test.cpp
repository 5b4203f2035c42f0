/*
 * Shows a photo page in the fullscreen window and checks its toolbar, the keys that leave it and
 * its tie to the main window. SetUp enters fullscreen with photo 0 before each test. The toolbar's
 * delays run on a manual clock, so a test first puts the pointer in place and then advances the
 * clock to say how long it stayed there; mapping and image reads still need the main loop. The
 * fixture's own page stays with the main window, which is how a test sees that it follows along.
 */
#include "photos/windows/fullscreen-window.h"

#include <gdkmm/seat.h>
#include <gtkmm/toolbar.h>

#include "photos/pages/photo/tests/photo-page-fixture.h"
#include "photos/threads/manual-clock.h"

namespace {

using Halcyra::Test::run_until;

class FullscreenTest : public PhotoPageTest::PhotoPageFixture {
 protected:
  void SetUp() override {
    PhotoPageFixture::SetUp();
    // Set on the class and not on a window, so it is in force before go_fullscreen and has to be
    // taken off again in TearDown.
    FullscreenWindow::set_clock(clock);
    show(0);
    // The photo page made for fullscreen, as the library window makes one.
    auto own = std::make_unique<PhotoPageTest::ViewPage>(library.sources);
    // Kept because the page moves into the window with own below; the pointer is for use only
    // while fullscreen lasts.
    full_page = own.get();
    full_page->display_copy_of(controller, photos[0]);
    window->go_fullscreen(std::move(own));
    fullscreen = window->get_fullscreen();
    ASSERT_TRUE(fullscreen);
    ASSERT_TRUE(run_until([&] { return fullscreen->get_mapped() && fullscreen->get_toolbar_window()->get_mapped(); }));
  }
  void TearDown() override {
    FullscreenWindow::set_clock(nullptr);
    PhotoPageFixture::TearDown();
  }

  // Puts the real pointer at a height of the screen and tells the window it moved.
  void pointer_to(int y) {
    auto display = Gdk::Display::get_default();
    auto pointer = display->get_default_seat()->get_pointer();
    pointer->warp(fullscreen->get_screen(), 100, y);
    // The warp is a request to the X server, so the position is polled until it has taken effect.
    ASSERT_TRUE(run_until([&] {
      int px = 0, py = 0;
      pointer->get_position(px, py);
      return py == y;
    }));
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(fullscreen->get_window()->gobj()));
    event->motion.x = 100;
    event->motion.y = y;
    event->motion.x_root = 100;
    event->motion.y_root = y;
    gdk_event_set_device(event, pointer->gobj());
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  int screen_height() { return fullscreen->get_screen()->get_height(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  FullscreenWindow* fullscreen = nullptr;
  PhotoPageTest::ViewPage* full_page = nullptr;
};

TEST_F(FullscreenTest, ThePhotoShowsOnTheWholeScreenWithTheToolbarEndingInPinAndLeave) {
  EXPECT_EQ(full_page->get_parent(), fullscreen);
  EXPECT_FALSE(window->get_visible());
  Gtk::Toolbar* toolbar = full_page->get_toolbar();
  EXPECT_EQ(toolbar->get_toplevel(), fullscreen->get_toolbar_window());
  const int n = toolbar->get_n_items();
  EXPECT_EQ(toolbar->get_nth_item(n - 2), &fullscreen->get_pin_button());
  EXPECT_EQ(toolbar->get_nth_item(n - 1), &fullscreen->get_leave_button());
  EXPECT_TRUE(fullscreen->is_toolbar_shown());
  // The photo is drawn at the screen's size.
  ASSERT_TRUE(run_until([&] {
    auto ready = full_page->get_cache()->get_ready_pixbuf(*photos[0]);
    // A width over 900 cannot be the 800-pixel main window's, so the surface must have been made
    // for the screen.
    return full_page->get_surface_dim().width > 900 && ready && full_page->get_unscaled_pixbuf().get() == ready.get();
  }));
  auto surface = full_page->get_surface();
  surface->flush();
  // Half the rows times the stride, then half the width at four bytes a pixel, which comes to
  // width * 2.
  const unsigned char* p = surface->get_data() + (surface->get_height() / 2) * surface->get_stride() + surface->get_width() * 2;
  EXPECT_TRUE(near((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0], colour(0)));
  // Stepping through the photos fullscreen moves the page behind along.
  full_page->on_next_photo();
  EXPECT_EQ(shown_index(), 1);
}

TEST_F(FullscreenTest, TheToolbarHidesOnceThePointerStaysAwayUnlessPinned) {
  pointer_to(10);
  fullscreen->get_pin_button().set_active(true);
  g_signal_emit_by_name(fullscreen->get_pin_button().gobj(), "clicked");
  clock->advance(5000);
  EXPECT_TRUE(fullscreen->is_toolbar_shown()) << "pinned";
  fullscreen->get_pin_button().set_active(false);
  g_signal_emit_by_name(fullscreen->get_pin_button().gobj(), "clicked");
  clock->advance(1000);
  EXPECT_TRUE(fullscreen->is_toolbar_shown()) << "away for a second only";
  // Time away while pinned does not count: unpinned, 1000 ms leaves the toolbar up and 1000 + 1500
  // = 2500 ms hides it.
  clock->advance(1500);
  EXPECT_FALSE(fullscreen->is_toolbar_shown());
}

TEST_F(FullscreenTest, ThePointerAtTheBottomBringsTheToolbarBackAfterAQuarterSecond) {
  pointer_to(10);
  clock->advance(3000);
  ASSERT_FALSE(fullscreen->is_toolbar_shown());
  // There and away again within the delay: nothing.
  pointer_to(screen_height() - 2);
  clock->advance(100);
  pointer_to(10);
  // By the end of this step 100 + 200 = 300 ms have passed since the pointer reached the bottom,
  // more than the delay, so only its absence keeps the toolbar hidden.
  clock->advance(200);
  EXPECT_FALSE(fullscreen->is_toolbar_shown());
  pointer_to(screen_height() - 2);
  clock->advance(FullscreenWindow::POINTER_CHECK_MSEC);
  EXPECT_TRUE(fullscreen->is_toolbar_shown());
  ASSERT_TRUE(run_until([&] { return fullscreen->get_toolbar_window()->get_mapped(); }));
}

TEST_F(FullscreenTest, EscapeAndF11LeaveToTheMainWindow) {
  for (guint keyval : {GDK_KEY_Escape, GDK_KEY_F11}) {
    if (!fullscreen) {
      auto own = std::make_unique<PhotoPageTest::ViewPage>(library.sources);
      own->display_copy_of(controller, photos[0]);
      window->go_fullscreen(std::move(own));
      fullscreen = window->get_fullscreen();
    }
    fullscreen->present();
    Halcyra::Test::press_key(*fullscreen, keyval);
    EXPECT_EQ(window->get_fullscreen(), nullptr);
    EXPECT_TRUE(window->get_visible());
    // Leaving has ended that window; null makes the next round go fullscreen with a new page.
    fullscreen = nullptr;
    Halcyra::Test::drain_main_loop();
  }
  // The program goes on with the photo where it was.
  EXPECT_EQ(page->get_parent(), &window->box);
  EXPECT_EQ(shown_index(), 0);
  key(GDK_KEY_Right);
  EXPECT_EQ(shown_index(), 1);
}

TEST_F(FullscreenTest, OtherKeysAlsoReachTheMainWindowAndClosingEndsTheProgram) {
  std::vector<guint> main_keys;
  // Connected ahead of the default handler and returning false, it notes the key without stopping
  // it.
  window->signal_key_press_event().connect([&](GdkEventKey* e) { main_keys.push_back(e->keyval); return false; }, false);
  Halcyra::Test::press_key(*fullscreen, GDK_KEY_q);
  EXPECT_EQ(main_keys, std::vector<guint>{GDK_KEY_q});
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(fullscreen->get_window()->gobj()));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_EQ(window->quits, 1);
  EXPECT_EQ(window->get_fullscreen(), nullptr);
}

}  // namespace
