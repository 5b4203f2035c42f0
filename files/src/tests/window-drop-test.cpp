// Files dragged within the program as the X server carries drags (XDND) and dropped on the sidebar's
// rows or on a window of the trash: what lands where on disk, in the trash's information files and in
// the bookmarks, and what the window asks meanwhile.
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/src/tests/window-fixture.h"

namespace {

using namespace FilesWindowTest;

class FilesDrops : public FilesWindow {
 protected:
  void SetUp() override {
    FilesWindow::SetUp();
    // The trash is reached through the desktop's file-system daemons.
    unsetenv("GIO_USE_VFS");
    read_places_at = true;
  }
  std::string make_folder(const std::string& name, const std::vector<std::string>& files) {
    const std::string dir = folder + "/" + name;
    g_mkdir_with_parents(dir.c_str(), 0755);
    for (const auto& f : files) Glib::file_set_contents(dir + "/" + f, f);
    return dir;
  }
  static std::string trash() { return Glib::build_filename(Glib::get_user_data_dir(), "Trash"); }
  // Whether `name` is in the trash with the information file naming where it came from.
  static bool trashed_from(const std::string& name, const std::string& dir) {
    return exists(trash() + "/files/" + name) &&
           contents(trash() + "/info/" + name + ".trashinfo").find("\nPath=" + dir + "/" + name + "\n") !=
               std::string::npos;
  }
  static bool trash_is_empty() {
    for (const char* sub : {"/files", "/info"})
      if (GDir* d = g_dir_open((trash() + sub).c_str(), 0, nullptr)) {
        const bool empty = g_dir_read_name(d) == nullptr;
        g_dir_close(d);
        if (!empty) return false;
      }
    return true;
  }
  // Where a place's row is: its middle, or `dy` away from it.
  std::pair<int, int> row_of(const std::string& name, int dy = 0) {
    const Place p = *place(name);
    return {p.x + p.width / 2, p.y + dy};
  }
  // Waits until the grid shows `name` and the sidebar the rows the case drops on; the window stays
  // where it was put.
  ::testing::AssertionResult item_and_places(const std::string& name, std::optional<std::pair<int, int>>& item,
                                             const Lines& rows) {
    std::optional<std::pair<int, int>> before;
    return shows(
        [&](const Lines&) {
          item = item_at(name);
          for (const auto& r : rows)
            if (!place(r)) return false;
          const bool settled = item && before == item;
          before = item;
          return settled;
        },
        ("the item " + name + " and the places").c_str());
  }
  // Waits as shows() does, keeping every dialog any read saw.
  ::testing::AssertionResult shows_unasked(const std::function<bool(const Lines&)>& check, const char* what) {
    return shows(
        [&](const Lines& l) {
          for (const auto& d : with(l, "dialog")) seen_dialogs.push_back(d + ": " + joined(with(l, "label ")));
          return check(l);
        },
        what);
  }
  Lines seen_dialogs;
};

// Dropped on the sidebar's Trash row, one file and then two, and one on a window showing the trash:
// each is in the trash with its information file, and Ctrl+Z puts them back.
TEST_F(FilesDrops, FilesDroppedOnTheTrashRowOrATrashWindowAreTrashedAndCtrlZPutsThemBack) {
  const std::string dir = make_folder("src", {"one.txt", "three.txt", "two.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"one.txt|three.txt|two.txt"}));
  ASSERT_NO_FATAL_FAILURE(place_window("src", 0));
  struct Case {
    Lines names;
    const char* onto;  // a place, or the window of the trash
  } cases[] = {{{"one.txt"}, "Trash"}, {{"three.txt", "two.txt"}, "Trash"}, {{"two.txt"}, "the trash's window"}};
  for (const auto& c : cases) {
    const bool window = std::string(c.onto) == "the trash's window";
    if (window) {
      ASSERT_EQ(run_command({FILES_PROGRAM, "trash:///"}).exit_status, 0);
      ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "window " + named("Trash")).empty(); }, "its window"));
      ASSERT_NO_FATAL_FAILURE(place_window("Trash", 660));
    }
    std::optional<std::pair<int, int>> item;
    ASSERT_TRUE(item_and_places(c.names.front(), item, {"Trash"}));
    // The drag carries every file picked.
    std::pair<int, int> from;
    ASSERT_TRUE(pick(c.names, from));
    const auto all_trashed = [&] {
      return std::all_of(c.names.begin(), c.names.end(), [&](const std::string& n) { return trashed_from(n, dir); });
    };
    ASSERT_TRUE(drag(from, window ? std::make_pair(960, 400) : row_of("Trash"), all_trashed)) << c.onto;
    for (const auto& n : c.names) EXPECT_FALSE(exists(dir + "/" + n)) << n;
    // The source's window has the keyboard after the drag.
    keys({"ctrl+z"});
    ASSERT_TRUE(eventually(
        [&] {
          return trash_is_empty() && std::all_of(c.names.begin(), c.names.end(),
                                                 [&](const std::string& n) { return contents(dir + "/" + n) == n; });
        },
        std::string("put back from ") + c.onto));
  }
  EXPECT_TRUE(with(last, "dialog").empty()) << joined(last);
}

// A trashed file dragged back onto the Trash row, or cut and pasted within the trash, stays as it is
// and nothing is asked (a question to delete it for good, answered as the usual trash question, would
// lose it); dropped on Home it comes out of the trash.
TEST_F(FilesDrops, ATrashedFileDroppedOrPastedIntoTheTrashStaysThereUnasked) {
  Glib::file_set_contents(folder + "/k.txt", "k");
  auto trashed = run_command({"gio", "trash", folder + "/k.txt"});
  ASSERT_EQ(trashed.exit_status, 0) << trashed.err;
  ASSERT_TRUE(trashed_from("k.txt", folder));
  start({"trash:///"});
  ASSERT_TRUE(columns_are({"k.txt"}));
  ASSERT_NO_FATAL_FAILURE(place_window("Trash", 0));
  std::optional<std::pair<int, int>> item;
  ASSERT_TRUE(item_and_places("k.txt", item, {"Trash", "Home"}));

  // Cut, a click on the empty part of the view, paste.
  std::pair<int, int> from;
  ASSERT_TRUE(pick({"k.txt"}, from));
  keys({"ctrl+x"});
  pointer({"mousemove", std::to_string(item->first + 250), std::to_string(item->second + 250), "click", "1"});
  ASSERT_TRUE(shows_unasked([](const Lines& l) { return with(l, "selected ").empty(); }, "nothing selected"));
  keys({"ctrl+v"});
  // Onto the Trash row.
  ASSERT_TRUE(pick({"k.txt"}, from));
  ASSERT_TRUE(drag(from, row_of("Trash")));
  ASSERT_TRUE(shows_unasked([](const Lines& l) { return with(l, "column ") == Lines{"column k.txt"}; }, "k.txt"));
  EXPECT_TRUE(trashed_from("k.txt", folder));

  // Onto Home: out of the trash, the information file with it. What was asked before shows by now.
  const std::string home = Glib::get_home_dir();
  ASSERT_TRUE(pick({"k.txt"}, from));
  ASSERT_TRUE(drag(from, row_of("Home"), [&] { return exists(home + "/k.txt"); }));
  ASSERT_TRUE(shows_unasked([](const Lines& l) { return with(l, "column ") == Lines{"column "}; }, "the trash emptied"));
  EXPECT_EQ(contents(home + "/k.txt"), "k");
  EXPECT_TRUE(trash_is_empty()) << run_command({"find", trash()}).out;
  // Undone, the move out of the trash is undone as a restore is: the file is trashed again.
  keys({"ctrl+z"});
  EXPECT_TRUE(eventually([&] { return trashed_from("k.txt", home) && !exists(home + "/k.txt"); }, "k.txt trashed"));
  EXPECT_TRUE(seen_dialogs.empty()) << joined(seen_dialogs);
}

// A plain file dropped between the sidebar's rows makes no bookmark, a folder does: the bookmarks file
// gains the folder alone.
TEST_F(FilesDrops, APlainFileDroppedBetweenTheSidebarsRowsMakesNoBookmark) {
  const std::string dir = make_folder("src", {"plain.txt"});
  g_mkdir((dir + "/sub").c_str(), 0755);
  const std::string bookmarked = Gio::File::create_for_path(folder + "/x")->get_uri();
  const std::string before = bookmarked + "\n";
  const std::string file = Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0", "bookmarks");
  g_mkdir_with_parents(Glib::path_get_dirname(file).c_str(), 0755);
  Glib::file_set_contents(file, before);
  start({dir});
  ASSERT_TRUE(columns_are({"plain.txt|sub"}));
  ASSERT_NO_FATAL_FAILURE(place_window("src", 0));
  std::optional<std::pair<int, int>> item;
  ASSERT_TRUE(item_and_places("plain.txt", item, {"x", "Trash"}));
  // The upper edge of the bookmark: a drop between it and the row above.
  const auto between = [&] { return row_of("x", -(place("Trash")->y - place("x")->y) / 2 + 2); };
  std::pair<int, int> from;
  ASSERT_TRUE(pick({"plain.txt"}, from));
  ASSERT_TRUE(drag(from, between()));
  const std::string sub = Gio::File::create_for_path(dir + "/sub")->get_uri();
  // The folder dropped after it shows that the file's drop was taken.
  ASSERT_TRUE(item_and_places("sub", item, {"x", "Trash"}));
  ASSERT_TRUE(pick({"sub"}, from));
  ASSERT_TRUE(drag(from, between(), [&] { return bookmarks().find(sub) != std::string::npos; }));
  EXPECT_EQ(bookmarks(), sub + "\n" + before);
  ASSERT_TRUE(shows([](const Lines& l) { return places_include(l, {"sub", "x", "Trash"}); }, "sub"));
  EXPECT_FALSE(places_include(last, {"plain.txt"})) << joined(places(last));
}

// The File System row takes drops as a device's row does: a file dropped on it is moved into the root
// folder, which the superuser may write.
TEST_F(FilesDrops, AFileDroppedOnTheFileSystemRowGoesIntoTheRootFolder) {
  ASSERT_EQ(getuid(), 0u) << "the case writes into the root folder, which only the superuser may";
  const std::string name = "halcyra-files-drop-" + std::to_string(getpid()) + ".txt";
  const std::string landed = "/" + name;
  struct Remove {
    std::string path;
    ~Remove() { g_unlink(path.c_str()); }
  } remove{landed};
  const std::string dir = make_folder("src", {name});
  start({dir});
  ASSERT_TRUE(columns_are({name}));
  ASSERT_NO_FATAL_FAILURE(place_window("src", 0));
  std::optional<std::pair<int, int>> item;
  ASSERT_TRUE(item_and_places(name, item, {"File System"}));
  std::pair<int, int> from;
  ASSERT_TRUE(pick({name}, from));
  ASSERT_TRUE(drag(from, row_of("File System"), [&] { return contents(landed) == name; }));
  // Moved within one file system, copied onto another.
  struct stat here {}, root {};
  ASSERT_EQ(stat(dir.c_str(), &here), 0);
  ASSERT_EQ(stat("/", &root), 0);
  if (here.st_dev == root.st_dev) {
    EXPECT_TRUE(shows([&](const Lines& l) { return with(l, "column ") == Lines{"column "}; }, "the file moved away"));
  }
}

}  // namespace
