// The built program in library mode as a user meets it: its window with the Undo and Redo buttons,
// the sidebar's Library section and, over an empty library, the welcome page with the import items,
// read as a screen reader reads them, and driven by keys.
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// The program on this case's own display, with the accessibility bridge, which it finds there.
class LibraryWindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    program = std::make_unique<Program>(std::vector<std::string>{});
    const std::optional<unsigned long> shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    EXPECT_EQ(display.title_of(window), "Photos");
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(LibraryWindowProgram, OpensItsWindowWithThePageAndItsMenusAndQuitsOnItsAccelerator) {

  // The header bar's Undo and Redo, insensitive on an empty history; an empty library's photos page
  // is the welcome page with its import items (the page's toolbar and menus show over photos).
  auto lines = accessibles(program->pid(), "push button|Import Photos|");
  EXPECT_TRUE(has(lines, "push button|Undo|showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "push button|Redo|showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "label|Add Some Photos|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "push button|Import Photos|sensitive,showing")) << joined(lines);
  // The sidebar's Library section, with the views an empty library has.
  EXPECT_TRUE(has(lines, "table cell|Library|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "table cell|Photos|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "table cell|Raw Photos|sensitive,showing")) << joined(lines);
  EXPECT_FALSE(has(lines, "table cell|Flagged|sensitive,showing")) << joined(lines);

  // Ctrl+Q is the window's quit accelerator.
  keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

TEST_F(LibraryWindowProgram, AClickOnASidebarEntryShowsItsPage) {
  const auto [x, y] = center_of(program->pid(), "table cell", "Raw Photos");
  ASSERT_NE(x, "not") << program->output();
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "1"});
  // The page's name becomes the window's title.
  EXPECT_TRUE(wait_for([&] { return display.title_of(window) == "Raws"; }, std::chrono::seconds(30)))
      << display.title_of(window);

  keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// The Preferences window's switches, read as a screen reader reads them, each stored as it is
// flipped: closing the main window with Preferences open keeps the change.
TEST(PreferencesProgram, SwitchesAreNamedAndStoredWhenFlipped) {
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  XDisplay display;
  ASSERT_TRUE(display.ok());
  const std::string keyfile = std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile";
  Halcyra::Test::run_checked({"mkdir", "-p", std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
  std::ofstream(keyfile) << "[org/halcyra/photos/preferences/files]\ncommit-metadata=false\n";
  Program program({}, {"GSETTINGS_BACKEND=keyfile"});
  const std::optional<unsigned long> window = program.window(display);
  ASSERT_TRUE(window) << program.output();

  ASSERT_TRUE(click(program.pid(), "toggle button", "Settings")) << program.output();
  ASSERT_TRUE(click(program.pid(), "menu item", "Preferences")) << program.output();
  ASSERT_TRUE(display.wait_for_mapped("Preferences", std::chrono::seconds(30))) << program.output();
  const auto lines = accessibles(program.pid(), "|Rename imported files to lowercase|");
  for (const char* name : {"Watch library directory for new files", "Write metadata to files",
                           "Rename imported files to lowercase"}) {
    const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("toggle button|" + std::string(name) + "|", 0) == 0;
    });
    EXPECT_TRUE(named) << name << "\n" << joined(lines);
  }
  ASSERT_TRUE(click(program.pid(), "toggle button", "Write metadata to files")) << program.output();
  EXPECT_TRUE(wait_for([&] { return read_file(keyfile).find("commit-metadata=true") != std::string::npos; },
                       std::chrono::seconds(10)))
      << read_file(keyfile);

  // The main window closed as the window manager closes it, Preferences still open.
  display.close(*window);
  EXPECT_EQ(program.wait(), 0) << program.output();
  EXPECT_NE(read_file(keyfile).find("commit-metadata=true"), std::string::npos) << read_file(keyfile);
}

}  // namespace
