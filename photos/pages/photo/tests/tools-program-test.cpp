// The colour, red-eye and straighten tools in the built program, started from the photo page's
// toolbar as a user does, each ending in what it stored on the photo and in one undo step.
#include <cmath>

#include "photos/pages/photo/tests/drawn-picture.h"
#include "photos/pages/photo/tests/edit-program-fixture.h"

namespace {

using namespace PhotosTest;

class ToolsProgram : public EditProgramFixture {
 protected:
  // The value after "key=" in the stored edits' group, or nothing.
  std::optional<std::string> stored(const std::string& group, const std::string& key) {
    const std::string text = stored_transformations();
    const size_t at_group = text.find("[" + group + "]");
    if (at_group == std::string::npos) return std::nullopt;
    const size_t at = text.find("\n" + key + "=", at_group);
    if (at == std::string::npos) return std::nullopt;
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
  }
  void open_tool(const std::string& button, const std::string& shown) {
    ASSERT_TRUE(click(program->pid(), "toggle button", button)) << joined(accessibles(program->pid(), ""));
    auto lines = accessibles(program->pid(), shown);
    ASSERT_TRUE(has(lines, shown + "sensitive,showing")) << joined(lines);
  }
  // The keyboard back on the main window once a tool window has gone, as a window manager gives it.
  void main_window_focus() {
    Halcyra::Test::run_checked({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  }
  // A drag with the first button across the middle of the window, in its coordinates.
  void drag(int dx1, int dy1, int dx2, int dy2) {
    const std::string shell =
        Halcyra::Test::run_checked({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    auto field = [&](const std::string& name) {
      const size_t at = shell.find(name + "=");
      return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size() + 1);
    };
    const int cx = field("WIDTH") / 2, cy = field("HEIGHT") / 2;
    auto move = [&](int x, int y) {
      return std::vector<std::string>{"xdotool",
                                      "mousemove",
                                      "--window",
                                      std::to_string(window),
                                      std::to_string(cx + x),
                                      std::to_string(cy + y)};
    };
    auto press = move(dx1, dy1);
    press.insert(press.end(), {"mousedown", "1"});
    Halcyra::Test::run_checked(press);
    Halcyra::Test::run_checked(move((dx1 + dx2) / 2, (dy1 + dy2) / 2));
    auto release = move(dx2, dy2);
    release.insert(release.end(), {"mouseup", "1"});
    Halcyra::Test::run_checked(release);
  }
};

// After a turn and after a crop the photo page draws the new picture alone, at the size it is shown
// at when the program shows the edited photo afresh.
TEST_F(ToolsProgram, AnEditIsDrawnAloneAtTheSizeItIsShownAt) {
  const Drawn first = settled_picture(program->pid(), "Harbour");
  ASSERT_TRUE(first.one_picture);
  keys(window, "ctrl+r");
  // Until the program has taken the key, the picture before the turn is still the one drawn.
  Drawn turned;
  wait_for(
      [&] {
        turned = settled_picture(program->pid(), "Harbour");
        return turned.one_picture && turned.width < turned.height;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(turned.one_picture) << turned.width << "x" << turned.height;
  EXPECT_NEAR(double(turned.width) / turned.height, 800.0 / 1000.0, 0.02);

  keys(window, "ctrl+o");
  accessibles(program->pid(), "push button|Crop|sensitive,showing");
  keys(window, "Return");
  ASSERT_TRUE(wait_for([&] { return bool(stored("crop", "left")); }, std::chrono::seconds(30)))
      << stored_transformations();
  const Drawn cropped = settled_picture(program->pid(), "Harbour");
  EXPECT_TRUE(cropped.one_picture) << cropped.width << "x" << cropped.height;

  quit();
  start();
  const Drawn again = settled_picture(program->pid(), "Harbour");
  ASSERT_TRUE(again.one_picture);
  EXPECT_NEAR(cropped.width, again.width, 2);
  EXPECT_NEAR(cropped.height, again.height, 2);
}

// Each tool button of the photo page shows the program's own icon, not the missing-icon picture.
TEST_F(ToolsProgram, TheToolButtonsShowTheirIcons) {
  for (const char* button : {"Crop", "Straighten", "Red-eye", "Adjust", "Enhance"}) {
    const std::vector<int> box = extents_of(program->pid(), "toggle button", button);
    ASSERT_EQ(box.size(), 4u) << button << "\n" << joined(accessibles(program->pid(), ""));
    EXPECT_GT(coloured_pixels(box), 10) << button;
  }
}

TEST_F(ToolsProgram, EnhanceInTheAdjustToolThenApplyStoresOneUndoableAdjustment) {
  open_tool("Adjust", "push button|Reset|");
  // The page's Enhance while the tool is open changes the tool's sliders, not yet the photo.
  keys(window, "ctrl+e");
  keys(window, "ctrl+e");
  EXPECT_FALSE(stored("adjustments", "expansion"));
  ASSERT_TRUE(click(program->pid(), "push button", "Apply"));
  ASSERT_TRUE(wait_for([&] { return bool(stored("adjustments", "expansion")); }, std::chrono::seconds(30)))
      << stored_transformations() << program->output();
  EXPECT_NE(*stored("adjustments", "expansion"), "{ 0, 255 }") << "the gradient's range is widened";
  // The page runs the command with the window's events going on (its busy cursor spins them): the
  // step is there to undo once the window says so.
  auto lines = accessibles(program->pid(), "push button|Undo Adjust|");
  ASSERT_TRUE(has(lines, "push button|Undo Adjust|sensitive,showing")) << joined(lines);
  main_window_focus();
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return !stored("adjustments", "expansion"); }, std::chrono::seconds(30)))
      << stored_transformations();
}

// A screen reader reads every slider of the tools and the page's arrows by their names, and finds
// no control without one.
TEST_F(ToolsProgram, TheToolsSlidersAndThePagesArrowsAreNamed) {
  std::vector<std::string> seen;
  // Each tool is open once a button of its own shows; its sliders, named or not, are in its window
  // by then, and a name missing is told below rather than waited for.
  auto tool = [&](const std::string& button, const std::string& shown, const std::string& close) {
    open_tool(button, shown);
    const auto lines = accessibles(program->pid(), shown);
    seen.insert(seen.end(), lines.begin(), lines.end());
    // The last stays open for the end of the case.
    if (close.empty()) return;
    ASSERT_TRUE(click(program->pid(), "push button", close));
    EXPECT_TRUE(wait_for([&] { return !has(accessibles(program->pid(), ""), shown + "sensitive,showing"); }))
        << button;
    main_window_focus();
  };
  tool("Adjust", "push button|Cancel|", "Cancel");
  tool("Straighten", "push button|Cancel|", "Cancel");
  tool("Red-eye", "push button|Close|", "");
  for (const char* name : {"Exposure", "Saturation", "Tint", "Temperature", "Shadows", "Highlights", "Angle", "Size"})
    EXPECT_TRUE(has(seen, std::string("slider|") + name + "|sensitive,showing")) << name << "\n" << joined(seen);
  for (const char* arrow : {"Previous Photo", "Next Photo"})
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [&](const auto& line) { return line.rfind(std::string("push button|") + arrow + "|", 0) == 0; }))
        << arrow << "\n" << joined(seen);
  for (const std::string& line : seen)
    for (const char* role : {"push button||", "toggle button||", "slider||", "text||", "check box||", "combo box||"})
      EXPECT_NE(line.rfind(role, 0), 0u) << line;
}

// A screen reader finds the adjust tool's window by its name and its histogram by its own, reads both
// points in the histogram's description and moves each from the keyboard.
TEST_F(ToolsProgram, TheHistogramsPointsAreReadAndMovedFromTheKeyboard) {
  open_tool("Adjust", "drawing area|Histogram|");
  const auto lines = accessibles(program->pid(), "frame|Adjust|");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("frame|Adjust|", 0) == 0; }))
      << joined(lines);
  auto points = [&](bool focus = false) {
    const std::string text = description_of(program->pid(), "drawing area", "Histogram", focus);
    return text.substr(0, text.find('.'));
  };
  EXPECT_EQ(points(true), "Black point 0, white point 255");
  // The keys go to the window under the pointer: the tool's, over its histogram.
  const auto [x, y] = center_of(program->pid(), "drawing area", "Histogram");
  ASSERT_NE(x, "not");
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y});
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "50", "Right", "Right", "Right", "shift+Left", "Page_Up"});
  EXPECT_TRUE(wait_for([&] { return points() == "Black point 13, white point 254"; }, std::chrono::seconds(30)))
      << points();
  ASSERT_TRUE(click(program->pid(), "push button", "Apply"));
  EXPECT_TRUE(wait_for([&] { return stored("adjustments", "expansion") == std::optional<std::string>("{ 13, 254 }"); },
                       std::chrono::seconds(30)))
      << stored_transformations();
}

TEST_F(ToolsProgram, EachRedEyeApplyIsOneUndoStep) {
  open_tool("Red-eye", "push button|Close|");
  ASSERT_TRUE(click(program->pid(), "push button", "Apply"));
  ASSERT_TRUE(wait_for([&] { return stored("redeye", "num_points") == "1"; }, std::chrono::seconds(30)))
      << stored_transformations();
  // Away from the first click's place, so that it is not taken for its double click.
  const std::vector<int> apply = extents_of(program->pid(), "push button", "Apply");
  ASSERT_EQ(apply.size(), 4u);
  Halcyra::Test::run_checked({"xdotool", "mousemove", std::to_string(apply[0] + apply[2] / 2 + 12),
                              std::to_string(apply[1] + apply[3] / 2), "click", "1"});
  ASSERT_TRUE(wait_for([&] { return stored("redeye", "num_points") == "2"; }, std::chrono::seconds(30)))
      << stored_transformations();
  // Undone while the tool is still open: its steps are the photo's own.
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return stored("redeye", "num_points") == "1"; }, std::chrono::seconds(30)))
      << stored_transformations();
}

TEST_F(ToolsProgram, AGuideFalling10Over200StraightensByItsAngle) {
  open_tool("Straighten", "push button|Reset|");
  drag(-100, -5, 100, 5);
  auto lines = accessibles(program->pid(), "label|-2.9°|");
  ASSERT_TRUE(has(lines, "label|-2.9°|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "push button", "Straighten"));
  std::optional<std::string> angle;
  ASSERT_TRUE(wait_for([&] { return bool(angle = stored("straighten", "angle")); }, std::chrono::seconds(30)))
      << stored_transformations();
  EXPECT_NEAR(std::atof(angle->c_str()), -std::atan(10.0 / 200.0) * 180 / M_PI, 0.01);
  lines = accessibles(program->pid(), "push button|Undo Straighten|");
  ASSERT_TRUE(has(lines, "push button|Undo Straighten|sensitive,showing")) << joined(lines);
  main_window_focus();
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return !stored("straighten", "angle"); }, std::chrono::seconds(30)));
}

}  // namespace
