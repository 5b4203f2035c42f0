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

#include "photos/main/app-dirs.h"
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
  void TearDown() override { Plugins::terminate(); }

  // A copy of a built module in `dir` (made when missing) under `file_name`.
  std::string place(const std::string& module, const std::string& dir, const std::string& file_name) {
    g_mkdir_with_parents(dir.c_str(), 0700);
    const std::string target = dir + "/" + file_name;
    std::ifstream in(module_path(module), std::ios::binary);
    std::ofstream out(target, std::ios::binary);
    out << in.rdbuf();
    if (module == "good" && loaded_good.empty() && file_name == "good.so") loaded_good = target;
    return target;
  }

  // The calls the good module's objects recorded so far.
  std::string events() const {
    GModule* module = g_module_open(loaded_good.c_str(), G_MODULE_BIND_LAZY);
    if (!module) return "(not loaded)";
    gpointer symbol = nullptr;
    std::string result = g_module_symbol(module, "test_module_events", &symbol)
                             ? reinterpret_cast<const char* (*)()>(symbol)()
                             : "(no events)";
    g_module_close(module);
    return result;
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
