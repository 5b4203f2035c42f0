#pragma once
// A test plug-in module placed in a case's plug-in folder as a hard link to one copy per process. The
// module registers its types once and stays loaded for the process, as a module with static types
// must; a copy of its own in each case's folder would be another library, registering them again.
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/test-env.h"

namespace PluginsTest {

inline void link_module(const std::string& built, const std::string& target) {
  static std::map<std::string, std::string> copies;
  std::string& copy = copies[built];
  if (copy.empty()) {
    const std::string dir = Halcyra::Test::process_temp_dir() + "/plug-in-modules";
    g_mkdir_with_parents(dir.c_str(), 0700);
    copy = dir + "/" + std::to_string(copies.size()) + ".so";
    std::ifstream in(built, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    out.close();
    if (!in || !out) throw std::runtime_error("cannot copy " + built + " to " + copy);
  }
  g_unlink(target.c_str());
  if (link(copy.c_str(), target.c_str()) != 0)
    throw std::runtime_error("cannot link " + target + ": " + g_strerror(errno));
}

}  // namespace PluginsTest
