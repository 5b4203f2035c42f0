#pragma once
// Keeps the user's login-autostart entry of the program in step with "startup-notifications": while it
// is on, a copy of the installed autostart entry sits in the user's autostart folder.
#include <giomm/file.h>
#include <giomm/settings.h>

class AutostartManager {
 public:
  // Watches `settings` ("org.halcyra.mail") from now on; `source` is the entry to copy, or none when
  // it is not installed.
  AutostartManager(Glib::RefPtr<Gio::Settings> settings, Glib::RefPtr<Gio::File> source);
  ~AutostartManager();

  // The program's own entry: installed under the prefix's "share/applications", or run uninstalled,
  // the build tree's copy. None when that file does not exist.
  static Glib::RefPtr<Gio::File> get_autostart_desktop_file();

  const Glib::RefPtr<Gio::File>& get_startup_file() const { return startup_file_; }
  void create_startup_file();
  void delete_startup_file();
  // The setting takes the file's presence.
  void sync_with_config();

 private:
  void on_startup_notification_change();

  Glib::RefPtr<Gio::Settings> settings_;
  Glib::RefPtr<Gio::File> source_;
  Glib::RefPtr<Gio::File> startup_file_;
  sigc::connection changed_;
};
