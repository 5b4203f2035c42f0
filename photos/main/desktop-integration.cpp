/*
 * Builds the open-with list by asking GIO for the applications of each type and merging them into
 * one sorted list, from which a default can be picked by name. The comparator sets the order in
 * that list, while duplicates are found by exact display name.
 */
#include "desktop-integration.h"

#include <gio/gio.h>
#include <glib/gi18n-lib.h>

#include <algorithm>

namespace DesktopIntegration {

namespace {
int init_count = 0;
}

void init() { ++init_count; }
void terminate() { --init_count; }

int app_info_comparator(const Glib::RefPtr<Gio::AppInfo>& a, const Glib::RefPtr<Gio::AppInfo>& b) {
  const Glib::ustring name_a = Glib::ustring(a->get_display_name()).lowercase();
  const Glib::ustring name_b = Glib::ustring(b->get_display_name()).lowercase();
  const std::string key_a = name_a.collate_key(), key_b = name_b.collate_key();
  // Collation keys compare bytewise in the locale's order. Names that differ only in case give 0
  // here, yet both stay in the list, since the duplicate check is case-sensitive.
  return key_a < key_b ? -1 : key_a == key_b ? 0 : 1;
}

std::vector<Glib::RefPtr<Gio::AppInfo>> get_apps_for_mime_types(const std::vector<std::string>& mime_types) {
  std::vector<Glib::RefPtr<Gio::AppInfo>> apps;
  const std::string own_viewer = _("Photo Viewer");
  for (const std::string& mime_type : mime_types) {
    gchar* content_type = g_content_type_from_mime_type(mime_type.c_str());
    if (!content_type) break;
    std::vector<Glib::RefPtr<Gio::AppInfo>> registered = Gio::AppInfo::get_all_for_type(content_type);
    g_free(content_type);
    for (const auto& app : registered) {
      const std::string name = app->get_display_name();
      const bool listed =
          std::any_of(apps.begin(), apps.end(), [&](const auto& a) { return a->get_display_name() == name; });
      // The own viewer is recognised by its translated name anywhere in the display name, so this
      // depends on the text domain being set up first.
      if (listed || name.find(own_viewer) != std::string::npos) continue;
      // upper_bound places an application after those that compare equal, so the list stays sorted
      // and ties keep the order in which they were found.
      auto at = std::upper_bound(apps.begin(), apps.end(), app,
                                 [](const auto& x, const auto& y) { return app_info_comparator(x, y) < 0; });
      apps.insert(at, app);
    }
  }
  return apps;
}

Glib::RefPtr<Gio::AppInfo> get_default_app_for_mime_types(const std::vector<std::string>& mime_types,
                                                          const std::vector<std::string>& preferred_apps) {
  const auto apps = get_apps_for_mime_types(mime_types);
  // The preferred texts form the outer loop, so their order outranks the alphabet: with {"Zed",
  // "Ace"} and both installed, Zed is returned. The match is case-sensitive, and an empty pointer
  // means nothing matched.
  for (const std::string& preferred : preferred_apps)
    for (const auto& app : apps)
      if (std::string(app->get_display_name()).find(preferred) != std::string::npos) return app;
  return {};
}

std::string get_app_open_command(const Glib::RefPtr<Gio::AppInfo>& app_info) {
  const std::string command = app_info->get_commandline();
  return command.empty() ? std::string(app_info->get_executable()) : command;
}

}  // namespace DesktopIntegration
