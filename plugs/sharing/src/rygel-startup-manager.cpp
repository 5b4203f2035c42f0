#include "rygel-startup-manager.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>

#include <cerrno>
#include <cstring>

#include "common/awaiters.h"
#include "common/log.h"
#include "rygel-dbus-interface.h"

namespace Sharing::Backend {

namespace {
constexpr const char* group = "Desktop Entry";
constexpr const char* enabled_key = "X-GNOME-Autostart-enabled";
const auto load_flags = Glib::KEY_FILE_KEEP_COMMENTS | Glib::KEY_FILE_KEEP_TRANSLATIONS;
}  // namespace

RygelStartupManager::RygelStartupManager()
    : autostart_dir_(Glib::build_filename(Glib::get_user_config_dir(), "autostart")),
      autostart_file_(Glib::build_filename(autostart_dir_, "rygel.desktop")) {
  // One level only: a missing configuration folder is not ours to make.
  if (g_mkdir(autostart_dir_.c_str(), 0755) != 0)
    HLOG_DEBUG("Directory %s not created: %s", autostart_dir_.c_str(), std::strerror(errno));
}

bool RygelStartupManager::get_service_enabled() const {
  if (!Glib::file_test(autostart_file_, Glib::FILE_TEST_EXISTS)) return false;
  try {
    Glib::KeyFile file;
    file.load_from_file(autostart_file_, load_flags);
    return file.get_boolean(group, enabled_key);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Reading autostart file %s failed: %s", autostart_file_.c_str(), e.what().c_str());
    return false;
  }
}

void RygelStartupManager::write_autostart(bool enable) {
  try {
    Glib::KeyFile file;
    if (Glib::file_test(autostart_file_, Glib::FILE_TEST_EXISTS)) {
      file.load_from_file(autostart_file_, load_flags);
    } else {
      file.set_string(group, "Name", "Rygel Server");
      file.set_string(group, "Comment", "Starts the media server at user login");
      file.set_string(group, "Exec", "rygel");
      file.set_string(group, "Icon", "applications-multimedia");
      file.set_string(group, "Type", "Application");
      file.set_boolean(group, "NoDisplay", true);
    }
    file.set_boolean(group, enabled_key, enable);
    file.save_to_file(autostart_file_);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Editing autostart file %s failed: %s", autostart_file_.c_str(), e.what().c_str());
  }
}

Halcyra::Task<void> RygelStartupManager::set_service_enabled(bool enable) {
  if (enable) {
    // The watch asks the bus to start the server; it is kept for the life of the process, as the
    // server it started is.
    g_bus_watch_name(G_BUS_TYPE_SESSION, RygelDBusInterface::bus_name, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                     nullptr, nullptr, nullptr, nullptr);
  } else {
    try {
      RygelDBusInterface::create_sync().shutdown();
    } catch (const Glib::Error& e) {
      HLOG_WARNING("Shutting media server down failed: %s", e.what().c_str());
    }
  }
  write_autostart(enable);
  // The caller hears of the end from the main loop, never inside its own call.
  co_await Halcyra::idle(G_PRIORITY_DEFAULT);
}

}  // namespace Sharing::Backend
