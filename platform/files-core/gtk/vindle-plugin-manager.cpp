/*
 * Loads plug-ins from a folder and passes the program's events on to them. Each ".plug" key file
 * names a module, whose module_init function creates the plug-in object; add_plugin then stores it
 * with its name. The public hooks go through each(), which calls the plug-ins in the order they
 * were added and logs an exception so that the next one still runs.
 */
#include "platform/files-core/gtk/vindle-plugin-manager.h"

#include <glib.h>
#include <gmodule.h>

#include <algorithm>
#include <exception>

#include "common/log.h"

namespace Vindle {
namespace {

// A missing key or group gives an empty string, so callers need not tell it from an empty value.
std::string key_string(GKeyFile* kf, const char* key) {
  char* v = g_key_file_get_string(kf, "Plugin", key, nullptr);
  std::string out = v ? v : "";
  g_free(v);
  return out;
}

}  // namespace

// A folder that cannot be opened leaves the manager without plug-ins and is not an error.
PluginManager::PluginManager(const std::string& plugin_dir) {
  GDir* dir = g_dir_open(plugin_dir.c_str(), 0, nullptr);
  if (!dir) return;
  std::vector<std::string> key_files;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_suffix(name, ".plug")) key_files.emplace_back(name);
  g_dir_close(dir);
  // A directory is read in no fixed order; sorting makes loading, and so the order of hook calls,
  // repeatable: "a.plug" comes before "b.plug".
  std::sort(key_files.begin(), key_files.end());
  for (const auto& name : key_files) load_plugin(plugin_dir, name);
}

PluginManager::~PluginManager() = default;

// A failure at any step logs or quietly returns, and loading goes on with the next key file.
void PluginManager::load_plugin(const std::string& dir, const std::string& key_file) {
  const std::string path = dir + "/" + key_file;
  GKeyFile* kf = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(kf, path.c_str(), G_KEY_FILE_NONE, &error)) {
    HLOG_WARNING("Could not read the plug-in file %s: %s", path.c_str(), error->message);
    g_error_free(error);
    g_key_file_free(kf);
    return;
  }
  std::string name = key_string(kf, "Name");
  const std::string module_name = key_string(kf, "File");
  g_key_file_free(kf);
  // Removes the five characters of ".plug", which the constructor has checked for: "tags.plug"
  // becomes "tags".
  if (name.empty()) name = key_file.substr(0, key_file.size() - 5);
  // The module must lie in the plug-in folder itself: a key file cannot load code from elsewhere.
  if (module_name.empty() || module_name.find('/') != std::string::npos || module_name == "." || module_name == "..") {
    HLOG_WARNING("The plug-in file %s names no module of its folder", path.c_str());
    return;
  }
  const std::string module_path = dir + "/" + module_name;
  // Local binding keeps the module's symbols out of the global namespace, so each plug-in can
  // export its own module_init.
  GModule* module = g_module_open(module_path.c_str(), G_MODULE_BIND_LOCAL);
  if (!module) {
    HLOG_WARNING("Could not load the plug-in %s: %s", name.c_str(), g_module_error());
    return;
  }
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, "module_init", &symbol) || !symbol) {
    HLOG_WARNING("The plug-in %s has no module_init", name.c_str());
    g_module_close(module);
    return;
  }
  std::unique_ptr<Plugins::Base> plugin;
  try {
    plugin.reset(reinterpret_cast<Plugins::ModuleInit>(symbol)());
  } catch (const std::exception& e) {
    HLOG_WARNING("The plug-in %s failed to start: %s", name.c_str(), e.what());
  }
  // Reached with no object after an exception or a null result; nothing of the module's is held,
  // so it can be unloaded.
  if (!plugin) {
    g_module_close(module);
    return;
  }
  // Its objects' code lives in the module, so it stays for good.
  g_module_make_resident(module);
  add_plugin(std::move(plugin), name);
}

// The two vectors grow together: names_[i] belongs to plugins_[i], which the log messages in
// each() rely on.
void PluginManager::add_plugin(std::unique_ptr<Plugins::Base> plugin, const std::string& name) {
  if (!plugin) return;
  plugins_.push_back(std::move(plugin));
  names_.push_back(name);
}

// Glib::Exception does not derive from std::exception in the glibmm used with gtkmm 3, so both
// need a handler. `fn` runs before each() returns, which lets the hooks' lambdas capture their
// arguments by reference.
template <class Fn>
void PluginManager::each(const char* hook, Fn fn) {
  for (size_t i = 0; i < plugins_.size(); ++i) {
    try {
      fn(*plugins_[i]);
    } catch (const Glib::Exception& e) {
      HLOG_WARNING("The plug-in %s failed in %s: %s", names_[i].c_str(), hook, e.what().c_str());
    } catch (const std::exception& e) {
      HLOG_WARNING("The plug-in %s failed in %s: %s", names_[i].c_str(), hook, e.what());
    }
  }
}

void PluginManager::hook_context_menu(Gtk::Menu& menu, const std::vector<Glib::RefPtr<GOF::File>>& files) {
  each("context_menu", [&](Plugins::Base& p) { p.context_menu(menu, files); });
}

void PluginManager::interface_loaded(Gtk::Window& window) {
  each("interface_loaded", [&](Plugins::Base& p) { p.interface_loaded(window); });
}

void PluginManager::directory_loaded(Gtk::Window& window, GOF::AbstractSlot& view,
                                     const Glib::RefPtr<GOF::File>& directory) {
  each("directory_loaded", [&](Plugins::Base& p) { p.directory_loaded(window, view, directory); });
}

void PluginManager::update_sidebar(AbstractSidebar& sidebar) {
  each("update_sidebar", [&](Plugins::Base& p) { p.update_sidebar(sidebar); });
}

}  // namespace Vindle
