/*
 * Loads indicator modules from a folder and keeps the list of indicators they supply. initialize()
 * scans the folder, and load_module() hands the manager to each module's entry function, which can
 * call add(). Both add() and remove() change the list before they emit, so listeners find it up to
 * date.
 */
#include "platform/skyrail-indicator/indicator-manager.h"

#include <gmodule.h>

#include <algorithm>
#include <exception>

#include "common/log.h"
#include "platform/skyrail-indicator/indicator.h"

namespace Skyrail {

IndicatorManager& IndicatorManager::get_default() {
  static IndicatorManager* manager = new IndicatorManager();  // lives until the process ends
  return *manager;
}

void IndicatorManager::initialize(int flags) {
  if (flags != 0) HLOG_WARNING("unknown indicator manager flags %d", flags);
  if (initialized_) return;
  // Set before loading, so a module that calls initialize() starts no second scan. A folder that
  // fails to open is not tried again either.
  initialized_ = true;
  const char* env = g_getenv("SKYRAIL_INDICATOR_DIR");
  // An empty variable counts as unset.
  const std::string dir = env && *env ? env : SKYRAIL_INDICATOR_DEFAULT_DIR;
  GError* error = nullptr;
  GDir* d = g_dir_open(dir.c_str(), 0, &error);
  if (!d) {
    HLOG_MESSAGE("No indicators loaded from %s: %s", dir.c_str(), error->message);
    g_error_free(error);
    return;
  }
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(d))
    if (g_str_has_suffix(name, "." G_MODULE_SUFFIX)) names.emplace_back(name);
  g_dir_close(d);
  // Directory order is arbitrary; load in a stable one.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) load_module(dir + "/" + name);
}

void IndicatorManager::load_module(const std::string& path) {
  // Local binding keeps a module's symbols out of the global scope, which matters as the modules
  // share one entry name.
  GModule* module = g_module_open(path.c_str(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!module) {
    HLOG_WARNING("Loading indicator module %s failed: %s", path.c_str(), g_module_error());
    return;
  }
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, SKYRAIL_INDICATOR_MODULE_ENTRY, &symbol) || !symbol) {
    HLOG_WARNING("%s is not an indicator module", path.c_str());
    g_module_close(module);
    return;
  }
  // Its indicators' code lives in the module: it stays loaded.
  g_module_make_resident(module);
  try {
    reinterpret_cast<SkyrailIndicatorModuleLoad>(symbol)(this);
  } catch (const std::exception& e) {
    // Indicators the module added before it threw stay in the list.
    HLOG_WARNING("Indicator module %s failed: %s", path.c_str(), e.what());
  }
}

void IndicatorManager::add(std::shared_ptr<Indicator> indicator) {
  // Compares pointers, not code names: two indicators with the same name are both kept.
  if (!indicator || std::find(indicators_.begin(), indicators_.end(), indicator) != indicators_.end()) return;
  indicators_.push_back(indicator);
  added_.emit(indicator);
}

void IndicatorManager::remove(const std::shared_ptr<Indicator>& indicator) {
  auto it = std::find(indicators_.begin(), indicators_.end(), indicator);
  if (it == indicators_.end()) return;
  auto held = *it;  // alive through the emission
  // The argument may refer to this very element, as when taken from get_indicators(), so after the
  // erase only held is used.
  indicators_.erase(it);
  removed_.emit(held);
}

}  // namespace Skyrail
