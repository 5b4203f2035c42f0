/*
 * Shows a renderer's canvas as a clickable row of stars and wraps that row in a menu item. Motion
 * displays a preview in hover_rating_, a press turns the preview into rating_, and leaving the
 * widget displays rating_ again. After each render the widget takes over the canvas size as its
 * size request, which drawing and hit testing both use for centering.
 */
#include "photos/widgets/photo-rating-widget.h"

#include <gdkmm/general.h>

#include <algorithm>

PhotoRatingWidget::PhotoRatingWidget(bool centered, int icon_size, bool symbolic) : centered_(centered) {
  renderer_ = std::make_unique<PhotoRatingRenderer>(icon_size, symbolic, get_style_context());
  set_visible_window(false);
  add_events(Gdk::POINTER_MOTION_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::LEAVE_NOTIFY_MASK);
  rendered_ = renderer_->signal_render_after().connect([this] {
    set_size_request(renderer_->get_width(), renderer_->get_height());
    queue_draw();
  });
  // The renderer already drew once in its constructor, before the handler above was connected, so
  // the first size is set by hand.
  set_size_request(renderer_->get_width(), renderer_->get_height());
  signal_state_flags_changed().connect([this](Gtk::StateFlags) { renderer_->render(); }, true);
}

void PhotoRatingWidget::set_centered(bool centered) {
  centered_ = centered;
  queue_draw();
}


// Drawing and pointer handling share this offset, so the star under the pointer is the one
// counted. A 92-pixel row in 200 pixels starts at 54, and a pointer at 74 is handled as 20.
int PhotoRatingWidget::horizontal_offset() const {
  int width = 0, height = 0;
  get_size_request(width, height);
  return centered_ ? (get_allocated_width() - width) / 2 : 0;
}

bool PhotoRatingWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto canvas = renderer_->get_canvas();
  if (canvas) {
    int width = 0, height = 0;
    get_size_request(width, height);
    const int y = centered_ ? (get_allocated_height() - height) / 2 : 0;
    Gdk::Cairo::set_source_pixbuf(cr, canvas, horizontal_offset(), y);
    cr->paint();
  }
  return false;
}

bool PhotoRatingWidget::on_motion_notify_event(GdkEventMotion* event) {
  hover_rating_ = renderer_->get_new_rating(event->x - horizontal_offset());
  update_rating(hover_rating_);
  return true;
}

bool PhotoRatingWidget::on_button_press_event(GdkEventButton*) {
  // The rating comes from the last motion event; the position of the press is not read.
  set_rating(hover_rating_);
  rating_changed_.emit(rating_);
  return true;
}

bool PhotoRatingWidget::on_leave_notify_event(GdkEventCrossing*) {
  update_rating(rating_);
  return true;
}

void PhotoRatingWidget::set_rating(int rating) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  // With five stars, 7 becomes 5 and -1 becomes 0.
  rating_ = std::clamp(rating, 0, std::max(0, renderer_->get_n_stars()));
  update_rating(rating_);
}

// Changes only what is displayed; rating_ stays, which is what lets a hover be undone.
void PhotoRatingWidget::update_rating(int rating) {
  renderer_->set_rating(static_cast<unsigned>(std::max(0, rating)));
  queue_draw();
}

PhotoRatingMenuItem::PhotoRatingMenuItem(int icon_size) : widget_(false, icon_size, false) {
  // Every star slot sits one slot right of the item's left edge.
  widget_.get_renderer().set_rating_offset(
      -(widget_.get_renderer().get_item_width() + widget_.get_renderer().get_star_spacing()));
  add(widget_);
  signal_state_flags_changed().connect([this](Gtk::StateFlags) {
    const Gtk::StateFlags hover = Gtk::STATE_FLAG_PRELIGHT | Gtk::STATE_FLAG_SELECTED;
    // Clearing the flags raises this signal again; the test ends that second pass.
    if ((get_state_flags() & hover) != Gtk::StateFlags(0)) unset_state_flags(hover);
  });
}


bool PhotoRatingMenuItem::on_motion_notify_event(GdkEventMotion* event) {
  widget_.on_motion_notify_event(event);
  widget_.queue_draw();
  return true;
}

// The widget takes the rating before activate runs, so activation handlers find the new value.
bool PhotoRatingMenuItem::on_button_press_event(GdkEventButton* event) {
  widget_.on_button_press_event(event);
  activate();
  return true;
}

bool PhotoRatingMenuItem::on_leave_notify_event(GdkEventCrossing*) {
  widget_.update_rating(get_rating_value());
  return true;
}
