#pragma once
// Recolours a small template icon to the desktop theme: the template's six colours, ranked from
// darkest to lightest, become the six shades of the theme's background colour of the same rank. Main
// loop only.
#include <gdk/gdk.h>

#include <array>
#include <optional>
#include <string>

#include "photos/imaging/pixbuf-ptr.h"

class ThemeLoader {
 public:
  struct Shade {
    guint8 red, green, blue;
    bool operator==(const Shade&) const = default;
  };
  // Index 0 the darkest.
  using Palette = std::array<Shade, 6>;

  // A copy of the program's icon of that name, recoloured; the template's own colours when the theme
  // names no background colour or the icon has not six colours, null when it cannot be read.
  static PixbufPtr load_icon(const std::string& source_basename);

  // The six shades of a background colour.
  static Palette build_palette(const GdkRGBA& background);
  // The theme's background colour; none when the theme names none (GTK 3.24's colour table is empty).
  static std::optional<GdkRGBA> theme_background();
  // In place; false, leaving the pixels as they are, when they have not exactly six colours.
  static bool recolor(GdkPixbuf* pixbuf, const Palette& palette);
};
