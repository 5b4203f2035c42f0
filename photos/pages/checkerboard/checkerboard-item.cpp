/*
 * Keeps a grid tile: an image with up to three lines of text below it, a selection badge and small
 * corner images. Changes to text or image go through recalc_size(), which works out the room the
 * tile asks for, and are announced to the page; paint() then draws inside the allocation. Both
 * walk the text lines in the same order with the same paddings and must stay in step. Pango
 * layouts are built on demand and dropped when the tile leaves the screen, while heights are kept.
 */
#include "photos/pages/checkerboard/checkerboard-item.h"

#include <gtkmm/icontheme.h>
#include <gtkmm/invisible.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "common/log.h"
#include "photos/core/data-collection.h"
#include "photos/imaging/image-utilities.h"
#include "photos/windows/app-window.h"

namespace {

// The height of the first single-line text ever measured: every later one-line text takes it without
// building a layout.
int one_line_height = 0;

// The context is borrowed from the widget, so callers do not release it. The fallback widget is
// made once and kept until the process ends.
PangoContext* text_context() {
  if (AppWindow* window = AppWindow::get_instance()) return window->get_pango_context()->gobj();
  // Without the application window (tests, pages shown alone) any widget gives the default font.
  static Gtk::Invisible* fallback = new Gtk::Invisible();
  return fallback->get_pango_context()->gobj();
}

// One space for each break, so "a\nb" becomes "a b" and the text counts as a single line with the
// shared height.
std::string without_line_breaks(const std::string& text) {
  std::string out = text;
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The pointer form of any_cast gives null for a value of another type, so such a property counts
// as unset instead of throwing.
bool read_flag(const DataObject& object, const std::string& name, bool fallback) {
  std::any value = object.get_collection_property(name, fallback);
  if (const bool* flag = std::any_cast<bool>(&value)) return *flag;
  return fallback;
}

// A badge of the icon theme, loaded once per name and scale; one that cannot be loaded is reported
// once and then left out.
PixbufPtr load_badge(const char* name, int scale_factor) {
  static std::map<std::pair<std::string, int>, PixbufPtr> badges;
  auto key = std::pair{std::string(name), scale_factor};
  if (auto found = badges.find(key); found != badges.end()) return found->second;
  GError* error = nullptr;
  // At scale 2 the icon is asked for with twice the pixels for the same size on screen; paint()
  // scales it back.
  GdkPixbuf* icon = gtk_icon_theme_load_icon_for_scale(gtk_icon_theme_get_default(), name,
                                                       CheckerboardItem::SELECTION_ICON_SIZE, scale_factor,
                                                       GTK_ICON_LOOKUP_GENERIC_FALLBACK, &error);
  if (!icon) {
    HLOG_WARNING("Could not load %s: %s", name, error ? error->message : "");
    if (error) g_error_free(error);
  }
  // A failed load is stored as an empty pointer, so the next call finds the key and neither tries
  // nor warns again.
  return badges[key] = PixbufPtr::adopt(icon);
}

}  // namespace

// single_line_ looks at text_ and not at the parameter, whose content has been moved away by then.
// An empty text counts as one line.
CheckerboardItemText::CheckerboardItemText(std::string text, PangoAlignment alignment, bool marked_up)
    : text_(std::move(text)),
      marked_up_(marked_up),
      alignment_(alignment),
      single_line_(text_.find('\n') == std::string::npos) {}

CheckerboardItemText::~CheckerboardItemText() { clear_pango_layout(); }

// Makes the next single-line text measure again; texts that already have a height keep it.
void CheckerboardItemText::reset_one_line_height_for_tests() { one_line_height = 0; }

int CheckerboardItemText::get_one_line_height() {
  if (one_line_height != 0) return one_line_height;
  // Measured on an empty line, as the first single-line text would be.
  return CheckerboardItemText("", PANGO_ALIGN_LEFT, false).get_height();
}

// Called only while layout_ is null, as it would otherwise overwrite a layout that was never
// released. Sets height_ too, either from the shared value or by measuring.
void CheckerboardItemText::create_pango_layout() {
  layout_ = pango_layout_new(text_context());
  if (marked_up_)
    pango_layout_set_markup(layout_, text_.c_str(), -1);
  else
    pango_layout_set_text(layout_, text_.c_str(), -1);
  pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout_, alignment_);
  if (single_line_ && one_line_height != 0) {
    height_ = one_line_height;
    return;
  }
  int width = 0;
  // Measured before any width is set, so nothing wraps and the height follows from the text's own
  // line breaks.
  pango_layout_get_pixel_size(layout_, &width, &height_);
  if (single_line_ && one_line_height == 0) one_line_height = height_;
}

// Tries the cheap answers first: the height known to this text, then the shared one-line height,
// and only then a new layout. Sizing many one-line tiles thus needs a single layout.
int CheckerboardItemText::get_height() {
  if (height_ != 0) return height_;
  if (single_line_ && one_line_height != 0) return height_ = one_line_height;
  if (!layout_) create_pango_layout();
  return height_;
}

PangoLayout* CheckerboardItemText::get_pango_layout(int max_width) {
  if (!layout_) create_pango_layout();
  // Pango counts in units of 1/1024 pixel, so 100 pixels become 102400. A max_width of zero or
  // less leaves the width of the last call in force.
  if (max_width > 0) pango_layout_set_width(layout_, max_width * PANGO_SCALE);
  return layout_;
}

// height_ stays, so get_height() still answers without a layout. The null pointer lets this be
// called again, as the destructor does.
void CheckerboardItemText::clear_pango_layout() {
  if (layout_) g_object_unref(layout_);
  layout_ = nullptr;
}

// Does not work out a size: a tile that has none yet gets it when it joins a collection, in
// notify_membership_changed().
CheckerboardItem::CheckerboardItem(std::shared_ptr<DataSource> source, const Dimensions& initial_pixbuf_dim,
                                   const std::optional<std::string>& title,
                                   const std::optional<std::string>& comment, bool marked_up,
                                   PangoAlignment alignment)
    : ThumbnailView(std::move(source)), pixbuf_dim_(initial_pixbuf_dim) {
  if (title) title_ = std::make_unique<CheckerboardItemText>(*title, alignment, marked_up);
  if (comment) comment_ = std::make_unique<CheckerboardItemText>(without_line_breaks(*comment), alignment, marked_up);
}

CheckerboardItem::~CheckerboardItem() { set_display_pixbuf(PixbufPtr()); }

// The surface was converted from the earlier image, so it goes whenever the image changes, and
// paint_image() makes a new one at the next draw. Every change of display_pixbuf_ has to come
// through here.
void CheckerboardItem::set_display_pixbuf(const PixbufPtr& pixbuf) {
  display_pixbuf_ = pixbuf;
  if (display_surface_) cairo_surface_destroy(display_surface_);
  display_surface_ = nullptr;
}

// A title that is reserved but not yet there gives an empty name, not the one of the base class,
// which is used only when no title is expected.
std::string CheckerboardItem::get_name() const {
  if (title_) return title_->get_text();
  return title_reserved_ ? std::string() : ThumbnailView::get_name();
}

std::string CheckerboardItem::get_title() const { return title_ ? title_->get_text() : ""; }
std::string CheckerboardItem::get_comment() const { return comment_ ? comment_->get_text() : ""; }
std::string CheckerboardItem::get_subtitle() const { return subtitle_ ? subtitle_->get_text() : ""; }

std::string CheckerboardItem::get_accessible_name() const { return get_title(); }

// Shared by the three setters. The same text, markup and alignment change nothing, so repeated
// calls cost no new layout. A hidden line is stored without a new size, since it adds no height
// until it is shown. `reason` only serves the debug line in recalc_size().
void CheckerboardItem::replace_text(std::unique_ptr<CheckerboardItemText>& line, bool& reserved, bool visible,
                                    const std::string& text, bool marked_up, PangoAlignment alignment,
                                    const char* reason) {
  if (line && line->is_set_to(text, marked_up, alignment)) return;
  line = std::make_unique<CheckerboardItemText>(text, alignment, marked_up);
  reserved = false;
  if (visible) {
    recalc_size(reason);
    notify_view_altered();
  }
}

// With `reserve` the line loses its words but keeps the room of one line, so the tile does not
// change height when the words come; without it the room goes too.
void CheckerboardItem::drop_text(std::unique_ptr<CheckerboardItemText>& line, bool& reserved, bool visible,
                                 bool reserve, const char* reason) {
  if (!line && reserved == reserve) return;
  line.reset();
  reserved = reserve;
  if (visible) {
    recalc_size(reason);
    notify_view_altered();
  }
}

void CheckerboardItem::set_title(const std::string& text, bool marked_up, PangoAlignment alignment) {
  replace_text(title_, title_reserved_, title_visible_, text, marked_up, alignment, "set_title");
}

void CheckerboardItem::clear_title() {
  drop_text(title_, title_reserved_, title_visible_, false, "clear_title");
}

void CheckerboardItem::set_comment(const std::string& text, bool marked_up, PangoAlignment alignment) {
  // Line breaks are taken out before the comparison in replace_text(). With "a\nb" passed as it
  // is, the stored "a b" would never match and each call would resize the tile.
  replace_text(comment_, comment_reserved_, comment_visible_, without_line_breaks(text), marked_up, alignment,
               "set_comment");
}

void CheckerboardItem::clear_comment() {
  drop_text(comment_, comment_reserved_, comment_visible_, false, "clear_comment");
}

void CheckerboardItem::set_subtitle(const std::string& text, bool marked_up, PangoAlignment alignment) {
  replace_text(subtitle_, subtitle_reserved_, subtitle_visible_, text, marked_up, alignment, "set_subtitle");
}

void CheckerboardItem::clear_subtitle() {
  drop_text(subtitle_, subtitle_reserved_, subtitle_visible_, false, "clear_subtitle");
}

// The image sets the tile's size. The view change is announced even when the size stays the same,
// as the pixels are new.
void CheckerboardItem::set_image(const PixbufPtr& pixbuf) {
  pixbuf_ = pixbuf;
  set_display_pixbuf(pixbuf);
  pixbuf_dim_ = Dimensions::for_pixbuf(pixbuf.get());
  recalc_size("set_image");
  notify_view_altered();
}

// `dim` keeps the room of the missing image, so the tile can hold its place. A redraw is asked for
// only if an image was there; a change of size is announced by recalc_size() itself.
void CheckerboardItem::clear_image(const Dimensions& dim) {
  bool had_image = has_image();
  pixbuf_ = PixbufPtr();
  set_display_pixbuf(PixbufPtr());
  pixbuf_dim_ = dim;
  recalc_size("clear_image");
  if (had_image) notify_view_altered();
}

// Works on a copy, so that unbrighten() can put pixbuf_ back. brightened_ is also the mark of this
// state: it makes a second call do nothing, and paint() chooses the badge by it.
void CheckerboardItem::brighten() {
  if (brightened_ || !pixbuf_) return;
  brightened_ = PixbufPtr::adopt(gdk_pixbuf_copy(pixbuf_.get()));
  shift_colors(brightened_.get(), 24, 24, 24, 0);
  set_display_pixbuf(brightened_);
  notify_view_altered();
}

void CheckerboardItem::unbrighten() {
  if (!brightened_ || !pixbuf_) return;
  brightened_ = PixbufPtr();
  set_display_pixbuf(pixbuf_);
  notify_view_altered();
}

void CheckerboardItem::notify_visibility_changed(bool visible) {
  // A tile that goes out of view gives up its bright copy and does not come back still lit.
  if (!visible) unbrighten();
  ThumbnailView::notify_visibility_changed(visible);
}

// The border lies on both sides: an object of 100 x 80 with a border of 3 gives 106 x 86, and
// get_border_origin() moves its corner from 10, 10 to 7, 7.
Dimensions CheckerboardItem::get_border_dimensions(const Dimensions& object_dim, int border_width) {
  return Dimensions(object_dim.width + border_width * 2, object_dim.height + border_width * 2);
}

GdkPoint CheckerboardItem::get_border_origin(GdkPoint object_origin, int border_width) {
  return GdkPoint{object_origin.x - border_width, object_origin.y - border_width};
}

// The offset moves corner images inwards from the left and right edges; a negative one would push
// them outwards.
void CheckerboardItem::set_horizontal_trinket_offset(int offset) {
  if (offset < 0) HLOG_FATAL("assertion failed: horizontal_trinket_offset >= 0");
  horizontal_trinket_offset_ = offset;
}

// Frees only the text layouts, which paint() builds again when needed. Heights stay, so the size
// of the tile does not change.
void CheckerboardItem::unexposed() {
  exposure_ = false;
  if (title_) title_->clear_pango_layout();
  if (comment_) comment_->clear_pango_layout();
  if (subtitle_) subtitle_->clear_pango_layout();
}

// Each shown line adds its height and one LABEL_PADDING, a reserved one the shared one-line height
// and the same padding, and a hidden one nothing. An image of 100 x 80 with one title of height 17
// asks for 80 + 17 + LABEL_PADDING plus two FRAME_WIDTH in height.
void CheckerboardItem::recalc_size(const char* reason, bool notify) {
  Dimensions old = requisition;
  int text_height = 0;
  auto line_height = [](const std::unique_ptr<CheckerboardItemText>& line, bool reserved, bool visible) {
    if (!visible) return 0;
    if (line) return line->get_height() + LABEL_PADDING;
    return reserved ? CheckerboardItemText::get_one_line_height() + LABEL_PADDING : 0;
  };
  text_height += line_height(title_, title_reserved_, title_visible_);
  text_height += line_height(comment_, comment_reserved_, comment_visible_);
  text_height += line_height(subtitle_, subtitle_reserved_, subtitle_visible_);
  requisition = Dimensions(pixbuf_dim_.width + FRAME_WIDTH * 2, pixbuf_dim_.height + text_height + FRAME_WIDTH * 2);
  // The new size is stored in every case, but a difference within one pixel is not announced,
  // which spares the page a new layout.
  if (notify && !requisition.approx_equals(old, 1)) {
    // Tiles are sized before they join a page, by the thousand when one is built: no line for those.
    if (get_membership())
      HLOG_DEBUG("%s: %s %s -> %s", to_string().c_str(), reason, old.to_string().c_str(),
                 requisition.to_string().c_str());
    notify_geometry_altered();
  }
}

void CheckerboardItem::notify_membership_changed(DataCollection* collection) {
  // Static, so that joining a page does not build three strings for each tile.
  static const std::string show_titles = "show-titles", show_comments = "show-comments",
                           show_subtitles = "show-subtitles";
  // These are settings of the whole collection. Where it has none, titles and comments are shown
  // and subtitles are not.
  bool title_visible = read_flag(*this, show_titles, true);
  bool comment_visible = read_flag(*this, show_comments, true);
  bool subtitle_visible = read_flag(*this, show_subtitles, false);
  bool altered = title_visible != title_visible_ || comment_visible != comment_visible_ ||
                 subtitle_visible != subtitle_visible_;
  title_visible_ = title_visible;
  comment_visible_ = comment_visible;
  subtitle_visible_ = subtitle_visible;
  // The collection announces the tile's coming or going itself, and its page lays out and draws
  // again for that: a page joined by many thousand tiles does not also queue a change of each.
  if (altered || !requisition.has_area()) recalc_size("notify_membership_changed", false);
  ThumbnailView::notify_membership_changed(collection);
}

void CheckerboardItem::notify_collection_property_set(const std::string& name, const std::any& old_value,
                                                      const std::any& new_value) {
  const bool* value = std::any_cast<bool>(&new_value);
  bool* flag = nullptr;
  const char* reason = nullptr;
  if (name == "show-titles") {
    flag = &title_visible_;
    reason = "set_title_visible";
  } else if (name == "show-comments") {
    flag = &comment_visible_;
    reason = "set_comment_visible";
  } else if (name == "show-subtitles") {
    flag = &subtitle_visible_;
    reason = "set_subtitle_visible";
  }
  // Acts only on a known name with a bool value that differs from the current one, so setting a
  // property again does not resize every tile. The base class hears of every property all the
  // same.
  if (flag && value && *flag != *value) {
    *flag = *value;
    recalc_size(reason);
    notify_view_altered();
  }
  ThumbnailView::notify_collection_property_set(name, old_value, new_value);
}

// Fills a wedge of a circle that fades from `alpha` at its centre to nothing at `radius`. Angles
// run clockwise on screen, so 0 to M_PI / 2 is the lower right quarter.
void CheckerboardItem::paint_shadow_in_corner(cairo_t* ctx, int x, int y, double shade, int radius, double alpha,
                                              double start_angle, double end_angle) {
  cairo_pattern_t* gradient = cairo_pattern_create_radial(x, y, 0, x, y, radius);
  cairo_pattern_add_color_stop_rgba(gradient, 0, shade, shade, shade, alpha);
  cairo_pattern_add_color_stop_rgba(gradient, 1, shade, shade, shade, 0);
  cairo_set_source(ctx, gradient);
  cairo_move_to(ctx, x, y);
  cairo_arc(ctx, x, y, radius, start_angle, end_angle);
  cairo_close_path(ctx);
  cairo_fill(ctx);
  cairo_pattern_destroy(gradient);
}

// The shadow lies to the right and below, starting `radius` in from the top and left ends. For 100
// x 80 at 10, 10 with radius 4, the bottom strip starts at 14, 90 and is 96 x 4, the right one
// starts at 110, 14 and is 4 x 76. Three corner wedges join and end the strips.
void CheckerboardItem::paint_shadow(cairo_t* ctx, const Dimensions& dim, GdkPoint origin, int radius,
                                    double alpha) {
  int w = dim.width, h = dim.height, ox = origin.x, oy = origin.y;
  cairo_save(ctx);
  paint_shadow_in_corner(ctx, ox + w, oy + radius, 0, radius, alpha, -M_PI / 2, 0);
  paint_shadow_in_corner(ctx, ox + w, oy + h, 0, radius, alpha, 0, M_PI / 2);
  paint_shadow_in_corner(ctx, ox + radius, oy + h, 0, radius, alpha, M_PI / 2, M_PI);

  cairo_pattern_t* bottom = cairo_pattern_create_linear(0, oy + h, 0, oy + h + radius);
  cairo_pattern_add_color_stop_rgba(bottom, 0, 0, 0, 0, alpha);
  cairo_pattern_add_color_stop_rgba(bottom, 1, 0, 0, 0, 0);
  cairo_set_source(ctx, bottom);
  cairo_rectangle(ctx, ox + radius, oy + h, w - radius, radius);
  cairo_fill(ctx);
  cairo_pattern_destroy(bottom);

  cairo_pattern_t* right = cairo_pattern_create_linear(ox + w, 0, ox + w + radius, 0);
  cairo_pattern_add_color_stop_rgba(right, 0, 0, 0, 0, alpha);
  cairo_pattern_add_color_stop_rgba(right, 1, 0, 0, 0, 0);
  cairo_set_source(ctx, right);
  cairo_rectangle(ctx, ox + w, oy + radius, radius, h - radius);
  cairo_fill(ctx);
  cairo_pattern_destroy(right);
  cairo_restore(ctx);
}

// Fills with the colour the caller has set, and fills the whole area, not only the edge. It
// therefore has to come before the image, which covers the middle.
void CheckerboardItem::paint_border(cairo_t* ctx, const Dimensions& object_dimensions, GdkPoint object_origin,
                                    int border_width) {
  if (border_width == 1) {
    cairo_rectangle(ctx, object_origin.x - 1, object_origin.y - 1, object_dimensions.width + 2,
                    object_dimensions.height + 2);
    cairo_fill(ctx);
    return;
  }
  Dimensions dimensions = get_border_dimensions(object_dimensions, border_width);
  GdkPoint origin = get_border_origin(object_origin, border_width);
  // The rounded fill works by clipping: kept to the border, so the image and the next tiles are whole.
  cairo_save(ctx);
  draw_rounded_corners_filled(ctx, dimensions, origin, 0.25);
  cairo_restore(ctx);
}

void CheckerboardItem::paint_image(cairo_t* ctx, GdkPixbuf* pixbuf, GdkPoint origin) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  // Transparent parts let the current colour show through, so this fill has to happen before the
  // image replaces it as the source.
  if (gdk_pixbuf_get_has_alpha(pixbuf)) {
    cairo_rectangle(ctx, origin.x, origin.y, width, height);
    cairo_fill(ctx);
  }
  // The shown image is converted for drawing once, not at every frame.
  if (pixbuf == display_pixbuf_.get()) {
    // Kept until set_display_pixbuf() changes the image.
    if (!display_surface_) display_surface_ = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, nullptr);
    cairo_set_source_surface(ctx, display_surface_, origin.x, origin.y);
  } else {
    gdk_cairo_set_source_pixbuf(ctx, pixbuf, origin.x, origin.y);
  }
  cairo_rectangle(ctx, origin.x, origin.y, width, height);
  cairo_fill(ctx);
}

// Draws from back to front: shadow, selection border, background, image, badge, text and corner
// images, each over the ones before. The outer save and restore keep the colours and line width
// from reaching the next tile.
void CheckerboardItem::paint(cairo_t* ctx, const GdkRGBA& selected_color, const GdkRGBA& text_color,
                             const GdkRGBA* border_color, int scale_factor) {
  const int x = allocation.x, y = allocation.y;
  const GdkPoint origin{x + FRAME_WIDTH, y + FRAME_WIDTH};
  const int w = pixbuf_dim_.width, h = pixbuf_dim_.height;
  const char* badge = nullptr;

  cairo_save(ctx);
  cairo_set_line_width(ctx, FRAME_WIDTH);
  gdk_cairo_set_source_rgba(ctx, &selected_color);
  // paint_shadow() restores the context, so the selection colour is still set for the border
  // below.
  if (border_color) paint_shadow(ctx, pixbuf_dim_, origin, 4, 0.3);
  // The limit is (92 + 360) / 3 = 150: an image whose longer side is 151 gets a border of 3
  // pixels, one of 150 gets 2.
  if (is_selected()) {
    badge = "selection-checked";
    // A third of the smallest and largest thumbnail scales together.
    paint_border(ctx, pixbuf_dim_, origin, std::max(w, h) > (92 + 360) / 3 ? 3 : 2);
  }
  // The background exactly under the image shows only where the image does not cover it.
  const bool covered = display_pixbuf_ && !gdk_pixbuf_get_has_alpha(display_pixbuf_.get()) &&
                       Dimensions::for_pixbuf(display_pixbuf_.get()) == pixbuf_dim_;
  // Needed with no image, a transparent one, or one of another size than the room kept for it. The
  // border colour also stays set, so paint_image() puts it under a transparent image.
  if (border_color && !covered) {
    gdk_cairo_set_source_rgba(ctx, border_color);
    paint_border(ctx, pixbuf_dim_, origin, 0);
  }
  if (display_pixbuf_) paint_image(ctx, display_pixbuf_.get(), origin);
  // The bright state wins over the plain selected badge set above, and shows what a click would
  // do: remove a selected tile or add another.
  if (brightened_ && pixbuf_) badge = is_selected() ? "selection-remove" : "selection-add";

  if (badge) {
    if (PixbufPtr icon = load_badge(badge, scale_factor)) {
      GdkRectangle area = get_selection_button_area();
      cairo_save(ctx);
      // Coordinates are multiplied by the scale that the context is divided by: at scale 2 an x of
      // 10 becomes 20 and lands at 10 again, while the icon's pixels are drawn one to one.
      cairo_scale(ctx, 1.0 / scale_factor, 1.0 / scale_factor);
      gdk_cairo_set_source_pixbuf(ctx, icon.get(), scale_factor * area.x, scale_factor * area.y);
      cairo_paint(ctx);
      cairo_restore(ctx);
    }
  }

  gdk_cairo_set_source_rgba(ctx, &text_color);
  // Starts where recalc_size() put the text: the image, two frame widths and one padding down.
  // Every line then adds its height and a padding, so the last one ends at the bottom of the
  // requested size.
  int text_y = y + h + FRAME_WIDTH * 2 + LABEL_PADDING;
  struct Line {
    CheckerboardItemText* text;
    bool reserved;
    bool visible;
  };
  // The same order as in recalc_size().
  for (auto [text, reserved, visible] : {Line{title_.get(), title_reserved_, title_visible_},
                                         Line{comment_.get(), comment_reserved_, comment_visible_},
                                         Line{subtitle_.get(), subtitle_reserved_, subtitle_visible_}}) {
    if (!visible) continue;
    // A line without its words yet keeps its room, so the lines under it stand where they will stay.
    if (!text && reserved) text_y += CheckerboardItemText::get_one_line_height() + LABEL_PADDING;
    if (!text) continue;
    int height = text->get_height();
    // Remembered for query_tooltip(), which finds the line under the pointer by it.
    text->allocation = GdkRectangle{origin.x, text_y, w, height};
    cairo_move_to(ctx, origin.x, text_y);
    // The layout gets the image's width, so longer text ends in an ellipsis instead of running
    // into the next tile.
    pango_cairo_show_layout(ctx, text->get_pango_layout(w));
    text_y += height + LABEL_PADDING;
  }

  gdk_cairo_set_source_rgba(ctx, &selected_color);
  const int offset = horizontal_trinket_offset_;
  auto paint_trinket = [&](const PixbufPtr& trinket, bool left, bool top) {
    if (!trinket) return;
    int tw = gdk_pixbuf_get_width(trinket.get()), th = gdk_pixbuf_get_height(trinket.get());
    // On the right the image's own width is taken off too: for w 100 and tw 16 it starts 84 pixels
    // into the image, less the offset and the padding.
    int tx = left ? x + FRAME_WIDTH + TRINKET_PADDING + offset : origin.x + w - tw - offset - TRINKET_PADDING;
    int ty = top ? y + FRAME_WIDTH + TRINKET_PADDING : origin.y + h - th - TRINKET_PADDING;
    gdk_cairo_set_source_pixbuf(ctx, trinket.get(), tx, ty);
    cairo_rectangle(ctx, tx, ty, tw, th);
    cairo_fill(ctx);
  };
  // Drawn last, so they lie over the image; a corner without one gives an empty pointer and is
  // passed over.
  paint_trinket(get_bottom_left_trinket(TRINKET_SIZE), true, false);
  paint_trinket(get_top_left_trinket(TRINKET_SIZE), true, true);
  paint_trinket(get_top_right_trinket(TRINKET_SIZE), false, true);
  paint_trinket(get_bottom_right_trinket(TRINKET_SIZE), false, false);
  cairo_restore(ctx);
}

// Gives the full text of the line under the pointer, but only if it was cut short; a line that
// fits has nothing to add. It relies on paint() for both the line's rectangle and the width at
// which the layout was cut.
bool CheckerboardItem::query_tooltip(int x, int y, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
  for (auto [text, visible] : {std::pair{title_.get(), title_visible_}, std::pair{comment_.get(), comment_visible_},
                               std::pair{subtitle_.get(), subtitle_visible_}}) {
    if (!text || !visible || !coord_in_rectangle(x, y, text->allocation)) continue;
    if (!pango_layout_is_ellipsized(text->get_pango_layout())) return false;
    if (text->is_marked_up())
      tooltip->set_markup(text->get_text());
    else
      tooltip->set_text(text->get_text());
    return true;
  }
  return false;
}
