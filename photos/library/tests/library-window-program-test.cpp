// The built program in library mode as a user meets it: its window with the Undo and Redo buttons,
// the sidebar's Library section and, over an empty library, the welcome page with the import items,
// read as a screen reader reads them, and driven by keys.
#include <stdlib.h>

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

}  // namespace
