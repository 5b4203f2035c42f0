#pragma once
// A row of stars that shows a rating, previews the rating under the pointer and sets it on a click;
// and a menu item that carries such a row and is activated by the click.
#include <gtkmm/eventbox.h>
#include <gtkmm/menuitem.h>

#include <memory>

#include "photos/widgets/photo-rating-renderer.h"

class PhotoRatingWidget : public Gtk::EventBox {
 public:
  PhotoRatingWidget(bool centered, int icon_size, bool symbolic);

  int get_rating() const { return rating_; }
  // Clamped to 0 .. the number of stars.
  void set_rating(int rating);
  // Shows a rating without setting it.
  void update_rating(int rating);

  bool get_centered() const { return centered_; }
  void set_centered(bool centered);
  PhotoRatingRenderer& get_renderer() { return *renderer_; }
  int get_item_width() const { return renderer_->get_item_width(); }

  // After a click set the rating.
  sigc::signal<void(int)>& signal_rating_changed() { return rating_changed_; }

  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int horizontal_offset() const;

  int rating_ = 0;
  bool centered_ = false;
  std::unique_ptr<PhotoRatingRenderer> renderer_;
  int hover_rating_ = 0;
  Halcyra::ScopedConnection rendered_;
  sigc::signal<void(int)> rating_changed_;
};

class PhotoRatingMenuItem : public Gtk::MenuItem {
 public:
  explicit PhotoRatingMenuItem(int icon_size);

  int get_rating_value() const { return widget_.get_rating(); }
  void set_rating_value(int rating) { widget_.set_rating(rating); }
  PhotoRatingWidget& get_rating_widget() { return widget_; }

 protected:
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  PhotoRatingWidget widget_;
};
