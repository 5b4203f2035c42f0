/*
 * Starts the "settara" command with the page name as its single URI; a Glib::Error on the way is
 * caught here and not passed on.
 */
#include "host-settings.h"

#include <giomm/appinfo.h>

#include <vector>

#include "common/log.h"

namespace Sharing {

bool open_host_settings(const std::string& page) {
  try {
    auto app = Gio::AppInfo::create_from_commandline("settara", "", Gio::APP_INFO_CREATE_SUPPORTS_URIS);
    app->launch_uris(std::vector<std::string>{page}, Glib::RefPtr<Gio::AppLaunchContext>());
  } catch (const Glib::Error& e) {
    HLOG_WARNING("%s", e.what().c_str());
  }
  return true;
}

}  // namespace Sharing
