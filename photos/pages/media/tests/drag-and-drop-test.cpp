// Dragging photos out of the media page: the location a direct-save target names is taken only when
// it stays inside a folder, and a drop onto another program's direct-save target exports the
// selected photos into its folder. The target runs as a program of its own; the pointer is the X
// server's, moved by xdotool.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "photos/pages/media/drag-and-drop-handler.h"
#include "photos/pages/media/tests/media-page-fixture.h"
#include "tests/support/process.h"

namespace MediaPageTest {
namespace {

TEST(DirectSaveLocation, OnlyAFileInAFolderIsTaken) {
  struct Case {
    const char* value;
    const char* folder;  // null when refused
  };
  for (const Case& c : {Case{"file:///tmp/out/lumbra.txt", "/tmp/out"},
                        Case{"file:///tmp/out/other%20name.jpg", "/tmp/out"},
                        Case{"file:///tmp/out/../../etc/lumbra.txt", nullptr},
                        Case{"file:///tmp/out/./lumbra.txt", nullptr},
                        Case{"file:///tmp/a%2F..%2F..%2Fetc/lumbra.txt", nullptr},
                        Case{"file:///tmp//lumbra.txt", nullptr},
                        Case{"file:///tmp/out/", nullptr},
                        Case{"file:///", nullptr},
                        Case{"/tmp/out/lumbra.txt", nullptr},
                        Case{"../lumbra.txt", nullptr},
                        Case{"lumbra.txt", nullptr},
                        Case{"", nullptr}}) {
    SCOPED_TRACE(c.value);
    auto folder = DragAndDropHandler::destination_for(c.value);
    if (!c.folder) {
      EXPECT_FALSE(folder);
      continue;
    }
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->get_path(), c.folder);
  }
  // A remote location is a folder without a local path: the page refuses to export there.
  auto remote = DragAndDropHandler::destination_for("sftp://host/share/lumbra.txt");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->get_path(), "");
}

class DragOut : public MediaPageWindow {
 protected:
  void open_with_files(int photos) {
    open({photos, 0, 0});
    for (const auto& photo : library->photos)
      Halcyra::Test::run_checked({"convert", "-size", "64x48", "xc:teal", photo->get_master_file()->get_path()});
    window->move(0, 0);
    settle();
  }

  // The root position of the middle of the tile.
  std::pair<int, int> tile_point(int index) {
    int x = 0, y = 0;
    page->get_checkerboard_layout().get_window()->get_origin(x, y);
    const GdkRectangle& a = tile(index)->allocation;
    return {x + a.x + a.width / 2, y + a.y + a.height / 2};
  }

  // Presses on the tile, moves over the target and releases there, as a user's drag; returns what
  // the target printed.
  std::vector<std::string> drag_to_target(const std::string& folder, const std::string& value = "") {
    std::vector<std::string> argv = {XDS_DROP_TARGET, folder};
    if (!value.empty()) argv.push_back(value);
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    // The target stays until the test ends: the source hears that the drop finished from it.
    target_ = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
    Halcyra::Test::ChildProcess& target = *target_;
    std::string ready;
    while (ready.rfind("ready", 0) != 0) ready = target.read_line(std::chrono::seconds(20)).value_or("");
    int tx = 0, ty = 0;
    std::sscanf(ready.c_str(), "ready %d %d", &tx, &ty);

    auto [sx, sy] = tile_point(0);
    const std::string from_x = std::to_string(sx), from_y = std::to_string(sy);
    Halcyra::Test::ChildProcess pointer(
        {"xdotool", "mousemove", "--sync", from_x, from_y, "sleep", "0.2", "mousedown", "1", "sleep", "0.2",
         "mousemove", "--sync", std::to_string(sx + 30), from_y, "sleep", "0.2", "mousemove", "--sync",
         std::to_string(tx - 20), std::to_string(ty), "sleep", "0.2", "mousemove", "--sync", std::to_string(tx),
         std::to_string(ty), "sleep", "0.3", "mouseup", "1"},
        {});
    EXPECT_TRUE(Halcyra::Test::run_until([&] { return !pointer.running(); }, 30000));
    // The drop goes on between the two programs: keep this one's main loop running meanwhile.
    std::vector<std::string> said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((said.empty() || said.back().rfind("answer", 0) != 0) && std::chrono::steady_clock::now() < deadline) {
      settle();
      try {
        if (auto line = target.read_line(std::chrono::milliseconds(10))) said.push_back(*line);
      } catch (const std::runtime_error&) {
      }
    }
    return said;
  }
  void TearDown() override {
    target_.reset();
    MediaPageWindow::TearDown();
  }

  std::unique_ptr<Halcyra::Test::ChildProcess> target_;
};

TEST_F(DragOut, DropOnADirectSaveTargetExportsTheSelection) {
  open_with_files(3);
  select({0, 1});
  const std::string out = Halcyra::Test::make_temp_subdir("dropped");
  auto said = drag_to_target(out);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), "suggested lumbra.txt");
  EXPECT_EQ(said.back(), "answer S");
  // Done when the export's busy cursor is gone again.
  auto exported = [&] {
    return window->get_busy_count() == 0 && Gio::File::create_for_path(out + "/photo0.jpg")->query_exists() &&
           Gio::File::create_for_path(out + "/photo1.jpg")->query_exists();
  };
  EXPECT_TRUE(Halcyra::Test::run_until(exported, 30000))
      << Halcyra::Test::run_command({"ls", out}).out << " selected " << page->get_view()->get_selected_count();
  EXPECT_FALSE(Gio::File::create_for_path(out + "/photo2.jpg")->query_exists()) << "not selected";
}

TEST_F(DragOut, LocationThatClimbsOutOfItsFolderIsRefused) {
  open_with_files(1);
  select({0});
  const std::string out = Halcyra::Test::make_temp_subdir("dropped");
  g_mkdir((out + "/inner").c_str(), 0700);
  auto said = drag_to_target(out, "file://" + out + "/inner/../../escaped/lumbra.txt");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "answer E");
  settle();
  EXPECT_FALSE(Gio::File::create_for_path(out + "/inner/photo0.jpg")->query_exists());
  EXPECT_FALSE(Gio::File::create_for_path(out + "/photo0.jpg")->query_exists());
}

}  // namespace
}  // namespace MediaPageTest
