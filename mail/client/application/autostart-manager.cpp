/*
 * Reacts to one boolean settings key by placing or removing a desktop entry in the user's
 * autostart folder. The constructor connects to the key's change signal, and the handler then
 * copies or deletes the entry according to the new value. sync_with_config() goes the other way
 * and writes the file's presence into the key. File errors are logged and do not reach the caller.
 */
#include "mail/client/application/autostart-manager.h"

#include <glibmm/miscutils.h>

#include "common/log.h"
#include "mail/client/application/application.h"

namespace {
constexpr const char* kFileName = "halcyra-mail-autostart.desktop";
constexpr const char* kKey = "startup-notifications";
}  // namespace

AutostartManager::AutostartManager(Glib::RefPtr<Gio::Settings> settings, Glib::RefPtr<Gio::File> source)
    : settings_(std::move(settings)),
      source_(std::move(source)),
      startup_file_(Gio::File::create_for_path(Glib::build_filename(Glib::get_user_config_dir(), "autostart", kFileName))) {
  changed_ = settings_->signal_changed(kKey).connect([this](const Glib::ustring&) { on_startup_notification_change(); });
}

// The handler holds a raw `this`, and the settings object may outlive this one, so the connection
// has to end here.
AutostartManager::~AutostartManager() { changed_.disconnect(); }

Glib::RefPtr<Gio::File> AutostartManager::get_autostart_desktop_file() {
  auto* app = Mirel::Application::get_instance();
  auto install = app ? app->get_install_dir() : Glib::RefPtr<Gio::File>();
  auto file = install ? install->get_child("share")->get_child("applications")->get_child(kFileName)
                      : Gio::File::create_for_path(Glib::build_filename(HALCYRA_MAIL_BUILD_DESKTOP_DIR, kFileName));
  return file->query_exists() ? file : Glib::RefPtr<Gio::File>();
}

void AutostartManager::on_startup_notification_change() {
  if (settings_->get_boolean(kKey))
    create_startup_file();
  else
    delete_startup_file();
}

void AutostartManager::create_startup_file() {
  if (startup_file_->query_exists()) return;
  auto folder = startup_file_->get_parent();
  if (!folder->query_exists()) {
    try {
      folder->make_directory_with_parents();
    } catch (const Glib::Error& e) {
      HLOG_MESSAGE("Failed to create startup file: %s", e.what().c_str());
      return;
    }
  }
  if (!source_) {
    HLOG_MESSAGE("Autostart file is not installed!");
    return;
  }
  try {
    // FILE_COPY_NONE does not overwrite: an entry that appeared after the check above makes the
    // copy fail, and that is logged.
    source_->copy(startup_file_, Gio::FILE_COPY_NONE);
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Failed to create startup file: %s", e.what().c_str());
  }
}

void AutostartManager::delete_startup_file() {
  if (!startup_file_->query_exists()) return;
  try {
    startup_file_->remove();
  } catch (const Glib::Error& e) {
    HLOG_MESSAGE("Failed to delete startup file: %s", e.what().c_str());
  }
}

// If this changes the key, the handler runs but finds nothing to do: with the file present the key
// becomes true, and create_startup_file() returns at its first check.
void AutostartManager::sync_with_config() { settings_->set_boolean(kKey, startup_file_->query_exists()); }
