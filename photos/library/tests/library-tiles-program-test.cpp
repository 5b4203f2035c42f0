// The library's grids in the built program, as a user meets them: a click on a video tile plays that
// video, whatever is selected.
#include <stdlib.h>
#include <sys/stat.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// The desktop's default player for both kinds of clip only logs the files it is given, one a line.
std::string install_logging_player() {
  // The returned path is the log's, not the script's. The script creates the log on its first
  // append.
  const std::string log = Halcyra::Test::make_temp_subdir("player") + "/played";
  const std::string script = std::string(g_get_home_dir()) + "/log-player";
  // The script appends and never empties the log, so files played one after another add up in
  // order.
  std::ofstream(script) << "#!/bin/sh\nfor f in \"$@\"; do printf '%s\\n' \"$f\" >> '" << log << "'; done\n";
  // The desktop entry runs the script directly, which needs the executable bit.
  chmod(script.c_str(), 0755);
  const std::string apps = std::string(g_get_user_data_dir()) + "/applications";
  g_mkdir_with_parents(apps.c_str(), 0755);
  std::ofstream(apps + "/log-player.desktop") << "[Desktop Entry]\nType=Application\nName=Log Player\nExec=" << script
                                             << " %f\nMimeType=video/mp4;video/quicktime;\n";
  // One clip is an mp4 and the other a mov, so both types need the player as their default.
  std::ofstream(std::string(g_get_user_config_dir()) + "/mimeapps.list")
      << "[Default Applications]\nvideo/mp4=log-player.desktop\nvideo/quicktime=log-player.desktop\n";
  return log;
}

class VideoTilesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program inherits this environment, and either variable could keep its accessibility tree
    // away, through which rows and tiles are found.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    played = install_logging_player();
    first_start(display);
    // An ASSERT inside a helper returns only from that helper, so the failure has to be checked
    // here to stop SetUp.
    if (HasFatalFailure()) return;
    add_shots({{"Harbour", "teal"}});
    if (HasFatalFailure()) return;
    add_videos({{"clip1", -1, 1434801600, "mp4"}, {"clip2", -1, 1434801660, "mov"}});
    if (HasFatalFailure()) return;
    // In id order, one filename a line, so that clip(1) is the file of clip1 and clip(2) that of
    // clip2.
    clips = query(db_path(), "SELECT filename FROM VideoTable ORDER BY id");
    program = std::make_unique<Program>(std::vector<std::string>{});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ASSERT_TRUE(click_row(program->pid(), "Videos"));
    ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Videos"; }, std::chrono::seconds(30)));
    ASSERT_NE(tile_name(program->pid(), "clip2"), "") << joined(accessibles(program->pid(), "icon|"));
  }
  // Runs even when SetUp stopped early, and then program may still be null and window 0.
  void TearDown() override { end_case(program, window); }

  // Counts from 1: the n-th call of getline leaves the n-th filename in `line`.
  std::string clip(int n) const {
    std::istringstream in(clips);
    std::string line;
    for (int i = 0; i < n; ++i) std::getline(in, line);
    return line;
  }
  // Waits for the player to have been given exactly these files.
  bool played_exactly(const std::string& files) {
    // Waits for enough bytes, then compares the whole log, so a wrong file or an additional one
    // already written fails.
    wait_for([&] { return read_file(played).size() >= files.size(); }, std::chrono::seconds(30));
    return read_file(played) == files;
  }
  bool selected(const std::string& title) {
    return wait_for([&] { return tile_selected(program->pid(), title); }, std::chrono::seconds(30));
  }

  // Declared before program, so it is destroyed after it and the program never outlives its
  // display.
  XDisplay display;
  std::string played, clips;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

// The log is never emptied, so each step expects everything played so far: clip2, then clip2
// twice, then those and clip1.
TEST_F(VideoTilesProgram, AClickOnAVideoTilePlaysThatVideoAndReturnTheSelectedOne) {
  // With the other clip selected.
  ASSERT_TRUE(click_tile(program->pid(), "clip1", "ctrl"));
  ASSERT_TRUE(selected("clip1"));
  ASSERT_TRUE(click_tile(program->pid(), "clip2"));
  EXPECT_TRUE(played_exactly(clip(2) + "\n")) << read_file(played);

  // With nothing selected.
  if (tile_selected(program->pid(), "clip1")) {
    // A ctrl click toggles, so it is made only while clip1 is still selected; otherwise it would
    // select it again.
    ASSERT_TRUE(click_tile(program->pid(), "clip1", "ctrl"));
  }
  ASSERT_TRUE(wait_for([&] { return !tile_selected(program->pid(), "clip1"); }, std::chrono::seconds(30)));
  ASSERT_TRUE(click_tile(program->pid(), "clip2"));
  EXPECT_TRUE(played_exactly(clip(2) + "\n" + clip(2) + "\n")) << read_file(played);

  // Return plays the one selected clip.
  ASSERT_TRUE(click_tile(program->pid(), "clip1", "ctrl"));
  ASSERT_TRUE(selected("clip1"));
  // Return acts on the selection, so clip1 must be seen as selected before the key is sent.
  keys(window, "Return");
  EXPECT_TRUE(played_exactly(clip(2) + "\n" + clip(2) + "\n" + clip(1) + "\n")) << read_file(played);
}

}  // namespace

// A library of many photos: Select All takes every one of them into a command.
class ManyTilesProgram : public ::testing::Test {
 protected:
  static constexpr int COUNT = 299;
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    std::vector<LibraryShot> shots;
    // Even numbers are orange and odd ones teal, and each title carries its number, so no two are
    // the same.
    for (int i = 0; i < COUNT; ++i) shots.push_back({"Shot " + std::to_string(i), i % 2 ? "teal" : "orange"});
    make_program_library(display, shots, 1024, 768);
    if (HasFatalFailure()) return;
    program = std::make_unique<Program>(std::vector<std::string>{});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ASSERT_FALSE(shown_tiles(program->pid()).empty());
  }
  void TearDown() override { end_case(program, window); }

  // The result keeps the newline that ends the query's output, hence the "\n" in the comparison
  // with COUNT.
  std::string count(const std::string& where) {
    return query(db_path(), "SELECT count(*) FROM PhotoTable WHERE " + where);
  }
  bool all_shown_tiles(bool selected) {
    return wait_for(
        [&] {
          // The tiles are read afresh on each try. all_of holds for an empty list, so without the
          // check for emptiness a grid not yet readable would pass as fully selected or
          // unselected.
          const auto tiles = shown_tiles(program->pid());
          return !tiles.empty() &&
                 std::all_of(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.second == selected; });
        },
        std::chrono::seconds(30));
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(ManyTilesProgram, SelectAllTakesEveryPhotoIntoACommandWithItsProgressAndSelectNoneLetsGo) {
  // The tiles tell only about what is shown; that the selection holds all 299 photos is proved by
  // the row count after the rotation.
  keys(window, "ctrl+a");
  EXPECT_TRUE(all_shown_tiles(true));
  // A rotation of all of them reaches every row.
  keys(window, "ctrl+r");
  EXPECT_TRUE(wait_for([&] { return count("orientation = 6") == std::to_string(COUNT) + "\n"; }))
      << count("orientation = 6");
  // Enhancing them takes long enough to show its progress, which goes when it ends.
  keys(window, "ctrl+e");
  EXPECT_TRUE(display.wait_for_mapped("Enhancing", std::chrono::seconds(60))) << program->output();
  // Select None is sent only after the progress window has gone, so the key reaches the library
  // window and not a running command.
  EXPECT_TRUE(wait_for([&] {
    const auto titles = display.mapped_titles();
    return std::find(titles.begin(), titles.end(), "Enhancing") == titles.end();
  }));

  keys(window, "ctrl+shift+a");
  EXPECT_TRUE(all_shown_tiles(false));
}
