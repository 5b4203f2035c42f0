#pragma once
// The drawing surface a photo page lends to an editing tool while the tool is active: where the photo
// lies on the page's surface, the conversions between the tools' coordinate spaces, and the painting,
// erasing and invalidation primitives with which tools draw their overlays. The page derives its own
// canvas, which repaints the page and gives its style context. Main loop only.
//
// Coordinate spaces: user (the surface, as the page reports pointer positions), active (from the
// top-left corner of the shown photo; what tools draw and hit-test in), unscaled (the photo with its
// transformations, photo pixels) and raw (the untransformed source image).
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/window.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "photos/imaging/box.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"
#include "photos/imaging/scaling.h"

class Photo;

namespace EditingTools {

// Paints the page's background over a part of a surface the page keeps. Where the style has no
// background of its own the part is cleared instead, so that the window behind shows through and no
// earlier picture stays in it.
void paint_page_background(const Cairo::RefPtr<Cairo::Context>& ctx, const Glib::RefPtr<Gtk::StyleContext>& style,
                           double x, double y, double width, double height);

class PhotoCanvas {
 public:
  virtual ~PhotoCanvas();
  PhotoCanvas(const PhotoCanvas&) = delete;
  PhotoCanvas& operator=(const PhotoCanvas&) = delete;

  // Redraws the whole page, which calls the active tool's paint.
  virtual void repaint() = 0;
  // The style context whose background is painted behind the photo.
  virtual Glib::RefPtr<Gtk::StyleContext> get_style_context() = 0;

  std::shared_ptr<Photo> get_photo() const { return photo_; }
  Gtk::Window& get_container() const { return *container_; }
  Glib::RefPtr<Gdk::Window> get_drawing_window() const { return drawing_window_; }
  Cairo::RefPtr<Cairo::Context> get_default_ctx() const { return default_ctx_; }
  Dimensions get_surface_dim() const { return surface_dim_; }
  Cairo::RefPtr<Cairo::Surface> get_scaled_surface() const { return scaled_; }
  PixbufPtr get_scaled_pixbuf() const { return scaled_pixbuf_; }
  GdkRectangle get_scaled_pixbuf_position() const { return scaled_position_; }
  // A viewport over the surface that does not enlarge.
  Scaling get_scaling() const { return Scaling::for_viewport(surface_dim_, false); }

  // Driven by the page.
  void set_surface(const Cairo::RefPtr<Cairo::Context>& default_ctx, const Dimensions& surface_dim);
  void resized_pixbuf(const Dimensions& old_dim, const PixbufPtr& scaled, const GdkRectangle& scaled_position);

  GdkPoint user_to_active_point(GdkPoint user_point) const;
  GdkRectangle user_to_active_rect(const GdkRectangle& user_rect) const;
  GdkPoint active_to_unscaled_point(GdkPoint active_point) const;
  GdkRectangle active_to_unscaled_rect(const GdkRectangle& active_rect) const;
  GdkRectangle unscaled_to_raw_rect(const GdkRectangle& rectangle) const;

  // Coordinates are active unless `scaled_position` is false (then they are the surface's).
  void paint_pixbuf(GdkPixbuf* pixbuf);
  void paint_pixbuf_area(GdkPixbuf* pixbuf, const Box& source_area);
  void paint_surface(const Cairo::RefPtr<Cairo::Surface>& surface, bool over);
  void paint_surface_area(const Cairo::RefPtr<Cairo::Surface>& surface, const Box& source_area, bool over);
  void draw_box(const Cairo::RefPtr<Cairo::Context>& ctx, const Box& box);
  void draw_horizontal_line(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, int width, bool scaled_position = true);
  void draw_vertical_line(const Cairo::RefPtr<Cairo::Context>& ctx, int x, int y, int height, bool scaled_position = true);
  void draw_text(const Cairo::RefPtr<Cairo::Context>& ctx, const std::string& text, int x, int y,
                 bool scaled_position = true);
  void draw_circle(const Cairo::RefPtr<Cairo::Context>& ctx, int active_center_x, int active_center_y, int radius);
  void erase_horizontal_line(int x, int y, int width);
  void erase_vertical_line(int x, int y, int height);
  void erase_box(const Box& box);
  void invalidate_area(const Box& area);

  sigc::signal<void(const Cairo::RefPtr<Cairo::Context>&, const Dimensions&)>& signal_new_surface() { return new_surface_; }
  sigc::signal<void(const Dimensions&, const PixbufPtr&, const GdkRectangle&)>& signal_resized_scaled_pixbuf() {
    return resized_scaled_pixbuf_;
  }

 protected:
  PhotoCanvas(Gtk::Window& container, Glib::RefPtr<Gdk::Window> drawing_window, std::shared_ptr<Photo> photo,
              Cairo::RefPtr<Cairo::Context> default_ctx, const Dimensions& surface_dim, PixbufPtr scaled,
              const GdkRectangle& scaled_position);

 private:
  void build_scaled();
  // Active coordinates to the surface's when `scaled_position`.
  void to_surface(int& x, int& y, bool scaled_position) const;

  Gtk::Window* container_;
  Glib::RefPtr<Gdk::Window> drawing_window_;
  std::shared_ptr<Photo> photo_;
  Cairo::RefPtr<Cairo::Context> default_ctx_;
  Dimensions surface_dim_;
  Cairo::RefPtr<Cairo::Surface> scaled_;
  PixbufPtr scaled_pixbuf_;
  GdkRectangle scaled_position_;
  sigc::signal<void(const Cairo::RefPtr<Cairo::Context>&, const Dimensions&)> new_surface_;
  sigc::signal<void(const Dimensions&, const PixbufPtr&, const GdkRectangle&)> resized_scaled_pixbuf_;
};

}  // namespace EditingTools
