// The built program loads a module of ours from the user's plug-in folder: the module's entry point
// calls the interface's functions, which only resolve against the program's own exports.
#include <glib/gstdio.h>

#include <fstream>

#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;

TEST(PhotosPlugins, TheProgramLoadsModulesFromTheUserFolder) {
  const std::string folder = std::string(g_get_home_dir()) + "/.gnome2/halcyra-photos/plugins";
  g_mkdir_with_parents(folder.c_str(), 0700);
  for (const char* name : {"good", "version-1"}) {
    std::ifstream in(std::string(PLUGINS_TEST_MODULE_DIR) + "/" + name + ".so", std::ios::binary);
    std::ofstream out(folder + "/" + name + ".so", std::ios::binary);
    out << in.rdbuf();
  }
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  XDisplay display;
  Program program({}, {"HALCYRA_PHOTOS_LOG_FILE=" + log, "LUMBRA_DEBUG=1"});
  std::optional<unsigned long> window = program.window(display);
  ASSERT_TRUE(window) << program.output();
  display.close(*window);
  EXPECT_EQ(program.wait(), 0) << program.output();

  const std::string text = read_file(log);
  EXPECT_NE(text.find("Loaded VEXO module \"Test Module Good 1.0\" (org.test.good) [" + folder + "/good.so]"),
            std::string::npos)
      << text;
  // The refused module (its refusal is a critical line, which the debug switch leaves out) changed nothing.
  EXPECT_EQ(text.find("Test Module V1"), std::string::npos) << text;
}

}  // namespace
