#include "tests/support/test-env.h"

#include "tests/support/data-dirs.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// GLib caches HOME and the XDG folders on first use; its own test harness resets the cache with
// this (exported, but declared only in a private header).
extern "C" void g_set_user_dirs(const gchar* first_dir_type, ...) G_GNUC_NULL_TERMINATED;

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define HALCYRA_LSAN_IGNORE_BEGIN() __lsan_disable()
#define HALCYRA_LSAN_IGNORE_END() __lsan_enable()
#else
#define HALCYRA_LSAN_IGNORE_BEGIN() ((void)0)
#define HALCYRA_LSAN_IGNORE_END() ((void)0)
#endif

namespace Halcyra::Test {

namespace {
std::string current_case;
int case_count = 0;

void make_dir(const std::string& path, int mode) {
  if (g_mkdir_with_parents(path.c_str(), mode) != 0) throw std::runtime_error("cannot make " + path);
  g_chmod(path.c_str(), mode);
}

// The memory backend lives as long as the process: a key one case wrote would still be set in the
// next. Every key of every schema the program can see goes back to its default: those of the sources
// below the first too (a program that puts a folder of its own before the build's schemas).
void reset_memory_settings() {
  const char* backend = std::getenv("GSETTINGS_BACKEND");
  if (!backend || std::string(backend) != "memory") return;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  gchar** ids = nullptr;
  g_settings_schema_source_list_schemas(source, TRUE, &ids, nullptr);
  for (gchar** id = ids; id && *id; ++id) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, *id, TRUE);
    if (!schema) continue;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar** keys = g_settings_schema_list_keys(schema);
    for (gchar** key = keys; *key; ++key) g_settings_reset(settings, *key);
    g_strfreev(keys);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
  }
  g_strfreev(ids);
  g_settings_sync();
}
}  // namespace

const std::string& process_temp_dir() {
  static const std::string dir = [] {
    if (const char* d = std::getenv("HALCYRA_TEST_TMPDIR"); d && *d) return std::string(d);
    GError* error = nullptr;
    char* made = g_dir_make_tmp("halcyra-test-XXXXXX", &error);
    if (!made) throw std::runtime_error(error ? error->message : "cannot make a temp folder");
    std::string s(made);
    g_free(made);
    // As run-test makes it: test servers running as another user must reach into it.
    g_chmod(s.c_str(), 0755);
    // Made here, not by run-test (a benchmark, a program run by hand): gone with this process, whose
    // servers' mail and stores can reach hundreds of MB. A forked child that exits leaves it alone.
    // The path is its own copy, never freed: the handler runs after the statics have gone.
    static const pid_t maker = getpid();
    static const std::string* const made_here = new std::string(s);
    std::atexit([] {
      std::error_code ignored;
      if (getpid() == maker) std::filesystem::remove_all(*made_here, ignored);
    });
    return s;
  }();
  return dir;
}

const std::string& temp_dir() { return current_case.empty() ? process_temp_dir() : current_case; }

std::string make_temp_subdir(const std::string& prefix) {
  std::string templ = temp_dir() + "/" + prefix + "-XXXXXX";
  if (!g_mkdtemp(templ.data())) throw std::runtime_error("cannot make " + templ);
  return templ;
}

void settle_mime_folders() {
  // The folders' strings GLib caches here are replaced, and kept, when a later case moves the data
  // folders (see below).
  HALCYRA_LSAN_IGNORE_BEGIN();
  g_content_type_get_mime_dirs();
  HALCYRA_LSAN_IGNORE_END();
}

void begin_case_environment() {
  // The first case under run-test keeps the environment run-test made: a private bus or display it
  // started was given that HOME and those XDG folders.
  if (++case_count == 1 && g_getenv("HALCYRA_TEST_TMPDIR")) {
    // A later case's move replaces, and keeps, the folders GLib looks up here: looked up lazily in
    // this case's code, where a short stack cannot match their suppressions, they were reported lost.
    HALCYRA_LSAN_IGNORE_BEGIN();
    g_get_home_dir();
    g_get_user_config_dir();
    g_get_user_data_dir();
    g_get_user_cache_dir();
    HALCYRA_LSAN_IGNORE_END();
    return;
  }
  std::string dir = process_temp_dir() + "/case-" + std::to_string(case_count);
  make_dir(dir, 0755);
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", "home"},
      {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", "data"},
      {"XDG_CACHE_HOME", "cache"},
      {"XDG_STATE_HOME", "state"},
      {"XDG_RUNTIME_DIR", "runtime"},
  };
  for (auto& [variable, name] : folders) {
    std::string path = dir + "/" + name;
    make_dir(path, std::string(name) == "runtime" ? 0700 : 0755);
    g_setenv(variable, path.c_str(), TRUE);
  }
  // GLib keeps the strings it replaces, so that pointers it handed out stay valid: a deliberate,
  // bounded leak per case, not one to report.
  HALCYRA_LSAN_IGNORE_BEGIN();
  g_set_user_dirs("HOME", g_getenv("HOME"), "XDG_CONFIG_HOME", g_getenv("XDG_CONFIG_HOME"), "XDG_DATA_HOME",
                  g_getenv("XDG_DATA_HOME"), "XDG_CACHE_HOME", g_getenv("XDG_CACHE_HOME"), "XDG_STATE_HOME",
                  g_getenv("XDG_STATE_HOME"), "XDG_RUNTIME_DIR", g_getenv("XDG_RUNTIME_DIR"), nullptr);
  HALCYRA_LSAN_IGNORE_END();
  current_case = dir;
  reset_memory_settings();
}

void set_system_data_dirs(const std::string& dirs) {
  g_setenv("XDG_DATA_DIRS", dirs.c_str(), TRUE);
  gchar** list = g_strsplit(dirs.c_str(), ":", -1);
  HALCYRA_LSAN_IGNORE_BEGIN();
  g_set_user_dirs("XDG_DATA_DIRS", list, nullptr);
  HALCYRA_LSAN_IGNORE_END();
  g_strfreev(list);
}

void set_desktop_dirs(const std::string& data_home, const std::string& config_home, const std::string& config_dirs) {
  g_setenv("XDG_DATA_HOME", data_home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", config_home.c_str(), TRUE);
  g_setenv("XDG_CONFIG_DIRS", config_dirs.c_str(), TRUE);
  gchar** list = g_strsplit(config_dirs.c_str(), ":", -1);
  HALCYRA_LSAN_IGNORE_BEGIN();
  g_set_user_dirs("XDG_DATA_HOME", data_home.c_str(), "XDG_CONFIG_HOME", config_home.c_str(), "XDG_CONFIG_DIRS",
                  list, nullptr);
  HALCYRA_LSAN_IGNORE_END();
  g_strfreev(list);
}

bool first_case_of_process() { return case_count <= 1; }

bool in_process_environment() { return current_case.empty(); }

}  // namespace Halcyra::Test
