#pragma once
// The histogram of a picture with two draggable nubs under it: the black point (left) and the white
// point (right) of a tone expansion, on the scale 0 .. 255, kept at least 14 apart. The widget only
// keeps and shows the positions; "nub-position-changed" tells when the user has moved one. Main loop only.
// A screen reader finds it as "Histogram" and reads both points in its description; with the focus,
// Left and Right move the black point and Shift with them the white point (Page Up and Page Down by
// ten).
#include <gtkmm/drawingarea.h>
#include <sigc++/signal.h>

#include <memory>

#include "photos/imaging/pixbuf-ptr.h"

class RGBHistogram;

class RGBHistogramManipulator : public Gtk::DrawingArea {
 public:
  static constexpr int NUB_SEPARATION = 14;

  RGBHistogramManipulator();
  ~RGBHistogramManipulator() override;

  void update_histogram(GdkPixbuf* source_pixbuf);
  bool has_histogram() const { return histogram_ != nullptr; }

  int get_left_nub_position() const { return left_nub_position_; }
  int get_right_nub_position() const { return right_nub_position_; }
  int get_left_nub_max() const { return left_nub_max_; }
  int get_right_nub_min() const { return right_nub_min_; }
  // Neither signals nor redraws.
  void set_left_nub_position(int position);
  void set_right_nub_position(int position);

  sigc::signal<void()>& signal_nub_position_changed() { return nub_position_changed_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& ctx) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void update_nub_extrema();
  void update_description();
  void redraw_now();
  int clamp_left(int position) const;
  int clamp_right(int position) const;

  int left_nub_max_ = 255 - NUB_SEPARATION;
  int right_nub_min_ = NUB_SEPARATION;
  std::shared_ptr<RGBHistogram> histogram_;
  int left_nub_position_ = 0;
  int right_nub_position_ = 255;
  PixbufPtr nub_pixbuf_;
  bool is_left_nub_tracking_ = false;
  bool is_right_nub_tracking_ = false;
  int track_start_x_ = 0;
  int track_nub_start_position_ = 0;
  sigc::signal<void()> nub_position_changed_;
};
