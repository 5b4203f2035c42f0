/*
 * Remembers the measured size of each text so that a view asking again about the same names needs
 * no new Pango layout. Each request goes through find, which checks the widget, the renderer and
 * its settings, then returns the entry for the renderer's current text; the missing parts of that
 * entry are measured with one reused layout. A change of widget, of font or of a property that
 * affects size empties the store. SizedTextRenderer sends the toolkit's size requests here and
 * supplies the toolkit's own measurement for cells that can't be handled this way.
 */
#include "files/src/views/text-sizes.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace Vindle {

namespace {
// Enough for the names of several large folders; beyond it the sizes are measured afresh.
constexpr size_t kMaxKept = 100000;
}  // namespace

// The attribute list belongs to the renderer's settings and not to the watched widget, so unwatch
// leaves it and it is released here.
TextSizes::~TextSizes() {
  unwatch();
  if (setup_.attributes) pango_attr_list_unref(setup_.attributes);
}

void TextSizes::drop_layout() {
  if (layout_) g_object_unref(layout_);
  layout_ = nullptr;
  laid_out_.clear();
  // Marks a layout that has been given nothing yet. lay_out is asked for -1 or a multiple of 1024,
  // so -2 can't be mistaken for a real width.
  laid_out_width_ = -2;
  char_width_ = -1;
}

// Sizes hold for one widget at a time, so a different one empties the store. The widget is kept
// without a reference; the destroy handler forgets it in time.
void TextSizes::watch(Gtk::Widget& widget) {
  if (widget_ == widget.gobj()) return;
  unwatch();
  sizes_.clear();
  widget_ = widget.gobj();
  // An empty font differs from the new widget's description, so the call below drops the old
  // layout and records the font.
  font_.clear();
  on_style_updated();
  auto updated = +[](GtkWidget*, gpointer self) { static_cast<TextSizes*>(self)->on_style_updated(); };
  style_handler_ = g_signal_connect(widget_, "style-updated", G_CALLBACK(updated), this);
  destroy_handler_ = g_signal_connect(widget_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                        static_cast<TextSizes*>(self)->unwatch();
                                      }),
                                      this);
}

void TextSizes::on_style_updated() {
  char* font = pango_font_description_to_string(pango_context_get_font_description(gtk_widget_get_pango_context(widget_)));
  // A style update that leaves the font alone keeps every size. Only a different description makes
  // the kept sizes and the layout stale.
  if (font_ != font) {
    sizes_.clear();
    drop_layout();
    font_ = font;
  }
  g_free(font);
}

void TextSizes::unwatch() {
  if (!widget_) return;
  g_signal_handler_disconnect(widget_, style_handler_);
  g_signal_handler_disconnect(widget_, destroy_handler_);
  widget_ = nullptr;
  sizes_.clear();
  drop_layout();
}

namespace {

// What a view sets on its renderers for every item, none of which changes a text's size.
bool takes_no_room(const char* property) {
  static const char* const kNames[] = {
      g_intern_static_string("text"),
      g_intern_static_string("file"),
      g_intern_static_string("background"),
      g_intern_static_string("cell-background"),
      g_intern_static_string("cell-background-rgba"),
      g_intern_static_string("cell-background-set"),
      g_intern_static_string("foreground"),
      g_intern_static_string("foreground-rgba"),
      g_intern_static_string("foreground-set"),
      g_intern_static_string("background-rgba"),
      g_intern_static_string("background-set"),
      g_intern_static_string("background-gdk"),
      g_intern_static_string("foreground-gdk"),
      g_intern_static_string("cell-background-gdk"),
      g_intern_static_string("editable"),
      g_intern_static_string("editable-set"),
      g_intern_static_string("sensitive"),
      g_intern_static_string("visible"),
      g_intern_static_string("mode"),
      g_intern_static_string("is-expanded"),
      g_intern_static_string("is-expander"),
      g_intern_static_string("zoom-level"),
      g_intern_static_string("follow-state"),
      g_intern_static_string("xalign"),
      g_intern_static_string("yalign"),
  };
  // Property names are interned: the same text is the same pointer.
  for (const char* name : kNames)
    if (name == property) return true;
  return false;
}

}  // namespace

// Listens for property changes on the renderer being measured. Any property outside the list above
// empties the store and has the settings read again at the next find, so several changes in a row
// cost one reading.
void TextSizes::follow(GtkCellRenderer* renderer) {
  if (followed_ == renderer) return;
  followed_ = renderer;
  setup_changed_ = true;
  g_signal_connect(renderer, "notify", G_CALLBACK(+[](GObject*, GParamSpec* property, gpointer self) {
                     if (takes_no_room(property->name)) return;
                     auto* sizes = static_cast<TextSizes*>(self);
                     sizes->sizes_.clear();
                     sizes->setup_changed_ = true;
                   }),
                   this);
}

// Takes over the renderer's settings that affect size, so that measuring a text needs no further
// property reads. Strings, font and attributes come back from g_object_get as the caller's own and
// are released at the end.
void TextSizes::read_setup(GtkCellRenderer* renderer) {
  if (setup_.attributes) pango_attr_list_unref(setup_.attributes);
  setup_ = {};
  char* placeholder = nullptr;
  PangoAttrList* extra = nullptr;
  PangoFontDescription* font = nullptr;
  gboolean ellipsize_set = FALSE, scale_set = FALSE, language_set = FALSE, underline_set = FALSE,
           rise_set = FALSE, single = FALSE, align_set = FALSE;
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  PangoUnderline underline = PANGO_UNDERLINE_NONE;
  PangoAlignment align = PANGO_ALIGN_LEFT;
  PangoWrapMode wrap_mode = PANGO_WRAP_CHAR;
  double scale = 1.0;
  char* language = nullptr;
  int rise = 0;
  g_object_get(renderer, "placeholder-text", &placeholder, "attributes", &extra, "font-desc", &font,
               "ellipsize", &ellipsize, "ellipsize-set", &ellipsize_set, "scale", &scale, "scale-set",
               &scale_set, "language", &language, "language-set", &language_set, "underline", &underline,
               "underline-set", &underline_set, "rise", &rise, "rise-set", &rise_set, "single-paragraph-mode",
               &single, "wrap-width", &setup_.wrap_width, "wrap-mode", &wrap_mode, "width-chars",
               &setup_.width_chars, "max-width-chars", &max_width_chars_, "alignment", &align, "align-set",
               &align_set, nullptr);
  gtk_cell_renderer_get_padding(renderer, &setup_.xpad, &setup_.ypad);
  // The toolkit's cell may show its placeholder instead of the text: left to it.
  setup_.own = !placeholder || !*placeholder;
  setup_.wrap_mode = wrap_mode;
  // The mode counts only while its "-set" flag is on, as with the scale, language, underline and
  // rise below.
  setup_.ellipsize = ellipsize_set ? ellipsize : PANGO_ELLIPSIZE_NONE;
  setup_.single_paragraph = single;
  setup_.align_set = align_set;
  setup_.align = align;
  // The attributes that take room, in the toolkit's order.
  PangoAttrList* list = extra ? pango_attr_list_copy(extra) : pango_attr_list_new();
  // Each attribute covers the whole text, whatever its length, and belongs to the list once
  // inserted. It goes in after those with the same start, so the order of the calls below matters.
  auto add = [list](PangoAttribute* attribute) {
    attribute->start_index = 0;
    attribute->end_index = G_MAXINT;
    pango_attr_list_insert(list, attribute);
  };
  if (font) add(pango_attr_font_desc_new(font));
  if (scale_set && scale != 1.0) add(pango_attr_scale_new(scale));
  if (language_set) add(pango_attr_language_new(pango_language_from_string(language)));
  if (underline_set && underline != PANGO_UNDERLINE_NONE) add(pango_attr_underline_new(underline));
  if (rise_set) add(pango_attr_rise_new(rise));
  setup_.attributes = list;
  g_free(placeholder);
  g_free(language);
  if (extra) pango_attr_list_unref(extra);
  if (font) pango_font_description_free(font);
  // The old layout was built with the previous attributes and modes, so lay_out has to make a new
  // one.
  drop_layout();
}

// Returns the entry for the renderer's text, adding an unmeasured one if there is none. It also
// sets text_, which lay_out reads, so a measurement must follow the find for the same text. The
// reference lasts only until the store is emptied.
TextSizes::Sizes& TextSizes::find(const Gtk::CellRendererText& renderer, Gtk::Widget& widget) {
  watch(widget);
  auto& r = const_cast<Gtk::CellRendererText&>(renderer);
  follow(GTK_CELL_RENDERER(r.gobj()));
  if (setup_changed_) {
    setup_changed_ = false;
    read_setup(GTK_CELL_RENDERER(r.gobj()));
  }
  // Done before the lookup, since clearing afterwards would destroy the entry being returned. With
  // 100001 texts kept, the next call starts from nothing.
  if (sizes_.size() > kMaxKept) sizes_.clear();
  char* text = nullptr;
  g_object_get(r.gobj(), "text", &text, nullptr);
  text_ = text ? text : "";
  g_free(text);
  return sizes_[text_];
}

// Returns the shared layout holding text_ at the given width in Pango units, or -1 for no limit.
// It stays owned here, and the next call may change it, so callers read their numbers at once.
PangoLayout* TextSizes::lay_out(Gtk::Widget& widget, int width) {
  PangoContext* context = widget.get_pango_context()->gobj();
  if (layout_ && pango_layout_get_context(layout_) != context) drop_layout();
  if (!layout_) {
    layout_ = pango_layout_new(context);
    context_serial_ = pango_context_get_serial(context);
    pango_layout_set_attributes(layout_, setup_.attributes);
    pango_layout_set_single_paragraph_mode(layout_, setup_.single_paragraph);
    pango_layout_set_ellipsize(layout_, setup_.ellipsize);
    pango_layout_set_wrap(layout_, setup_.wrap_width != -1 ? setup_.wrap_mode : PANGO_WRAP_CHAR);
  } else if (pango_context_get_serial(context) != context_serial_) {
    pango_layout_context_changed(layout_);
    context_serial_ = pango_context_get_serial(context);
  }
  // As the toolkit aligns; it moves no line of an unwrapped layout, but may a wrapped one's.
  const PangoAlignment align = setup_.align_set                              ? setup_.align
                               : widget.get_direction() == Gtk::TEXT_DIR_RTL ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT;
  if (pango_layout_get_alignment(layout_) != align) pango_layout_set_alignment(layout_, align);
  // After drop_layout the remembered text is empty, which would match an empty name, so the -2
  // mark forces the first setting.
  if (laid_out_ != text_ || laid_out_width_ == -2) {
    pango_layout_set_text(layout_, text_.data(), static_cast<int>(text_.size()));
    laid_out_ = text_;
  }
  if (laid_out_width_ != width) {
    pango_layout_set_width(layout_, width);
    laid_out_width_ = width;
  }
  return layout_;
}

// In Pango units, worked out on first need and kept until drop_layout, since it depends on the
// font.
int TextSizes::char_width(Gtk::Widget& widget) {
  if (char_width_ < 0) {
    PangoContext* context = widget.get_pango_context()->gobj();
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context, pango_context_get_font_description(context), pango_context_get_language(context));
    char_width_ = pango_font_metrics_get_approximate_char_width(metrics);
    pango_font_metrics_unref(metrics);
  }
  return char_width_;
}

// The toolkit's rules for a text cell's width: a wrapped text's minimum is its wrap width, an
// ellipsized one's about three characters, each within the limits in characters.
void TextSizes::measure_width(Gtk::Widget& widget, Sizes& s) {
  PangoRectangle rect;
  PangoLayout* layout = lay_out(widget, -1);
  pango_layout_get_extents(layout, nullptr, &rect);
  int height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  // The width stays in Pango units, for the exact comparison in measure_height, while the height
  // is in pixels.
  s.unwrapped = {rect.x, rect.width, height};
  const int text_width = PANGO_PIXELS_CEIL(rect.width), xpad = setup_.xpad;
  const bool ellipsized = setup_.ellipsize != PANGO_ELLIPSIZE_NONE;
  int min_width = 0, nat_width = 0;
  // An ellipsized text 200 pixels wide, with characters of 7 and padding 2, has a minimum of 4 +
  // min(200, 7 * 3) = 25 and a natural width of 204.
  if (ellipsized || setup_.width_chars > 0)
    min_width = xpad * 2 + std::min(text_width, PANGO_PIXELS(char_width(widget)) *
                                                    std::max(setup_.width_chars, ellipsized ? 3 : 0));
  else if (setup_.wrap_width > -1)
    min_width = xpad * 2 + rect.x + std::min(text_width, setup_.wrap_width);
  else
    min_width = xpad * 2 + rect.x + text_width;
  if (setup_.width_chars > 0)
    nat_width = xpad * 2 + std::max(PANGO_PIXELS(char_width(widget)) * setup_.width_chars, text_width);
  else
    nat_width = xpad * 2 + text_width;
  // Raised before the limit below is applied to both, so the minimum can't end up above the
  // natural width.
  nat_width = std::max(nat_width, min_width);
  if (max_width_chars_ > 0) {
    // With a limit of 10 characters of 7 pixels and padding 2, both widths stop at 74.
    const int max_width = xpad * 2 + PANGO_PIXELS(char_width(widget)) * max_width_chars_;
    min_width = std::min(min_width, max_width);
    nat_width = std::min(nat_width, max_width);
  }
  s.min_width = min_width;
  s.nat_width = nat_width;
}

// Needs the unwrapped size from measure_width. In a cell 104 wide with padding 2 there is room for
// 102400 units: a text of 92160 keeps its unwrapped height, and one of 110000 is laid out again at
// that width.
void TextSizes::measure_height(Gtk::Widget& widget, const Sizes& s, int width, Height& h) {
  const int wrap_at = (width - setup_.xpad * 2) * PANGO_SCALE;
  int height = s.unwrapped.height;
  // A text that fits is neither wrapped nor ellipsized: its height is the unwrapped one.
  if (wrap_at < 0 || wrap_at < s.unwrapped.width)
    pango_layout_get_pixel_size(lay_out(widget, wrap_at), nullptr, &height);
  h.minimum = h.natural = height + setup_.ypad * 2;
  h.for_width = width;
}

void TextSizes::width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int& minimum, int& natural,
                      const MeasureWidth& measure) {
  Sizes& s = find(renderer, widget);
  // A negative minimum marks an entry not measured yet.
  if (s.min_width < 0) {
    if (setup_.own)
      measure_width(widget, s);
    else
      measure(s.min_width, s.nat_width);
  }
  minimum = s.min_width;
  natural = s.nat_width;
}

void TextSizes::height_for_width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int width,
                                 int& minimum, int& natural, const MeasureWidth& toolkit_width,
                                 const MeasureHeight& toolkit_height) {
  Sizes& s = find(renderer, widget);
  // The natural width and the unwrapped size are needed below, so the width is measured first even
  // if only a height was asked for.
  if (s.min_width < 0) {
    if (setup_.own)
      measure_width(widget, s);
    else
      toolkit_width(s.min_width, s.nat_width);
  }
  const auto measure = [&](Height& h) {
    if (setup_.own) {
      measure_height(widget, s, width, h);
    } else {
      toolkit_height(width, h.minimum, h.natural);
      h.for_width = width;
    }
  };
  // A limit in characters can make the natural width narrower than the text.
  const bool fits = max_width_chars_ <= 0 && width >= s.nat_width;
  Height* h = nullptr;
  if (fits) {
    h = &s.fitting;
    if (h->minimum < 0) measure(*h);
  } else {
    for (auto& kept : s.heights)
      if (kept.minimum >= 0 && kept.for_width == width) h = &kept;
  }
  if (!h) {
    h = &s.heights[s.next];
    // The slots are filled in turn, so a new width replaces the one stored longest ago.
    s.next = (s.next + 1) % kWidthsKept;
    measure(*h);
  }
  minimum = h->minimum;
  natural = h->natural;
}

// Answers only from what is already kept, for any text and not just the renderer's current one. It
// measures nothing and adds no entry; on false the outputs are untouched and the caller has to
// measure the usual way.
bool TextSizes::known(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, const std::string& text,
                      int width, int& min_width, int& height) const {
  if (widget_ != widget.gobj() || setup_changed_ ||
      followed_ != GTK_CELL_RENDERER(const_cast<Gtk::CellRendererText&>(renderer).gobj()))
    return false;
  const auto found = sizes_.find(text);
  if (found == sizes_.end() || found->second.min_width < 0) return false;
  const Sizes& s = found->second;
  const Height* h = nullptr;
  // The same choice as in height_for_width, which fills these entries; the two must stay in step
  // or sizes would be missed here.
  if (max_width_chars_ <= 0 && width >= s.nat_width) {
    if (s.fitting.minimum >= 0) h = &s.fitting;
  } else {
    for (const auto& kept : s.heights)
      if (kept.minimum >= 0 && kept.for_width == width) h = &kept;
  }
  if (!h) return false;
  min_width = s.min_width;
  height = h->natural;
  return true;
}

// The type name given here counts only for an object of this very class: the base is virtual, so a
// derived renderer names its own type.
SizedTextRenderer::SizedTextRenderer() : Glib::ObjectBase("VindleSizedTextRenderer"), Gtk::CellRendererText() {}

void SizedTextRenderer::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  // Comes before the lookup because a subclass may set properties here, such as a fixed height,
  // and the notification would empty the store under an entry in use.
  prepare_measure(widget);
  // The base class is named explicitly; a plain call would come back to this override.
  sizes_.width(*this, widget, minimum, natural, [&](int& min, int& nat) {
    Gtk::CellRendererText::get_preferred_width_vfunc(widget, min, nat);
  });
}

void SizedTextRenderer::get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum,
                                                             int& natural) const {
  prepare_measure(widget);
  sizes_.height_for_width(
      *this, widget, width, minimum, natural,
      [&](int& min, int& nat) { Gtk::CellRendererText::get_preferred_width_vfunc(widget, min, nat); },
      [&](int w, int& min, int& nat) { Gtk::CellRendererText::get_preferred_height_for_width_vfunc(widget, w, min, nat); });
}

// With no width given, the height is the one at the minimum width, where a wrapped text is at its
// tallest.
void SizedTextRenderer::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  int min_width = 0, nat_width = 0;
  get_preferred_width_vfunc(widget, min_width, nat_width);
  get_preferred_height_for_width_vfunc(widget, min_width, minimum, natural);
}

}  // namespace Vindle
