#pragma once
// Where the photo program keeps and finds things: its executable's folder, the private data and cache
// folders (which --datadir moves), the library folder, a private temporary folder, the installed
// resource and plug-in folders and the log file. Folders it needs and cannot create end the program
// through the panic path. Process-wide, set up at the very start and used from the main loop.
#include <giomm/file.h>

#include <ctime>
#include <string>

class AppDirs {
 public:
  AppDirs() = delete;

  // From the program's first argument, before the option parser takes its options away.
  static void init(const std::string& argv0);
  // At the program's end: removes the private temporary folder, if this process made one.
  static void terminate();

  static Glib::RefPtr<Gio::File> get_exec_dir();
  // The same as a path; asking for it makes no file object.
  static const std::string& get_exec_dir_path();
  // Whether the program runs from below /usr; makes no file object either.
  static bool is_installed();
  // "/usr" when the executable lies there; null when run from the build tree.
  static Glib::RefPtr<Gio::File> get_install_dir();
  static Glib::RefPtr<Gio::File> get_home_dir();
  static Glib::RefPtr<Gio::File> get_data_dir();
  // The data folder when --datadir chose one, so data and cache share it.
  static Glib::RefPtr<Gio::File> get_cache_dir();
  // Created when missing.
  static Glib::RefPtr<Gio::File> get_data_subdir(const std::string& name, const std::string& subname = "");
  static Glib::RefPtr<Gio::File> get_cache_subdir(const std::string& name, const std::string& subname = "");
  // Made on first use, private to the process; gone at terminate() or when the process exits.
  static Glib::RefPtr<Gio::File> get_temp_dir();
  static Glib::RefPtr<Gio::File> get_import_dir();
  static Glib::RefPtr<Gio::File> get_baked_import_dir(std::time_t tm);
  static Glib::RefPtr<Gio::File> get_resources_dir();
  static Glib::RefPtr<Gio::File> get_lib_dir();
  static Glib::RefPtr<Gio::File> get_libexec_dir();
  static Glib::RefPtr<Gio::File> get_system_plugins_dir();
  static Glib::RefPtr<Gio::File> get_user_plugins_dir();
  // HALCYRA_PHOTOS_LOG_FILE when set (":console:" for none), else the log in the user's cache folder.
  static Glib::RefPtr<Gio::File> get_log_file();
  static Glib::RefPtr<Gio::File> get_thumbnailer_bin();

  // A leading "~" is the home folder, and a relative path is taken inside it. Set at most once.
  static void set_data_dir(const std::string& user_data_dir);
  // Moves the data folder of the older layout (~/.lumbra) into place, once.
  static void try_migrate_data();
  static void verify_data_dir();
  static void verify_cache_dir();
  static bool is_in_import_dir(const Glib::RefPtr<Gio::File>& file);
  static void set_import_dir(const std::string& path);

  // Test-only: forgets the chosen folders.
  static void internal_reset();
};
