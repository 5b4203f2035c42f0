#include "files/src/views/pixbuf-effects.h"

#include <algorithm>
#include <functional>

namespace Vindle::PixbufEffects {

namespace {

// A copy with an alpha channel, every pixel passed through `f` (RGBA in place).
GdkPixbuf* map_pixels(GdkPixbuf* source, const std::function<void(guchar*)>& f) {
  GdkPixbuf* out = gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
  if (!out) return nullptr;
  int w = gdk_pixbuf_get_width(out), h = gdk_pixbuf_get_height(out), stride = gdk_pixbuf_get_rowstride(out);
  guchar* pixels = gdk_pixbuf_get_pixels(out);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f(pixels + y * stride + x * 4);
  return out;
}

}  // namespace

GdkPixbuf* lucent(GdkPixbuf* source, int percent) {
  percent = std::clamp(percent, 0, 100);
  return map_pixels(source, [percent](guchar* p) { p[3] = static_cast<guchar>(p[3] * percent / 100); });
}

GdkPixbuf* colorize(GdkPixbuf* source, int red, int green, int blue) {
  return map_pixels(source, [=](guchar* p) {
    p[0] = static_cast<guchar>(p[0] * red / 255);
    p[1] = static_cast<guchar>(p[1] * green / 255);
    p[2] = static_cast<guchar>(p[2] * blue / 255);
  });
}

GdkPixbuf* spotlight(GdkPixbuf* source) {
  // Each channel lifted by a part of itself, so dark pixels stay dark and nothing clips to white.
  return map_pixels(source, [](guchar* p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<guchar>(std::min(255, p[c] + (p[c] >> 3) + 24));
  });
}

}  // namespace Vindle::PixbufEffects
