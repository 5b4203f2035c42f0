// The built program loads a module of ours from the user's plug-in folder: the module's entry point
// calls the interface's functions, which only resolve against the program's own exports.
#include <glib/gstdio.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;

// The modules, copied into the user's plug-in folder, which is answered.
std::string place_modules(const std::vector<std::string>& names) {
  const std::string folder = std::string(g_get_home_dir()) + "/.gnome2/halcyra-photos/plugins";
  g_mkdir_with_parents(folder.c_str(), 0700);
  for (const std::string& name : names) {
    std::ifstream in(std::string(PLUGINS_TEST_MODULE_DIR) + "/" + name + ".so", std::ios::binary);
    std::ofstream out(folder + "/" + name + ".so", std::ios::binary);
    out << in.rdbuf();
  }
  return folder;
}

TEST(PhotosPlugins, TheProgramLoadsModulesFromTheUserFolder) {
  const std::string folder = place_modules({"good", "version-1"});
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

// The Plugins page of the preferences window, opened from the settings menu, lists the loaded
// module's pluggables under the extensions the program registered.
TEST(PhotosPlugins, ThePreferencesWindowListsTheLoadedPlugins) {
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  place_modules({"good"});
  XDisplay display;
  Program program({});
  ASSERT_TRUE(program.window(display)) << program.output();
  ASSERT_FALSE(ProgramDriver::accessibles(program.pid(), "|Settings|").empty());
  ASSERT_TRUE(ProgramDriver::click(program.pid(), "toggle button", "Settings")) << program.output();
  ProgramDriver::accessibles(program.pid(), "menu item|Preferences|");
  ASSERT_TRUE(ProgramDriver::click(program.pid(), "menu item", "Preferences")) << program.output();
  ProgramDriver::accessibles(program.pid(), "radio button|Plugins|");
  ASSERT_TRUE(ProgramDriver::click(program.pid(), "radio button", "Plugins")) << program.output();
  const auto lines = ProgramDriver::accessibles(program.pid(), "|Steady Good|sensitive,showing");
  for (const char* row : {"Publishing", "Loopback Good", "Slideshow Transitions", "Refusing", "Steady Good"})
    EXPECT_TRUE(ProgramDriver::has(lines, std::string("table cell|") + row + "|sensitive,showing"))
        << row << "\n" << ProgramDriver::joined(lines);
}

// The row of a pluggable on the Plugins page, as a screen reader finds it: its box and whether its
// check box is checked.
struct Row {
  int x = 0, y = 0, width = 0, height = 0;
  bool checked = false;
};

std::optional<Row> plugin_row(pid_t pid, const std::string& name) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, PLUGIN_CHECK, std::to_string(pid), name});
  std::istringstream in(result.out);
  Row row;
  std::string state;
  if (!(in >> row.x >> row.y >> row.width >> row.height >> state)) return std::nullopt;
  row.checked = state == "checked";
  return row;
}

void open_plugins_page(pid_t pid) {
  ASSERT_FALSE(ProgramDriver::accessibles(pid, "|Settings|").empty());
  ASSERT_TRUE(ProgramDriver::click(pid, "toggle button", "Settings"));
  ProgramDriver::accessibles(pid, "menu item|Preferences|");
  ASSERT_TRUE(ProgramDriver::click(pid, "menu item", "Preferences"));
  ProgramDriver::accessibles(pid, "radio button|Plugins|");
  ASSERT_TRUE(ProgramDriver::click(pid, "radio button", "Plugins"));
}

// A plug-in from outside has no key of its own in the settings: switched on, it is on again at the
// next start, and no start logs a critical line about its switch.
TEST(PhotosPlugins, AnOutsidePluginSwitchedOnIsOnAfterARestart) {
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  place_modules({"good"});
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  const std::vector<std::string> env{"GSETTINGS_BACKEND=keyfile", "HALCYRA_PHOTOS_LOG_FILE=" + log};
  XDisplay display;
  std::string logs;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Program program({}, env);
    const auto window = program.window(display);
    ASSERT_TRUE(window) << program.output();
    open_plugins_page(program.pid());
    auto row = plugin_row(program.pid(), "Loopback Good");
    ASSERT_TRUE(row) << ProgramDriver::joined(ProgramDriver::accessibles(program.pid(), ""));
    EXPECT_EQ(row->checked, run == 1);
    if (run == 0) {
      // The check box is drawn in the indentation before the cell a screen reader reports.
      Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(row->x - 12),
                                  std::to_string(row->y + row->height / 2), "click", "1"});
      EXPECT_TRUE(wait_for([&] {
        auto now = plugin_row(program.pid(), "Loopback Good");
        return now && now->checked;
      }));
    }
    display.close(*window);
    EXPECT_EQ(program.wait(), 0) << program.output();
    logs += read_file(log);
  }
  EXPECT_EQ(logs.find("[CRT]"), std::string::npos) << logs;
}

// A screen reader switches a plug-in with its check box's toggle action, off again with a second one,
// and the switch is what the settings keep for the next start.
TEST(PhotosPlugins, AScreenReaderSwitchesAPluginWithItsCheckBox) {
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  place_modules({"good"});
  const std::vector<std::string> env{"GSETTINGS_BACKEND=keyfile"};
  XDisplay display;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Program program({}, env);
    const auto window = program.window(display);
    ASSERT_TRUE(window) << program.output();
    open_plugins_page(program.pid());
    auto row = plugin_row(program.pid(), "Loopback Good");
    ASSERT_TRUE(row) << ProgramDriver::joined(ProgramDriver::accessibles(program.pid(), ""));
    // Switched on, off and on again in the first run; on at the second start.
    EXPECT_EQ(row->checked, run == 1);
    for (const bool wanted : run == 0 ? std::vector<bool>{true, false, true} : std::vector<bool>{}) {
      ASSERT_TRUE(ProgramDriver::act(program.pid(), "table cell", "Loopback Good", "toggle", {"--row-check"}));
      EXPECT_TRUE(wait_for([&] {
        auto now = plugin_row(program.pid(), "Loopback Good");
        return now && now->checked == wanted;
      })) << wanted;
    }
    display.close(*window);
    EXPECT_EQ(program.wait(), 0) << program.output();
  }
}

}  // namespace
