#pragma once
// The straighten tool: the photo turns by -15 .. 15 degrees, set with a slider or by drawing a guide
// along something that should be level or upright, over a live preview of the turned crop with a grid.
// Apply hands the page one command with the angle and a crop box that keeps the turned crop inside
// the picture. Main loop only.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <memory>
#include <optional>

#include "common/connections.h"
#include "photos/editing/editing-tool.h"

class Clock;
class OneShotScheduler;

namespace EditingTools {

class StraightenTool : public EditingTool {
 public:
  static constexpr double MIN_ANGLE = -15.0;
  static constexpr double MAX_ANGLE = 15.0;
  static constexpr int MAX_PREVIEW_SIDE = 768;
  static constexpr unsigned SLIDER_STOPPED_MSEC = 100;

  // The line the user draws, in surface coordinates.
  class StraightenGuide {
   public:
    void reset(int x, int y, double angle);
    void update(int x, int y);
    void clear() { is_active_ = false; }
    bool is_active() const { return is_active_; }
    // None for a line too short to tell a direction.
    std::optional<double> get_angle() const;
    void draw(const Cairo::RefPtr<Cairo::Context>& ctx) const;

   private:
    bool is_active_ = false;
    int x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    double starting_angle_ = 0.0;
  };

  class StraightenToolWindow : public EditingToolWindow {
   public:
    explicit StraightenToolWindow(Gtk::Window& container);

    Gtk::Scale angle_slider;
    Gtk::Label angle_label;
    Gtk::Button ok_button, cancel_button, reset_button;

   private:
    Gtk::Label description_label_;
    Gtk::Box slider_layout_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Box button_layout_{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Box main_layout_{Gtk::ORIENTATION_HORIZONTAL, 0};
  };

  static std::shared_ptr<StraightenTool> factory();
  static bool is_available(Photo& photo, const Scaling& scaling);
  // The slider-stopped delay runs on this clock (the main loop's by default).
  static void set_clock(std::shared_ptr<Clock> clock);

  ~StraightenTool() override;

  void activate(std::shared_ptr<PhotoCanvas> canvas) override;
  void deactivate() override;
  EditingToolWindow* get_tool_window() override { return window_.get(); }
  StraightenToolWindow* get_straighten_window() { return window_.get(); }
  void on_left_click(int x, int y) override;
  void on_left_released(int x, int y) override;
  void on_motion(int x, int y, GdkModifierType mask) override;
  bool on_keypress(GdkEventKey* event) override;
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx) override;

  double get_photo_angle() const { return photo_angle_; }
  bool is_high_quality() const { return use_high_qual_; }
  const StraightenGuide& get_guide() const { return guide_; }
  Dimensions get_view_size() const { return Dimensions(view_width_, view_height_); }
  double get_rotate_scale() const { return rotate_scale_; }
  // How many times the preview was prepared from the photo.
  int get_prepare_count() const { return prepare_count_; }

 private:
  StraightenTool();

  void on_slider_changed();
  void on_slider_stopped();
  void high_qual_repaint();
  void adjust_for_rotation();
  // False when the limits are those last prepared.
  bool prepare_image();
  void update_rotated_surface();
  void on_apply();
  void on_canvas_resize();

  std::unique_ptr<StraightenToolWindow> window_;
  Cairo::RefPtr<Cairo::ImageSurface> photo_surf_;
  int photo_width_ = 0, photo_height_ = 0;
  Cairo::RefPtr<Cairo::ImageSurface> rotate_surf_;
  Cairo::RefPtr<Cairo::Context> rotate_ctx_;
  Dimensions last_viewport_;
  int view_width_ = 0, view_height_ = 0;
  double photo_angle_ = 0.0;
  bool use_high_qual_ = true;
  std::unique_ptr<OneShotScheduler> slider_sched_;
  GdkPoint crop_center_{0, 0};
  int crop_width_ = 0, crop_height_ = 0;
  StraightenGuide guide_;
  GdkPoint rotate_center_{0, 0};
  double rotate_scale_ = 1.0;
  double preview_scale_ = 1.0;
  int prepare_count_ = 0;
  Halcyra::Connections canvas_handlers_;
  Halcyra::Connections window_handlers_;
};

}  // namespace EditingTools
