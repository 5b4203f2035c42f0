// The rating stars: the row's size, which rating a pointer position means, what the row shows while
// the pointer moves over it, and what a click sets, in a widget and in a menu item. Pointer events go
// through GTK's own event path.
#include <gtest/gtest.h>
#include <gtkmm/menubar.h>
#include <gtkmm/window.h>

#include "photos/widgets/photo-rating-widget.h"
#include "tests/support/gtk-input.h"

namespace {

// gtest builds a new fixture for each test, so the constructor below runs before every body and
// GTK is ready before a renderer, a window or a widget is made.
struct RatingTest : ::testing::Test {
  RatingTest() { Halcyra::Test::init_gtk(); }
};

// The bytes of a canvas, to compare what two rows show.
std::string pixels(const Glib::RefPtr<Gdk::Pixbuf>& canvas) {
  // The length is passed explicitly because pixel bytes may be zero and a plain C string would
  // stop at the first one.
  return std::string(reinterpret_cast<const char*>(canvas->get_pixels()),
                     static_cast<size_t>(canvas->get_rowstride()) * canvas->get_height());
}

// Draws the reference row in a separate renderer with icon size 16 and no symbolic icons, the same
// settings as the widgets under test. Their canvases can therefore be compared byte for byte.
std::string row_of(int stars) {
  PhotoRatingRenderer renderer(16, false, {});
  renderer.set_rating(static_cast<unsigned>(stars));
  return pixels(renderer.get_canvas());
}

TEST_F(RatingTest, RowSizeFollowsStarsSpacingAndPlusSign) {
  // Five stars of 16 pixels with four gaps of 3 make 5 * 16 + 4 * 3 = 92. The plus sign adds one
  // more slot of 16 + 3, giving 111.
  PhotoRatingRenderer renderer(16, false, {});
  EXPECT_EQ(renderer.get_width(), 92);
  EXPECT_EQ(renderer.get_height(), 16);
  renderer.set_add_plus_sign(true);
  EXPECT_EQ(renderer.get_width(), 111);
  renderer.set_add_plus_sign(false);
  renderer.set_n_stars(3);
  EXPECT_EQ(renderer.get_canvas()->get_width(), 3 * 19 - 3);
  // Stars drawn differ from empty slots.
  EXPECT_NE(row_of(2), row_of(3));
}

TEST_F(RatingTest, PositionsMapToRatings) {
  // Each case fixes an icon size and a row offset, then lists pointer positions with the rating
  // expected there.
  struct Case {
    int icon_size;
    double offset;
    std::vector<std::pair<double, int>> positions;
  };
  // A slot is the icon plus 3 pixels and the expected rating is the offset position divided by the
  // slot, rounded up and held to 0 .. 5. With 15-pixel icons, 18 / 18 gives 1 and 19 / 18 gives 2.
  // With the offset of -19, 20 becomes 1 and gives 1, while 19 becomes 0 and gives 0.
  for (const Case& c : {Case{15, 0, {{0, 0}, {1, 1}, {18, 1}, {19, 2}, {36, 2}, {37, 3}, {72, 4}, {73, 5}, {500, 5}}},
                        Case{16, -19, {{0, 0}, {19, 0}, {20, 1}, {38, 1}, {39, 2}}}}) {
    PhotoRatingRenderer renderer(c.icon_size, false, {});
    renderer.set_rating_offset(c.offset);
    for (auto [x, rating] : c.positions) EXPECT_EQ(renderer.get_new_rating(x), rating) << c.icon_size << " at " << x;
  }
  // Without stars the upper limit is 0 too, so a position well inside a normal row still gives 0.
  PhotoRatingRenderer none(16, false, {});
  none.set_n_stars(0);
  EXPECT_EQ(none.get_new_rating(40), 0);
}

TEST_F(RatingTest, DelayedModeKeepsTheCanvasUntilRendered) {
  PhotoRatingRenderer renderer(16, false, {});
  renderer.set_delayed_render_mode(true);
  // The new star count must not reach the canvas yet: it stays 92 wide until render(), then
  // becomes 3 * 19 - 3 = 54.
  renderer.set_n_stars(3);
  EXPECT_EQ(renderer.get_canvas()->get_width(), 92);
  renderer.render();
  EXPECT_EQ(renderer.get_canvas()->get_width(), 54);
}

// The widget must be realized, since its GDK window is put into the event; the tests call
// show_all() first.
void send_motion(Gtk::Widget& widget, double x) {
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  // The event owns a reference to its window and gdk_event_free() drops it, so one is taken here.
  event->motion.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->motion.x = x;
  event->motion.y = 4;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

// Sends an event without a position: gdk_event_new() leaves x at 0. A click sent this way can only
// yield a nonzero rating through the motion sent before it.
void send_crossing_or_button(Gtk::Widget& widget, GdkEventType type) {
  GdkEvent* event = gdk_event_new(type);
  event->any.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  if (type == GDK_BUTTON_PRESS) event->button.button = 1;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

TEST_F(RatingTest, PointerPreviewsAndAClickSets) {
  Gtk::Window window;
  PhotoRatingWidget widget(false, 16, false);
  window.add(widget);
  window.show_all();
  std::vector<int> changed;
  widget.signal_rating_changed().connect([&](int r) { changed.push_back(r); });
  widget.set_rating(2);

  // x is 62, and 62 / 19 rounded up is 4. The preview changes the canvas but neither the rating
  // nor the signal.
  send_motion(widget, 3 * 19 + 5);  // over the fourth star
  EXPECT_EQ(pixels(widget.get_renderer().get_canvas()), row_of(4));
  EXPECT_EQ(widget.get_rating(), 2);
  EXPECT_TRUE(changed.empty());
  send_crossing_or_button(widget, GDK_LEAVE_NOTIFY);
  EXPECT_EQ(pixels(widget.get_renderer().get_canvas()), row_of(2));

  send_motion(widget, 3 * 19 + 5);
  // The click's own x is 0, which would mean no stars, so the 4 expected below is the rating
  // previewed by the last motion.
  send_crossing_or_button(widget, GDK_BUTTON_PRESS);
  EXPECT_EQ(widget.get_rating(), 4);
  EXPECT_EQ(changed, std::vector<int>{4});

  widget.set_rating(7);
  EXPECT_EQ(widget.get_rating(), 5);
  widget.set_rating(-2);
  EXPECT_EQ(widget.get_rating(), 0);
}

TEST_F(RatingTest, MenuItemIsActivatedByTheClickAndNeverHighlighted) {
  // A menu shell on screen for the item: a bar in a window.
  Gtk::Window window;
  Gtk::MenuBar bar;
  // A managed item belongs to the bar once appended, so the test does not delete it.
  auto* item = Gtk::make_managed<PhotoRatingMenuItem>(16);
  bar.append(*item);
  window.add(bar);
  window.show_all();
  int activated = 0;
  item->signal_activate().connect([&] {
    ++activated;
    // Checked inside the handler because listeners read the rating there: it has to be set before
    // the item is activated.
    EXPECT_EQ(item->get_rating_value(), 1);
  });
  // The flag is added to the present ones, as GTK does under the pointer, and the item must not
  // keep it.
  item->set_state_flags(Gtk::STATE_FLAG_PRELIGHT, false);
  EXPECT_EQ(item->get_state_flags() & Gtk::STATE_FLAG_PRELIGHT, Gtk::StateFlags(0));

  // The first slot lies one slot right of the item's edge.
  send_motion(*item, 19);
  EXPECT_EQ(pixels(item->get_rating_widget().get_renderer().get_canvas()), row_of(0));
  // 25 less the slot of 19 leaves 6, which lies in the first star.
  send_motion(*item, 25);
  EXPECT_EQ(pixels(item->get_rating_widget().get_renderer().get_canvas()), row_of(1));
  send_crossing_or_button(*item, GDK_BUTTON_PRESS);
  EXPECT_EQ(activated, 1);
  // Setting 3, previewing 1 and leaving must bring back 3, not the 1 clicked earlier.
  item->set_rating_value(3);
  send_motion(*item, 25);
  send_crossing_or_button(*item, GDK_LEAVE_NOTIFY);
  EXPECT_EQ(pixels(item->get_rating_widget().get_renderer().get_canvas()), row_of(3));
}

}  // namespace
