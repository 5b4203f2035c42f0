// Drops on the grid from another program: a direct save (XdndDirectSave0) whose source writes the
// file where the view answers, dragged by xdotool as a user would; and names the source proposes
// that would reach outside the folder, which the view refuses.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <gtkmm/iconview.h>

#include "files/src/views/icon-view.h"
#include "tests/support/log-capture.h"
#include "files/src/views/tests/view-fixture.h"
#include "platform/files-core/gtk/eel-stock-dialogs.h"

namespace {

using Halcyra::Test::run_until;
using ViewTest::write_file;
using ViewTest::xdo;

// Puts the grid and a separate source program on one screen and drags between them with real
// pointer events. The source reports its progress as lines in an output file, which the cases wait
// on, and the dialogs the view shows are recorded in `shown`.
class ViewDrops : public ViewTest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    write_file(at("plain.txt"), "x");
    g_mkdir(at("sub").c_str(), 0700);
    // With the window at a fixed place, screen positions such as (320, 420) mean the same spot of
    // the view in every case.
    window.toplevel.move(0, 0);
    // The text is recorded as "primary / secondary". The answer is put off until later because the
    // dialog is only just being shown when this runs.
    dialogs = Eel::signal_message_dialog_shown().connect([this](Gtk::MessageDialog& dialog) {
      shown.push_back(dialog.property_text().get_value() + " / " + dialog.property_secondary_text().get_value());
      ViewTest::answer_later(dialog, Gtk::RESPONSE_CLOSE);
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it is cut off before the base class takes its own
    // parts down.
    dialogs.disconnect();
    Fixture::TearDown();
  }
  // Another program's window at (700, 100) offering `name` by direct save (or, given "--uri=URI", a
  // file of its own).
  void start_source(const std::string& name) {
    source.reset();
    // Each source writes to a file with its own number, so a "ready" or "end" left by an earlier
    // source cannot satisfy a wait for the present one.
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "source-" + std::to_string(++sources) + ".txt");
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    source = std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{XDS_SOURCE, name, "700", "100"}, options);
    ASSERT_TRUE(said("ready"));
  }
  // The file is read afresh each time. While it cannot be read, for example because the source has
  // not created it yet, the source counts as having said nothing.
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  ::testing::AssertionResult said(const std::string& line, unsigned timeout_ms = 20000) {
    // Output arriving in a file wakes no main loop, so this timer does it every 10 ms and the
    // condition gets checked again. Its slot returns true and would repeat for good, hence the
    // disconnect after the wait.
    auto wake = Glib::signal_timeout().connect([] { return true; }, 10);
    // The newline is part of the search, so a line that is only half written does not count yet.
    const bool found = run_until([&] { return printed().find(line + "\n") != std::string::npos; }, timeout_ms);
    wake.disconnect();
    if (found) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the source never said " << line << "; it said: " << printed();
  }
  // Drags from the source's window to (x, y) of the screen and lets go there once the view follows
  // the drag over `target` (a folder's name; empty for the folder shown).
  ::testing::AssertionResult drag_to(int x, int y, const std::string& target = "") {
    const std::string tx = std::to_string(x), ty = std::to_string(y);
    // The button goes down inside the source's window, and short moves with pauses follow so that
    // the toolkit sees a drag begin before the pointer leaves for the view. The button is still
    // held when this returns.
    auto sent = xdo(counter,
                    {"mousemove", "800", "200", "mousedown", "1", "mousemove", "820", "215", "sleep", "0.2",
                     "mousemove", "830", "225", "sleep", "0.2", "mousemove", "500", "250", "sleep", "0.2",
                     "mousemove", tx, ty},
                    0);
    if (!sent) return sent;
    const std::string expected = target.empty() ? root : at(target);
    // Compares full paths, so the folder shown and a folder item in it cannot be confused. No
    // target yet counts as not following.
    auto follows = [&] {
      auto file = view->get_current_drop_target();
      return file && file->get_location()->get_path() == expected;
    };
    // A drag that began late (on a busy machine) missed the moves made before: the pointer moves on
    // around the target until the view follows.
    auto wake = Glib::signal_timeout().connect([] { return true; }, 10);
    bool over = false;
    // Up to 30 waits of 500 ms, about 15 seconds in all. The offsets run through (0,0), (1,1),
    // (2,0), (0,1), (1,0), (2,1) and start over, so from the second on each one really moves the
    // pointer while staying on the target.
    for (int nudge = 0; nudge < 30 && !over; ++nudge) {
      over = run_until(follows, 500);
      if (!over)
        xdo(counter, {"mousemove", std::to_string(x + nudge % 3), std::to_string(y + nudge % 2)}, 0);
    }
    wake.disconnect();
    if (!over) {
      auto file = view->get_current_drop_target();
      return ::testing::AssertionFailure() << "the view never followed the drag over " << expected << " but "
                                           << (file ? file->get_location()->get_path() : "none") << "; the source said "
                                           << printed();
    }
    // One more small move and a pause come before the release, so the drop happens where the view
    // already follows.
    sent = xdo(counter, {"mousemove", std::to_string(x + 2), std::to_string(y + 2), "sleep", "0.1", "mouseup", "1"}, 0);
    if (!sent) return sent;
    // "end" tells that the drag is over, not that a file has arrived: callers wait for the file or
    // the "saved" line themselves.
    return said("end");
  }
  // Gives the middle of an item's cell in screen coordinates, as xdotool needs them. With the
  // grid's window at (10, 50) and a cell at (100, 20) of 80 by 60, that is (10 + 100 + 40, 50 + 20
  // + 30) = (150, 100). The cast throws if the view shown is not an icon view.
  std::pair<int, int> screen_of(const std::string& name) {
    auto& grid = dynamic_cast<FM::IconView&>(*view);
    GdkRectangle rect;
    auto item = path_of(name);
    gtk_icon_view_get_cell_rect(grid.get_icon_view()->gobj(), item.gobj(), nullptr, &rect);
    int ox = 0, oy = 0;
    gdk_window_get_origin(grid.get_icon_view()->get_window()->gobj(), &ox, &oy);
    return {ox + rect.x + rect.width / 2, oy + rect.y + rect.height / 2};
  }

  ViewTest::InputCounter counter;
  std::unique_ptr<Halcyra::Test::ChildProcess> source;
  std::string output;
  int sources = 0;
  sigc::connection dialogs;
  // Dialog texts since the last clear. Cases that expect no complaint check that it is still empty
  // at their end.
  std::vector<std::string> shown;
};

TEST_F(ViewDrops, ADropLandsOnAFolderItemOrElseOnTheFolderItself) {
  auto& grid = show<FM::IconView>();
  // Asks the view directly what a drop on the middle of an item would hit, without any drag. The
  // path is set only when the item itself takes the drop, which gives "sub item", while a fallback
  // to the folder gives the bare folder name.
  auto inside = [&](const std::string& name) {
    GdkRectangle rect;
    auto item = path_of(name);
    gtk_icon_view_get_cell_rect(grid.get_icon_view()->gobj(), item.gobj(), nullptr, &rect);
    std::optional<Gtk::TreeModel::Path> path;
    auto file = grid.get_drop_target_file(rect.x + rect.width / 2, rect.y + rect.height / 2, path);
    return file ? file->get_location()->get_basename() + (path ? " item" : "") : std::string("none");
  };
  const std::string folder = Glib::path_get_basename(root);
  EXPECT_EQ(inside("sub"), "sub item");
  EXPECT_EQ(inside("plain.txt"), folder) << "a plain file takes no drop: the folder does";
  std::optional<Gtk::TreeModel::Path> path;
  // A point 5 pixels from the left and bottom edges, below the two items, stands for the empty
  // part of the grid.
  auto blank = grid.get_drop_target_file(5, grid.get_icon_view()->get_allocated_height() - 5, path);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->get_location()->get_basename(), folder);
  EXPECT_FALSE(path);
}

TEST_F(ViewDrops, ADirectSaveFromAnotherProgramWritesTheFileIntoTheFolderOrTheFolderItem) {
  show<FM::IconView>();
  start_source("from source.txt");
  ASSERT_TRUE(drag_to(320, 420));
  // The path in the source's line is the one the view answered with, so this checks the answer as
  // well as the saved file.
  EXPECT_TRUE(said("saved " + at("from source.txt")));
  EXPECT_EQ(ViewTest::read_file(at("from source.txt")), "saved by the source");

  start_source("into sub.txt");
  // The position is taken only now, after the first save has added an item to the grid.
  auto [x, y] = screen_of("sub");
  ASSERT_TRUE(drag_to(x, y, "sub"));
  EXPECT_TRUE(said("saved " + at("sub/into sub.txt")));
  EXPECT_EQ(ViewTest::read_file(at("sub/into sub.txt")), "saved by the source");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ViewDrops, ANameThatWouldReachOutsideTheFolderIsRefused) {
  show<FM::IconView>();
  const std::string outside = Halcyra::Test::make_temp_subdir("outside");
  // The names climb to the parent, give an absolute path, or name no file at all. "sub/inner.txt"
  // would stay inside the folder and is still refused.
  const std::string names[] = {"../evil.txt", outside + "/absolute.txt", "..", "sub/inner.txt", "/"};
  for (const auto& name : names) {
    start_source(name);
    ASSERT_TRUE(drag_to(320, 420)) << name;
    EXPECT_EQ(printed(), "ready\nbegin\nend\n") << name << ": the source was never asked to save";
    ASSERT_TRUE(run_until([&] { return !shown.empty(); })) << name;
    EXPECT_EQ(shown.back(), "Cannot drop this file / Invalid file name provided") << name;
    // Without this, the dialog of one name would satisfy the wait for the next.
    shown.clear();
  }
  EXPECT_FALSE(g_file_test(Glib::build_filename(Glib::path_get_dirname(root), "evil.txt").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((outside + "/absolute.txt").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(at("sub/inner.txt").c_str(), G_FILE_TEST_EXISTS));
  // The two entries expected are plain.txt and sub from SetUp. g_dir_read_name leaves out "." and
  // "..", so they do not count.
  GDir* dir = g_dir_open(root.c_str(), 0, nullptr);
  int entries = 0;
  while (g_dir_read_name(dir)) ++entries;
  g_dir_close(dir);
  EXPECT_EQ(entries, 2) << "nothing was written into the folder either";
}

// A file another program drags onto the folder shown, or onto a folder item, lands there: moved within
// one file system, as a drag there does; the grid leaves nothing of the drop to the toolkit's own
// handler, which would only complain.
TEST_F(ViewDrops, AFileFromAnotherProgramLandsOnTheFolderOrTheFolderItem) {
  show<FM::IconView>();
  const std::string outside = Halcyra::Test::make_temp_subdir("elsewhere");
  write_file(outside + "/dragged.txt", "dragged");
  write_file(outside + "/into sub.txt", "into sub");
  // The URI is built by GIO, which escapes what a URI cannot hold: the space in "into sub.txt"
  // becomes %20.
  start_source("--uri=" + Gio::File::create_for_path(outside + "/dragged.txt")->get_uri());
  ASSERT_TRUE(drag_to(320, 420));
  ASSERT_TRUE(run_until([&] { return g_file_test(at("dragged.txt").c_str(), G_FILE_TEST_EXISTS); }, 20000));
  EXPECT_EQ(ViewTest::read_file(at("dragged.txt")), "dragged");
  // The vanished original is what tells a move from a copy. It gets its own wait because the new
  // file may be seen before the old one is gone.
  ASSERT_TRUE(run_until([&] { return !g_file_test((outside + "/dragged.txt").c_str(), G_FILE_TEST_EXISTS); }));

  start_source("--uri=" + Gio::File::create_for_path(outside + "/into sub.txt")->get_uri());
  auto [x, y] = screen_of("sub");
  ASSERT_TRUE(drag_to(x, y, "sub"));
  ASSERT_TRUE(run_until([&] { return g_file_test(at("sub/into sub.txt").c_str(), G_FILE_TEST_EXISTS); }, 20000));
  EXPECT_EQ(ViewTest::read_file(at("sub/into sub.txt")), "into sub");
  EXPECT_TRUE(shown.empty());
  // The toolkit's own drop handler logs this text when it runs, so its absence shows that the grid
  // handled the drop entirely itself.
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("You must override"));
}

}  // namespace
