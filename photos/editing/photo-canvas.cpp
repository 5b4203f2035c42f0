/*
 * Keeps a copy of the shown photo as a cairo surface, scaled_, so that overlays can be drawn over
 * the page and wiped off again by copying the covered pixels back. The page pushes changes in
 * through set_surface and resized_pixbuf, which store the new state before they signal it.
 * scaled_position_ ties the spaces together: conversions to active coordinates subtract its
 * corner, drawing adds it, and its size against the photo's gives the unscaled ratio. Painting and
 * erasing change default_ctx_ between save and restore; the line, box and circle methods stroke
 * with the caller's context, in whatever colour and line width it has.
 */
#include "photos/editing/photo-canvas.h"

#include <gdkmm/general.h>

#include <cmath>

#include "photos/imaging/image-utilities.h"
#include "photos/photo/photo.h"

namespace EditingTools {

void paint_page_background(const Cairo::RefPtr<Cairo::Context>& ctx, const Glib::RefPtr<Gtk::StyleContext>& style,
                           double x, double y, double width, double height) {
  // The clear operator has to be gone again before render_background, or the style would erase
  // instead of paint.
  ctx->save();
  ctx->set_operator(Cairo::OPERATOR_CLEAR);
  ctx->rectangle(x, y, width, height);
  ctx->fill();
  ctx->restore();
  style->render_background(ctx, x, y, width, height);
}

PhotoCanvas::PhotoCanvas(Gtk::Window& container, Glib::RefPtr<Gdk::Window> drawing_window, std::shared_ptr<Photo> photo,
                         Cairo::RefPtr<Cairo::Context> default_ctx, const Dimensions& surface_dim, PixbufPtr scaled,
                         const GdkRectangle& scaled_position)
    : container_(&container), drawing_window_(std::move(drawing_window)), photo_(std::move(photo)),
      default_ctx_(std::move(default_ctx)), surface_dim_(surface_dim), scaled_pixbuf_(std::move(scaled)),
      scaled_position_(scaled_position) {
  // Runs in the body because it reads default_ctx_, scaled_position_ and scaled_pixbuf_, which
  // must all be initialised first.
  build_scaled();
}

PhotoCanvas::~PhotoCanvas() = default;

void PhotoCanvas::build_scaled() {
  // Cairo surfaces need a usable size, so an empty position still gives 1 x 1. With no pixbuf the
  // new surface simply stays transparent.
  scaled_ = Cairo::Surface::create(default_ctx_->get_target(), Cairo::CONTENT_COLOR_ALPHA,
                                   std::max(scaled_position_.width, 1), std::max(scaled_position_.height, 1));
  if (!scaled_pixbuf_) return;
  auto ctx = Cairo::Context::create(scaled_);
  // The true makes the wrapper take a reference of its own; without it the wrapper would release
  // the one scaled_pixbuf_ holds.
  Gdk::Cairo::set_source_pixbuf(ctx, Glib::wrap(scaled_pixbuf_.get(), true), 0, 0);
  ctx->paint();
}

// Handlers of the signal may hold contexts made on the former target and must remake them here.
// scaled_ is not rebuilt; that happens in resized_pixbuf.
void PhotoCanvas::set_surface(const Cairo::RefPtr<Cairo::Context>& default_ctx, const Dimensions& surface_dim) {
  default_ctx_ = default_ctx;
  surface_dim_ = surface_dim;
  new_surface_.emit(default_ctx_, surface_dim_);
}

void PhotoCanvas::resized_pixbuf(const Dimensions& old_dim, const PixbufPtr& scaled, const GdkRectangle& scaled_position) {
  scaled_pixbuf_ = scaled;
  scaled_position_ = scaled_position;
  // Rebuilt before the signal, so that a handler which erases or repaints already copies from the
  // photo at its new size and place.
  build_scaled();
  resized_scaled_pixbuf_.emit(old_dim, scaled_pixbuf_, scaled_position_);
}

GdkPoint PhotoCanvas::user_to_active_point(GdkPoint p) const {
  return {p.x - scaled_position_.x, p.y - scaled_position_.y};
}

GdkRectangle PhotoCanvas::user_to_active_rect(const GdkRectangle& r) const {
  GdkPoint a = user_to_active_point({r.x, r.y});
  GdkPoint b = user_to_active_point({r.x + r.width, r.y + r.height});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Scales by photo size over shown size and rounds by adding a half and truncating. With a photo
// 3000 wide shown 800 wide the ratio is 3.75, so x 101 gives 378.75 and becomes 379. The shown
// photo must have a width and height above zero, as both are divisors.
GdkPoint PhotoCanvas::active_to_unscaled_point(GdkPoint p) const {
  Dimensions d = photo_->get_dimensions();
  const double sx = double(d.width) / scaled_position_.width;
  const double sy = double(d.height) / scaled_position_.height;
  return {int(std::trunc(sx * p.x + 0.5)), int(std::trunc(sy * p.y + 0.5))};
}

// Converts the two corners, not the size, so rectangles that share an edge still share it
// afterwards. At a ratio of 3.75, x 1 and width 2 give corners 4 and 11, hence width 7, where
// scaling the width alone would round 7.5 to 8.
GdkRectangle PhotoCanvas::active_to_unscaled_rect(const GdkRectangle& r) const {
  GdkPoint a = active_to_unscaled_point({r.x, r.y});
  GdkPoint b = active_to_unscaled_point({r.x + r.width, r.y + r.height});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

GdkRectangle PhotoCanvas::unscaled_to_raw_rect(const GdkRectangle& rectangle) const {
  return photo_->unscaled_to_raw_rect(rectangle);
}

void PhotoCanvas::paint_pixbuf(GdkPixbuf* pixbuf) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  // Covers the whole surface, so overlays drawn earlier vanish and a tool has to draw its own
  // again after this call.
  paint_page_background(default_ctx_, get_style_context(), 0, 0, surface_dim_.width, surface_dim_.height);
  Gdk::Cairo::set_source_pixbuf(default_ctx_, Glib::wrap(pixbuf, true), p.x, p.y);
  default_ctx_->rectangle(p.x, p.y, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
  default_ctx_->fill();
  default_ctx_->restore();
}

void PhotoCanvas::paint_pixbuf_area(GdkPixbuf* pixbuf, const Box& area) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  // Translucent pixels would blend with what an earlier paint left there, so the background goes
  // down first. Opaque pixels replace it anyway.
  if (gdk_pixbuf_get_has_alpha(pixbuf))
    paint_page_background(default_ctx_, get_style_context(), p.x + area.left, p.y + area.top, area.get_width(),
                          area.get_height());
  // The source is anchored at the photo's corner, not the area's, so the area shows its own part
  // of the pixbuf.
  Gdk::Cairo::set_source_pixbuf(default_ctx_, Glib::wrap(pixbuf, true), p.x, p.y);
  default_ctx_->rectangle(p.x + area.left, p.y + area.top, area.get_width(), area.get_height());
  default_ctx_->fill();
  default_ctx_->restore();
}

// Lays down the photo, then `surface`. With OVER the photo shows through where `surface` is
// transparent; with SOURCE the second paint replaces the first, transparency included, over
// everything the clip allows.
void PhotoCanvas::paint_surface(const Cairo::RefPtr<Cairo::Surface>& surface, bool over) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  default_ctx_->set_operator(over ? Cairo::OPERATOR_OVER : Cairo::OPERATOR_SOURCE);
  default_ctx_->set_source(scaled_, p.x, p.y);
  default_ctx_->paint();
  default_ctx_->set_source(surface, p.x, p.y);
  default_ctx_->paint();
  default_ctx_->restore();
}

void PhotoCanvas::paint_surface_area(const Cairo::RefPtr<Cairo::Surface>& surface, const Box& area, bool over) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  default_ctx_->set_operator(over ? Cairo::OPERATOR_OVER : Cairo::OPERATOR_SOURCE);
  // Same two layers in the same order as paint_surface, but fill confines even the SOURCE operator
  // to the rectangle, so the rest of the page stays as it is.
  for (const auto& layer : {scaled_, surface}) {
    default_ctx_->set_source(layer, p.x, p.y);
    default_ctx_->rectangle(p.x + area.left, p.y + area.top, area.get_width(), area.get_height());
    default_ctx_->fill();
  }
  default_ctx_->restore();
}

void PhotoCanvas::draw_box(const Cairo::RefPtr<Cairo::Context>& ctx, const Box& box) {
  GdkRectangle r = box.get_rectangle();
  const auto& p = scaled_position_;
  // Cairo centres a stroke on its path, so the half pixel puts a line of width 1 on whole pixels.
  // A box 10 wide at 0 runs from 0.5 to 9.5 and inks pixels 0 to 9.
  ctx->rectangle(p.x + r.x + 0.5, p.y + r.y + 0.5, r.width - 1, r.height - 1);
  ctx->stroke();
}

void PhotoCanvas::to_surface(int& x, int& y, bool scaled_position) const {
  if (!scaled_position) return;
  x += scaled_position_.x;
  y += scaled_position_.y;
}

void PhotoCanvas::draw_horizontal_line(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, int width,
                                       bool scaled_position) {
  to_surface(x, y, scaled_position);
  ctx->move_to(x + 0.5, y + 0.5);
  ctx->line_to(x + width - 1, y + 0.5);
  ctx->stroke();
}

void PhotoCanvas::draw_vertical_line(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, int height,
                                     bool scaled_position) {
  to_surface(x, y, scaled_position);
  ctx->move_to(x + 0.5, y + 0.5);
  ctx->line_to(x + 0.5, y + height - 1);
  ctx->stroke();
}

// Centres the text on x, with y as its baseline, over a translucent white plate 5 pixels larger on
// each side. Text 40 x 10 at (100, 50) starts at x 80 on a plate from (75, 35) to (125, 55). The
// context is not saved, so its source colour stays changed.
void PhotoCanvas::draw_text(const Cairo::RefPtr<Cairo::Context>& ctx, const std::string& text, int x, int y,
                            bool scaled_position) {
  to_surface(x, y, scaled_position);
  Cairo::TextExtents extents;
  ctx->get_text_extents(text, extents);
  x -= int(extents.width) / 2;
  set_source_color_from_string(ctx->cobj(), "rgba(255,255,255,0.5)");
  ctx->rectangle(x - 5, (y - 5) - extents.height, extents.width + 10, extents.height + 10);
  ctx->fill();
  ctx->move_to(x, y);
  set_source_color_from_string(ctx->cobj(), "#000000");
  ctx->show_text(text);
}

void PhotoCanvas::draw_circle(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, int radius) {
  // An arc is joined by a straight line to the current point if the path has one, so `ctx` should
  // come without a path.
  ctx->arc(scaled_position_.x + x, scaled_position_.y + y, radius, 0, 2 * M_PI);
  ctx->stroke();
}

void PhotoCanvas::erase_horizontal_line(int x, int y, int width) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  default_ctx_->set_operator(Cairo::OPERATOR_SOURCE);
  default_ctx_->set_source(scaled_, p.x, p.y);
  // One pixel high and width - 1 long, matching where draw_horizontal_line ends: width 10 at x 0
  // restores pixels 0 to 8.
  default_ctx_->rectangle(p.x + x, p.y + y, width - 1, 1);
  default_ctx_->fill();
  default_ctx_->restore();
}

void PhotoCanvas::erase_vertical_line(int x, int y, int height) {
  const auto& p = scaled_position_;
  default_ctx_->save();
  default_ctx_->set_operator(Cairo::OPERATOR_SOURCE);
  default_ctx_->set_source(scaled_, p.x, p.y);
  default_ctx_->rectangle(p.x + x, p.y + y, 1, height);
  default_ctx_->fill();
  default_ctx_->restore();
}

void PhotoCanvas::erase_box(const Box& box) {
  erase_horizontal_line(box.left, box.top, box.get_width());
  erase_horizontal_line(box.left, box.bottom, box.get_width());
  erase_vertical_line(box.left, box.top, box.get_height());
  erase_vertical_line(box.right, box.top, box.get_height());
}

void PhotoCanvas::invalidate_area(const Box& area) {
  GdkRectangle r = area.get_rectangle();
  // Without a window there is nothing to invalidate. Otherwise GDK queues the area for a later
  // redraw, and nothing is painted here.
  if (drawing_window_)
    drawing_window_->invalidate_rect(
        Gdk::Rectangle(r.x + scaled_position_.x, r.y + scaled_position_.y, r.width, r.height), false);
}

}  // namespace EditingTools
