// Cropping in the built program, as a user does it: a photo opened from its tile, the crop tool
// started with Ctrl+O, a ratio chosen and pivoted in the tool's window, the crop applied and undone,
// and the choice found again by the next run of the program.
#include <glib/gstdio.h>
#include <stdlib.h>

#include <sstream>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

constexpr const char* PIVOT = "Pivot the crop rectangle between portrait and landscape orientations";

class CropProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    {
      Program first({}, env());
      auto shown = first.window(display);
      ASSERT_TRUE(shown) << first.output();
      display.close(*shown);
      ASSERT_EQ(first.wait(), 0) << first.output();
    }
    file_ = Halcyra::Test::make_temp_subdir("pictures") + "/Harbour.jpg";
    Halcyra::Test::run_checked({"convert", "-size", "1000x800", "gradient:teal-orange", file_});
    GStatBuf st;
    ASSERT_EQ(g_stat(file_.c_str(), &st), 0);
    execute(db_path(),
            "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, orientation, "
            "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, title) VALUES "
            "(1, '" + file_ + "', 1000, 800, " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) +
                ", 1500000001, 1, 1, 1, -1, 'md51', 1, 0, 0, 0, 'Harbour')");
    start();
  }

  void TearDown() override {
    if (HasFailure()) screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
    quit();
  }

  // Settings in a file of the case's home, so that they outlive a run.
  static std::vector<std::string> env() { return {"GSETTINGS_BACKEND=keyfile"}; }

  void start() {
    program = std::make_unique<Program>(std::vector<std::string>{}, env());
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    auto lines = accessibles(program->pid(), "icon|Harbour,");
    // The tile, then its photo on the page named in the title.
    keys(window, "Right");
    keys(window, "Return");
    ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Harbour"; }, std::chrono::seconds(30)))
        << display.title_of(window) << program->output();
  }
  void quit() {
    if (!program) return;
    keys(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
    program.reset();
  }

  // The stored crop's width and height, or nothing while the photo has none.
  std::optional<std::pair<int, int>> stored_crop() {
    const std::string text = query(db_path(), "SELECT transformations FROM PhotoTable WHERE id = 1");
    if (text.find("[crop]") == std::string::npos) return std::nullopt;
    auto value = [&](const std::string& key) {
      const size_t at = text.find("\n" + key + "=");
      return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 2);
    };
    return std::pair(value("right") - value("left") + 1, value("bottom") - value("top") + 1);
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
  std::string file_;
};

TEST_F(CropProgram, APivotedSixteenByNineCropIsStoredUndoneAndItsChoiceOutlivesTheProgram) {
  const std::string original = read_file(file_);
  keys(window, "ctrl+o");
  auto lines = accessibles(program->pid(), "combo box|Unconstrained|");
  ASSERT_TRUE(has(lines, "push button|Cancel|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "combo box", "Unconstrained"));
  ASSERT_TRUE(click(program->pid(), "menu item", "HD Video (16 : 9)"));
  lines = accessibles(program->pid(), "combo box|HD Video (16 : 9)|");
  ASSERT_TRUE(has(lines, std::string("push button|") + PIVOT + "|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "push button", PIVOT));
  ASSERT_TRUE(click(program->pid(), "push button", "Crop"));

  std::optional<std::pair<int, int>> crop;
  ASSERT_TRUE(wait_for([&] { return bool(crop = stored_crop()); }, std::chrono::seconds(30))) << program->output();
  EXPECT_NEAR(double(crop->first) / crop->second, 9.0 / 16, 0.02) << crop->first << "x" << crop->second;
  EXPECT_LE(crop->second, 800);
  EXPECT_EQ(read_file(file_), original) << "the photo's file is kept as it was";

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
}

}  // namespace
