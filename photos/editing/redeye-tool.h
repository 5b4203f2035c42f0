#pragma once
// The red-eye tool: a circle the user drags over an eye and sizes with a slider; each Apply records
// one undoable red-eye removal on the photo at once, so that several eyes are treated in one session.
// Close hands the page the picture as it now looks, with no command. Main loop only.
#include <gdkmm/cursor.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <memory>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/editing/editing-tool.h"

namespace EditingTools {

// A circle on the canvas.
struct RedeyeInstance {
  static constexpr int MIN_RADIUS = 4;
  static constexpr int MAX_RADIUS = 32;
  static constexpr int DEFAULT_RADIUS = 10;

  GdkPoint center{0, 0};
  int radius = DEFAULT_RADIUS;

  static GdkRectangle to_bounds_rect(const RedeyeInstance& instance);
  static RedeyeInstance from_bounds_rect(const GdkRectangle& rect);
};

class RedeyeTool : public EditingTool {
 public:
  class RedeyeToolWindow : public EditingToolWindow {
   public:
    explicit RedeyeToolWindow(Gtk::Window& container);

    Gtk::Button apply_button, close_button;
    Gtk::Scale slider;

   private:
    Gtk::Label slider_label_;
    Gtk::Box layout_{Gtk::ORIENTATION_HORIZONTAL, 8};
  };

  static std::shared_ptr<RedeyeTool> factory();
  // Too small a picture leaves no room for the circle.
  static bool is_available(Photo& photo, const Scaling& scaling);

  ~RedeyeTool() override;

  void activate(std::shared_ptr<PhotoCanvas> canvas) override;
  void deactivate() override;
  EditingToolWindow* get_tool_window() override { return window_.get(); }
  RedeyeToolWindow* get_redeye_window() { return window_.get(); }
  void on_left_click(int x, int y) override;
  void on_left_released(int x, int y) override;
  void on_motion(int x, int y, GdkModifierType mask) override;
  bool on_keypress(GdkEventKey* event) override;
  void paint(const Cairo::RefPtr<Cairo::Context>& ctx) override;

  const RedeyeInstance& get_interaction_instance() const { return user_interaction_instance_; }
  PixbufPtr get_current_pixbuf() const { return current_pixbuf_; }

 private:
  RedeyeTool();

  void prepare_ctx(const Cairo::RefPtr<Cairo::Context>& ctx);
  void on_apply();
  void on_close();
  bool on_size_slider_changed(Gtk::ScrollType, double value);
  void on_photo_altered(const AlterationMap& map);
  void on_canvas_resize(const GdkRectangle& new_position);

  Cairo::RefPtr<Cairo::Context> thin_white_ctx_;
  Cairo::RefPtr<Cairo::Context> wider_gray_ctx_;
  std::unique_ptr<RedeyeToolWindow> window_;
  RedeyeInstance user_interaction_instance_;
  bool is_reticle_move_in_progress_ = false;
  GdkPoint reticle_move_mouse_start_point_{0, 0};
  GdkPoint reticle_move_anchor_{0, 0};
  Glib::RefPtr<Gdk::Cursor> cached_arrow_cursor_;
  Glib::RefPtr<Gdk::Cursor> cached_grab_cursor_;
  GdkRectangle old_scaled_pixbuf_position_{0, 0, 0, 0};
  PixbufPtr current_pixbuf_;
  Halcyra::Connections canvas_handlers_;
  Halcyra::Connections window_handlers_;
};

}  // namespace EditingTools
