#include "platform/files-core/gtk/eel-gdk-pixbuf-extensions.h"

#include <algorithm>
#include <cmath>

namespace Eel {
namespace {

// Walks every pixel of an 8-bit RGB(A) copy of `source`.
template <class Fn>
Glib::RefPtr<Gdk::Pixbuf> transformed(const Glib::RefPtr<Gdk::Pixbuf>& source, bool want_alpha, Fn fn) {
  if (!source) return {};
  Glib::RefPtr<Gdk::Pixbuf> out =
      want_alpha && !source->get_has_alpha() ? source->add_alpha(false, 0, 0, 0) : source->copy();
  const int channels = out->get_n_channels();
  const bool alpha = out->get_has_alpha();
  const int stride = out->get_rowstride();
  guint8* pixels = out->get_pixels();
  for (int y = 0; y < out->get_height(); ++y) {
    guint8* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < out->get_width(); ++x, p += channels) fn(p, alpha ? p + 3 : nullptr);
  }
  return out;
}

guint8 clamp8(int v) { return static_cast<guint8>(std::clamp(v, 0, 255)); }

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> gdk_pixbuf_lucent(const Glib::RefPtr<Gdk::Pixbuf>& source, unsigned percent) {
  const unsigned keep = std::min(percent, 100u);
  return transformed(source, true, [keep](guint8*, guint8* a) { *a = static_cast<guint8>((*a * keep + 50) / 100); });
}

Glib::RefPtr<Gdk::Pixbuf> create_colorized_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& source, const Gdk::RGBA& color) {
  const int scale[3] = {static_cast<int>(std::lround(color.get_red() * 255)),
                        static_cast<int>(std::lround(color.get_green() * 255)),
                        static_cast<int>(std::lround(color.get_blue() * 255))};
  return transformed(source, false, [&scale](guint8* p, guint8*) {
    for (int c = 0; c < 3; ++c) p[c] = clamp8((p[c] * scale[c] + 127) / 255);
  });
}

Glib::RefPtr<Gdk::Pixbuf> create_spotlight_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& source) {
  // Dark channels gain as much as light ones do in absolute terms, light ones a little more, so
  // the lift shows on every colour without washing white out.
  return transformed(source, false, [](guint8* p, guint8*) {
    for (int c = 0; c < 3; ++c) p[c] = clamp8(p[c] + 24 + (p[c] >> 3));
  });
}

}  // namespace Eel
