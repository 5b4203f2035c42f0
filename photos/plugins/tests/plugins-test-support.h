#pragma once
// What the plug-in tests share: a user and a system plug-in folder for the modules built beside the
// tests, the log, and the record of what the loaded test module was asked.
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gmodule.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include "photos/main/app-dirs.h"
#include "photos/plugins/tests/module-link.h"
#include "photos/plugins/plugins.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace PluginsTest {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string module_path(const std::string& name) { return std::string(PLUGINS_TEST_MODULE_DIR) + "/" + name + ".so"; }

class PluginFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install();
    const std::string root = Halcyra::Test::make_temp_subdir("program");
    AppDirs::init(root + "/bin/halcyra-photos");
    user_dir = AppDirs::get_user_plugins_dir()->get_path();
    system_dir = AppDirs::get_system_plugins_dir()->get_path();
  }
  void TearDown() override {
    Plugins::terminate();
    // The module stays loaded for the next case, which reads its own calls only.
    call_good("test_module_reset_events");
  }

  // A copy of a built module in `dir` (made when missing) under `file_name`.
  std::string place(const std::string& module, const std::string& dir, const std::string& file_name) {
    g_mkdir_with_parents(dir.c_str(), 0700);
    const std::string target = dir + "/" + file_name;
    link_module(module_path(module), target);
    if (module == "good" && loaded_good.empty() && file_name == "good.so") loaded_good = target;
    return target;
  }

  // The calls the good module's objects recorded so far.
  std::string events() const {
    const char* recorded = nullptr;
    if (!call_good("test_module_events", &recorded)) return "(not loaded)";
    return recorded ? recorded : "(no events)";
  }

  // Calls a function of the good module without arguments; false when it was never placed.
  template <class Result = void>
  bool call_good(const char* name, Result* result = nullptr) const {
    if (loaded_good.empty()) return false;
    GModule* module = g_module_open(loaded_good.c_str(), G_MODULE_BIND_LAZY);
    if (!module) return false;
    gpointer symbol = nullptr;
    if (g_module_symbol(module, name, &symbol)) {
      if constexpr (std::is_void_v<Result>)
        reinterpret_cast<void (*)()>(symbol)();
      else
        *result = reinterpret_cast<Result (*)()>(symbol)();
    }
    g_module_close(module);
    return symbol != nullptr;
  }

  static int count(const std::string& text, int level = 0) {
    int n = 0;
    for (const auto& line : Halcyra::Test::LogCapture::lines())
      if ((!level || (line.level & level)) && line.message.find(text) != std::string::npos) ++n;
    return n;
  }

  std::string user_dir;
  std::string system_dir;
  // The copy of the good module that the program loads.
  std::string loaded_good;
};

}  // namespace PluginsTest
