#pragma once
// The plug-ins of the file manager and the hooks through which the program tells them what happens.
//
// A plug-in is described by a key file "NAME.plug" in the plug-in folder: group "Plugin", key "Name",
// and key "File" naming the module, a shared library in that same folder. Modules stay loaded for the
// life of the process. A plug-in that fails to load, or whose hook throws, is logged and passed over;
// the others go on.
#include <memory>
#include <string>
#include <vector>

#include "platform/files-core/gtk/vindle-plugins-base.h"

namespace Vindle {

class PluginManager {
 public:
  // Loads the plug-ins described in `plugin_dir`; a missing folder gives none.
  explicit PluginManager(const std::string& plugin_dir);
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Adds a plug-in that lives in the program itself.
  void add_plugin(std::unique_ptr<Plugins::Base> plugin, const std::string& name);
  // The names of the plug-ins loaded, in loading order (key files by name).
  const std::vector<std::string>& get_names() const { return names_; }

  void hook_context_menu(Gtk::Menu& menu, const std::vector<Glib::RefPtr<GOF::File>>& files);
  void interface_loaded(Gtk::Window& window);
  void directory_loaded(Gtk::Window& window, GOF::AbstractSlot& view, const Glib::RefPtr<GOF::File>& directory);
  void update_sidebar(AbstractSidebar& sidebar);

 private:
  void load_plugin(const std::string& dir, const std::string& key_file);
  template <class Fn>
  void each(const char* hook, Fn fn);

  std::vector<std::unique_ptr<Plugins::Base>> plugins_;
  std::vector<std::string> names_;
};

}  // namespace Vindle
