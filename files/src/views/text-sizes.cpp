#include "files/src/views/text-sizes.h"

#include <gtk/gtk.h>

namespace Vindle {

namespace {
// Enough for the names of several large folders; beyond it the sizes are measured afresh.
constexpr size_t kMaxKept = 100000;
}  // namespace

TextSizes::~TextSizes() { unwatch(); }

void TextSizes::watch(Gtk::Widget& widget) {
  if (widget_ == widget.gobj()) return;
  unwatch();
  sizes_.clear();
  widget_ = widget.gobj();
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
  if (font_ != font) {
    sizes_.clear();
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
}

namespace {

// What a view sets on its renderers for every item, none of which changes a text's size.
bool takes_no_room(const char* property) {
  static const char* const kNames[] = {
      g_intern_static_string("text"),        g_intern_static_string("file"),
      g_intern_static_string("background"),  g_intern_static_string("cell-background"),
      g_intern_static_string("cell-background-rgba"), g_intern_static_string("cell-background-set"),
      g_intern_static_string("foreground"),  g_intern_static_string("foreground-rgba"),
      g_intern_static_string("foreground-set"), g_intern_static_string("background-rgba"),
      g_intern_static_string("background-set"), g_intern_static_string("editable"),
      g_intern_static_string("editable-set"), g_intern_static_string("sensitive"),
      g_intern_static_string("visible"),     g_intern_static_string("mode"),
      g_intern_static_string("is-expanded"), g_intern_static_string("is-expander"),
      g_intern_static_string("zoom-level"),  g_intern_static_string("follow-state"),
      g_intern_static_string("xalign"),      g_intern_static_string("yalign"),
  };
  // Property names are interned: the same text is the same pointer.
  for (const char* name : kNames)
    if (name == property) return true;
  return false;
}

}  // namespace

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

TextSizes::Sizes& TextSizes::find(const Gtk::CellRendererText& renderer, Gtk::Widget& widget) {
  watch(widget);
  auto& r = const_cast<Gtk::CellRendererText&>(renderer);
  follow(GTK_CELL_RENDERER(r.gobj()));
  if (setup_changed_) {
    setup_changed_ = false;
    max_width_chars_ = r.property_max_width_chars().get_value();
  }
  if (sizes_.size() > kMaxKept) sizes_.clear();
  char* text = nullptr;
  g_object_get(r.gobj(), "text", &text, nullptr);
  Sizes& found = sizes_[text ? text : ""];
  g_free(text);
  return found;
}

void TextSizes::width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int& minimum, int& natural,
                      const MeasureWidth& measure) {
  Sizes& s = find(renderer, widget);
  if (s.min_width < 0) measure(s.min_width, s.nat_width);
  minimum = s.min_width;
  natural = s.nat_width;
}

void TextSizes::height_for_width(const Gtk::CellRendererText& renderer, Gtk::Widget& widget, int width,
                                 int& minimum, int& natural, const MeasureWidth& measure_width,
                                 const MeasureHeight& measure) {
  Sizes& s = find(renderer, widget);
  if (s.min_width < 0) measure_width(s.min_width, s.nat_width);
  // A limit in characters can make the natural width narrower than the text.
  const bool fits = max_width_chars_ <= 0 && width >= s.nat_width;
  Height* h = nullptr;
  if (fits) {
    h = &s.fitting;
    if (h->minimum < 0) {
      measure(width, h->minimum, h->natural);
      h->for_width = width;
    }
  } else {
    for (auto& kept : s.heights)
      if (kept.minimum >= 0 && kept.for_width == width) h = &kept;
  }
  if (!h) {
    h = &s.heights[s.next];
    s.next = (s.next + 1) % kWidthsKept;
    measure(width, h->minimum, h->natural);
    h->for_width = width;
  }
  minimum = h->minimum;
  natural = h->natural;
}

SizedTextRenderer::SizedTextRenderer() : Glib::ObjectBase("VindleSizedTextRenderer"), Gtk::CellRendererText() {}

void SizedTextRenderer::get_preferred_width_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  prepare_measure(widget);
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

void SizedTextRenderer::get_preferred_height_vfunc(Gtk::Widget& widget, int& minimum, int& natural) const {
  int min_width = 0, nat_width = 0;
  get_preferred_width_vfunc(widget, min_width, nat_width);
  get_preferred_height_for_width_vfunc(widget, min_width, minimum, natural);
}

}  // namespace Vindle
