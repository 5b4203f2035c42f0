/*
 * Builds the small images that screens overlay or show, and keeps most of them in function-local
 * statics so that repeated requests skip the theme lookup, the drawing or the file read. Star and
 * flag badges go from the icon theme through a cairo surface to a pixbuf, while named icons are
 * read from the icon folder and then scaled. The caches have no lock and no eviction, so they grow
 * with each new combination of name, rating and size; only the video badge is guarded for
 * concurrent callers.
 */
#include "photos/pages/ui-resources.h"

#include <cairo.h>
#include <gio/gio.h>

#include <map>
#include <mutex>
#include <vector>

#include "common/log.h"
#include "common/printf.h"
#include "photos/imaging/image-utilities.h"
#include "photos/main/app-dirs.h"

extern "C" GResource* photos_ui_get_resource(void);

namespace {

std::string icons_dir() { return AppDirs::get_resources_dir()->get_child("icons")->get_path(); }

struct RatingTrinket {
  int rating;
  int scale;
  PixbufPtr pixbuf;
};

std::vector<RatingTrinket>& rating_trinkets() {
  static std::vector<RatingTrinket> cache;
  return cache;
}

PixbufPtr& flag_trinket() {
  static PixbufPtr flag;
  return flag;
}

std::map<std::string, PixbufPtr>& icon_cache() {
  static std::map<std::string, PixbufPtr> cache;
  return cache;
}

std::map<std::string, PixbufPtr>& scaled_icon_cache() {
  static std::map<std::string, PixbufPtr> cache;
  return cache;
}

// An icon of the theme forced to `size` pixels; null when the theme has none.
PixbufPtr theme_icon(const char* name, int size) {
  // The error must start as null for GLib to fill it in; its text is dropped because a null pixbuf
  // already tells the callers of the failure.
  GError* error = nullptr;
  GdkPixbuf* icon = gtk_icon_theme_load_icon(UiResources::get_icon_theme_engine(), name, size,
                                             GTK_ICON_LOOKUP_FORCE_SIZE, &error);
  if (error) g_error_free(error);
  return PixbufPtr::adopt(icon);
}

// A surface of the size filled with black at the alpha, the icon painted at the positions, as a pixbuf.
PixbufPtr draw_badge(int width, int height, double alpha, GdkPixbuf* icon, const std::vector<std::pair<int, int>>& at) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // A new ARGB32 surface is fully transparent, so painting black over it leaves exactly this alpha
  // as the background.
  cairo_set_source_rgba(cr, 0, 0, 0, alpha);
  cairo_paint(cr);
  for (const auto& [x, y] : at) {
    gdk_cairo_set_source_pixbuf(cr, icon, x, y);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  // The pixels are copied into a new pixbuf, which is why the surface can be destroyed right
  // after.
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  cairo_surface_destroy(surface);
  return pixbuf;
}

}  // namespace

namespace UiResources {

std::string get_ui(const std::string& name) {
  // Naming the bundle keeps it linked in from the static library, which registers it on load.
  (void)photos_ui_get_resource();
  return "/org/halcyra/photos/ui/" + name;
}

GtkIconTheme* get_icon_theme_engine() {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  // Without the program's folders (a widget shown on its own) there are no icons of its own to add.
  if (!AppDirs::get_resources_dir()) return theme;
  const std::string dir = icons_dir();
  gchar** path = nullptr;
  gint count = 0;
  // GTK returns a newly allocated, null-terminated array here, which has to be freed with all its
  // strings.
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = dir == path[i];
  g_strfreev(path);
  // Appending on every call would grow the path, and the theme's lookups, without bound.
  if (!present) gtk_icon_theme_append_search_path(theme, dir.c_str());
  return theme;
}

PixbufPtr get_rating_trinket(Rating rating, int scale) {
  const int n = static_cast<int>(rating);
  if (n < 1 || n > 5) return {};
  for (const auto& trinket : rating_trinkets())
    if (trinket.rating == n && trinket.scale == scale) return trinket.pixbuf;
  PixbufPtr star = theme_icon("starred-symbolic", scale);
  if (!star) return {};
  std::vector<std::pair<int, int>> at;
  // Rating 3 at scale 16 places stars at x = 0, 16 and 32, on a strip of 48 x 16 pixels.
  for (int i = 0; i < n; ++i) at.emplace_back(i * scale, 0);
  PixbufPtr badge = draw_badge(n * scale, scale, 0.8, star.get(), at);
  rating_trinkets().push_back({n, scale, badge});
  return badge;
}

PixbufPtr get_flag_trinket() {
  if (flag_trinket()) return flag_trinket();
  PixbufPtr flag = theme_icon("edit-flag", 16);
  if (!flag) return {};
  // The 16-pixel icon at (2, 2) leaves a border of two pixels on every side: 2 + 16 + 2 = 20.
  flag_trinket() = draw_badge(20, 20, 0.35, flag.get(), {{2, 2}});
  return flag_trinket();
}

PixbufPtr load_icon(const std::string& name, int size) {
  GError* error = nullptr;
  const std::string path = icons_dir() + "/" + name;
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    HLOG_CRITICAL("Unable to load icon %s: %s", name.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
    return {};
  }
  return size > 0 ? scale_pixbuf(pixbuf.get(), size, GDK_INTERP_BILINEAR, false) : pixbuf;
}

PixbufPtr get_icon(const std::string& name, int size) {
  // Size 24 of "a.png" has the key "a.png-24". Size 0 gives "a.png-0", which is never stored, so
  // such a request falls through to the full-size cache.
  const std::string key = Halcyra::format("%s-%d", name.c_str(), size);
  if (auto found = scaled_icon_cache().find(key); found != scaled_icon_cache().end()) return found->second;
  PixbufPtr full;
  if (auto found = icon_cache().find(name); found != icon_cache().end()) {
    full = found->second;
  } else {
    full = load_icon(name, 0);
    if (!full) return {};
    // Keeping the unscaled image means that a second size of the same icon is scaled from memory.
    // A failed load returns before this, so the next call tries the file again.
    icon_cache()[name] = full;
  }
  if (size < 1) return full;
  PixbufPtr scaled = scale_pixbuf(full.get(), size, GDK_INTERP_BILINEAR, false);
  scaled_icon_cache()[key] = scaled;
  return scaled;
}

size_t internal_scaled_icon_count() { return scaled_icon_cache().size(); }

PixbufPtr get_noninterpretable_badge_pixbuf() {
  static std::once_flag loaded;
  static PixbufPtr badge;
  // Concurrent first callers wait here until one of them has finished loading, so the badge is
  // only read after it has been set.
  std::call_once(loaded, [] {
    GError* error = nullptr;
    const std::string path = icons_dir() + "/noninterpretable-video.png";
    badge = PixbufPtr::adopt(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!badge) HLOG_FATAL("VideoReader can't load noninterpretable badge image: %s", error ? error->message : "");
  });
  return badge;
}

}  // namespace UiResources
