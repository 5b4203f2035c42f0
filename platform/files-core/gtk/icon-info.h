#pragma once
// The icon cache: themed icons by name or icon object and thumbnails by path, each at a size,
// loaded once and kept until the theme changes or a caller drops an entry. Installs the icon loader
// of file objects, so GOF::File::update_icon() works wherever this library is linked.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/icon.h>

#include <memory>
#include <string>

namespace Vindle {

class IconInfo {
 public:
  explicit IconInfo(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~IconInfo();
  IconInfo(const IconInfo&) = delete;
  IconInfo& operator=(const IconInfo&) = delete;

  // Null when the theme has no such icon, or the picture cannot be read.
  static std::shared_ptr<IconInfo> lookup(const Glib::RefPtr<Gio::Icon>& icon, int size);
  static std::shared_ptr<IconInfo> lookup_from_name(const std::string& name, int size);
  // A picture file (a thumbnail) scaled to fit `size`.
  static std::shared_ptr<IconInfo> lookup_from_path(const std::string& path, int size);
  // Drops the cached picture of `path` at `size`, so the next lookup reads the file again.
  static void remove_cache(const std::string& path, int size);
  static void clear_caches();
  static size_t cache_size();

  // A new reference to the picture, or null.
  GdkPixbuf* get_pixbuf_nodefault() const { return pixbuf_ ? GDK_PIXBUF(g_object_ref(pixbuf_)) : nullptr; }

 private:
  GdkPixbuf* pixbuf_;
};

}  // namespace Vindle
