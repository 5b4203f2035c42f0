#pragma once
// The plug-ins unit: finds plug-in modules in the user's and the system's plug-in folders, loads them
// through the entry-point handshake, keeps every accepted module and the pluggables it offers, and
// activates those pluggables when the program registers the extension they belong to. Main thread
// only. Accepted modules stay open for the life of the process.
#include <gio/gio.h>
#include <giomm/file.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "photos/plugins/interface/vexo.h"

namespace Plugins {

constexpr int MIN_HOST_INTERFACE = 0;
constexpr int MAX_HOST_INTERFACE = 0;
inline const char* const SHARED_LIB_EXTS[] = {"so", "la"};

class ExtensionPoint {
 public:
  ExtensionPoint(GType pluggable_type, std::string name, std::string icon_name, std::vector<std::string> core_ids)
      : pluggable_type_(pluggable_type),
        name_(std::move(name)),
        icon_name_(std::move(icon_name)),
        core_ids_(std::move(core_ids)) {}

  GType get_pluggable_type() const { return pluggable_type_; }
  const std::string& get_name() const { return name_; }
  const std::string& get_icon_name() const { return icon_name_; }
  const std::vector<std::string>& get_core_ids() const { return core_ids_; }

 private:
  GType pluggable_type_;
  std::string name_;
  std::string icon_name_;
  std::vector<std::string> core_ids_;
};

// One opened module file. Freeing it releases the module object before it closes the module.
class ModuleRep {
 public:
  ~ModuleRep();
  ModuleRep(const ModuleRep&) = delete;
  ModuleRep& operator=(const ModuleRep&) = delete;

  // Null when the dynamic module cannot be opened (the loader's error is in `error`).
  static std::shared_ptr<ModuleRep> open(const Glib::RefPtr<Gio::File>& file, std::string& error);

  Glib::RefPtr<Gio::File> file;
  GModule* module = nullptr;
  VexoModule* spit_module = nullptr;
  int spit_interface = -1;
  std::string id;

 private:
  ModuleRep() = default;
};

class PluggableRep {
 public:
  explicit PluggableRep(VexoPluggable* pluggable);
  ~PluggableRep();
  PluggableRep(const PluggableRep&) = delete;
  PluggableRep& operator=(const PluggableRep&) = delete;

  VexoPluggable* get_pluggable() const { return pluggable_; }
  const std::string& get_id() const { return id_; }
  bool get_is_core() const { return is_core_; }
  bool get_activated() const { return activated_; }
  bool is_enabled() const { return enabled_; }

  void activate();
  // False when the state was already so.
  bool set_enabled(bool enabled);

 private:
  VexoPluggable* pluggable_;
  std::string id_;
  bool is_core_ = false;
  bool activated_ = false;
  bool enabled_ = false;
};

// Announces every activation and every change of a pluggable's enable state.
class Notifier {
 public:
  static std::shared_ptr<Notifier> get_instance();
  sigc::signal<void(VexoPluggable*, bool)>& signal_pluggable_activation() { return pluggable_activation_; }

 private:
  sigc::signal<void(VexoPluggable*, bool)> pluggable_activation_;
};

using PluggableCompare = std::function<int(VexoPluggable*, VexoPluggable*)>;
using ExtensionPointCompare =
    std::function<int(const std::shared_ptr<ExtensionPoint>&, const std::shared_ptr<ExtensionPoint>&)>;

void init();
void terminate();

void register_extension_point(GType type, const std::string& name, const std::string& icon_name,
                              const std::vector<std::string>& core_ids);

// The activated pluggables, only the enabled ones unless `include_disabled`.
std::vector<VexoPluggable*> get_pluggables(bool include_disabled);
// Those whose class implements `type`, ordered by `compare` when given (by identifier otherwise).
std::vector<VexoPluggable*> get_pluggables_for_type(GType type, const PluggableCompare& compare,
                                                    bool include_disabled);
std::vector<std::shared_ptr<ExtensionPoint>> get_extension_points(const ExtensionPointCompare& compare);

std::optional<std::string> get_pluggable_name(const std::string& id);
bool get_pluggable_info(const std::string& id, VexoPluggableInfo& info);
bool get_pluggable_enabled(const std::string& id, bool& enabled);
void set_pluggable_enabled(const std::string& id, bool enabled);

Glib::RefPtr<Gio::File> get_pluggable_module_file(VexoPluggable* pluggable);
std::optional<std::string> get_pluggable_module_id(VexoPluggable* needle);
std::shared_ptr<ModuleRep> get_module_for_pluggable(VexoPluggable* needle);
bool is_core_pluggable(VexoPluggable* pluggable);

int compare_pluggable_names(VexoPluggable* a, VexoPluggable* b);
int compare_extension_point_names(const std::shared_ptr<ExtensionPoint>& a, const std::shared_ptr<ExtensionPoint>& b);

bool is_shared_library(const Glib::RefPtr<Gio::File>& file);
// Raises the folder's enumeration error.
void search_for_plugins(const Glib::RefPtr<Gio::File>& dir);
void load_module(const Glib::RefPtr<Gio::File>& file);

}  // namespace Plugins
