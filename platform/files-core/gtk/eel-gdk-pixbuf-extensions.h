#pragma once
// Picture effects for icons: see-through copies for cut and hidden items, a tint for selected ones
// and a lighter copy under the pointer. Each returns a new picture and leaves the source alone.
#include <gdkmm/pixbuf.h>
#include <gdkmm/rgba.h>

namespace Eel {

// A copy whose every pixel keeps `percent` of its opacity (0..100; a picture without an alpha
// channel gets one). Cut items are drawn at 50 %, hidden ones at 75 %.
Glib::RefPtr<Gdk::Pixbuf> gdk_pixbuf_lucent(const Glib::RefPtr<Gdk::Pixbuf>& source, unsigned percent);
// A copy with each colour channel scaled by `color`'s (white leaves it unchanged); opacity is kept.
Glib::RefPtr<Gdk::Pixbuf> create_colorized_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& source, const Gdk::RGBA& color);
// A lighter copy: every colour channel raised, capped at full; opacity is kept.
Glib::RefPtr<Gdk::Pixbuf> create_spotlight_pixbuf(const Glib::RefPtr<Gdk::Pixbuf>& source);

}  // namespace Eel
