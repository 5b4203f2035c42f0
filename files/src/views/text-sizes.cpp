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
  auto drop = +[](GtkWidget*, gpointer self) { static_cast<TextSizes*>(self)->sizes_.clear(); };
  style_handler_ = g_signal_connect(widget_, "style-updated", G_CALLBACK(drop), this);
  destroy_handler_ = g_signal_connect(widget_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                        static_cast<TextSizes*>(self)->unwatch();
                                      }),
                                      this);
}

void TextSizes::unwatch() {
  if (!widget_) return;
  g_signal_handler_disconnect(widget_, style_handler_);
  g_signal_handler_disconnect(widget_, destroy_handler_);
  widget_ = nullptr;
  sizes_.clear();
}

void TextSizes::follow(GtkCellRenderer* renderer) {
  if (followed_ == renderer) return;
  followed_ = renderer;
  setup_changed_ = true;
  for (const char* name : {"wrap-width", "wrap-mode", "ellipsize", "width-chars", "max-width-chars", "xpad", "ypad",
                           "scale"}) {
    const std::string signal = std::string("notify::") + name;
    g_signal_connect(renderer, signal.c_str(), G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       static_cast<TextSizes*>(self)->setup_changed_ = true;
                     }),
                     this);
  }
}

TextSizes::Sizes& TextSizes::find(const Gtk::CellRendererText& renderer, Gtk::Widget& widget) {
  watch(widget);
  auto& r = const_cast<Gtk::CellRendererText&>(renderer);
  follow(GTK_CELL_RENDERER(r.gobj()));
  if (setup_changed_) {
    setup_changed_ = false;
    int xpad = 0, ypad = 0;
    renderer.get_padding(xpad, ypad);
    const Setup now{r.property_wrap_width().get_value(), static_cast<int>(r.property_wrap_mode().get_value()),
                    static_cast<int>(r.property_ellipsize().get_value()), r.property_width_chars().get_value(),
                    r.property_max_width_chars().get_value(), xpad, ypad, r.property_scale().get_value()};
    if (!(now == setup_)) {
      sizes_.clear();
      setup_ = now;
    }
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
  const bool fits = setup_.max_width_chars <= 0 && width >= s.nat_width;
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
  sizes_.width(*this, widget, minimum, natural, [&](int& min, int& nat) {
    Gtk::CellRendererText::get_preferred_width_vfunc(widget, min, nat);
  });
}

void SizedTextRenderer::get_preferred_height_for_width_vfunc(Gtk::Widget& widget, int width, int& minimum,
                                                             int& natural) const {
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
