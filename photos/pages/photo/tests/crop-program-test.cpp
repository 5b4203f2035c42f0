// Cropping in the built program, as a user does it: a photo opened from its tile, the crop tool
// started with Ctrl+O, a ratio chosen and pivoted in the tool's window, the crop applied and undone,
// and the choice found again by the next run of the program.
#include "photos/pages/photo/tests/edit-program-fixture.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

constexpr const char* PIVOT = "Pivot the crop rectangle between portrait and landscape orientations";

class CropProgram : public EditProgramFixture {
 protected:
  // The stored crop's width and height, or nothing while the photo has none.
  std::optional<std::pair<int, int>> stored_crop() {
    const std::string text = stored_transformations();
    if (text.find("[crop]") == std::string::npos) return std::nullopt;
    auto value = [&](const std::string& key) {
      const size_t at = text.find("\n" + key + "=");
      return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 2);
    };
    return std::pair(value("right") - value("left") + 1, value("bottom") - value("top") + 1);
  }
};

TEST_F(CropProgram, APivotedSixteenByNineCropIsStoredUndoneAndItsChoiceOutlivesTheProgram) {
  const std::string original = read_file(file_);
  keys(window, "ctrl+o");
  auto lines = accessibles(program->pid(), "combo box|Unconstrained|");
  ASSERT_TRUE(has(lines, "push button|Cancel|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(open_list(program->pid(), "Unconstrained", "HD Video (16 : 9)"));
  ASSERT_TRUE(click(program->pid(), "menu item", "HD Video (16 : 9)"));
  lines = accessibles(program->pid(), "combo box|HD Video (16 : 9)|");
  ASSERT_TRUE(has(lines, std::string("push button|") + PIVOT + "|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "push button", PIVOT));
  ASSERT_TRUE(click(program->pid(), "push button", "Crop"));

  std::optional<std::pair<int, int>> crop;
  ASSERT_TRUE(wait_for([&] { return bool(crop = stored_crop()); }, std::chrono::seconds(30)))
      << program->output();
  EXPECT_NEAR(double(crop->first) / crop->second, 9.0 / 16, 0.02) << crop->first << "x" << crop->second;
  EXPECT_LE(crop->second, 800);
  EXPECT_EQ(read_file(file_), original) << "the photo's file is kept as it was";
  // Opening the straighten tool on the cropped photo.
  keys(window, "ctrl+a");
  lines = accessibles(program->pid(), "slider|Angle|sensitive,showing");
  ASSERT_TRUE(has(lines, "slider|Angle|sensitive,showing")) << joined(lines);
  keys(window, "Escape");
  for (const char* line : {"Gdk-CRITICAL", "Gtk-CRITICAL", "GLib-GObject-WARNING", "GLib-GObject-CRITICAL"})
    EXPECT_EQ(program->output().find(line), std::string::npos) << program->output();

  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return !stored_crop(); }, std::chrono::seconds(30)));
  quit();
  const std::string settings = read_file(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile");
  EXPECT_NE(settings.find("last-crop-menu-choice=6"), std::string::npos) << settings;

  // The next run starts the tool on the same ratio.
  start();
  keys(window, "ctrl+o");
  lines = accessibles(program->pid(), "combo box|HD Video (16 : 9)|");
  EXPECT_TRUE(has(lines, "combo box|HD Video (16 : 9)|sensitive,showing")) << joined(lines);
  keys(window, "Escape");
  // The tool is gone, as a user sees it go, before the quit.
  EXPECT_TRUE(wait_for([&] {
    const auto all = accessibles(program->pid(), "");
    // The tool's ratio; the search bar's rating stays in the window.
    return std::none_of(all.begin(), all.end(),
                        [](const std::string& l) { return l.rfind("combo box|HD Video (16 : 9)|", 0) == 0; });
  }));
}

// Keys typed at once after the key that closes a tool window still reach the program: its quit ends
// it promptly, with nothing said about the tool window taken down on the way.
struct ClosingKey {
  const char* name;
  const char* tool_key;  // what starts the tool on the photo page
  const char* shown;     // a line its window shows once it is up
  const char* closing;   // the key that closes it, typed with the quit right behind it
};

void PrintTo(const ClosingKey& row, std::ostream* out) { *out << row.name; }

class QuitRightAfterATool : public EditProgramFixture, public ::testing::WithParamInterface<ClosingKey> {};

TEST_P(QuitRightAfterATool, EndsTheProgram) {
  const ClosingKey& row = GetParam();
  keys(window, row.tool_key);
  auto lines = accessibles(program->pid(), row.shown);
  ASSERT_TRUE(has(lines, row.shown)) << joined(lines);
  const size_t before = program->output().size();
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "0", row.closing, "ctrl+q"});
  const std::optional<int> status = program->wait(std::chrono::seconds(30));
  ASSERT_TRUE(status) << "still running after the quit\n" << program->output();
  EXPECT_EQ(*status, 0) << program->output();
  const std::string after = program->output().substr(before);
  EXPECT_EQ(after.find("CRITICAL"), std::string::npos) << after;
  program.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Tools, QuitRightAfterATool,
    ::testing::Values(ClosingKey{"CropEscape", "ctrl+o", "push button|Cancel|sensitive,showing", "Escape"},
                      ClosingKey{"StraightenEscape", "ctrl+a", "slider|Angle|sensitive,showing", "Escape"},
                      ClosingKey{"StraightenReturn", "ctrl+a", "slider|Angle|sensitive,showing", "Return"},
                      ClosingKey{"AdjustEscape", "ctrl+d", "push button|Reset|sensitive,showing", "Escape"},
                      ClosingKey{"AdjustReturn", "ctrl+d", "push button|Reset|sensitive,showing", "Return"},
                      ClosingKey{"RedEyeEscape", "ctrl+y", "push button|Close|sensitive,showing", "Escape"}),
    [](const ::testing::TestParamInfo<ClosingKey>& info) { return std::string(info.param.name); });

}  // namespace
