/*
 * Composes a row of star icons on a scratch image and blends it over the background colour into a
 * canvas that callers fetch. Setters mark the drawing as stale through on_property_changed, which
 * calls render unless delayed mode is on. The actual work in do_render is skipped when nothing is
 * stale, though both signals are still sent. get_new_rating goes the other way, from a pointer
 * position to a star count, using the item width the last drawing measured.
 */
#include "photos/widgets/photo-rating-renderer.h"

#include <algorithm>
#include <cmath>

#include "common/log.h"
#include "platform/obsidra/services/icon-factory.h"

// The setters run while listening_ is still false, so they only store values; the one render at
// the end draws them all together.
PhotoRatingRenderer::PhotoRatingRenderer(int icon_size, bool symbolic, Glib::RefPtr<Gtk::StyleContext> style_context) {
  set_symbolic(symbolic);
  set_icon_size(icon_size);
  set_style_context(style_context);
  set_background_color(GdkRGBA{0, 0, 0, 0});
  render();
}

void PhotoRatingRenderer::set_background_color(const GdkRGBA& color) {
  background_color_ = color;
  // Each channel is cut down to 0-255 and packed as RGBA, the order Pixbuf::fill expects. Opaque
  // red gives 0xff0000ff, and 0.5 becomes 127.
  auto byte = [](double c) { return static_cast<guint32>(static_cast<int>(c * 255)) & 0xff; };
  background_pixel_ = byte(color.red) << 24 | byte(color.green) << 16 | byte(color.blue) << 8 | byte(color.alpha);
  on_property_changed();
}

void PhotoRatingRenderer::set_style_context(const Glib::RefPtr<Gtk::StyleContext>& context) {
  if (context != style_context_) {
    // The old context is disconnected first, or its changes would go on clearing the caches of the
    // new one.
    style_changed_.disconnect();
    style_context_ = context;
    if (style_context_) style_changed_ = style_context_->signal_changed().connect([this] { clear_caches(); });
    clear_caches();
  }
  on_property_changed();
}

void PhotoRatingRenderer::clear_caches() {
  starred_.clear();
  non_starred_.clear();
  plus_.clear();
}

void PhotoRatingRenderer::on_property_changed() {
  if (!listening_) return;
  property_changed_ = true;
  if (!delayed_render_mode_) render();
}

void PhotoRatingRenderer::render() {
  render_.emit();
  do_render();
  render_after_.emit();
}

Glib::RefPtr<Gdk::Pixbuf> PhotoRatingRenderer::load_icon(const char* name) {
  return Obsidra::Services::IconFactory::get_default().load_symbolic_icon(style_context_, name, icon_size_);
}

void PhotoRatingRenderer::do_render() {
  if (!property_changed_) return;
  // Property changes made while drawing must not start a nested render.
  listening_ = false;
  const int state = symbolic_ && style_context_ ? static_cast<int>(style_context_->get_state()) : 0;
  auto cached = [&](std::map<int, Glib::RefPtr<Gdk::Pixbuf>>& cache, const char* name) {
    auto it = cache.find(state);
    if (it != cache.end()) return it->second;
    auto icon = load_icon(name);
    // A failed load is not cached, so the next drawing tries that icon again.
    if (icon) cache[state] = icon;
    return icon;
  };
  auto starred = cached(starred_, symbolic_ ? "starred-symbolic" : "starred");
  auto non_starred = cached(non_starred_, symbolic_ ? "non-starred-symbolic" : "non-starred");
  Glib::RefPtr<Gdk::Pixbuf> plus;
  if (add_plus_sign_) {
    auto it = plus_.find(state);
    plus = it != plus_.end() ? it->second : load_icon("list-add-symbolic");
  }
  // If either star icon is missing, the earlier canvas and sizes stay as they are.
  if (starred && non_starred) {
    item_width_ = std::max(starred->get_width(), non_starred->get_width());
    item_height_ = std::max(starred->get_height(), non_starred->get_height());
    // There is no gap after the last star. Five 16-pixel stars with spacing 3 take 19 * 5 - 3 = 92
    // pixels; a 16-pixel plus makes it 92 + 3 + 16 = 111.
    int width = (item_width_ + star_spacing_) * n_stars_ - star_spacing_;
    int height = item_height_;
    if (plus) {
      width += star_spacing_ + plus->get_width();
      height = std::max(height, plus->get_height());
    }
    bool ok = true;
    if (!canvas_ || width != width_ || height != height_) {
      width_ = width;
      height_ = height;
      // With zero stars and no plus the width is negative, so no canvas is made.
      canvas_ = width > 0 && height > 0 ? Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, width, height)
                                        : Glib::RefPtr<Gdk::Pixbuf>();
      if (!canvas_) {
        HLOG_CRITICAL("NULL rating canvas");
        ok = false;
      }
    }
    if (ok) {
      // Icons are copied onto a transparent scratch image first, because copying replaces pixels;
      // blending afterwards lets the background show through.
      auto scratch = canvas_->copy();
      scratch->fill(0xffffff00);
      auto place = [&](const Glib::RefPtr<Gdk::Pixbuf>& icon, int slot) {
        const int w = std::min(item_width_, icon->get_width()), h = std::min(item_height_, icon->get_height());
        const int x = slot * (item_width_ + star_spacing_);
        if (x + w <= scratch->get_width()) icon->copy_area(0, 0, w, h, scratch, x, 0);
      };
      for (int i = 0; i < n_stars_; ++i) place(i < static_cast<int>(rating_) ? starred : non_starred, i);
      if (plus) place(plus, n_stars_);
      canvas_->fill(background_pixel_);
      scratch->composite(canvas_, 0, 0, canvas_->get_width(), canvas_->get_height(), 0, 0, 1, 1,
                         Gdk::INTERP_BILINEAR, 255);
    }
  }
  property_changed_ = false;
  listening_ = true;
}

// Counts the stars whose left edge lies before x. With 16-pixel items, spacing 3 and offset 0 the
// edges are 0, 19, 38 and so on, so x = 20 gives 2 and x = 0 gives 0. An offset of -19 moves the
// edges right by 19, and x = 20 gives 1.
int PhotoRatingRenderer::get_new_rating(double x) const {
  const int ix = static_cast<int>(std::trunc(x));
  const int offset = static_cast<int>(std::trunc(rating_offset_));
  int rating = 0;
  for (int i = 0; i < n_stars_; ++i)
    if (ix > i * (item_width_ + star_spacing_) - offset) ++rating;
  return rating;
}
