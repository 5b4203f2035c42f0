/*
 * Shows one image fitted to a scrolled viewport by way of an off-screen surface. set_pixbuf()
 * takes a new image, repaint() scales it and either starts a transition or paints at once, and
 * on_canvas_draw() copies the surface to the screen. The surface and the scaled image are caches,
 * dropped when the viewport changes size or the page is out of view. A direction passed along asks
 * for an animated change; repaints without one start no transition.
 */
#include "photos/pages/slideshow/slideshow-stage.h"

#include <gdk/gdkkeysyms.h>

#include "common/log.h"
#include "photos/imaging/image-utilities.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/page-window.h"

namespace {

// Navigation keys closer together than this move one photo.
constexpr uint32_t NAV_KEY_REPEAT_MSEC = 200;

}  // namespace

SlideshowStage::SlideshowStage(const std::string& page_name, bool scale_up_to_viewport)
    : Page(page_name),
      viewport(get_hadjustment(), get_vadjustment()),
      scale_up_to_viewport_(scale_up_to_viewport),
      transition_clock_(TransitionEffectsManager::get_instance()->create_null_transition_clock()) {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  canvas.get_style_context()->add_class("checkerboard-layout");
  canvas.add_events(Gdk::EXPOSURE_MASK | Gdk::STRUCTURE_MASK);
  viewport.add(canvas);
  add(viewport);
  // A resize repaints without a direction, so it fits the image anew without animating.
  viewport.signal_size_allocate().connect([this](Gtk::Allocation&) { repaint(); });
  canvas.signal_draw().connect(sigc::mem_fun(*this, &SlideshowStage::on_canvas_draw));
  set_event_source(canvas);
}

SlideshowStage::~SlideshowStage() { drop_pixmap(); }

// Clearing the pointers makes a second call harmless and tells repaint_pixmap() and
// on_canvas_draw() that there is no surface.
void SlideshowStage::drop_pixmap() {
  if (pixmap_ctx_) cairo_destroy(pixmap_ctx_);
  if (pixmap_) cairo_surface_destroy(pixmap_);
  pixmap_ctx_ = nullptr;
  pixmap_ = nullptr;
  pixmap_dim_ = Dimensions();
}

void SlideshowStage::switched_to() {
  Page::switched_to();
  // The surface may have been dropped while the page was out of view, so an image set earlier is
  // drawn again.
  if (unscaled_) repaint();
}

bool SlideshowStage::on_canvas_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (pixmap_) {
    cairo_set_source_surface(cr->cobj(), pixmap_, 0, 0);
  } else {
    const Gdk::RGBA bg = canvas.get_style_context()->get_background_color();
    cr->set_source_rgba(bg.get_red(), bg.get_green(), bg.get_blue(), bg.get_alpha());
  }
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->fill();
  // Stops further handling of the draw signal.
  return true;
}

void SlideshowStage::set_pixbuf(const PixbufPtr& pixbuf, const Dimensions& max_dim,
                                std::optional<VexoTransitionsDirection> direction) {
  // A running transition leads to the image being replaced, so it is ended first.
  if (transition_clock_->is_in_progress()) transition_clock_->cancel();
  unscaled_ = pixbuf;
  max_dim_ = max_dim;
  // The outgoing image is kept for the transition to start from; emptying scaled_ makes repaint()
  // scale the new one.
  old_scaled_ = scaled_;
  scaled_ = {};
  // Realizing creates the canvas's window, without which repaint() returns early.
  gtk_widget_realize(GTK_WIDGET(canvas.gobj()));
  repaint(direction);
}

void SlideshowStage::set_transition(const std::string& effect_id, int duration_msec) {
  if (transition_clock_->is_in_progress()) transition_clock_->cancel();
  auto manager = TransitionEffectsManager::get_instance();
  transition_clock_ = manager->create_transition_clock(effect_id);
  // The clock is used without null checks elsewhere, so an effect that yields none gets the null
  // clock.
  if (!transition_clock_) transition_clock_ = manager->create_null_transition_clock();
  transition_duration_msec_ = duration_msec;
}

bool SlideshowStage::is_transition_in_progress() const { return transition_clock_->is_in_progress(); }

Scaling SlideshowStage::get_canvas_scaling() {
  PageWindow* container = get_container();
  Glib::RefPtr<Gdk::Window> window = container ? container->get_window() : Glib::RefPtr<Gdk::Window>();
  // In a fullscreen window the whole screen counts, whatever the viewport's present allocation.
  if (window && (window->get_state() & Gdk::WINDOW_STATE_FULLSCREEN)) {
    Glib::RefPtr<Gdk::Screen> screen = container->get_screen();
    return Scaling::for_screen(Dimensions(screen->get_width(), screen->get_height()), scale_up_to_viewport_);
  }
  return Scaling::for_widget(Dimensions(viewport.get_allocated_width(), viewport.get_allocated_height()),
                             scale_up_to_viewport_);
}

void SlideshowStage::repaint(std::optional<VexoTransitionsDirection> direction) {
  if (!is_in_view()) {
    drop_pixmap();
    scaled_ = {};
    return;
  }
  if (!unscaled_ || !canvas.get_window()) return;
  const int width = viewport.get_allocated_width();
  const int height = viewport.get_allocated_height();
  if (width < 1 || height < 1) return;

  // Saved before scaled_pos_ is recomputed, because the transition needs the place of the old
  // image as well as the new.
  const GdkRectangle old_pos = scaled_pos_;
  if (!pixmap_ || pixmap_dim_ != Dimensions(width, height)) {
    drop_pixmap();
    pixmap_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    pixmap_ctx_ = cairo_create(pixmap_);
    pixmap_dim_ = Dimensions(width, height);
    // The scaled image was fitted to the former size.
    scaled_ = {};
  }
  if (!scaled_) {
    const Dimensions unscaled_dim = Dimensions::for_pixbuf(unscaled_.get());
    Dimensions fitted;
    // Without scaling up, a picture smaller than the viewport both ways keeps its full size: 800 x
    // 600 in 1920 x 1080 is placed at (560, 240). Otherwise it is fitted to the viewport in
    // proportion.
    if (!scale_up_to_viewport_ && max_dim_.has_area() && max_dim_.width < width && max_dim_.height < height)
      fitted = max_dim_;
    else
      fitted = unscaled_dim.get_scaled_proportional(pixmap_dim_);
    scaled_pos_ = {(width - fitted.width) / 2, (height - fitted.height) / 2, fitted.width, fitted.height};
    scaled_ = resize_pixbuf(unscaled_.get(), fitted, GDK_INTERP_BILINEAR);
  }

  if (direction && !transition_clock_->is_in_progress()) {
    const GdkRGBA black = {0, 0, 0, 1};
    VexoTransitionsVisuals* visuals =
        vexo_transitions_visuals_new(old_scaled_.get(), &old_pos, scaled_.get(), &scaled_pos_, &black);
    // The clock calls back for its frames, each of which repaints the surface.
    transition_clock_->start(visuals, *direction, transition_duration_msec_, [this] { repaint_pixmap(); });
    g_object_unref(visuals);
  }
  // Covers repaints without a direction and a clock that is not running after start(). During a
  // transition the clock's callbacks do the painting.
  if (!transition_clock_->is_in_progress()) repaint_pixmap();
}

void SlideshowStage::repaint_pixmap() {
  // A callback may come after the surface was dropped.
  if (!pixmap_ctx_) return;
  paint(pixmap_ctx_, pixmap_dim_);
  canvas.queue_draw();
}

void SlideshowStage::paint(cairo_t* ctx, const Dimensions& dim) {
  // True means the clock has drawn the frame itself. Otherwise the background goes first, since
  // the surface still holds the previous picture, which a smaller image would not cover.
  if (transition_clock_->paint(ctx, dim.width, dim.height)) return;
  const Gdk::RGBA bg = canvas.get_style_context()->get_background_color();
  cairo_set_source_rgba(ctx, bg.get_red(), bg.get_green(), bg.get_blue(), bg.get_alpha());
  cairo_rectangle(ctx, 0, 0, dim.width, dim.height);
  cairo_fill(ctx);
  if (scaled_) {
    gdk_cairo_set_source_pixbuf(ctx, scaled_.get(), scaled_pos_.x, scaled_pos_.y);
    cairo_paint(ctx);
  }
}

bool SlideshowStage::on_key_press_event(GdkEventKey* event) {
  // GDK gives null for a key without a name, which a std::string cannot be built from.
  const std::string name = gdk_keyval_name(event->keyval) ? gdk_keyval_name(event->keyval) : "";
  const bool previous = name == "Left" || name == "KP_Left";
  const bool next = name == "Right" || name == "KP_Right" || name == "space";
  if (!previous && !next) return Page::on_key_press_event(event);
  // Only a key that moves sets last_nav_key_, so a held key keeps stepping at a limited rate:
  // after a move at 1000 ms, a repeat at 1180 is ignored and one at 1210 moves.
  if (event->time - last_nav_key_ > NAV_KEY_REPEAT_MSEC) {
    if (previous)
      on_previous_photo();
    else
      on_next_photo();
    last_nav_key_ = event->time;
  }
  // Ignored repeats are consumed as well, so Page does not see them.
  return true;
}
