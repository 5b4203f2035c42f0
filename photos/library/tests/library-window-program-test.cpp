// The built program in library mode as a user meets it: its window with the Undo and Redo buttons,
// the sidebar's Library section, the Library's photos page with its toolbar and context menu, read
// as a screen reader reads them, and driven by keys.
#include <stdlib.h>

#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;

// What a screen reader finds in the program's windows, once a line holds `until`.
std::vector<std::string> accessibles(pid_t pid, const std::string& until) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_ACCESSIBLES, std::to_string(pid), "--until", until});
  std::vector<std::string> lines;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Keys as the X server delivers them to the window under the pointer (there is no window manager).
void keys(unsigned long window, const std::string& keys) {
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "200", "200"});
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "20", keys});
}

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

  // The header bar's Undo and Redo, insensitive on an empty history; the page's toolbar from its UI
  // file, with the jump insensitive while nothing is selected.
  auto lines = accessibles(program->pid(), "push button|Fullscreen|");
  EXPECT_TRUE(has(lines, "push button|Undo|showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "push button|Redo|showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "push button|Show in File Manager|showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "push button|Fullscreen|sensitive,showing")) << joined(lines);
  // The sidebar's Library section, with the views an empty library has.
  EXPECT_TRUE(has(lines, "table cell|Library|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "table cell|Photos|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "table cell|Raw Photos|sensitive,showing")) << joined(lines);
  EXPECT_FALSE(has(lines, "table cell|Flagged|sensitive,showing")) << joined(lines);

  // The page has the keyboard focus: the context-menu key opens its menu from the UI file.
  keys(window, "shift+F10");
  lines = accessibles(program->pid(), "menu item|Show in File Manager|");
  EXPECT_TRUE(has(lines, "menu item|Show in File Manager|showing")) << joined(lines);
  keys(window, "Escape");

  // Ctrl+Q is the window's quit accelerator.
  keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// Where a screen reader puts the object with that role and name on the screen.
std::pair<std::string, std::string> center_of(pid_t pid, const std::string& role, const std::string& name) {
  auto result = Halcyra::Test::run_command({SYSTEM_PYTHON, ACCESSIBLE_CENTER, std::to_string(pid), role, name});
  std::istringstream in(result.out);
  std::string x, y;
  in >> x >> y;
  return {x, y};
}

TEST_F(LibraryWindowProgram, AClickOnASidebarEntryShowsItsPage) {
  const auto [x, y] = center_of(program->pid(), "table cell", "Raw Photos");
  ASSERT_NE(x, "not") << program->output();
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "1"});
  // The page's name becomes the window's title.
  EXPECT_TRUE(wait_for([&] { return display.title_of(window) == "Raw Photos"; }, std::chrono::seconds(30)))
      << display.title_of(window);

  keys(window, "ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

}  // namespace
