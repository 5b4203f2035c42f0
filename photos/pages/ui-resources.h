#pragma once
// What many screens share besides texts: the UI definition files (a compiled-in resource bundle), the
// star and flag badges of thumbnail tiles, the program's own icons with their caches, the icon theme
// that finds them, and the badge of videos that cannot be decoded. Main loop only, except the video
// badge, which video preview workers ask for too. The icon files are those of "icons" in the
// program's resources folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>

#include "photos/imaging/pixbuf-ptr.h"
#include "photos/model/rating.h"

namespace UiResources {

// The resource path of the UI file of that name ("collection.ui"); the bundle is registered first.
std::string get_ui(const std::string& name);

// The default icon theme, which also searches the program's icon folder. The folder joins the theme's
// search path once, however often this is called.
GtkIconTheme* get_icon_theme_engine();

// The stars of a rating on a dark strip, n stars of `scale` pixels side by side; null outside one to
// five stars or when the star icon cannot be loaded (tried again next time). Kept per rating and scale.
PixbufPtr get_rating_trinket(Rating rating, int scale);
// The 20 x 20 flag badge; null when its icon cannot be loaded (tried again next time).
PixbufPtr get_flag_trinket();

// An image of the icon folder, shrunk to `size` on its longest side when `size` is above 0; null,
// with a critical message, when it cannot be read.
PixbufPtr load_icon(const std::string& name, int size);
// The same through the full-size and scaled caches.
PixbufPtr get_icon(const std::string& name, int size);
// Test-only: the number of scaled images kept.
size_t internal_scaled_icon_count();

// Loaded once from "noninterpretable-video.png" of the icon folder; a failure ends the program.
PixbufPtr get_noninterpretable_badge_pixbuf();

}  // namespace UiResources
