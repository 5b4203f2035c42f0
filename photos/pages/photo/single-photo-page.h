#pragma once
// The page that shows one picture on a canvas, fitted to the page or zoomed into, and animates the
// change from one picture to the next with a transition effect. The visible area is painted into an
// off-screen pixmap of its size, which the canvas copies when it is drawn. Zoom itself (the state
// and the zoom buffer) belongs to the subclasses: this page paints a zoomed state and keeps one.
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/viewport.h>
#include <pangomm/layout.h>

#include <memory>
#include <optional>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"
#include "photos/imaging/zoom-state.h"
#include "photos/pages/page.h"

class TransitionClock;
class ZoomBuffer;

enum class Direction { FORWARD = 0, BACKWARD = 1 };

class SinglePhotoPage : public Page {
 public:
  enum class UpdateReason { NEW_PIXBUF = 0, QUALITY_IMPROVEMENT = 1, RESIZED_CANVAS = 2 };
  // Navigation keys closer together than this move only once.
  static constexpr guint32 KEY_REPEAT_INTERVAL_MSEC = 200;

  ~SinglePhotoPage() override;

  Gtk::DrawingArea canvas;
  Gtk::Viewport viewport;

  void set_pixbuf(const PixbufPtr& pixbuf, const Dimensions& max_dim, std::optional<Direction> direction = std::nullopt);
  void blank_display();
  // At full quality.
  void repaint(std::optional<Direction> direction = std::nullopt);

  void set_transition(const std::string& effect_id, int duration_msec);
  bool is_transition_in_progress() const;
  void cancel_transition();

  // Zoom-state operations are for pages that support zoom.
  ZoomState get_zoom_state() const;
  void set_zoom_state(const ZoomState& zoom_state);
  const ZoomState& get_saved_zoom_state() const { return saved_zoom_state_; }
  void on_interactive_zoom(const ZoomState& interactive);
  void on_interactive_pan(const ZoomState& interactive);

  Cairo::RefPtr<Cairo::ImageSurface> get_surface() const { return pixmap_; }
  Dimensions get_surface_dim() const { return pixmap_dim_; }
  Cairo::RefPtr<Cairo::Context> get_cairo_context() const { return pixmap_ctx_; }
  void paint_text(const Glib::RefPtr<Pango::Layout>& layout, int x, int y);
  Scaling get_canvas_scaling();

  PixbufPtr get_unscaled_pixbuf() const { return unscaled_; }
  PixbufPtr get_scaled_pixbuf() const { return scaled_; }
  const GdkRectangle& get_scaled_pixbuf_position() const { return scaled_pos_; }
  bool is_inside_pixbuf(int x, int y) const;
  void invalidate(const GdkRectangle& rect);
  void invalidate_all();

  virtual bool is_zoom_supported() { return false; }
  virtual void cancel_zoom();
  virtual void save_zoom_state();
  virtual void restore_zoom_state();
  virtual std::shared_ptr<ZoomBuffer> get_zoom_buffer() { return nullptr; }
  virtual void on_previous_photo() {}
  virtual void on_next_photo() {}

  void set_container(PageWindow& container) override;
  void switched_to() override;

 protected:
  SinglePhotoPage(const std::string& page_name, bool scale_up_to_viewport);

  virtual void new_surface(const Cairo::RefPtr<Cairo::Context>&, const Dimensions&) {}
  virtual void updated_pixbuf(const PixbufPtr&, UpdateReason, const Dimensions& /*old_dim*/) {}
  virtual void paint(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& ctx_dim);
  // Whether the page has something to paint while it holds no picture (a message in its place).
  virtual bool paints_without_picture() const { return false; }

  void on_resize_finished(const Gdk::Rectangle& rect) override;
  bool on_context_keypress() override;
  bool on_key_press_event(GdkEventKey* event) override;

  // The canvas's style background over (0, 0, w, h).
  void paint_background(const Cairo::RefPtr<Cairo::Context>& ctx, int width, int height);
  void set_zoom_state_internal(const ZoomState& state) { zoom_state_ = state; }
  const ZoomState& zoom_state() const { return zoom_state_; }

 private:
  void realize_canvas();
  void internal_repaint(bool full_quality, std::optional<Direction> direction);
  void repaint_pixmap();
  void paint_zoomed_view(const Cairo::RefPtr<Cairo::Context>& ctx, const ZoomState& state);
  void interactive(const ZoomState& state, bool high_quality);
  bool on_canvas_draw(const Cairo::RefPtr<Cairo::Context>& ctx);

  bool scale_up_to_viewport_;
  std::shared_ptr<TransitionClock> transition_clock_;
  int transition_duration_msec_ = 0;
  Cairo::RefPtr<Cairo::ImageSurface> pixmap_;
  Cairo::RefPtr<Cairo::Context> pixmap_ctx_;
  Cairo::RefPtr<Cairo::Context> text_ctx_;
  Dimensions pixmap_dim_;
  PixbufPtr unscaled_;
  Dimensions max_dim_;
  PixbufPtr scaled_;
  PixbufPtr old_scaled_;
  GdkRectangle scaled_pos_{0, 0, 0, 0};
  ZoomState zoom_state_;
  bool zoom_high_quality_ = true;
  ZoomState saved_zoom_state_;
  bool has_saved_zoom_state_ = false;
  guint32 last_nav_key_ = 0;
};
