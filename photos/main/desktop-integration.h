#pragma once
// The other desktop applications that open given file types, for the open-with menus.
#include <giomm/appinfo.h>

#include <string>
#include <vector>

namespace DesktopIntegration {

void init();
void terminate();

// By lower-cased display name in the locale's collation.
int app_info_comparator(const Glib::RefPtr<Gio::AppInfo>& a, const Glib::RefPtr<Gio::AppInfo>& b);
// The applications for the types, sorted, each display name once, never the program's own viewer.
// The first type the platform does not know ends the search.
std::vector<Glib::RefPtr<Gio::AppInfo>> get_apps_for_mime_types(const std::vector<std::string>& mime_types);
// For each preferred text in order, the first application whose display name contains it.
Glib::RefPtr<Gio::AppInfo> get_default_app_for_mime_types(const std::vector<std::string>& mime_types,
                                                          const std::vector<std::string>& preferred_apps);
// The command line, or the executable when there is none.
std::string get_app_open_command(const Glib::RefPtr<Gio::AppInfo>& app_info);

}  // namespace DesktopIntegration
