// What the user does to files in the window and what the window says back: the question before a
// delete, the question for a taken name, the error of every failed operation, renaming in place,
// typing to search, zooming; checked on disk and through AT-SPI.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "files/src/tests/window-fixture.h"

namespace {

using namespace FilesWindowTest;

class FilesOperations : public FilesWindow {
 protected:
  // A folder of its own with these files, each holding its name.
  std::string make_folder(const std::string& name, const std::vector<std::string>& files) {
    const std::string dir = folder + "/" + name;
    g_mkdir_with_parents(dir.c_str(), 0755);
    for (const auto& f : files) Glib::file_set_contents(dir + "/" + f, f);
    return dir;
  }
  ::testing::AssertionResult dialog_says(const std::string& text) {
    return shows([&](const Lines& l) { return label_has(l, text); }, ("a dialog saying " + text).c_str());
  }
  ::testing::AssertionResult selected_are(const Lines& expected) {
    return shows([&](const Lines& l) { return with(l, "selected ") == expected; },
                 ("selected: " + joined(expected)).c_str());
  }
  // Goes to `path` through the location bar.
  void go_to(const std::string& path) {
    keys({"ctrl+l"});
    ASSERT_TRUE(shows([&](const Lines& l) { return !with(l, "location /").empty(); }, "the path to edit"));
    keys({"ctrl+a"});
    type(path);
    keys({"Return"});
    ASSERT_TRUE(tabs_are({named(Glib::path_get_basename(path)) + "*"}));
  }
  std::string trash_files() { return Glib::build_filename(Glib::get_user_data_dir(), "Trash", "files"); }
};

// Shift+Delete asks, naming the file; Cancel keeps it, Delete removes it. Empty Trash asks the same way.
TEST_F(FilesOperations, DeletingForGoodAndEmptyingTheTrashAskFirst) {
  const std::string dir = make_folder("del", {"b.txt", "c.txt"});
  read_places_at = true;
  start({dir});
  ASSERT_TRUE(columns_are({"b.txt|c.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected b.txt"}));
  keys({"shift+Delete"});
  ASSERT_TRUE(dialog_says("Are you sure you want to permanently delete “b.txt”?"));
  ASSERT_TRUE(dialog_says("This cannot be undone."));
  // Return alone answers Cancel.
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  EXPECT_TRUE(exists(dir + "/b.txt"));
  keys({"shift+Delete"});
  ASSERT_TRUE(click("button", "Delete"));
  ASSERT_TRUE(eventually([&] { return !exists(dir + "/b.txt"); }, "b.txt deleted"));
  ASSERT_TRUE(columns_are({"c.txt"}));
  EXPECT_TRUE(exists(dir + "/c.txt"));

  // Delete alone moves to the trash, without a question.
  keys({"ctrl+a", "Delete"});
  ASSERT_TRUE(eventually([&] { return exists(trash_files() + "/c.txt"); }, "c.txt in the trash"));
  hover("Trash");
  pointer({"click", "3"});
  ASSERT_TRUE(click("menu-item", "Empty Trash"));
  ASSERT_TRUE(dialog_says("Empty all items from Trash?"));
  ASSERT_TRUE(click("button", "Cancel"));
  ASSERT_TRUE(dialog_gone());
  EXPECT_TRUE(exists(trash_files() + "/c.txt"));
  hover("Trash");
  pointer({"click", "3"});
  ASSERT_TRUE(click("menu-item", "Empty Trash"));
  ASSERT_TRUE(click("button", "Empty Trash"));
  EXPECT_TRUE(eventually([&] { return !exists(trash_files() + "/c.txt"); }, "the trash emptied"));
}

// A paste onto taken names asks for each; an answer for all holds for the rest of the paste.
TEST_F(FilesOperations, APasteOntoTakenNamesAsksReplaceSkipOrKeepBoth) {
  const std::string src = make_folder("src", {"a.txt", "b.txt", "c.txt"});
  const std::string dst = folder + "/dst";
  g_mkdir(dst.c_str(), 0755);
  for (const char* f : {"/a.txt", "/b.txt", "/c.txt"}) Glib::file_set_contents(dst + f, "old");
  start({src});
  ASSERT_TRUE(columns_are({"a.txt|b.txt|c.txt"}));
  keys({"Down", "ctrl+a", "ctrl+c"});
  ASSERT_NO_FATAL_FAILURE(go_to(dst));
  ASSERT_TRUE(columns_are({"a.txt|b.txt|c.txt"}));
  keys({"ctrl+v"});
  // The order of the questions is the paste's: each answer is checked by its own file.
  std::map<std::string, std::string> answers = {{"a.txt", "Skip"}, {"b.txt", "Keep Both"}, {"c.txt", "Replace"}};
  for (int i = 0; i < 3; ++i) {
    std::string asked;
    // One question at a time on the screen: a dialog just answered may linger in what is read.
    ASSERT_TRUE(shows(
        [&](const Lines& l) {
          asked.clear();
          int questions = 0;
          for (const auto& line : with(l, "label "))
            questions += line.find("already exists in") != std::string::npos;
          for (const auto& [name, answer] : answers)
            if (label_has(l, "A file named “" + name + "” already exists in “dst”.")) asked = name;
          return questions == 1 && !asked.empty();
        },
        "the question for a taken name"));
    ASSERT_TRUE(click("button", answers[asked]));
    answers.erase(asked);
    ASSERT_TRUE(shows([&](const Lines& l) { return !label_has(l, "“" + asked + "” already exists"); },
                      "the question answered"));
  }
  ASSERT_TRUE(columns_are({"a.txt|b (copy).txt|b.txt|c.txt"}));
  EXPECT_EQ(contents(dst + "/a.txt"), "old");
  EXPECT_EQ(contents(dst + "/b.txt"), "old");
  EXPECT_EQ(contents(dst + "/b (copy).txt"), "b.txt");
  EXPECT_EQ(contents(dst + "/c.txt"), "c.txt");

  // Keep Both for all: one question, three copies.
  keys({"ctrl+v"});
  ASSERT_TRUE(dialog_says("already exists in “dst”."));
  ASSERT_TRUE(click("button", "Apply this action to all files"));
  ASSERT_TRUE(click("button", "Keep Both"));
  ASSERT_TRUE(columns_are({"a (copy).txt|a.txt|b (copy 2).txt|b (copy).txt|b.txt|c (copy).txt|c.txt"}));
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(contents(dst + "/a (copy).txt"), "a.txt");
  EXPECT_EQ(contents(dst + "/b (copy 2).txt"), "b.txt");
  EXPECT_EQ(contents(dst + "/c (copy).txt"), "c.txt");
}

// One quick click on the progress window's Cancel, as xdotool clicks, stops a long copy: what is not
// copied yet stays uncopied.
TEST_F(FilesOperations, AQuickClickOnCancelStopsALongCopy) {
  const std::string src = folder + "/many";
  const std::string dst = folder + "/dst";
  g_mkdir(src.c_str(), 0755);
  g_mkdir(dst.c_str(), 0755);
  constexpr int kFiles = 60000;
  for (int i = 0; i < kFiles; ++i) close(g_creat((src + "/f" + std::to_string(i)).c_str(), 0644));
  const auto copied = [&] {
    int n = 0;
    if (GDir* d = g_dir_open((dst + "/many").c_str(), 0, nullptr)) {
      while (g_dir_read_name(d)) ++n;
      g_dir_close(d);
    }
    return n;
  };
  start({folder});
  ASSERT_TRUE(columns_are({"a|dst|many|x"}));
  keys({"Down", "End"});
  ASSERT_TRUE(selected_are({"selected x"}));
  keys({"Left", "ctrl+c"});
  ASSERT_TRUE(selected_are({"selected many"}));
  ASSERT_NO_FATAL_FAILURE(go_to(dst));
  keys({"ctrl+v"});
  ASSERT_TRUE(click("button", "Cancel"));
  // Stopped: the count stays where it is, short of every file.
  int before = -1;
  ASSERT_TRUE(eventually(
      [&] {
        const int now = copied();
        const bool still = now == before;
        before = now;
        if (!still) std::this_thread::sleep_for(500ms);
        return still;
      },
      "the copy stopped"));
  EXPECT_LT(copied(), kFiles);
}

// Renames that fail say why, and the view goes on working: F2, Ctrl+C, Ctrl+V and Ctrl+A after them,
// and after an empty name, which just ends the rename. F2 marks the name without its extension.
TEST_F(FilesOperations, RenamingInPlaceSaysWhyItFailedAndNeverLeavesTheViewStuck) {
  const std::string dir = make_folder("ren", {"b.txt", "c.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"b.txt|c.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected b.txt"}));

  // The typed name replaces the part before the extension.
  keys({"F2"});
  type("d");
  keys({"Return"});
  ASSERT_TRUE(eventually([&] { return exists(dir + "/d.txt") && !exists(dir + "/b.txt"); }, "b.txt is d.txt"));
  ASSERT_TRUE(columns_are({"c.txt|d.txt"}));
  ASSERT_TRUE(selected_are({"selected d.txt"}));

  struct Case {
    std::string typed, says;
  } failures[] = {
      {"c.txt", "The name “c.txt” is already used in this location."},
      {"x/y", "The name “x/y” is not valid."},
  };
  for (const auto& c : failures) {
    keys({"F2", "ctrl+a"});
    type(c.typed);
    keys({"Return"});
    ASSERT_TRUE(dialog_says("Could not rename “d.txt” to “" + c.typed + "”.")) << c.typed;
    ASSERT_TRUE(dialog_says(c.says)) << c.typed;
    keys({"Return"});
    ASSERT_TRUE(dialog_gone());
    EXPECT_TRUE(exists(dir + "/d.txt"));
  }
  // A file another program makes now is not selected as if it came of a rename.
  Glib::file_set_contents(dir + "/e.txt", "e");
  ASSERT_TRUE(columns_are({"c.txt|d.txt|e.txt"}));
  ASSERT_TRUE(selected_are({"selected d.txt"}));
  // Nor does one that comes and goes again clear what is selected (as a save through a temporary does).
  Glib::file_set_contents(dir + "/t.txt", "t");
  ASSERT_TRUE(columns_are({"c.txt|d.txt|e.txt|t.txt"}));
  ASSERT_EQ(g_unlink((dir + "/t.txt").c_str()), 0);
  ASSERT_TRUE(columns_are({"c.txt|d.txt|e.txt"}));
  ASSERT_TRUE(selected_are({"selected d.txt"}));

  // An empty name ends the rename; everything works on the next file.
  keys({"F2", "ctrl+a", "BackSpace", "Return"});
  EXPECT_TRUE(exists(dir + "/d.txt"));
  ASSERT_TRUE(selected_are({"selected d.txt"}));
  keys({"Left", "F2"});
  type("f");
  keys({"Return"});
  ASSERT_TRUE(eventually([&] { return exists(dir + "/f.txt") && !exists(dir + "/c.txt"); }, "c.txt is f.txt"));
  ASSERT_TRUE(selected_are({"selected f.txt"}));
  keys({"ctrl+c", "ctrl+v"});
  ASSERT_TRUE(columns_are({"d.txt|e.txt|f (copy).txt|f.txt"}));
  keys({"ctrl+a"});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "selected ").size() == 4; }, "all four selected"));
  ASSERT_TRUE(dialog_gone());
}

// A paste picks its copy once done, unless the user has picked something meanwhile: a Select All
// typed while the files were pasted stays.
TEST_F(FilesOperations, APastePicksItsCopyUnlessTheUserPickedMeanwhile) {
  const std::string dir = make_folder("paste", {"a.txt", "b.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"a.txt|b.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected a.txt"}));
  keys({"ctrl+c", "ctrl+v"});
  ASSERT_TRUE(columns_are({"a (copy).txt|a.txt|b.txt"}));
  ASSERT_TRUE(selected_are({"selected a (copy).txt"}));

  // The program reads the keys only once all three are typed, as a busy one does: its paste ends
  // after the Select All typed behind it.
  const pid_t pid = program->pid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  struct Resumed {
    pid_t pid;
    ~Resumed() { kill(pid, SIGCONT); }
  } resumed{pid};
  ASSERT_TRUE(eventually(
      [&] {
        std::string stat;
        try {
          stat = Glib::file_get_contents("/proc/" + std::to_string(pid) + "/stat");
        } catch (const Glib::Error&) {
          return false;
        }
        const auto end = stat.rfind(')');
        return end != std::string::npos && stat.compare(end, 3, ") T") == 0;
      },
      "the program stopped"));
  keys({"ctrl+c", "ctrl+v", "ctrl+a"});
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_TRUE(shows(
      [](const Lines& l) {
        const Lines columns = with(l, "column ");
        return columns.size() == 1 && std::count(columns[0].begin(), columns[0].end(), '|') == 3;
      },
      "the second copy"));
  ASSERT_TRUE(shows(
      [](const Lines& l) {
        const Lines picked = with(l, "selected ");
        for (const char* name : {"selected a (copy).txt", "selected a.txt", "selected b.txt"})
          if (std::find(picked.begin(), picked.end(), name) == picked.end()) return false;
        return true;
      },
      "the three that were there selected"));
  ASSERT_TRUE(dialog_gone());
}

// Ctrl+A in a rename editor marks the editor's whole text, the extension too, and not the folder's
// files: the name typed then replaces all of it. Renaming a file freezes the view, which turns Select
// All off meanwhile; renaming a bookmark in the sidebar leaves it on, so there the keys must reach the
// editor before the window's shortcuts.
TEST_F(FilesOperations, CtrlAInTheRenameEditorMarksItsWholeText) {
  const std::string dir = make_folder("all", {"b.txt", "c.txt"});
  const std::string uri = Gio::File::create_for_path(dir)->get_uri();
  g_mkdir_with_parents(Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0").c_str(), 0700);
  Glib::file_set_contents(Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0", "bookmarks"), uri + "\n");
  read_places_at = true;
  start({dir});
  ASSERT_TRUE(columns_are({"b.txt|c.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected b.txt"}));
  keys({"F2", "End", "ctrl+a"});
  type("whole");
  keys({"Return"});
  ASSERT_TRUE(eventually([&] { return exists(dir + "/whole") && !exists(dir + "/b.txt"); }, "b.txt is whole"));
  EXPECT_TRUE(exists(dir + "/c.txt"));
  ASSERT_TRUE(selected_are({"selected whole"}));

  // The bookmark's editor, the keyboard given to the sidebar by the pointer coming over it.
  hover("all");
  keys({"F2", "End", "ctrl+a"});
  type("Everything");
  keys({"Return"});
  ASSERT_TRUE(shows([](const Lines& l) { return places_include(l, {"Home", "Everything", "Trash"}); }, "Everything"));
  EXPECT_EQ(bookmarks(), uri + " Everything\n");
  ASSERT_TRUE(selected_are({"selected whole"}));
  ASSERT_TRUE(dialog_gone());
}

// F2 in the list and in the columns marks the name without its extension, as the grid does: what is
// typed replaces only the stem, a compound extension included; a folder's whole name is marked.
TEST_F(FilesOperations, F2InTheListAndTheColumnsMarksTheNameWithoutItsExtension) {
  const std::string dir = make_folder("stem", {"a.txt", "multi.tar.gz"});
  for (const char* sub : {"/a.b", "/c.d"}) g_mkdir((dir + sub).c_str(), 0755);
  read_rows_at = true;
  start({dir});
  ASSERT_TRUE(columns_are({"a.b|a.txt|c.d|multi.tar.gz"}));
  struct Rename {
    std::string from, typed, to;
  };
  struct View {
    const char* key;
    const char* mode;
    std::vector<Rename> renames;
  } views[] = {
      {"ctrl+2", "list", {{"a.txt", "X", "X.txt"}, {"multi.tar.gz", "Z", "Z.tar.gz"}, {"a.b", "Y", "Y"}}},
      {"ctrl+3",
       "miller_columns",
       {{"X.txt", "b", "b.txt"}, {"Z.tar.gz", "m", "m.tar.gz"}, {"c.d", "W", "W"}}},
  };
  for (const auto& view : views) {
    keys({view.key});
    ASSERT_TRUE(setting_is(std::string("default-viewmode='") + view.mode + "'"));
    for (const auto& r : view.renames) {
      // Down from the first row to the file, as many rows as the list shows before it.
      Lines rows;
      ASSERT_TRUE(shows(
          [&](const Lines& l) {
            // A list's rows, not the grid's items still shown before the view changed.
            const Lines shown = with(l, "column ");
            if (shown.empty() || with(l, "row-at ").empty()) return false;
            rows.clear();
            std::istringstream in(shown[0].substr(7));
            for (std::string n; std::getline(in, n, '|');) rows.push_back(n);
            return std::find(rows.begin(), rows.end(), r.from) != rows.end();
          },
          ("the row of " + r.from).c_str()));
      // A list without a cursor takes Home for nothing: the first Down puts the cursor on the first row.
      if (with(last, "selected ").empty()) {
        keys({"Down"});
        ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "selected ").empty(); }, "a row selected"));
      }
      keys({"Home"});
      ASSERT_TRUE(selected_are({"selected " + rows[0]})) << view.mode;
      const auto below = std::find(rows.begin(), rows.end(), r.from) - rows.begin();
      if (below > 0) keys(Lines(size_t(below), "Down"));
      ASSERT_TRUE(selected_are({"selected " + r.from})) << view.mode;
      keys({"F2"});
      type(r.typed);
      keys({"Return"});
      // Whatever name it got: the whole name typed over, or the stem.
      ASSERT_TRUE(eventually([&] { return !exists(dir + "/" + r.from); }, r.from + " renamed")) << view.mode;
      EXPECT_TRUE(exists(dir + "/" + r.to)) << view.mode << ": " << r.from << " is not " << r.to
                                            << (exists(dir + "/" + r.typed) ? ", it is " + r.typed : "");
      ASSERT_TRUE(selected_are({"selected " + r.to})) << view.mode;
    }
  }
}

// Keys typed while a folder loads into a view not on screen yet (a new window, another view mode)
// reach the view once it shows: Ctrl+Shift+N then makes the folder's new folder, as it does after.
TEST_F(FilesOperations, KeysTypedWhileTheFolderLoadsReachItsView) {
  const std::string dir = make_folder("big", {});
  // Enough files for the load to outlast the keys.
  for (int i = 0; i < 10000; ++i) close(g_creat((dir + "/f" + std::to_string(i)).c_str(), 0644));
  start({dir});
  // As soon as the window has the keyboard.
  ASSERT_TRUE(eventually(
      [] { return run_command({"xdotool", "getactivewindow", "getwindowname"}).out.rfind(named("big"), 0) == 0; },
      "the window active"));
  keys({"ctrl+shift+n"});
  // The load takes long under the leak check's slow stacks.
  ASSERT_TRUE(eventually([&] { return exists(dir + "/untitled folder"); }, "the new folder", 120s));
  // Whether its name is being edited yet or not, the view mode changes, and the new view takes the key.
  keys({"ctrl+2", "ctrl+shift+n"});
  ASSERT_TRUE(eventually([&] { return exists(dir + "/untitled folder 2"); }, "the second new folder", 120s));
  ASSERT_TRUE(setting_is("default-viewmode='list'"));
}

// Ctrl+A selects everything, and again selects nothing; after a key picked one file it selects
// everything again instead of clearing the pick.
TEST_F(FilesOperations, SelectAllFollowsTheSelectionMadeMeanwhile) {
  const std::string dir = make_folder("sel", {"a.txt", "b.txt", "c.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"a.txt|b.txt|c.txt"}));
  const auto count_is = [&](size_t n) {
    return shows([&](const Lines& l) { return with(l, "selected ").size() == n; },
                 (std::to_string(n) + " selected").c_str());
  };
  keys({"ctrl+a"});
  ASSERT_TRUE(count_is(3));
  keys({"Right"});
  ASSERT_TRUE(count_is(1));
  for (size_t expected : {3, 0, 3}) {
    keys({"ctrl+a"});
    ASSERT_TRUE(count_is(expected));
  }
}

// Select All follows the tab shown alone: a tab behind it whose folder loses its picked last file
// leaves it working; the tab that comes to the front sets it from its own folder, an empty one off
// until its first file comes.
TEST_F(FilesOperations, SelectAllFollowsTheTabShown) {
  const std::string full = make_folder("full", {"a.txt", "b.txt", "c.txt"});
  const std::string one = make_folder("one", {"only.txt"});
  read_hidden_lists = true;
  start({"--tab", one, full});
  const auto in_front = [&](bool first) {
    return tabs_are({named("one") + (first ? "*" : ""), named("full") + (first ? "" : "*")});
  };
  const auto count_is = [&](size_t n) {
    return shows([&](const Lines& l) { return with(l, "selected ").size() == n; },
                 (std::to_string(n) + " selected").c_str());
  };
  // Each Ctrl+A in turn, and what it leaves selected.
  const auto select_all = [&](const std::vector<size_t>& counts) {
    for (size_t expected : counts) {
      keys({"ctrl+a"});
      if (auto selected = count_is(expected); !selected) return selected;
    }
    return ::testing::AssertionSuccess();
  };
  const auto behind = [&](const std::string& rows) {
    return shows([&](const Lines& l) { return with(l, "hidden-column ") == Lines{"hidden-column " + rows}; },
                 ("the tab behind showing " + rows).c_str());
  };
  ASSERT_TRUE(in_front(false));
  ASSERT_TRUE(columns_are({"a.txt|b.txt|c.txt"}));
  keys({"ctrl+Page_Up"});
  ASSERT_TRUE(in_front(true));
  ASSERT_TRUE(columns_are({"only.txt"}));
  ASSERT_TRUE(select_all({1}));
  keys({"ctrl+Page_Down"});
  ASSERT_TRUE(in_front(false));
  ASSERT_TRUE(behind("only.txt"));
  ASSERT_EQ(g_unlink((one + "/only.txt").c_str()), 0);
  ASSERT_TRUE(behind(""));
  ASSERT_TRUE(select_all({3, 0}));

  keys({"ctrl+Page_Up"});
  ASSERT_TRUE(in_front(true));
  ASSERT_TRUE(columns_are({""}));
  Glib::file_set_contents(one + "/new.txt", "new");
  ASSERT_TRUE(columns_are({"new.txt"}));
  ASSERT_TRUE(select_all({1, 0, 1}));
  // Picked and deleted in the tab shown, its folder has nothing to select; the other tab has.
  ASSERT_EQ(g_unlink((one + "/new.txt").c_str()), 0);
  ASSERT_TRUE(columns_are({""}));
  keys({"ctrl+Page_Down"});
  ASSERT_TRUE(in_front(false));
  ASSERT_TRUE(select_all({3, 0}));
}

// In the columns, Select All follows the current column: back from an empty one, by BackSpace or
// by Left, it works in the folder the user has come back to.
TEST_F(FilesOperations, SelectAllFollowsTheCurrentColumn) {
  const std::string top = make_folder("top", {"e.txt", "f.txt"});
  make_folder("top/d", {"x.txt"});
  start({top});
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt"}));
  keys({"ctrl+3"});
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt"}));
  const auto select_all = [&](const std::vector<Lines>& picks) {
    for (const auto& expected : picks) {
      keys({"ctrl+a"});
      if (auto picked = selected_are(expected); !picked) return picked;
    }
    return ::testing::AssertionSuccess();
  };
  const Lines all = {"selected d", "selected e.txt", "selected f.txt"};
  keys({"Down", "Return"});
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt", "x.txt"}));
  ASSERT_TRUE(select_all({{"selected d", "selected x.txt"}}));
  // The current column's folder loses its picked last file.
  ASSERT_EQ(g_unlink((top + "/d/x.txt").c_str()), 0);
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt", ""}));
  keys({"BackSpace"});
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt"}));
  // The window is titled after the column the user is back in.
  ASSERT_TRUE(shows([&](const Lines& l) { return with(l, "window ") == Lines{"window " + named("top")}; },
                    "the window titled top"));
  ASSERT_TRUE(select_all({all, {}}));
  keys({"Down", "Up"});
  ASSERT_TRUE(selected_are({"selected d"}));
  keys({"Return"});
  ASSERT_TRUE(columns_are({"d|e.txt|f.txt", ""}));
  keys({"Left"});
  ASSERT_TRUE(select_all({all, {}}));
}

// A file copied and pasted in the trash is trashed, with its information file, as a drop there does;
// Ctrl+Z puts it back.
TEST_F(FilesOperations, ACopyPastedInTheTrashIsTrashedAndCtrlZPutsItBack) {
  // The trash is reached through the desktop's file-system daemons.
  unsetenv("GIO_USE_VFS");
  const std::string dir = make_folder("src", {"p.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"p.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected p.txt"}));
  keys({"ctrl+c", "alt+t"});
  ASSERT_TRUE(tabs_are({named("Trash") + "*"}));
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "column ") == Lines{"column "}; }, "the empty trash"));
  keys({"ctrl+v"});
  const std::string trash = Glib::build_filename(Glib::get_user_data_dir(), "Trash");
  ASSERT_TRUE(eventually([&] { return contents(trash + "/files/p.txt") == "p.txt"; }, "p.txt in the trash"));
  EXPECT_NE(contents(trash + "/info/p.txt.trashinfo").find("\nPath=" + dir + "/p.txt\n"), std::string::npos);
  EXPECT_FALSE(exists(dir + "/p.txt"));
  ASSERT_TRUE(columns_are({"p.txt"}));
  keys({"ctrl+z"});
  ASSERT_TRUE(eventually([&] { return contents(dir + "/p.txt") == "p.txt"; }, "p.txt put back"));
  EXPECT_FALSE(exists(trash + "/files/p.txt") || exists(trash + "/info/p.txt.trashinfo"));
  ASSERT_TRUE(dialog_gone());
}

// On a small volume without a trash: Delete asks before deleting for good, the "Delete Permanently"
// menu item too, and a paste that does not fit says so.
TEST_F(FilesOperations, AVolumeWithoutATrashOrRoomSaysSo) {
  const std::string vol = folder + "/vol";
  g_mkdir(vol.c_str(), 0755);
  const std::string big = folder + "/big.bin";
  Glib::file_set_contents(big, std::string(10 << 20, 'x'));
  start({vol}, {true, "mount -t tmpfs -o size=8M halcyra-test " + quoted(vol) + " && echo k > " + quoted(vol + "/k.txt"),
               {}});
  ASSERT_TRUE(columns_are({"k.txt"}));
  keys({"Down", "Delete"});
  ASSERT_TRUE(dialog_says("Cannot move file to trash, do you want to delete immediately?"));
  ASSERT_TRUE(dialog_says("The volume has no trash."));
  ASSERT_TRUE(click("button", "Cancel"));
  ASSERT_TRUE(dialog_gone());
  EXPECT_TRUE(exists(on_disk(vol + "/k.txt")));

  // The item's menu offers to delete it, and asks too.
  keys({"Menu"});
  ASSERT_TRUE(click("menu-item", "Delete Permanently"));
  ASSERT_TRUE(dialog_says("Are you sure you want to permanently delete “k.txt”?"));
  ASSERT_TRUE(click("button", "Delete"));
  ASSERT_TRUE(eventually([&] { return !exists(on_disk(vol + "/k.txt")); }, "k.txt deleted"));

  ASSERT_NO_FATAL_FAILURE(go_to(folder));
  ASSERT_TRUE(columns_are({"a|big.bin|vol|x"}));
  keys({"Down", "End"});
  ASSERT_TRUE(selected_are({"selected big.bin"}));
  keys({"ctrl+c"});
  ASSERT_NO_FATAL_FAILURE(go_to(vol));
  keys({"ctrl+v"});
  ASSERT_TRUE(dialog_says("No space left on device"));
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  EXPECT_FALSE(exists(on_disk(vol + "/big.bin")));
}

// Without the right to write (as the superuser too, whose overriding rights it gives up here), a paste
// and a move to the trash say what refused them.
TEST_F(FilesOperations, ARefusedPermissionSaysSo) {
  const std::string src = make_folder("src", {"p.txt"});
  const std::string locked = make_folder("locked", {"q.txt"});
  g_chmod(locked.c_str(), 0555);
  start({src}, {false, "", {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"}});
  ASSERT_TRUE(columns_are({"p.txt"}));
  keys({"Down", "ctrl+c"});
  ASSERT_NO_FATAL_FAILURE(go_to(locked));
  ASSERT_TRUE(columns_are({"q.txt"}));
  keys({"ctrl+v"});
  ASSERT_TRUE(dialog_says("Permission denied"));
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  keys({"Down", "Delete"});
  ASSERT_TRUE(dialog_says("Cannot move “q.txt” to the trash."));
  ASSERT_TRUE(dialog_says("Permission denied"));
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  EXPECT_TRUE(exists(locked + "/q.txt"));
  EXPECT_FALSE(exists(locked + "/p.txt"));
  g_chmod(locked.c_str(), 0755);
}

// A printable key on the view opens the search of the folder shown, with that key in it.
TEST_F(FilesOperations, TypingOnTheViewSearchesTheFolderShown) {
  const std::string dir = make_folder("typed", {"other.txt", "space.txt", "spam.txt"});
  start({dir});
  ASSERT_TRUE(columns_are({"other.txt|space.txt|spam.txt"}));
  keys({"ctrl+2"});
  ASSERT_TRUE(setting_is("default-viewmode='list'"));
  ASSERT_TRUE(columns_are({"other.txt|space.txt|spam.txt"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected other.txt"}));
  type("sp");
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "location ") == Lines{"location sp"}; }, "the search text"));
  ASSERT_TRUE(shows(
      [](const Lines& l) {
        for (const auto& c : with(l, "column In This Folder"))
          if (c.find("|spam.txt") != std::string::npos && c.find("|space.txt") != std::string::npos) return true;
        return false;
      },
      "the matches listed"));
  // The view keeps a selection: the match the search points at.
  EXPECT_FALSE(with(last, "selected ").empty());
}

// Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the view; the level is kept in the settings.
TEST_F(FilesOperations, TheZoomKeysZoom) {
  start({folder});
  ASSERT_TRUE(columns_are({"a|x"}));
  keys({"ctrl+plus"});
  ASSERT_TRUE(setting_is("zoom-level='large'"));
  keys({"ctrl+minus", "ctrl+minus"});
  ASSERT_TRUE(setting_is("zoom-level='small'"));
  keys({"ctrl+0"});
  ASSERT_TRUE(setting_is("zoom-level='normal'"));
}

// Drags as the X server carries them (XDND): a file from one window's grid to another window showing
// an empty folder as a list, and a file from another program's window; each is moved there, as a drop
// within one file system is. The toolkit's own row-drop handler never complains.
TEST_F(FilesOperations, FilesDraggedBetweenWindowsAndFromAnotherProgramLand) {
  const std::string src = make_folder("src", {"moved.txt"});
  const std::string dst = make_folder("dst", {});
  const std::string elsewhere = Halcyra::Test::make_temp_subdir("elsewhere");
  Glib::file_set_contents(elsewhere + "/given.txt", "given");
  start({src});
  ASSERT_TRUE(columns_are({"moved.txt"}));
  // A location given without --tab opens in a window of its own.
  ASSERT_EQ(run_command({FILES_PROGRAM, dst}).exit_status, 0);
  ASSERT_TRUE(window_count_is(2));
  // Side by side: the grid on the left, the empty folder as a list on the right.
  ASSERT_NO_FATAL_FAILURE(place_window("src", 0));
  ASSERT_NO_FATAL_FAILURE(place_window("dst", 660));
  keys({"ctrl+2"});
  ASSERT_TRUE(setting_is("default-viewmode='list'"));
  std::pair<int, int> from;
  ASSERT_TRUE(pick({"moved.txt"}, from));
  ASSERT_TRUE(drag(from, {905, 505}, [&] { return exists(dst + "/moved.txt"); }));
  ASSERT_TRUE(eventually([&] { return exists(dst + "/moved.txt") && !exists(src + "/moved.txt"); }, "moved"));
  EXPECT_EQ(contents(dst + "/moved.txt"), "moved.txt");

  ChildProcess::Options options;
  options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "source.txt");
  ChildProcess source({XDS_SOURCE, "--uri=" + Gio::File::create_for_path(elsewhere + "/given.txt")->get_uri(),
                       "1040", "780"},
                      options);
  ASSERT_TRUE(eventually([&] { return contents(options.output_path).find("ready") != std::string::npos; },
                         "the other program's window"));
  ASSERT_TRUE(drag({1140, 880}, {905, 505}, [&] { return exists(dst + "/given.txt"); }));
  ASSERT_TRUE(eventually([&] { return exists(dst + "/given.txt") && !exists(elsewhere + "/given.txt"); }, "given"));
  EXPECT_EQ(contents(dst + "/given.txt"), "given");
  EXPECT_EQ(printed().find("You must override"), std::string::npos) << printed();
}

// A move or a copy that fails says which it was and names the file it failed on, and leaves the
// source as it was: a cut of a file larger than the volume pasted onto it, then a paste of three
// files of which only the second does not fit.
TEST_F(FilesOperations, AFailedMoveOrCopySaysWhichAndNamesTheFile) {
  const std::string vol = folder + "/vol";
  g_mkdir(vol.c_str(), 0755);
  const std::string src = make_folder("src", {});
  Glib::file_set_contents(src + "/big.bin", std::string(20 << 20, 'b'));
  const std::string three = make_folder("three", {});
  const std::pair<const char*, int> sizes[] = {{"1.bin", 2}, {"2.bin", 10}, {"3.bin", 1}};
  for (const auto& [name, mib] : sizes)
    Glib::file_set_contents(three + "/" + name, std::string(mib << 20, 'x'));
  start({src}, {true, "mount -t tmpfs -o size=8M halcyra-test " + quoted(vol), {}});
  ASSERT_TRUE(columns_are({"big.bin"}));
  keys({"Down"});
  ASSERT_TRUE(selected_are({"selected big.bin"}));
  keys({"ctrl+x"});
  ASSERT_NO_FATAL_FAILURE(go_to(vol));
  keys({"ctrl+v"});
  ASSERT_TRUE(dialog_says("Error while moving “" + src + "/big.bin”."));
  ASSERT_TRUE(dialog_says("No space left on device"));
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  EXPECT_EQ(contents(src + "/big.bin"), std::string(20 << 20, 'b'));
  EXPECT_FALSE(exists(on_disk(vol + "/big.bin")));

  ASSERT_NO_FATAL_FAILURE(go_to(three));
  ASSERT_TRUE(columns_are({"1.bin|2.bin|3.bin"}));
  keys({"ctrl+a", "ctrl+c"});
  ASSERT_NO_FATAL_FAILURE(go_to(vol));
  keys({"ctrl+v"});
  ASSERT_TRUE(dialog_says("Error while copying “" + three + "/2.bin”."));
  ASSERT_TRUE(dialog_says("No space left on device"));
  EXPECT_FALSE(label_has(last, "1.bin") || label_has(last, "3.bin")) << joined(last);
  keys({"Return"});
  ASSERT_TRUE(dialog_gone());
  ASSERT_TRUE(eventually([&] { return exists(on_disk(vol + "/1.bin")) && exists(on_disk(vol + "/3.bin")); },
                         "the two that fit copied"));
  EXPECT_FALSE(exists(on_disk(vol + "/2.bin")));
  EXPECT_TRUE(exists(three + "/2.bin"));
}

// The Trash row's context menu is as tall as the items it shows, with nothing blank below the last.
TEST_F(FilesOperations, TheTrashRowsMenuFitsItsItems) {
  read_places_at = true;
  start({folder});
  ASSERT_TRUE(columns_are({"a|x"}));
  hover("Trash");
  pointer({"click", "3"});
  int top = 0, bottom = 0, first = 0, last_end = 0;
  Lines items;
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        const Lines menu = with(l, "menu-rows ");
        if (menu.size() != 1) return false;
        std::istringstream(menu[0].substr(10)) >> top >> bottom;
        items.clear();
        first = bottom;
        last_end = top;
        for (const auto& line : with(l, "menu-item-rows ")) {
          std::istringstream in(line.substr(15));
          int t = 0, b = 0;
          std::string name;
          in >> t >> b;
          std::getline(in, name);
          items.push_back(name.substr(1));
          first = std::min(first, t);
          last_end = std::max(last_end, b);
        }
        return items.size() == 4;
      },
      "the Trash's menu"));
  EXPECT_EQ(items, (Lines{"Open", "Open in New Tab", "Open in New Window", "Empty Trash"}));
  // The menu's own frame and padding, a few pixels, lie above the first item and below the last.
  EXPECT_LE(first - top, 12) << joined(last);
  EXPECT_LE(bottom - last_end, 12) << joined(last);
  keys({"Escape"});
}

// Pixels of the screen near `colour`, from a screenshot.
int pixels_near(const std::string& shot, guint8 r, guint8 g, guint8 b) {
  GdkPixbuf* p = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  if (!p) return -1;
  const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  int count = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(p); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(p); ++x) {
      const guchar* c = px + y * stride + x * n;
      if (std::abs(c[0] - r) < 24 && std::abs(c[1] - g) < 24 && std::abs(c[2] - b) < 24) ++count;
    }
  g_object_unref(p);
  return count;
}

// Pictures another program adds while the pointer is away from the window: their thumbnails are drawn
// as the thumbnail service writes them, not at the pointer's next pass.
TEST_F(FilesOperations, NewThumbnailsAreDrawnWithoutThePointerPassing) {
  const std::string dir = make_folder("pics", {});
  start({dir});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "column ") == Lines{"column "}; }, "the empty folder"));
  pointer({"mousemove", "1279", "1023"});
  constexpr guint8 R = 200, G = 30, B = 160;
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 160, 120);
  gdk_pixbuf_fill(picture, (guint32(R) << 24) | (guint32(G) << 16) | (guint32(B) << 8) | 0xff);
  for (int i = 10; i < 30; ++i)
    ASSERT_TRUE(gdk_pixbuf_save(picture, (dir + "/p" + std::to_string(i) + ".jpg").c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(picture);
  std::string names;
  for (int i = 10; i < 30; ++i) names += (names.empty() ? "p" : "|p") + std::to_string(i) + ".jpg";
  ASSERT_TRUE(columns_are({names}));
  // Once the service has written all twenty (named by the MD5 of each URI).
  const auto written = [&] {
    int n = 0;
    for (int i = 10; i < 30; ++i) {
      const std::string uri = Gio::File::create_for_path(dir + "/p" + std::to_string(i) + ".jpg")->get_uri();
      gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
      n += exists(Glib::build_filename(Glib::get_user_cache_dir(), "thumbnails", "normal", std::string(md5) + ".png"));
      g_free(md5);
    }
    return n;
  };
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (written() < 20 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(written(), 20);
  // The pointer stays away the whole time, so whatever is drawn came without it; on a busy machine
  // the drawing may take longer than on an idle one, so the wait is for the pixels, not a few seconds.
  const auto drawn_by = std::chrono::steady_clock::now() + 60s;
  const std::string shot = Glib::build_filename(Halcyra::Test::temp_dir(), "thumbnails.png");
  int seen = 0;
  // Each thumbnail covers well over a thousand pixels of the picture's colour.
  while (seen < 20 * 1000 && std::chrono::steady_clock::now() < drawn_by) {
    ASSERT_EQ(run_command({"import", "-window", "root", shot}).exit_status, 0);
    seen = pixels_near(shot, R, G, B);
  }
  EXPECT_GE(seen, 20 * 1000) << "see " << shot;

  // Renamed or rewritten by another program, a picture keeps its picture.
  ASSERT_EQ(g_rename((dir + "/p10.jpg").c_str(), (dir + "/q10.jpg").c_str()), 0);
  Glib::file_set_contents(dir + "/p11.jpg", Glib::file_get_contents(dir + "/p12.jpg"));
  ASSERT_TRUE(columns_are({"p11.jpg|" + names.substr(names.find("p12.jpg")) + "|q10.jpg"}));
  const auto again_by = std::chrono::steady_clock::now() + 60s;
  seen = 0;
  while (seen < 20 * 1000 && std::chrono::steady_clock::now() < again_by) {
    ASSERT_EQ(run_command({"import", "-window", "root", shot}).exit_status, 0);
    seen = pixels_near(shot, R, G, B);
  }
  EXPECT_GE(seen, 20 * 1000) << "see " << shot;
}

}  // namespace
