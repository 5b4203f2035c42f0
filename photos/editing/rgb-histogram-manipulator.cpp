/*
 * Draws a histogram with two nubs under it, marking a black and a white point from 0 to 255, and
 * lets the user move them by pointer or keyboard. Each nub is clamped against a stored limit
 * derived from the other, and update_nub_extrema renews both limits and the accessible description
 * once a move is complete. During a drag the widget just redraws; listeners hear of the result on
 * release, while trough presses and keys signal at once. The setters neither redraw nor signal, so
 * that is left to their caller.
 */
#include "photos/editing/rgb-histogram-manipulator.h"

#include <gdkmm/general.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/frame.h>
#include <gtkmm/scale.h>

#include "common/printf.h"
#include "photos/editing/theme-loader.h"
#include "photos/imaging/rgb-histogram.h"

namespace {
constexpr int kNubSize = 12;
constexpr int kNubHalfWidth = 6;
constexpr int kNubVOffset = 103;
constexpr int kTroughWidth = 268;
constexpr int kTroughHeight = 4;
constexpr int kTroughVOffset = 110;
constexpr int kFrameBorder = 5;
// From this height down a press beside the nubs moves the nearer one; between kNubVOffset and here
// only the nubs themselves respond.
constexpr int kDragBand = 108;

// A plain triangle pointing up, for an installation whose nub picture cannot be read.
PixbufPtr plain_nub() {
  PixbufPtr nub = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, kNubSize, 7));
  // A new pixbuf holds arbitrary bytes; filling with 0 makes it fully transparent around the
  // triangle.
  gdk_pixbuf_fill(nub.get(), 0);
  guchar* pixels = gdk_pixbuf_get_pixels(nub.get());
  const int stride = gdk_pixbuf_get_rowstride(nub.get());
  for (int y = 0; y < 7; ++y)
    for (int x = kNubHalfWidth - y - 1; x <= kNubHalfWidth + y; ++x) {
      if (x < 0 || x >= kNubSize) continue;
      guchar* p = pixels + y * stride + x * 4;
      p[0] = p[1] = p[2] = 0x40;
      p[3] = 0xff;
    }
  return nub;
}

// Style sources for the trough and the frame, never shown, shared by every widget.
Gtk::Scale& template_scale() {
  // Held by pointer and never deleted, so no widget is destroyed during static destruction at
  // exit.
  static auto* scale = new Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL);
  return *scale;
}
Gtk::Frame& template_frame() {
  static auto* frame = new Gtk::Frame();
  return *frame;
}
}  // namespace

RGBHistogramManipulator::RGBHistogramManipulator() {
  template_scale();
  template_frame();
  set_size_request(270, 118);
  // A drawing area does not receive these events unless asked. Button motion arrives only while a
  // button is held, which is all a drag needs.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK | Gdk::KEY_PRESS_MASK);
  // Without this grab_focus has no effect and the arrow keys never arrive.
  set_can_focus(true);
  nub_pixbuf_ = ThemeLoader::load_icon("drag_nub.png");
  // on_draw wraps this picture without a check, so it must be set here.
  if (!nub_pixbuf_) nub_pixbuf_ = plain_nub();
  get_accessible()->set_name(_("Histogram"));
  update_description();
}

void RGBHistogramManipulator::update_description() {
  get_accessible()->set_description(Halcyra::format(
      _("Black point %d, white point %d. Left and Right move the black point, Shift with them the white point."),
      left_nub_position_, right_nub_position_));
}

RGBHistogramManipulator::~RGBHistogramManipulator() = default;

void RGBHistogramManipulator::update_histogram(GdkPixbuf* source_pixbuf) {
  histogram_ = RGBHistogram::create(source_pixbuf);
  redraw_now();
}

// Must follow every completed change of a nub, as clamp_left and clamp_right read these stored
// limits, not the other nub's position.
void RGBHistogramManipulator::update_nub_extrema() {
  right_nub_min_ = left_nub_position_ + NUB_SEPARATION;
  left_nub_max_ = right_nub_position_ - NUB_SEPARATION;
  update_description();
}

int RGBHistogramManipulator::clamp_left(int position) const {
  if (position > left_nub_max_) return left_nub_max_;
  return position < 0 ? 0 : position;
}

int RGBHistogramManipulator::clamp_right(int position) const {
  if (position > 255) return 255;
  return position < right_nub_min_ ? right_nub_min_ : position;
}

// Clamps against the right nub as it stands, so order matters when both are set. Going from 0 and
// 100 to 120 and 200, the right one has to be set first; otherwise the left stops at 100 -
// NUB_SEPARATION.
void RGBHistogramManipulator::set_left_nub_position(int position) {
  left_nub_position_ = clamp_left(position);
  update_nub_extrema();
}

void RGBHistogramManipulator::set_right_nub_position(int position) {
  right_nub_position_ = clamp_right(position);
  update_nub_extrema();
}

void RGBHistogramManipulator::redraw_now() {
  // The frame clock draws at its next tick, which follows the pointer closely enough; forcing the
  // update through the window's pending updates is gone from current GTK.
  queue_draw();
}

bool RGBHistogramManipulator::on_button_press_event(GdkEventButton* event) {
  grab_focus();
  const int x = int(event->x), y = int(event->y);
  if (y <= kNubVOffset - 1) return false;
  // A nub at 40 is hit from x 41 to 52. The left one is tested first and wins where the two
  // overlap.
  if (x > left_nub_position_ && x <= left_nub_position_ + kNubSize) {
    is_left_nub_tracking_ = true;
    track_start_x_ = x;
    // The drag is computed from this position and the press point, so the nub does not jump to the
    // pointer when taken off-centre.
    track_nub_start_position_ = left_nub_position_;
    return true;
  }
  if (x > right_nub_position_ && x <= right_nub_position_ + kNubSize) {
    is_right_nub_tracking_ = true;
    track_start_x_ = x;
    track_nub_start_position_ = right_nub_position_;
    return true;
  }
  if (y < kDragBand) return false;
  const int to_left = x - left_nub_position_, to_right = x - right_nub_position_;
  // Squares compare the distances without regard to sign, and a tie goes to the right nub. With
  // nubs at 0 and 255 a press at 100 compares 10000 with 24025, so the left one moves, to 94,
  // which centres it under the pointer.
  if (to_left * to_left < to_right * to_right)
    left_nub_position_ = clamp_left(x - kNubHalfWidth);
  else
    right_nub_position_ = clamp_right(x - kNubHalfWidth);
  redraw_now();
  // Listeners run before the limits are renewed: they see the new position but still the old
  // limits.
  nub_position_changed_.emit();
  update_nub_extrema();
  return true;
}

bool RGBHistogramManipulator::on_button_release_event(GdkEventButton*) {
  // Ends a drag with a single signal, sent even if the nub did not move. A press on the trough has
  // already signalled and sets no tracking flag, so it is not reported twice.
  if (is_left_nub_tracking_ || is_right_nub_tracking_) {
    nub_position_changed_.emit();
    update_nub_extrema();
  }
  is_left_nub_tracking_ = false;
  is_right_nub_tracking_ = false;
  return false;
}

bool RGBHistogramManipulator::on_motion_notify_event(GdkEventMotion* event) {
  if (!is_left_nub_tracking_ && !is_right_nub_tracking_) return false;
  // A nub taken at 40 with the pointer at 45 stands at 55 once the pointer reaches 60.
  const int position = int(event->x) - track_start_x_ + track_nub_start_position_;
  // The other nub's limit holds against where it was when the drag began.
  if (is_left_nub_tracking_)
    left_nub_position_ = clamp_left(position);
  else
    right_nub_position_ = clamp_right(position);
  redraw_now();
  return true;
}

bool RGBHistogramManipulator::on_key_press_event(GdkEventKey* event) {
  int step = 0;
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      step = -1;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      step = 1;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      step = -10;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      step = 10;
      break;
    default:
      // Other keys go to the base class, so that they keep their usual handling.
      return Gtk::DrawingArea::on_key_press_event(event);
  }
  const bool white = (event->state & GDK_SHIFT_MASK) != 0;
  // A reference, so that the assignment further down writes to the chosen nub's own field.
  int& position = white ? right_nub_position_ : left_nub_position_;
  const int moved = white ? clamp_right(position + step) : clamp_left(position + step);
  // At its limit the key is still this widget's, so that the focus stays.
  if (moved == position) return true;
  position = moved;
  redraw_now();
  nub_position_changed_.emit();
  update_nub_extrema();
  return true;
}

bool RGBHistogramManipulator::on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  Gtk::Border padding = get_style_context()->get_padding(Gtk::STATE_FLAG_NORMAL);

  auto frame_style = template_frame().get_style_context();
  // The template's style is shared by all these widgets; the save and restore keep the added
  // classes and junctions from piling up with each draw.
  frame_style->context_save();
  frame_style->add_class("default");
  frame_style->add_class("trough");
  frame_style->set_junction_sides(Gtk::JUNCTION_CORNER_TOPLEFT | Gtk::JUNCTION_CORNER_TOPRIGHT |
                                  Gtk::JUNCTION_CORNER_BOTTOMLEFT | Gtk::JUNCTION_CORNER_BOTTOMRIGHT);
  frame_style->render_frame(ctx, padding.get_left() + kFrameBorder, padding.get_top() + 1,
                            padding.get_right() + 248, padding.get_bottom() + 88);
  frame_style->context_restore();

  if (histogram_) {
    PixbufPtr graphic = histogram_->get_graphic();
    // Shading writes into the pixels, so it works on a copy and the histogram's own graphic stays
    // unshaded. The copy is a new reference, which adopt takes over.
    PixbufPtr shaded = PixbufPtr::adopt(gdk_pixbuf_copy(graphic.get()));
    const int width = gdk_pixbuf_get_width(shaded.get()), height = gdk_pixbuf_get_height(shaded.get());
    const int channels = gdk_pixbuf_get_n_channels(shaded.get()),
              stride = gdk_pixbuf_get_rowstride(shaded.get());
    guchar* pixels = gdk_pixbuf_get_pixels(shaded.get());
    const int left = left_nub_position_, right = right_nub_position_;
    auto shade = [&](guchar* p, int add) {
      // Averages each colour with `add` and leaves alpha alone. A value of 100 becomes 60 with 20
      // and 150 with 200; the highest result, from 255 and 250, is 252 and fits a byte.
      for (int c = 0; c < 3; ++c) p[c] = guchar((p[c] + add) / 2);
    };
    for (int y = 0; y < height; ++y) {
      guchar* row = pixels + y * stride;
      // Columns below the black point are darkened and its own column is halved as a marker. At 0
      // nothing is cut off, so nothing is shaded.
      if (left > 0) {
        for (int x = 0; x < left && x < width; ++x) shade(row + x * channels, 20);
        if (left < width) shade(row + left * channels, 0);
      }
      // The mirror case: columns above the white point are lightened, its own most of all, and at
      // 255 the graphic is left as it is.
      if (right < 255) {
        for (int x = right + 1; x < width; ++x) shade(row + x * channels, 200);
        if (right >= 0 && right < width) shade(row + right * channels, 250);
      }
    }
    // Column 0 lands 6 pixels in from the padding, which is half a nub, so a nub drawn at
    // `position` has its middle under the column of that level.
    Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(shaded.get(), true), padding.get_left() + kFrameBorder + 1,
                                  padding.get_top() + 2);
    ctx->paint();
  }

  auto scale_style = template_scale().get_style_context();
  scale_style->context_save();
  scale_style->add_class("scale");
  scale_style->add_class("trough");
  scale_style->render_activity(ctx, padding.get_left(), padding.get_top() + kTroughVOffset, kTroughWidth,
                               kTroughHeight);
  scale_style->context_restore();

  for (int position : {left_nub_position_, right_nub_position_}) {
    Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(nub_pixbuf_.get(), true), padding.get_left() + position,
                                  padding.get_top() + kNubVOffset);
    ctx->paint();
  }
  // Drawn last, so that the focus ring lies over everything else.
  if (has_focus()) get_style_context()->render_focus(ctx, 0, 0, get_allocated_width(), get_allocated_height());
  return true;
}
