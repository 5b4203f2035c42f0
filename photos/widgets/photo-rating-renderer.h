#pragma once
// Draws a row of stars (and optionally a plus sign) into an image, for the rating widgets. Every
// property change after the first render renders again at once, unless delayed render mode holds it
// until render() is called from outside. Icons are loaded once per style state.
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>
#include <sigc++/signal.h>

#include <map>

#include "common/connections.h"

class PhotoRatingRenderer {
 public:
  PhotoRatingRenderer(int icon_size, bool symbolic, Glib::RefPtr<Gtk::StyleContext> style_context);

  // The "render" signal: connected handlers, the render itself, then the after handlers.
  void render();
  sigc::signal<void()>& signal_render() { return render_; }
  sigc::signal<void()>& signal_render_after() { return render_after_; }

  // The rating for a horizontal position in the row.
  int get_new_rating(double x) const;

  bool get_delayed_render_mode() const { return delayed_render_mode_; }
  void set_delayed_render_mode(bool value) { set(delayed_render_mode_, value); }
  Glib::RefPtr<Gdk::Pixbuf> get_canvas() const { return canvas_; }
  unsigned get_rating() const { return rating_; }
  void set_rating(unsigned value) { set(rating_, value); }
  int get_n_stars() const { return n_stars_; }
  void set_n_stars(int value) { set(n_stars_, value); }
  int get_star_spacing() const { return star_spacing_; }
  void set_star_spacing(int value) { set(star_spacing_, value); }
  int get_width() const { return width_; }
  int get_height() const { return height_; }
  int get_item_width() const { return item_width_; }
  int get_item_height() const { return item_height_; }
  int get_icon_size() const { return icon_size_; }
  void set_icon_size(int value) { set(icon_size_, value); }
  bool get_symbolic() const { return symbolic_; }
  void set_symbolic(bool value) { set(symbolic_, value); }
  bool get_add_plus_sign() const { return add_plus_sign_; }
  void set_add_plus_sign(bool value) { set(add_plus_sign_, value); }
  GdkRGBA get_background_color() const { return background_color_; }
  void set_background_color(const GdkRGBA& color);
  Glib::RefPtr<Gtk::StyleContext> get_style_context() const { return style_context_; }
  void set_style_context(const Glib::RefPtr<Gtk::StyleContext>& context);
  double get_rating_offset() const { return rating_offset_; }
  void set_rating_offset(double value) { set(rating_offset_, value); }

 private:
  template <typename T>
  void set(T& field, const T& value) {
    field = value;
    on_property_changed();
  }
  void on_property_changed();
  void do_render();
  void clear_caches();
  Glib::RefPtr<Gdk::Pixbuf> load_icon(const char* name);

  bool delayed_render_mode_ = false;
  Glib::RefPtr<Gdk::Pixbuf> canvas_;
  unsigned rating_ = 0;
  int n_stars_ = 5;
  int star_spacing_ = 3;
  int width_ = 0, height_ = 0, item_width_ = 0, item_height_ = 0;
  int icon_size_ = 16;
  bool symbolic_ = false;
  bool add_plus_sign_ = false;
  GdkRGBA background_color_{0, 0, 0, 0};
  guint32 background_pixel_ = 0;
  Glib::RefPtr<Gtk::StyleContext> style_context_;
  double rating_offset_ = 0.0;

  bool property_changed_ = true;
  // The renderer hears its own changes only after its first render, and not during one.
  bool listening_ = false;
  std::map<int, Glib::RefPtr<Gdk::Pixbuf>> starred_, non_starred_, plus_;
  Halcyra::ScopedConnection style_changed_;
  sigc::signal<void()> render_, render_after_;
};
