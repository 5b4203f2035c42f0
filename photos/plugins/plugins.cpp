/*
 * Keeps the process-wide registry of plug-in modules, their pluggables and the extension points.
 * init clears it and scans the plug-in folders, where load_module records each accepted module and
 * its pluggables, still inactive. register_extension_point then activates the pluggables of its
 * type, so it has to come after init. Lookups by identifier and the lists of pluggables pass over
 * records that are not yet activated. A switch of state goes to the configuration, to the
 * pluggable itself and then to the Notifier's listeners.
 */
#include "plugins.h"

#include <gio/gio.h>
#include <giomm/fileenumerator.h>
#include <giomm/fileinfo.h>
#include <glib.h>
#include <gmodule.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/main/app-dirs.h"
#include "photos/util/file-utilities.h"
#include "photos/util/input-text.h"

namespace Plugins {

namespace {

struct State {
  std::vector<Glib::RefPtr<Gio::File>> search_dirs;
  std::map<std::string, std::shared_ptr<ModuleRep>> module_table;
  // Keyed by the pluggable's own identifier; being an ordered map, it gives the lists below their
  // identifier order.
  std::map<std::string, std::shared_ptr<PluggableRep>> pluggable_table;
  std::map<GType, std::shared_ptr<ExtensionPoint>> extension_points;
  // The core identifiers of all registered extension points together; activate looks here to
  // choose a pluggable's default state.
  std::set<std::string> core_ids;
};

State& state() {
  static State instance;
  return instance;
}

const char* const ENTRY_POINT_NAME = "vexo_entry_point";

bool implements(VexoPluggable* pluggable, GType type) {
  return g_type_is_a(G_OBJECT_TYPE(pluggable), type);
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

// The activated record of that identifier, or null.
std::shared_ptr<PluggableRep> find_activated(const std::string& id) {
  // Every lookup by identifier passes through here, so a pluggable whose extension point is not
  // registered yet counts as unknown.
  auto found = state().pluggable_table.find(id);
  if (found == state().pluggable_table.end() || !found->second->get_activated()) return nullptr;
  return found->second;
}

}  // namespace

// ModuleRep

ModuleRep::~ModuleRep() {
  // The code that finalizes the module object lies in the library, so the object must be released
  // while the library is still open.
  if (spit_module) g_object_unref(spit_module);
  file.reset();
  if (module) g_module_close(module);
}

std::shared_ptr<ModuleRep> ModuleRep::open(const Glib::RefPtr<Gio::File>& file, std::string& error) {
  std::shared_ptr<ModuleRep> rep(new ModuleRep());
  rep->file = file;
  // With lazy binding a function the library lacks is noticed when it is first called, not here.
  rep->module = g_module_open(file->get_path().c_str(), G_MODULE_BIND_LAZY);
  if (!rep->module) {
    error = text_or_empty(g_module_error());
    return nullptr;
  }
  return rep;
}

// PluggableRep

PluggableRep::PluggableRep(VexoPluggable* pluggable)
    : pluggable_(VEXO_PLUGGABLE(g_object_ref(pluggable))), id_(text_or_empty(vexo_pluggable_get_id(pluggable))) {}

PluggableRep::~PluggableRep() { g_object_unref(pluggable_); }

// Runs again when a further extension point matches the same pluggable or a type is registered
// anew, and then reads the stored state afresh.
void PluggableRep::activate() {
  is_core_ = state().core_ids.count(id_) > 0;
  const FuzzyPropertyState stored = ConfigFacade::get_instance()->is_plugin_enabled(id_);
  // A core pluggable is on unless it was stored as disabled, any other is off unless it was stored
  // as enabled. With a stored state that is neither, the core one starts enabled and the other
  // disabled.
  enabled_ = is_core_ ? stored != FuzzyPropertyState::DISABLED : stored == FuzzyPropertyState::ENABLED;
  vexo_pluggable_activation(pluggable_, enabled_);
  // Set after the call above, so a pluggable that asks for itself by identifier during its first
  // activation is not found.
  activated_ = true;
}

bool PluggableRep::set_enabled(bool enabled) {
  if (enabled == enabled_) return false;
  // The new state is in place and stored before the pluggable is told, so a query made from within
  // its activation sees the new value.
  enabled_ = enabled;
  ConfigFacade::get_instance()->set_plugin_enabled(id_, enabled);
  vexo_pluggable_activation(pluggable_, enabled);
  return true;
}

// Notifier

std::shared_ptr<Notifier> Notifier::get_instance() {
  static std::shared_ptr<Notifier> instance = std::make_shared<Notifier>();
  return instance;
}

// The unit

void init() {
  State& s = state();
  // The user's folder comes first. When both folders hold a module with the same identifier, the
  // user's one is loaded and the system's is refused.
  s.search_dirs = {AppDirs::get_user_plugins_dir(), AppDirs::get_system_plugins_dir()};
  s.module_table.clear();
  s.pluggable_table.clear();
  s.extension_points.clear();
  s.core_ids.clear();

  if (!g_module_supported()) {
    HLOG_WARNING("Plugins not support: GModule not supported on this platform.");
    return;
  }
  for (const auto& dir : s.search_dirs) {
    // Each folder has its own try, so a missing user folder does not stop the search of the system
    // folder.
    try {
      search_for_plugins(dir);
    } catch (const Glib::Error& error) {
      HLOG_DEBUG("Unable to search directory %s for plugins: %s", dir->get_path().c_str(), error.what().c_str());
    }
  }
}

void terminate() {
  State& s = state();
  s.search_dirs.clear();
  // Pluggables go before modules, because releasing a pluggable can run code in a library that
  // clearing module_table may close.
  s.pluggable_table.clear();
  s.module_table.clear();
  s.extension_points.clear();
  s.core_ids.clear();
}

bool is_shared_library(const Glib::RefPtr<Gio::File>& file) {
  const auto [base, ext] = disassemble_filename(file->get_basename());
  if (!ext) return false;
  // The match is exact, against the extension without its dot.
  return std::any_of(std::begin(SHARED_LIB_EXTS), std::end(SHARED_LIB_EXTS),
                     [&](const char* known) { return *ext == known; });
}

void search_for_plugins(const Glib::RefPtr<Gio::File>& dir) {
  HLOG_DEBUG("Searching %s for plugins ...", dir->get_path().c_str());
  // Links are not followed, so they are reported as links and fall to the default case below. A
  // linked library is not loaded, and a link back to a parent folder cannot cause endless
  // recursion.
  auto enumerator = dir->enumerate_children("standard::*,time::*,id::file,id::filesystem,etag::value",
                                            Gio::FILE_QUERY_INFO_NOFOLLOW_SYMLINKS);
  while (auto info = enumerator->next_file()) {
    if (info->is_hidden()) continue;
    Glib::RefPtr<Gio::File> file = dir->get_child(info->get_name());
    switch (info->get_file_type()) {
      case Gio::FILE_TYPE_REGULAR:
        if (is_shared_library(file)) load_module(file);
        break;
      case Gio::FILE_TYPE_DIRECTORY:
        // An error in a subfolder ends here, so its siblings are still searched; one from
        // enumerating this folder itself goes to the caller.
        try {
          search_for_plugins(file);
        } catch (const Glib::Error& error) {
          HLOG_WARNING("Unable to search directory %s for plugins: %s", file->get_path().c_str(),
                       error.what().c_str());
        }
        break;
      default:
        break;
    }
  }
}

// Runs a module through its checks and records it only when all are passed. On each early return
// rep is the last holder, so its destructor releases the module object, if there is one, and
// closes the library.
void load_module(const Glib::RefPtr<Gio::File>& file) {
  const std::string path = file->get_path();
  std::string open_error;
  std::shared_ptr<ModuleRep> rep = ModuleRep::open(file, open_error);
  if (!rep) {
    HLOG_CRITICAL("Unable to load module %s: %s", path.c_str(), open_error.c_str());
    return;
  }

  gpointer symbol = nullptr;
  if (!g_module_symbol(rep->module, ENTRY_POINT_NAME, &symbol) || !symbol) {
    HLOG_CRITICAL("Unable to load module %s: well-known entry point %s not found", path.c_str(), ENTRY_POINT_NAME);
    return;
  }

  // Offers the module the supported range. The -1 stands for no answer and stays when the module
  // accepts none of it. The file gets an extra reference for the struct, apart from the one rep
  // holds.
  VexoEntryPointParams params = {MIN_HOST_INTERFACE, MAX_HOST_INTERFACE, -1, G_FILE(g_object_ref(file->gobj()))};
  rep->spit_module = reinterpret_cast<VexoEntryPoint>(symbol)(&params);
  vexo_entry_point_params_destroy(&params);

  if (params.module_interface == -1) {
    HLOG_CRITICAL("Unable to load module %s: module reports no support for VEXO interfaces %d to %d", path.c_str(),
                  MIN_HOST_INTERFACE, MAX_HOST_INTERFACE);
    return;
  }
  // With both limits at 0 only the answer 0 passes; -1 was caught above, and 1 ends here.
  if (params.module_interface < MIN_HOST_INTERFACE || params.module_interface > MAX_HOST_INTERFACE) {
    HLOG_CRITICAL("Unable to load module %s: module reports unsupported VEXO version %d (out of range %d to %d)",
                  path.c_str(), params.module_interface, MIN_HOST_INTERFACE, MAX_HOST_INTERFACE);
    return;
  }
  rep->spit_interface = params.module_interface;

  // An object of the wrong type is released and the pointer set to null, so it takes the same path
  // as no object at all and the destructor does not release it again.
  if (rep->spit_module && !VEXO_IS_MODULE(rep->spit_module)) g_clear_object(&rep->spit_module);
  if (!rep->spit_module) {
    HLOG_CRITICAL("Unable to load module %s (VEXO %d): no vexo module returned", path.c_str(), rep->spit_interface);
    return;
  }

  const char* raw_id = vexo_module_get_id(rep->spit_module);
  std::optional<std::string> id =
      prepare_input_text(raw_id ? std::optional<std::string>(raw_id) : std::nullopt, PrepareInputTextOptions::DEFAULT, -1);
  if (!id) {
    HLOG_CRITICAL("Unable to load module %s (VEXO %d): invalid or empty module name", path.c_str(),
                  rep->spit_interface);
    return;
  }
  State& s = state();
  // The first module with an identifier stays and the later one is closed on return.
  if (s.module_table.count(*id)) {
    HLOG_CRITICAL("Not loading module %s (VEXO %d): module with name \"%s\" already loaded", path.c_str(),
                  rep->spit_interface, id->c_str());
    return;
  }

  rep->id = *id;
  HLOG_DEBUG("Loaded VEXO module \"%s %s\" (%s) [%s]", text_or_empty(vexo_module_get_module_name(rep->spit_module)).c_str(),
             text_or_empty(vexo_module_get_version(rep->spit_module)).c_str(), id->c_str(), path.c_str());
  s.module_table[*id] = rep;

  gint count = 0;
  VexoPluggable** pluggables = vexo_module_get_pluggables(rep->spit_module, &count);
  for (gint i = 0; pluggables && i < count; ++i) {
    if (!pluggables[i] || !VEXO_IS_PLUGGABLE(pluggables[i])) continue;
    auto pluggable_rep = std::make_shared<PluggableRep>(pluggables[i]);
    // Here a later pluggable with the same identifier replaces the earlier record, unlike with
    // modules.
    s.pluggable_table[pluggable_rep->get_id()] = pluggable_rep;
  }
}

void register_extension_point(GType type, const std::string& name, const std::string& icon_name,
                              const std::vector<std::string>& core_ids) {
  State& s = state();
  s.extension_points[type] = std::make_shared<ExtensionPoint>(type, name, icon_name, core_ids);
  // Must precede the activations below, which look up core_ids for the default state. Registering
  // a type again replaces its extension point, but the core identifiers add up.
  s.core_ids.insert(core_ids.begin(), core_ids.end());
  // A copy: an activation may make a pluggable ask the registry, and the table must not change under us.
  std::vector<std::shared_ptr<PluggableRep>> reps;
  for (const auto& [id, rep] : s.pluggable_table)
    if (implements(rep->get_pluggable(), type)) reps.push_back(rep);
  for (const auto& rep : reps) {
    rep->activate();
    // Listeners hear of disabled pluggables too, with false as the second argument.
    Notifier::get_instance()->signal_pluggable_activation().emit(rep->get_pluggable(), rep->is_enabled());
  }
}

// The pointers are borrowed from the registry's records; a caller that keeps one longer needs its
// own reference.
std::vector<VexoPluggable*> get_pluggables(bool include_disabled) {
  std::vector<VexoPluggable*> result;
  for (const auto& [id, rep] : state().pluggable_table)
    if (rep->get_activated() && (include_disabled || rep->is_enabled())) result.push_back(rep->get_pluggable());
  return result;
}

std::vector<VexoPluggable*> get_pluggables_for_type(GType type, const PluggableCompare& compare,
                                                    bool include_disabled) {
  // An unregistered type is only logged. The list is still built, and can hold pluggables that
  // were activated through another extension point.
  if (!state().extension_points.count(type))
    HLOG_CRITICAL("get_pluggables_for_type: %s is not a registered extension point", g_type_name(type));
  std::vector<VexoPluggable*> result;
  for (VexoPluggable* pluggable : get_pluggables(include_disabled))
    if (implements(pluggable, type)) result.push_back(pluggable);
  // compare gives a signed number, and below zero means a comes first. The sort is stable, so
  // pluggables that compare equal stay in identifier order.
  if (compare)
    std::stable_sort(result.begin(), result.end(),
                     [&](VexoPluggable* a, VexoPluggable* b) { return compare(a, b) < 0; });
  return result;
}

// Without compare the order is that of the numeric GType values, which means nothing to a user.
std::vector<std::shared_ptr<ExtensionPoint>> get_extension_points(const ExtensionPointCompare& compare) {
  std::vector<std::shared_ptr<ExtensionPoint>> result;
  for (const auto& [type, point] : state().extension_points) result.push_back(point);
  if (compare)
    std::stable_sort(result.begin(), result.end(), [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
  return result;
}

std::optional<std::string> get_pluggable_name(const std::string& id) {
  auto rep = find_activated(id);
  if (!rep) return std::nullopt;
  const char* name = vexo_pluggable_get_pluggable_name(rep->get_pluggable());
  return name ? std::optional<std::string>(name) : std::nullopt;
}

// After true the caller must release info with vexo_pluggable_info_destroy; after false info is
// untouched.
bool get_pluggable_info(const std::string& id, VexoPluggableInfo& info) {
  auto rep = find_activated(id);
  if (!rep) return false;
  vexo_pluggable_get_info(rep->get_pluggable(), &info);
  return true;
}

bool get_pluggable_enabled(const std::string& id, bool& enabled) {
  auto rep = find_activated(id);
  // Also written when the pluggable is unknown, as false, so only the return value tells unknown
  // from disabled.
  enabled = rep && rep->is_enabled();
  return rep != nullptr;
}

void set_pluggable_enabled(const std::string& id, bool enabled) {
  auto rep = find_activated(id);
  if (!rep) return;
  // Setting the state it already has emits nothing. The local rep keeps the record alive while the
  // handlers run.
  if (rep->set_enabled(enabled)) Notifier::get_instance()->signal_pluggable_activation().emit(rep->get_pluggable(), enabled);
}

// Compares object pointers and asks each module for its list anew, so a module must return the
// same objects every time to be found.
std::shared_ptr<ModuleRep> get_module_for_pluggable(VexoPluggable* needle) {
  for (const auto& [id, rep] : state().module_table) {
    gint count = 0;
    VexoPluggable** pluggables = vexo_module_get_pluggables(rep->spit_module, &count);
    for (gint i = 0; pluggables && i < count; ++i)
      if (pluggables[i] == needle) return rep;
  }
  return nullptr;
}

Glib::RefPtr<Gio::File> get_pluggable_module_file(VexoPluggable* pluggable) {
  auto rep = get_module_for_pluggable(pluggable);
  return rep ? rep->file : Glib::RefPtr<Gio::File>();
}

std::optional<std::string> get_pluggable_module_id(VexoPluggable* needle) {
  auto rep = get_module_for_pluggable(needle);
  if (!rep) return std::nullopt;
  // The text as the module gives it, not the prepared form under which load_module recorded it.
  const char* id = vexo_module_get_id(rep->spit_module);
  return id ? std::optional<std::string>(id) : std::nullopt;
}

bool is_core_pluggable(VexoPluggable* pluggable) {
  // Looks at the registered core identifiers directly, so it works for a pluggable that has not
  // been activated.
  return state().core_ids.count(text_or_empty(vexo_pluggable_get_id(pluggable))) > 0;
}

int compare_pluggable_names(VexoPluggable* a, VexoPluggable* b) {
  // The order follows the user's locale. A null name counts as empty text, since g_utf8_collate
  // accepts no null.
  return g_utf8_collate(text_or_empty(vexo_pluggable_get_pluggable_name(a)).c_str(),
                        text_or_empty(vexo_pluggable_get_pluggable_name(b)).c_str());
}

int compare_extension_point_names(const std::shared_ptr<ExtensionPoint>& a, const std::shared_ptr<ExtensionPoint>& b) {
  return g_utf8_collate(a->get_name().c_str(), b->get_name().c_str());
}

}  // namespace Plugins
