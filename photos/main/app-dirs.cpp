/*
 * Works out where the program keeps its data, cache, temporary, import, plugin and log files, and
 * creates some of those folders on demand. init records the executable's folder, and whether that
 * lies under /usr decides between the installed locations and the ones beside the executable, so
 * it has to run before those are asked for. set_data_dir puts one private folder in place of both
 * the data and cache defaults. The results kept between calls live in file-level variables; the
 * other paths are worked out again at each call.
 */
#include "app-dirs.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/log.h"
#include "common/printf.h"
#include "photos/config/config-facade.h"
#include "photos/main/app-window-seam.h"
#include "photos/util/file-utilities.h"

namespace {

constexpr const char* APP_FOLDER = "halcyra-photos";
constexpr const char* LIB_DIR = "/usr/lib/x86_64-linux-gnu/halcyra-photos";

// The folder's path is known from the start; its file object is made at its first use, since the first
// file object loads the platform's file-system modules, which may make folders in the user's home.
std::string exec_dir_path;
Glib::RefPtr<Gio::File> exec_dir;
Glib::RefPtr<Gio::File> data_dir;
Glib::RefPtr<Gio::File> tmp_dir;
Glib::RefPtr<Gio::File> libexec_dir;
// The private temporary folder this process made; empty when it made none. Another instance's folder
// of the same kind is never taken for it.
std::string made_tmp_dir;

// What it holds (exports, drags out) are the program's own copies: a receiver that wanted one has
// taken it by the time the program ends. Links inside are removed, never followed. At exit nothing
// is logged: the log writer may be gone.
void remove_made_tmp_dir(bool report) {
  // Both terminate and the exit handler come here; the name is cleared below, so the second call
  // finds nothing to do.
  if (made_tmp_dir.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(made_tmp_dir, error);
  if (error && report)
    HLOG_WARNING("Unable to remove temporary directory %s: %s", made_tmp_dir.c_str(),
                 error.message().c_str());
  made_tmp_dir.clear();
  // Dropping the file object as well makes a later get_temp_dir create a new folder instead of
  // returning the deleted one.
  tmp_dir.reset();
}

bool exists(const Glib::RefPtr<Gio::File>& file) { return file->query_exists(); }

// Creates the folder with its parents; a failure ends the program with `format` (path, message).
void make_or_panic(const Glib::RefPtr<Gio::File>& folder, const char* format) {
  try {
    folder->make_directory_with_parents();
  } catch (const Glib::Error& error) {
    // Callers test for existence first, but another process or thread may create the folder in
    // between; that counts as success.
    if (error.matches(G_IO_ERROR, G_IO_ERROR_EXISTS)) return;
    AppWindowSeam::panic(Halcyra::format(format, folder->get_path().c_str(), error.what().c_str()));
  }
}

// A path still relative after expansion is placed under the home folder, not the working
// directory, so the result doesn't depend on where the program was started.
Glib::RefPtr<Gio::File> home_relative(const std::string& path) {
  const std::string expanded = strip_pretty_path(path);
  if (Glib::path_is_absolute(expanded)) return Gio::File::create_for_path(expanded);
  return Gio::File::create_for_path(Glib::build_filename(Glib::get_home_dir(), expanded));
}

}  // namespace

void AppDirs::init(const std::string& argv0) {
  // A name without a slash was found through PATH by whoever started the program, so it is looked
  // up the same way; if that fails, the name itself is used.
  std::string program = argv0.find('/') != std::string::npos ? argv0 : Glib::find_program_in_path(argv0);
  if (program.empty()) program = argv0;
  // realpath follows symbolic links, so a link in another folder still leads to the real
  // executable's folder. It returns null when the path can't be resolved; the fallback then makes
  // the path absolute without needing the file to exist.
  char* canonical = realpath(program.c_str(), nullptr);
  const std::string resolved = canonical ? canonical : Glib::canonicalize_filename(program);
  free(canonical);
  exec_dir_path = Glib::path_get_dirname(resolved);
  exec_dir.reset();
}

void AppDirs::terminate() { remove_made_tmp_dir(true); }

// Returns to the default folders and lets set_data_dir be called again.
void AppDirs::internal_reset() { data_dir.reset(); }

Glib::RefPtr<Gio::File> AppDirs::get_exec_dir() {
  if (!exec_dir && !exec_dir_path.empty()) exec_dir = Gio::File::create_for_path(exec_dir_path);
  return exec_dir;
}

const std::string& AppDirs::get_exec_dir_path() { return exec_dir_path; }

// The trailing slash in the prefix keeps a folder such as /usrdata/bin from matching, while
// /usr/bin and /usr/local/bin both count as installed.
bool AppDirs::is_installed() { return exec_dir_path == "/usr" || exec_dir_path.rfind("/usr/", 0) == 0; }

Glib::RefPtr<Gio::File> AppDirs::get_install_dir() {
  if (is_installed()) return Gio::File::create_for_path("/usr");
  return {};
}

Glib::RefPtr<Gio::File> AppDirs::get_home_dir() { return Gio::File::create_for_path(Glib::get_home_dir()); }

Glib::RefPtr<Gio::File> AppDirs::get_data_dir() {
  if (data_dir) return data_dir;
  return Gio::File::create_for_path(Glib::build_filename(Glib::get_user_data_dir(), APP_FOLDER));
}

// With a private data directory set, the cache shares that folder, so names used below the two
// must not clash.
Glib::RefPtr<Gio::File> AppDirs::get_cache_dir() {
  if (data_dir) return data_dir;
  return Gio::File::create_for_path(Glib::build_filename(Glib::get_user_cache_dir(), APP_FOLDER));
}

// The folder exists on return, since both levels are created if missing; a failure ends the
// program. An empty subname stops at the first level.
Glib::RefPtr<Gio::File> AppDirs::get_data_subdir(const std::string& name, const std::string& subname) {
  Glib::RefPtr<Gio::File> subdir = get_data_dir()->get_child(name);
  if (!subname.empty()) subdir = subdir->get_child(subname);
  if (!exists(subdir)) make_or_panic(subdir, "Unable to create data subdirectory %s: %s");
  return subdir;
}

Glib::RefPtr<Gio::File> AppDirs::get_cache_subdir(const std::string& name, const std::string& subname) {
  Glib::RefPtr<Gio::File> subdir = get_cache_dir()->get_child(name);
  if (!subname.empty()) subdir = subdir->get_child(subname);
  if (!exists(subdir)) make_or_panic(subdir, "Unable to create data subdirectory %s: %s");
  return subdir;
}

Glib::RefPtr<Gio::File> AppDirs::get_temp_dir() {
  if (!tmp_dir) {
    std::string tmpl = Glib::build_filename(Glib::get_tmp_dir(), "halcyra-photos-XXXXXX");
    // On success the result points into tmpl, which now holds the final name, so it is not freed.
    // Mode 0700 keeps other users out.
    char* made = g_mkdtemp_full(tmpl.data(), 0700);
    tmp_dir = Gio::File::create_for_path(made ? made : tmpl);
    if (!exists(tmp_dir)) make_or_panic(tmp_dir, "Unable to create temporary directory %s: %s");
    // Just a folder that g_mkdtemp_full made is recorded for removal. The handler is registered
    // once, however often the folder is made anew, and runs before made_tmp_dir is destroyed
    // because that string was constructed earlier.
    if (made) {
      made_tmp_dir = made;
      // Also when the program ends through exit() (the panic path) rather than through terminate().
      static const bool registered = std::atexit([] { remove_made_tmp_dir(false); }) == 0;
      (void)registered;
    }
  }
  return tmp_dir;
}

Glib::RefPtr<Gio::File> AppDirs::get_import_dir() {
  const std::string setting = ConfigFacade::get_instance()->get_import_dir();
  // Without a setting, the desktop's pictures folder is used, and if none is configured, a folder
  // in the home directory with the translated name.
  if (setting.empty()) {
    const std::string pictures = Glib::get_user_special_dir(Glib::USER_DIRECTORY_PICTURES);
    if (!pictures.empty()) return Gio::File::create_for_path(pictures);
    return Gio::File::create_for_path(Glib::build_filename(Glib::get_home_dir(), _("Pictures")));
  }
  return home_relative(setting);
}

// Gives the dated folder for a photo without creating it. The first pattern that isn't empty wins:
// the chosen one, the custom one, then the default, which turns 5 March 2014 into 2014/03/05 below
// the import folder. The date is taken in local time, so the same tm can fall on different days in
// different time zones.
Glib::RefPtr<Gio::File> AppDirs::get_baked_import_dir(std::time_t tm) {
  auto config = ConfigFacade::get_instance();
  std::string pattern = config->get_directory_pattern().value_or("");
  if (pattern.empty()) pattern = config->get_directory_pattern_custom();
  if (pattern.empty()) pattern = "%Y/%m/%d";
  GDateTime* local = g_date_time_new_from_unix_local(tm);
  gchar* formatted = local ? g_date_time_format(local, pattern.c_str()) : nullptr;
  // A time or pattern that can't be formatted gives an empty subpath, which leaves the import
  // folder itself.
  const std::string subpath = formatted ? formatted : "";
  g_free(formatted);
  if (local) g_date_time_unref(local);
  return Gio::File::create_for_path(get_import_dir()->get_path() + "/" + subpath);
}

Glib::RefPtr<Gio::File> AppDirs::get_resources_dir() {
  if (auto install = get_install_dir()) return install->get_child("share")->get_child(APP_FOLDER);
  return get_exec_dir();
}

Glib::RefPtr<Gio::File> AppDirs::get_lib_dir() {
  if (is_installed()) return Gio::File::create_for_path(LIB_DIR);
  return get_exec_dir();
}

Glib::RefPtr<Gio::File> AppDirs::get_libexec_dir() {
  // Kept from the first non-null answer on; a later init doesn't change it.
  if (!libexec_dir) libexec_dir = is_installed() ? Gio::File::create_for_path(LIB_DIR) : get_exec_dir();
  return libexec_dir;
}

Glib::RefPtr<Gio::File> AppDirs::get_system_plugins_dir() { return get_lib_dir()->get_child("plugins"); }

Glib::RefPtr<Gio::File> AppDirs::get_user_plugins_dir() {
  return get_home_dir()->get_child(".gnome2")->get_child(APP_FOLDER)->get_child("plugins");
}

Glib::RefPtr<Gio::File> AppDirs::get_log_file() {
  if (const char* path = g_getenv("HALCYRA_PHOTOS_LOG_FILE")) {
    // A null result means there is no log file, so callers must test for it.
    if (std::string(path) == ":console:") return {};
    return Gio::File::create_for_path(path);
  }
  // Built from the user's cache folder directly, so a private data directory doesn't move the log.
  return Gio::File::create_for_path(
      Glib::build_filename(Glib::get_user_cache_dir(), APP_FOLDER, "halcyra-photos.log"));
}

Glib::RefPtr<Gio::File> AppDirs::get_thumbnailer_bin() {
  Glib::RefPtr<Gio::File> nested =
      get_libexec_dir()->get_child("thumbnailer")->get_child("video-thumbnailer");
  // The nested location wins if present; the other is returned without a check that it exists.
  if (exists(nested)) return nested;
  return get_libexec_dir()->get_child("video-thumbnailer");
}

void AppDirs::set_data_dir(const std::string& user_data_dir) {
  if (user_data_dir.empty()) {
    HLOG_CRITICAL("app_dirs_set_data_dir: assertion '%s' failed",
                  "user_data_dir != NULL && user_data_dir != \"\"");
    return;
  }
  // The directory may be set once; a second call needs internal_reset first.
  if (data_dir) HLOG_FATAL("app_dirs_set_data_dir: assertion failed: (%s)", "data_dir == null");
  data_dir = home_relative(user_data_dir);
  HLOG_MESSAGE("Setting private data directory to %s", data_dir->get_path().c_str());
}

// Moves the old folder's contents to the current locations. It acts only while the new data folder
// is absent, so it must run before verify_data_dir, which would create that folder and turn this
// into a no-op.
void AppDirs::try_migrate_data() {
  Glib::RefPtr<Gio::File> new_dir = get_data_dir();
  Glib::RefPtr<Gio::File> old_dir = get_home_dir()->get_child(".lumbra");
  if (exists(new_dir) || !exists(old_dir)) return;
  // Folders created from here on get no group or other access (0777 becomes 0700). The mask
  // applies to the whole process, so it is restored at the end.
  const mode_t previous = umask(0077);
  Glib::RefPtr<Gio::File> cache_dir = get_cache_dir();
  if (!exists(cache_dir)) make_or_panic(cache_dir, "Unable to create cache directory %s: %s");
  try {
    // Thumbnails go first, because moving the whole old folder would carry them into the data
    // folder. If there are none the move throws, and the rest still goes ahead.
    old_dir->get_child("thumbs")->move(cache_dir->get_child("thumbs"));
  } catch (const Glib::Error&) {
  }
  Glib::RefPtr<Gio::File> parent = new_dir->get_parent();
  if (!exists(parent)) make_or_panic(parent, "Unable to create data directory %s: %s");
  try {
    old_dir->move(new_dir);
  } catch (const Glib::Error&) {
  }
  // A moved folder keeps its former mode, which the umask doesn't affect, so access is narrowed
  // explicitly.
  g_chmod(new_dir->get_path().c_str(), 0700);
  umask(previous);
}

void AppDirs::verify_data_dir() {
  Glib::RefPtr<Gio::File> dir = get_data_dir();
  if (!exists(dir)) make_or_panic(dir, "Unable to create data directory %s: %s");
}

void AppDirs::verify_cache_dir() {
  Glib::RefPtr<Gio::File> dir = get_cache_dir();
  if (!exists(dir)) make_or_panic(dir, "Unable to create cache directory %s: %s");
}

bool AppDirs::is_in_import_dir(const Glib::RefPtr<Gio::File>& file) {
  Glib::RefPtr<Gio::File> import_dir = get_import_dir();
  // has_prefix is false for the folder itself, hence the separate equality test. It compares whole
  // path elements, so Pictures2 is not inside Pictures, and it works on names without resolving
  // links.
  return file->equal(import_dir) || file->has_prefix(import_dir);
}

void AppDirs::set_import_dir(const std::string& path) { ConfigFacade::get_instance()->set_import_dir(path); }
