/*
 * Draws the picture of one file in a cell and reports how much room it takes. Setting the file
 * property runs on_file_changed, which has the file make its icon again if the record kept on it
 * no longer matches, and borrows the resulting pixbuf; get_size and render_vfunc both work from
 * that pointer. The size property is read at that moment and has no handler of its own, so it has
 * to be set before the file. Rendering passes one owned image through a chain of effects, then
 * paints shadow, picture, frame, selection helper and emblems in that order.
 */
#include "files/src/views/icon-renderer.h"

#include <gtk/gtk.h>
#include <gtkmm/container.h>

#include <algorithm>
#include <cmath>

#include "files/src/views/pixbuf-effects.h"
#include "platform/files-core/gtk/icon-info.h"

#include "common/log.h"

namespace Vindle {

namespace {

constexpr int kEmblemSize = 16;

// A new reference to the themed icon `name` at `size`, or null.
GdkPixbuf* named_icon(const char* name, int size) {
  auto info = IconInfo::lookup_from_name(name, size);
  return info ? info->get_pixbuf_nodefault() : nullptr;
}

// Takes over the reference in `next`. A null `next` leaves the image as it was, so a failed icon
// lookup or effect falls back to the picture so far. The old image is released only here, after
// the caller's argument was computed, which is why an effect may read the very image it replaces.
void replace(GdkPixbuf*& image, GdkPixbuf* next) {
  if (!next) return;
  if (image) g_object_unref(image);
  image = next;
}

// No alpha channel, or fully opaque along the border of the part `width` × `height` drawn.
bool opaque_border(GdkPixbuf* p, int width, int height) {
  if (!gdk_pixbuf_get_has_alpha(p)) return true;
  // The drawn part can be larger than the pixbuf; without the clamp the loops would read past its
  // pixels.
  int w = std::min(width, gdk_pixbuf_get_width(p)), h = std::min(height, gdk_pixbuf_get_height(p));
  if (w <= 0 || h <= 0) return true;
  const guchar* pixels = gdk_pixbuf_get_pixels(p);
  int stride = gdk_pixbuf_get_rowstride(p), n = gdk_pixbuf_get_n_channels(p);
  // Alpha is the fourth byte of a pixel. Rows are stepped by the stride because they may be padded
  // beyond width × channels.
  auto alpha = [&](int x, int y) { return pixels[y * stride + x * n + 3]; };
  for (int x = 0; x < w; ++x)
    if (alpha(x, 0) != 255 || alpha(x, h - 1) != 255) return false;
  for (int y = 0; y < h; ++y)
    if (alpha(0, y) != 255 || alpha(w - 1, y) != 255) return false;
  return true;
}

void add_shadow_stops(cairo_pattern_t* pattern) {
  // Pairs of offset and alpha, from 0.25 at the rectangle's edge to nothing at the outer rim. The
  // fall is steeper than a straight line at first: at 0.4 the alpha is 0.115 where a line would
  // give 0.15.
  static const double stops[][2] = {{0, 0.25}, {0.2, 0.1925}, {0.4, 0.115}, {0.6, 0.06}, {0.8, 0.0175}, {1, 0}};
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgba(pattern, s[0], 0, 0, 0, s[1]);
}

// Consumes `pattern`: the caller must not use or destroy it afterwards. The clip is needed because
// cairo_paint fills everything it may, and a gradient carries on with its end colours beyond its
// stops.
void paint_piece(cairo_t* cr, cairo_pattern_t* pattern, double x, double y, double w, double h) {
  add_shadow_stops(pattern);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
}

// A soft black shadow round the rectangle: radial gradients at the corners, linear ones along the edges.
void make_shadow_for_rect(cairo_t* cr, double x1, double y1, double width, double height, double r, double s) {
  double x2 = x1 + width - 1, y2 = y1 + height - 1;
  cairo_save(cr);
  cairo_translate(cr, 0.5, 0.5);
  // Centre of each corner's gradient, then the top-left of the square tile it fills. With x1 = 14,
  // r = 4 and s = 8 the left centres lie at 18 and their tiles run from 6 to 18.
  struct Corner {
    double cx, cy, bx, by;
  } corners[] = {{x1 + r, y1 + r, x1 - s, y1 - s},
                 {x1 + r, y2 - r, x1 - s, y2 - r},
                 {x2 - r, y1 + r, x2 - r, y1 - s},
                 {x2 - r, y2 - r, x2 - r, y2 - r}};
  for (const auto& c : corners)
    paint_piece(cr, cairo_pattern_create_radial(c.cx, c.cy, r, c.cx, c.cy, r + s), c.bx, c.by, r + s, r + s);
  // The bands span only the gap between the corner tiles. An overlap would be painted twice and
  // show as a darker patch.
  double band_h = (y2 - r) - (y1 + r), band_w = (x2 - r) - (x1 + r);
  paint_piece(cr, cairo_pattern_create_linear(x2, 0, x2 + s, 0), x2, y1 + r, s, band_h);
  paint_piece(cr, cairo_pattern_create_linear(x1, 0, x1 - s, 0), x1 - s, y1 + r, s, band_h);
  paint_piece(cr, cairo_pattern_create_linear(0, y2, 0, y2 + s), x1 + r, y2, band_w, s);
  paint_piece(cr, cairo_pattern_create_linear(0, y1, 0, y1 - s), x1 + r, y1 - s, band_w, s);
  cairo_restore(cr);
}

void paint_pixbuf(cairo_t* cr, GdkPixbuf* p, double x, double y) {
  cairo_save(cr);
  gdk_cairo_set_source_pixbuf(cr, p, x, y);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

// The type name given to ObjectBase registers a GType for this class, which the Glib::Property
// members need in order to install themselves.
IconRenderer::IconRenderer()
    : Glib::ObjectBase("VindleIconRenderer"),
      Gtk::CellRenderer(),
      drop_file_(*this, "drop-file"),
      file_(*this, "file"),
      size_(*this, "size", 32),
      zoom_level_(*this, "zoom-level", 0),
      emblems_(*this, "emblems", true),
      follow_state_(*this, "follow-state", false, "Follow State",
                    "Whether the rendered pixbuf should be colorized according to the state", Glib::PARAM_READWRITE),
      selection_helpers_(*this, "selection-helpers", false, "Selection Helpers",
                         "Whether the selection helpers +/- aree rendered", Glib::PARAM_READWRITE),
      clipboard_(ClipboardManager::get_for_display(gdk_display_get_default())) {
  property_file().signal_changed().connect(sigc::mem_fun(*this, &IconRenderer::on_file_changed));
  property_zoom_level().signal_changed().connect(sigc::mem_fun(*this, &IconRenderer::on_zoom_level_changed));
}

IconRenderer::~IconRenderer() = default;

namespace {

// What a file's icon was made from, kept on the file: a view sets every item's file on the renderer
// again on each layout and redraw, and the icon is made again only when one of these changed. A
// thumbnail is always looked up again: one being written may be readable at the next look.
struct IconMadeFrom {
  int size;
  GOF::ThumbState state;
  GIcon* icon;  // a reference of its own, so a new icon is never taken for it
  std::string thumbnail_path;
  unsigned theme_generation;
  // Runs through the destroy notify, when a newer record replaces this one or the file itself
  // goes. The record owns one icon reference, so a copy of it would release that reference twice.
  ~IconMadeFrom() {
    if (icon) g_object_unref(icon);
  }
  bool same_icon(GIcon* other) const { return icon == other || (icon && other && g_icon_equal(icon, other)); }
};

GQuark made_from_quark() {
  static const GQuark quark = g_quark_from_static_string("vindle-icon-made-from");
  return quark;
}

// Bumped when the icon theme changes: every icon is made again.
unsigned theme_generation() {
  // The handler is connected once, on the first call that finds a default screen; until then the
  // count stays 0. It receives the address of `generation`, which has to be static to outlive this
  // call.
  static unsigned generation = 0;
  static bool connected = false;
  if (!connected && gdk_screen_get_default()) {
    connected = true;
    g_signal_connect(gtk_icon_theme_get_default(), "changed",
                     G_CALLBACK(+[](GtkIconTheme*, gpointer p) { ++*static_cast<unsigned*>(p); }), &generation);
  }
  return generation;
}

}  // namespace

void IconRenderer::on_file_changed() {
  // Cleared first, so that a null file leaves no pointer to the previous file's picture.
  pixbuf_ = nullptr;
  auto file = file_.get_value();
  if (!file) return;
  const int size = size_.get_value();
  const auto icon = file->get_icon();
  GIcon* gicon = icon ? icon->gobj() : nullptr;
  const unsigned generation = theme_generation();
  GObject* object = G_OBJECT(file->gobj());
  auto* made = static_cast<IconMadeFrom*>(g_object_get_qdata(object, made_from_quark()));
  // A matching record is not enough: the file must also still hold a pixbuf, and one of this size.
  // Renderers of size 32 and 64 that take turns on one file therefore make the icon again at each
  // turn.
  const bool same = made && file->get_thumb_state() != GOF::ThumbState::READY && file->get_icon_pixbuf() && file->get_pix_size() == size && made->size == size &&
                    made->state == file->get_thumb_state() && made->theme_generation == generation &&
                    made->thumbnail_path == file->get_thumbnail_path() && made->same_icon(gicon);
  if (!same) {
    file->update_icon(size);
    // Recorded after update_icon, so the thumbnail state and path are those it left behind.
    // Setting the data destroys the old record, and `made` must not be used from here on.
    g_object_set_qdata_full(object, made_from_quark(),
                            new IconMadeFrom{size, file->get_thumb_state(), gicon ? G_ICON(g_object_ref(gicon)) : nullptr,
                                             file->get_thumbnail_path(), generation},
                            [](gpointer p) { delete static_cast<IconMadeFrom*>(p); });
  }
  pixbuf_ = file->get_icon_pixbuf();
}

void IconRenderer::on_zoom_level_changed() { helper_size_ = zoom_level_.get_value() <= 3 ? 16 : 24; }

void IconRenderer::get_size(Gtk::Widget& widget, const Gdk::Rectangle* cell_area, int* x_offset, int* y_offset,
                            int* width, int* height) const {
  // Without a picture the offsets are left untouched; the preferred-size methods turn the -1 into
  // 0.
  if (!pixbuf_) {
    if (width) *width = -1;
    if (height) *height = -1;
    return;
  }
  int pw = gdk_pixbuf_get_width(pixbuf_), ph = gdk_pixbuf_get_height(pixbuf_);
  int xpad = 0, ypad = 0;
  get_padding(xpad, ypad);
  int needed_w = pw + 2 * xpad, needed_h = ph + 2 * ypad;
  if (pw > 0 && ph > 0 && cell_area) {
    float xalign = 0, yalign = 0;
    get_alignment(xalign, yalign);
    // Right-to-left mirrors the horizontal alignment only: 0 becomes 1 and the icon moves to the
    // right end of the cell.
    double a = widget.get_direction() == Gtk::TEXT_DIR_RTL ? 1.0 - xalign : xalign;
    if (x_offset) *x_offset = std::max(0, static_cast<int>(a * (cell_area->get_width() - needed_w)));
    if (y_offset) *y_offset = std::max(0, static_cast<int>(yalign * (cell_area->get_height() - needed_h)));
  } else {
    if (x_offset) *x_offset = 0;
    if (y_offset) *y_offset = 0;
  }
  // Shrinks to the size property by the longer side and never enlarges. Without padding, a 128 ×
  // 64 picture at size 32 gets scale 0.25 and reports 32 × 16, while a 16 × 16 one stays as it is.
  double scale = std::min(1.0, static_cast<double>(size_.get_value()) / std::max(pw, ph));
  if (width) *width = static_cast<int>(needed_w * scale);
  if (height) *height = static_cast<int>(needed_h * scale);
}

// Minimum and natural are equal, so the icon asks for a fixed width that does not stretch. No cell
// area is passed because only the size matters here.
void IconRenderer::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  int w = 0;
  get_size(widget, nullptr, nullptr, nullptr, &w, nullptr);
  minimum = natural = std::max(w, 0);
}

void IconRenderer::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  int h = 0;
  get_size(widget, nullptr, nullptr, nullptr, nullptr, &h);
  minimum = natural = std::max(h, 0);
}

void IconRenderer::render_vfunc(const Cairo::RefPtr<Cairo::Context>& context, Gtk::Widget& widget,
                                const Gdk::Rectangle& background_area, const Gdk::Rectangle& cell_area,
                                Gtk::CellRendererState flags) {
  Glib::RefPtr<GOF::File> file = file_.get_value();
  if (!file || !pixbuf_) return;
  if (!GDK_IS_PIXBUF(pixbuf_)) {
    HLOG_WARNING("IconRenderer::render: GDK_IS_PIXBUF (priv->pixbuf) failed");
    return;
  }
  int size = size_.get_value();
  if (size < 1) {
    HLOG_WARNING("IconRenderer::render: priv->size >= 1 failed");
    return;
  }
  cairo_t* cr = context->cobj();
  int xpad = 0, ypad = 0;
  get_padding(xpad, ypad);
  GdkRectangle r{0, 0, 0, 0};
  get_size(widget, &cell_area, &r.x, &r.y, &r.width, &r.height);
  // get_size gives offsets relative to the cell and a size that includes the padding; from here on
  // `r` is the picture's own rectangle in the context's coordinates.
  r.x += cell_area.get_x() + xpad;
  r.y += cell_area.get_y() + ypad;
  r.width -= 2 * xpad;
  r.height -= 2 * ypad;
  GdkRectangle area{cell_area.get_x(), cell_area.get_y(), cell_area.get_width(), cell_area.get_height()};
  if (!gdk_rectangle_intersect(&r, &area, nullptr)) return;

  Glib::RefPtr<GOF::File> drop_file = drop_file_.get_value();
  bool is_drop = drop_file && drop_file == file;
  bool selected = (flags & Gtk::CELL_RENDERER_SELECTED) != 0;
  bool prelit = (flags & Gtk::CELL_RENDERER_PRELIT) != 0;
  // A reference of its own, so that replace() can release it without taking the one the file
  // holds.
  GdkPixbuf* image = GDK_PIXBUF(g_object_ref(pixbuf_));
  if (is_drop) {
    // A drop target is brightened as if the pointer were on it, but gets no selection helper
    // below.
    prelit = true;
    replace(image, named_icon("folder-drag-accept", size));
  } else if (file->is_folder() && file->get_expanded()) {
    replace(image, named_icon("folder-open", size));
  }
  // Only one fade is applied: for a file both cut and dimmed, the cut one wins.
  if (clipboard_ && clipboard_->has_cutted_file(file))
    replace(image, PixbufEffects::lucent(image, 50));
  else if (file->get_dimmed())
    replace(image, PixbufEffects::lucent(image, 75));

  Gtk::Widget* parent = widget.get_parent();
  GtkStyleContext* style = (parent ? parent : &widget)->get_style_context()->gobj();
  // Paired with the restore after the icon is drawn; a return added in between would leave the
  // saved state on the widget's style context.
  gtk_style_context_save(style);
  if (widget.is_sensitive() && get_sensitive() && follow_state_.get_value() && (selected || prelit)) {
    if (selected) {
      auto state = static_cast<GtkStateFlags>(gtk_widget_get_state_flags(widget.gobj()) | GTK_STATE_FLAG_SELECTED);
      GdkRGBA* colour = nullptr;
      gtk_style_context_get(style, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour, nullptr);
      // Themes that draw the selection in a node of its own leave the view's selected background
      // transparent (black with no alpha): the tint is then the theme's selection colour.
      GdkRGBA tint{0, 0, 0, 0};
      // Below half opacity the background counts as transparent and the named theme colour is
      // tried. If that is not defined either, alpha 0 skips the tint.
      if (colour && colour->alpha >= 0.5)
        tint = *colour;
      else if (!gtk_style_context_lookup_color(style, "theme_selected_bg_color", &tint))
        tint.alpha = 0;
      // gtk_style_context_get hands out a copy of the colour, which has to be freed.
      if (colour) gdk_rgba_free(colour);
      if (tint.alpha > 0)
        replace(image, PixbufEffects::colorize(image, static_cast<int>(tint.red * 255),
                                               static_cast<int>(tint.green * 255), static_cast<int>(tint.blue * 255)));
    }
    // Comes after the tint, so that an icon both selected and under the pointer has its tinted
    // picture brightened.
    if (prelit) replace(image, PixbufEffects::spotlight(image));
  }
  if (image) {
    bool framed = file->get_thumb_state() == GOF::ThumbState::READY && !file->get_thumbnail_path().empty() &&
                  file->thumb_can_frame();
    // One side of 48 is enough. For a 100 × 80 picture at (10, 10) the shadow rectangle starts at
    // (14, 14) and measures 96 × 74, so the shadow reaches about 4 pixels out at the left and top,
    // 8 at the right and 6 below. It is painted before the icon, which covers its inner part.
    if (framed && (r.width >= 48 || r.height >= 48) && opaque_border(image, r.width, r.height))
      make_shadow_for_rect(cr, r.x + 4, r.y + 4, r.width - 4, r.height - 6, 4, 8);
    gtk_render_icon(style, cr, image, r.x, r.y);
    if (framed) gtk_render_frame(style, cr, r.x, r.y, r.width, r.height);
    g_object_unref(image);
  }
  gtk_style_context_restore(style);

  if (selection_helpers_.get_value() && (selected || prelit) && !is_drop) {
    // Hovering a selected item offers removal, selection alone shows the check, and hovering alone
    // offers to add.
    const char* name = selected && prelit ? "selection-remove" : selected ? "selection-checked" : "selection-add";
    if (GdkPixbuf* helper = named_icon(name, helper_size_)) {
      paint_pixbuf(cr, helper, r.x, r.y);
      g_object_unref(helper);
    }
  }

  int zoom = zoom_level_.get_value();
  if (emblems_.get_value() && zoom > 0) {
    int i = 0;
    for (const auto& name : file->get_emblems()) {
      // The zoom level is also the most emblems shown: level 3 draws at most three, level 0 none.
      if (i >= zoom) break;
      ++i;
      GdkPixbuf* emblem = named_icon(name.c_str(), kEmblemSize);
      if (!emblem) {
        HLOG_WARNING("Can't load icon %s", name.c_str());
        return;
      }
      // With a picture 64 × 64 at zoom 3 the emblems start min(11, 16) = 11 pixels in from the
      // right edge. `i` already counts this emblem, so 16-pixel ones sit 16, then 32, pixels above
      // the bottom.
      int left = r.x + r.width - std::min(zoom + 8, r.width / 4);
      int top = r.y + r.height - i * gdk_pixbuf_get_width(emblem);
      // The column stops where the next emblem would rise above the cell's background; its
      // reference is released before leaving the loop.
      if (top < background_area.get_y()) {
        g_object_unref(emblem);
        break;
      }
      paint_pixbuf(cr, emblem, left, top);
      g_object_unref(emblem);
    }
  }
  // Lets go of both files. Clearing the first also runs on_file_changed, which empties pixbuf_, so
  // the file has to be set again before the next measuring or drawing.
  file_.set_value({});
  drop_file_.set_value({});
}

}  // namespace Vindle
