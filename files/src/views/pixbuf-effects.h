#pragma once
// The image effects the cell renderers apply to icons: each returns a new picture.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace Vindle::PixbufEffects {

// The picture at `percent` % of its opacity.
GdkPixbuf* lucent(GdkPixbuf* source, int percent);
// The picture's colours multiplied by `red`, `green`, `blue` (0..255 each): the selection tint.
GdkPixbuf* colorize(GdkPixbuf* source, int red, int green, int blue);
// The picture brightened: what the pointer is over.
GdkPixbuf* spotlight(GdkPixbuf* source);

}  // namespace Vindle::PixbufEffects
