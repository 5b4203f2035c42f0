#pragma once
// The part of the single-photo page a slideshow stands on: a canvas that shows one picture fitted to
// it, drawn through an off-screen pixmap, with a transition effect from the previous picture, and the
// arrow keys and space for previous and next.
#include <gtkmm/drawingarea.h>
#include <gtkmm/viewport.h>

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"
#include "photos/pages/page.h"
#include "photos/plugins/interface/vexo-transitions.h"

class TransitionClock;

class SlideshowStage : public Page {
 public:
  ~SlideshowStage() override;

  // Shows a new picture, standing for one of `max_dim`; a direction asks for a transition.
  void set_pixbuf(const PixbufPtr& pixbuf, const Dimensions& max_dim,
                  std::optional<VexoTransitionsDirection> direction = std::nullopt);
  // An effect the manager does not have is the null effect.
  void set_transition(const std::string& effect_id, int duration_msec);
  bool is_transition_in_progress() const;
  // The size pictures are read at: the window's screen in full screen, else the canvas.
  Scaling get_canvas_scaling();
  const Dimensions& get_surface_dim() const { return pixmap_dim_; }
  cairo_surface_t* get_surface() const { return pixmap_; }

  Gtk::DrawingArea canvas;
  Gtk::Viewport viewport;

  void switched_to() override;

 protected:
  SlideshowStage(const std::string& page_name, bool scale_up_to_viewport);

  virtual void paint(cairo_t* ctx, const Dimensions& dim);
  virtual void on_previous_photo() {}
  virtual void on_next_photo() {}
  bool on_key_press_event(GdkEventKey* event) override;

  void repaint(std::optional<VexoTransitionsDirection> direction = std::nullopt);

 private:
  bool on_canvas_draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void repaint_pixmap();
  void drop_pixmap();

  bool scale_up_to_viewport_;
  std::shared_ptr<TransitionClock> transition_clock_;
  int transition_duration_msec_ = 0;
  cairo_surface_t* pixmap_ = nullptr;
  cairo_t* pixmap_ctx_ = nullptr;
  Dimensions pixmap_dim_;
  PixbufPtr unscaled_;
  Dimensions max_dim_;
  PixbufPtr scaled_;
  PixbufPtr old_scaled_;
  GdkRectangle scaled_pos_{0, 0, 0, 0};
  uint32_t last_nav_key_ = 0;
};
