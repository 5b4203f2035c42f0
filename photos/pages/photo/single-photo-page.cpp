/*
 * Shows one photo through an off-screen surface: painting goes into pixmap_, and on_canvas_draw
 * merely copies that to the screen. set_pixbuf hands in the picture; internal_repaint then
 * rebuilds whichever of surface, placement and scaled copy is missing and ends in repaint_pixmap,
 * or starts a transition clock that calls it. unscaled_ is the source the rest is derived from,
 * and clearing scaled_ is how a new scaling is asked for. Zoom and pan gestures bypass this path
 * and paint a passing state straight into the surface.
 */
#include "photos/pages/photo/single-photo-page.h"

#include <gdkmm/general.h>
#include <gtkmm/menu.h>

#include "common/log.h"
#include "photos/editing/photo-canvas.h"
#include "photos/imaging/image-utilities.h"
#include "photos/pages/photo/zoom-buffer.h"
#include "photos/plugins/interface/vexo-transitions.h"
#include "photos/plugins/transitions/transition-effects.h"
#include "photos/windows/fullscreen-window.h"

namespace {
VexoTransitionsDirection to_transition_direction(Direction direction) {
  return direction == Direction::FORWARD ? VEXO_TRANSITIONS_DIRECTION_FORWARD : VEXO_TRANSITIONS_DIRECTION_BACKWARD;
}
}  // namespace

SinglePhotoPage::SinglePhotoPage(const std::string& page_name, bool scale_up_to_viewport)
    : Page(page_name), viewport(Gtk::Adjustment::create(0, 0, 0), Gtk::Adjustment::create(0, 0, 0)),
      scale_up_to_viewport_(scale_up_to_viewport),
      transition_clock_(TransitionEffectsManager::get_instance()->create_null_transition_clock()) {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  canvas.get_style_context()->add_class("checkerboard-layout");
  viewport.add(canvas);
  add(viewport);
  canvas.add_events(Gdk::EXPOSURE_MASK | Gdk::STRUCTURE_MASK | Gdk::SUBSTRUCTURE_MASK);
  // Size changes arrive in quick succession, so these repaints use the cheap scaling.
  viewport.signal_size_allocate().connect([this](Gtk::Allocation&) { internal_repaint(false, std::nullopt); });
  // Connected ahead of the default handler; on_canvas_draw returns true, which ends the emission
  // there.
  canvas.signal_draw().connect(sigc::mem_fun(*this, &SinglePhotoPage::on_canvas_draw), false);
  set_event_source(canvas);
}

// The clock's callback holds a bare `this`, so a running transition must end before the page goes.
SinglePhotoPage::~SinglePhotoPage() {
  if (transition_clock_) transition_clock_->cancel();
}

void SinglePhotoPage::set_container(PageWindow& container) {
  Page::set_container(container);
  if (dynamic_cast<FullscreenWindow*>(&container)) set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
}

void SinglePhotoPage::switched_to() {
  Page::switched_to();
  // internal_repaint drops the surface and the scaled copy while the page is out of view, but
  // keeps unscaled_, from which both are built again here.
  if (unscaled_) repaint();
}

void SinglePhotoPage::on_resize_finished(const Gdk::Rectangle& rect) {
  Page::on_resize_finished(rect);
  repaint();
}

bool SinglePhotoPage::on_context_keypress() { return popup_context_menu(get_page_context_menu(), nullptr); }

bool SinglePhotoPage::on_canvas_draw(const Cairo::RefPtr<Cairo::Context>& ctx) {
  if (pixmap_) {
    ctx->set_source(pixmap_, 0, 0);
  } else {
    // The window's own drawing: what lies behind is the parent's background, which stays.
    canvas.get_style_context()->render_background(ctx, 0, 0, get_allocated_width(), get_allocated_height());
    return true;
  }
  ctx->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  ctx->fill();
  return true;
}

void SinglePhotoPage::paint_background(const Cairo::RefPtr<Cairo::Context>& ctx, int width, int height) {
  EditingTools::paint_page_background(ctx, canvas.get_style_context(), 0, 0, width, height);
}

// Without a direction the picture changes at once; with one, a transition runs from the old scaled
// copy to the new.
void SinglePhotoPage::set_pixbuf(const PixbufPtr& pixbuf, const Dimensions& max_dim, std::optional<Direction> direction) {
  const double factor = zoom_state_.get_interpolation_factor();
  // Carries the zoom over to the new picture: the factor is kept, and the centre too when the
  // factor is above 0.
  zoom_state_ = ZoomState(max_dim, pixmap_dim_, factor,
                          factor > 0 ? std::optional(zoom_state_.get_viewport_center()) : std::nullopt);
  cancel_transition();
  unscaled_ = pixbuf;
  max_dim_ = max_dim;
  // The outgoing copy is kept for the transition. Emptying scaled_ makes internal_repaint scale
  // the new picture and report it as NEW_PIXBUF.
  old_scaled_ = scaled_;
  scaled_ = {};
  // Must come before the repaint, which gives up when the canvas has no window.
  realize_canvas();
  repaint(direction);
}

void SinglePhotoPage::blank_display() {
  unscaled_ = {};
  max_dim_ = Dimensions();
  scaled_ = {};
  // With the contexts gone too, repaint_pixmap and paint_text do nothing until internal_repaint
  // makes a new surface.
  pixmap_.clear();
  pixmap_ctx_.clear();
  text_ctx_.clear();
  pixmap_dim_ = Dimensions();
  realize_canvas();
  invalidate_all();
}

void SinglePhotoPage::realize_canvas() {
  // Only a canvas inside a window can have a window of its own.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(canvas.gobj()));
  if (gtk_widget_is_toplevel(toplevel)) gtk_widget_realize(GTK_WIDGET(canvas.gobj()));
}

void SinglePhotoPage::repaint(std::optional<Direction> direction) { internal_repaint(true, direction); }

// Each stage runs only if its result is missing: a surface of the viewport's size, then the
// placement, then the scaled copy. With all three in place, this just paints again.
void SinglePhotoPage::internal_repaint(bool full_quality, std::optional<Direction> direction) {
  if (!is_in_view()) {
    // Out of view nothing is kept that a repaint can build again.
    pixmap_.clear();
    pixmap_ctx_.clear();
    text_ctx_.clear();
    pixmap_dim_ = Dimensions();
    scaled_ = {};
    return;
  }
  if ((!unscaled_ && !paints_without_picture()) || !canvas.get_window()) return;
  const int width = viewport.get_allocated_width(), height = viewport.get_allocated_height();
  if (width < 1 || height < 1) return;

  // Taken before the steps below overwrite them: updated_pixbuf wants the old size, the transition
  // the old placement, and had_scaled tells a resize from a new picture.
  const bool had_scaled = bool(scaled_);
  const Dimensions old_scaled_dim(scaled_pos_.width, scaled_pos_.height);
  const GdkRectangle old_scaled_pos = scaled_pos_;

  bool new_pixbuf = false;
  if (!pixmap_ || width != pixmap_dim_.width || height != pixmap_dim_.height) {
    pixmap_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    pixmap_dim_ = Dimensions(width, height);
    pixmap_ctx_ = Cairo::Context::create(pixmap_);
    text_ctx_ = Cairo::Context::create(pixmap_);
    set_source_color_from_string(text_ctx_->cobj(), "#fff");
    // A copy made for another canvas size no longer fits. had_scaled is already recorded, so this
    // case is reported as RESIZED_CANVAS.
    scaled_ = {};
    new_pixbuf = true;
    new_surface(pixmap_ctx_, pixmap_dim_);
  }
  if (!unscaled_) {
    // Nothing to scale: the page paints its message alone.
    scaled_ = {};
    repaint_pixmap();
    return;
  }
  if (new_pixbuf || !scaled_) {
    Dimensions unscaled_dim = Dimensions::for_pixbuf(unscaled_.get());
    Dimensions fitted;
    // A picture is left at max_dim_ only if that is smaller than the canvas both ways; otherwise
    // it is fitted to the canvas in proportion. With max_dim_ 640x480 on a 1000x800 canvas and no
    // scaling up, it stays 640x480.
    if (!scale_up_to_viewport_ && max_dim_.has_area() && max_dim_.width < width && max_dim_.height < height)
      fitted = max_dim_;
    else
      fitted = unscaled_dim.get_scaled_proportional(pixmap_dim_);
    if (fitted.width > width || fitted.height > height)
      g_error("single photo page: fitted %s exceeds the canvas %s", fitted.to_string().c_str(),
              pixmap_dim_.to_string().c_str());
    // Centred: 640x480 on 1000x800 lands at x 180, y 160.
    scaled_pos_ = {(width - fitted.width) / 2, (height - fitted.height) / 2, fitted.width, fitted.height};
  }
  if (!scaled_) {
    Dimensions target(scaled_pos_.width, scaled_pos_.height);
    scaled_ = resize_pixbuf(unscaled_.get(), target, full_quality ? GDK_INTERP_BILINEAR : GDK_INTERP_NEAREST);
    UpdateReason reason = had_scaled ? UpdateReason::RESIZED_CANVAS : UpdateReason::NEW_PIXBUF;
    const double factor = zoom_state_.get_interpolation_factor();
    // The zoom state depends on the canvas size, so it is rebuilt with the same factor before
    // updated_pixbuf runs, which can then rely on it.
    zoom_state_ = ZoomState(max_dim_, pixmap_dim_, factor,
                            factor > 0 ? std::optional(zoom_state_.get_viewport_center()) : std::nullopt);
    updated_pixbuf(scaled_, reason, old_scaled_dim);
  }
  // Decides which image paint_zoomed_view asks of the zoom buffer: the preview after a size
  // change, the full one after repaint().
  zoom_high_quality_ = full_quality;

  // A transition already running is left to finish rather than restarted.
  if (direction && !is_transition_in_progress()) {
    GdkRGBA black = parse_color("#000");
    VexoTransitionsVisuals* visuals = vexo_transitions_visuals_new(
        old_scaled_.get(), &old_scaled_pos, scaled_.get(), &scaled_pos_, &black);
    transition_clock_->start(visuals, to_transition_direction(*direction), transition_duration_msec_,
                             [this] { repaint_pixmap(); });
    g_object_unref(visuals);
  }
  // During a transition the clock paints through its callback instead.
  if (!is_transition_in_progress()) repaint_pixmap();
}

void SinglePhotoPage::repaint_pixmap() {
  if (!pixmap_ctx_) return;
  paint(pixmap_ctx_, pixmap_dim_);
  invalidate_all();
}

// A zoomed view takes precedence over a transition. Otherwise the clock gets the first chance, and
// the still picture is drawn only when it answers false.
void SinglePhotoPage::paint(const Cairo::RefPtr<Cairo::Context>& ctx, const Dimensions& ctx_dim) {
  if (is_zoom_supported() && !zoom_state_.is_default()) {
    paint_background(ctx, ctx_dim.width, ctx_dim.height);
    paint_zoomed_view(ctx, zoom_state_);
    return;
  }
  if (transition_clock_->paint(ctx->cobj(), ctx_dim.width, ctx_dim.height)) return;
  paint_background(ctx, ctx_dim.width, ctx_dim.height);
  if (!scaled_) return;
  // The wrapper gives up a reference when it dies, so `true` takes an extra one and scaled_ keeps
  // its own.
  Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(scaled_.get(), true), scaled_pos_.x, scaled_pos_.y);
  ctx->paint();
}

// Paints the part of the picture that `state` shows, from the page's zoom buffer if it has one,
// else by cutting that part out of unscaled_ and scaling it. The caller paints the background
// first.
void SinglePhotoPage::paint_zoomed_view(const Cairo::RefPtr<Cairo::Context>& ctx, const ZoomState& state) {
  GdkRectangle view = state.get_viewing_rectangle_wrt_content();
  PixbufPtr zoomed;
  if (auto buffer = get_zoom_buffer()) {
    zoomed = zoom_high_quality_ ? buffer->get_zoomed_image(state) : buffer->get_zoom_preview_image(state);
  } else if (unscaled_) {
    GdkRectangle p = state.get_viewing_rectangle_projection(unscaled_.get());
    // The cut-out shares its pixels with unscaled_ and copies nothing. Sizes are held to at least
    // 1 because gdk-pixbuf refuses empty images.
    PixbufPtr sub = PixbufPtr::adopt(gdk_pixbuf_new_subpixbuf(unscaled_.get(), p.x, p.y, std::max(p.width, 1),
                                                              std::max(p.height, 1)));
    zoomed = PixbufPtr::adopt(gdk_pixbuf_scale_simple(sub.get(), std::max(view.width, 1), std::max(view.height, 1),
                                                      GDK_INTERP_BILINEAR));
  }
  if (!zoomed) return;
  // Centres a view smaller than the canvas: 600 wide on 1000 starts at 200. A larger one starts at
  // 0.
  const int x = std::max((pixmap_dim_.width - view.width) / 2, 0);
  const int y = std::max((pixmap_dim_.height - view.height) / 2, 0);
  Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(zoomed.get(), true), x, y);
  ctx->paint();
}

// Paints `state` without storing it, so the next ordinary repaint returns to zoom_state_ unless
// set_zoom_state was called. Calling it on a page without zoom ends the program.
void SinglePhotoPage::interactive(const ZoomState& state, bool high_quality) {
  if (!is_zoom_supported()) g_error("single photo page: interactive zoom without zoom support");
  auto window = canvas.get_window();
  if (!window || !pixmap_ctx_) return;
  paint_background(pixmap_ctx_, pixmap_dim_.width, pixmap_dim_.height);
  // paint_zoomed_view reads the quality from the member, so it is swapped for this one paint and
  // put back.
  const bool old_quality = zoom_high_quality_;
  zoom_high_quality_ = high_quality;
  paint_zoomed_view(pixmap_ctx_, state);
  zoom_high_quality_ = old_quality;
  // The pixmap reaches the screen through the canvas's draw handler.
  invalidate_all();
}

// Zooming settles for the preview image, while panning asks for the full one.
void SinglePhotoPage::on_interactive_zoom(const ZoomState& interactive_state) { interactive(interactive_state, false); }
void SinglePhotoPage::on_interactive_pan(const ZoomState& interactive_state) { interactive(interactive_state, true); }

ZoomState SinglePhotoPage::get_zoom_state() const {
  if (!const_cast<SinglePhotoPage*>(this)->is_zoom_supported()) g_error("single photo page: zoom not supported");
  return zoom_state_;
}

// Stores the state only; the caller repaints to make it visible.
void SinglePhotoPage::set_zoom_state(const ZoomState& zoom_state) {
  if (!is_zoom_supported()) g_error("single photo page: zoom not supported");
  zoom_state_ = zoom_state;
}

void SinglePhotoPage::cancel_zoom() {
  if (pixmap_ctx_) paint_background(pixmap_ctx_, pixmap_dim_.width, pixmap_dim_.height);
}

void SinglePhotoPage::save_zoom_state() {
  saved_zoom_state_ = zoom_state_;
  has_saved_zoom_state_ = true;
}

// Works once per save: the flag is cleared afterwards, so a second call changes nothing.
void SinglePhotoPage::restore_zoom_state() {
  if (!has_saved_zoom_state_) return;
  zoom_state_ = saved_zoom_state_;
  repaint();
  has_saved_zoom_state_ = false;
}

void SinglePhotoPage::set_transition(const std::string& effect_id, int duration_msec) {
  // The old clock has to stop before it is replaced, or its callback could still be due.
  cancel_transition();
  auto manager = TransitionEffectsManager::get_instance();
  transition_clock_ = manager->create_transition_clock(effect_id);
  // An effect that yields no clock falls back to the null one, since the other methods use
  // transition_clock_ unchecked.
  if (!transition_clock_) transition_clock_ = manager->create_null_transition_clock();
  transition_duration_msec_ = duration_msec;
}

bool SinglePhotoPage::is_transition_in_progress() const { return transition_clock_->is_in_progress(); }

void SinglePhotoPage::cancel_transition() {
  if (transition_clock_->is_in_progress()) transition_clock_->cancel();
}

// Draws into the same surface as the picture, through a context of its own whose white source the
// picture's painting leaves alone. A later full paint covers the text.
void SinglePhotoPage::paint_text(const Glib::RefPtr<Pango::Layout>& layout, int x, int y) {
  if (!text_ctx_) return;
  text_ctx_->move_to(x, y);
  layout->show_in_cairo_context(text_ctx_);
}

// In fullscreen the whole screen is the measure, so the answer does not depend on the viewport's
// current allocation.
Scaling SinglePhotoPage::get_canvas_scaling() {
  if (auto* fullscreen = dynamic_cast<FullscreenWindow*>(get_container())) {
    auto screen = fullscreen->get_screen();
    return Scaling::for_screen(Dimensions(screen->get_width(), screen->get_height()), scale_up_to_viewport_);
  }
  return Scaling::for_widget(Dimensions(viewport.get_allocated_width(), viewport.get_allocated_height()),
                             scale_up_to_viewport_);
}

// Takes canvas coordinates and tests them against the fitted placement, not a zoomed one.
bool SinglePhotoPage::is_inside_pixbuf(int x, int y) const { return coord_in_rectangle(x, y, scaled_pos_); }

void SinglePhotoPage::invalidate(const GdkRectangle& rect) {
  if (auto window = canvas.get_window()) window->invalidate_rect(Gdk::Rectangle(rect.x, rect.y, rect.width, rect.height), false);
}

void SinglePhotoPage::invalidate_all() {
  if (auto window = canvas.get_window()) window->invalidate(false);
}

bool SinglePhotoPage::on_key_press_event(GdkEventKey* event) {
  // GDK has no name for some key values and returns null, from which a std::string must not be
  // built.
  const std::string name = gdk_keyval_name(event->keyval) ? gdk_keyval_name(event->keyval) : "";
  const bool previous = name == "Left" || name == "KP_Left";
  const bool next = name == "Right" || name == "KP_Right" || name == "space";
  if (previous || next) {
    // Limits a held key to one step per interval. Dropped repeats leave last_nav_key_ alone, so
    // the wait runs from the last step actually taken.
    if (event->time > last_nav_key_ + KEY_REPEAT_INTERVAL_MSEC) {
      if (previous)
        on_previous_photo();
      else
        on_next_photo();
      last_nav_key_ = event->time;
    }
    // Dropped repeats count as handled too, so the scrolled window does not scroll on them.
    return true;
  }
  return Gtk::ScrolledWindow::on_key_press_event(event);
}
