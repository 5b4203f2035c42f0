#include "platform/files-core/gtk/icon-info.h"

#include <gtk/gtk.h>

#include <map>
#include <utility>

#include "platform/files-core/core/gof-file.h"

namespace Vindle {
namespace {

using Key = std::pair<std::string, int>;
std::map<Key, std::shared_ptr<IconInfo>>& themed() {
  static auto* m = new std::map<Key, std::shared_ptr<IconInfo>>();
  return *m;
}
std::map<Key, std::shared_ptr<IconInfo>>& pictures() {
  static auto* m = new std::map<Key, std::shared_ptr<IconInfo>>();
  return *m;
}

void follow_theme() {
  static bool connected = false;
  if (connected || !gdk_screen_get_default()) return;
  connected = true;
  g_signal_connect(gtk_icon_theme_get_default(), "changed",
                   G_CALLBACK(+[](GtkIconTheme*, gpointer) { themed().clear(); }), nullptr);
}

std::shared_ptr<IconInfo> load_themed(GIcon* icon, const std::string& key, int size) {
  auto& cache = themed();
  auto it = cache.find({key, size});
  if (it != cache.end()) return it->second;
  // Without a display there is no icon theme to ask.
  if (!gdk_screen_get_default()) return {};
  follow_theme();
  GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(
      gtk_icon_theme_get_default(), icon, size, static_cast<GtkIconLookupFlags>(GTK_ICON_LOOKUP_FORCE_SIZE));
  GdkPixbuf* pix = nullptr;
  if (info) {
    pix = gtk_icon_info_load_icon(info, nullptr);
    g_object_unref(info);
  }
  auto entry = pix ? std::make_shared<IconInfo>(pix) : nullptr;
  cache[{key, size}] = entry;
  return entry;
}

GdkPixbuf* file_icon(GOF::File& file, int size) {
  if (file.get_thumb_state() == GOF::ThumbState::READY && !file.get_thumbnail_path().empty())
    if (auto info = IconInfo::lookup_from_path(file.get_thumbnail_path(), size))
      return info->get_pixbuf_nodefault();
  if (auto icon = file.get_icon())
    if (auto info = IconInfo::lookup(icon, size)) return info->get_pixbuf_nodefault();
  auto info = IconInfo::lookup_from_name(file.is_folder() ? "folder" : "text-x-generic", size);
  return info ? info->get_pixbuf_nodefault() : nullptr;
}

// Every program that links the toolkit layer gets file icons.
const bool kLoaderInstalled = (GOF::File::set_icon_loader(&file_icon), true);

}  // namespace

IconInfo::~IconInfo() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

std::shared_ptr<IconInfo> IconInfo::lookup(const Glib::RefPtr<Gio::Icon>& icon, int size) {
  if (!icon || size <= 0) return {};
  (void)kLoaderInstalled;
  char* key = g_icon_to_string(icon->gobj());
  std::string k = key ? key : "";
  g_free(key);
  return load_themed(icon->gobj(), k, size);
}

std::shared_ptr<IconInfo> IconInfo::lookup_from_name(const std::string& name, int size) {
  if (name.empty() || size <= 0) return {};
  GIcon* icon = g_themed_icon_new(name.c_str());
  auto out = load_themed(icon, name, size);
  g_object_unref(icon);
  return out;
}

std::shared_ptr<IconInfo> IconInfo::lookup_from_path(const std::string& path, int size) {
  if (path.empty() || size <= 0) return {};
  auto& cache = pictures();
  auto it = cache.find({path, size});
  if (it != cache.end()) return it->second;
  GdkPixbuf* pix = gdk_pixbuf_new_from_file_at_size(path.c_str(), size, size, nullptr);
  if (!pix) return {};  // not cached: a thumbnail being written may be readable shortly
  auto entry = std::make_shared<IconInfo>(pix);
  cache[{path, size}] = entry;
  return entry;
}

void IconInfo::remove_cache(const std::string& path, int size) { pictures().erase({path, size}); }

void IconInfo::clear_caches() {
  themed().clear();
  pictures().clear();
}

size_t IconInfo::cache_size() { return themed().size() + pictures().size(); }

}  // namespace Vindle
