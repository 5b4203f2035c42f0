// The window's tabs, history, sidebar, location bar, properties and connect-to-server dialog, as a
// user meets them.
#include <map>

#include "files/src/tests/window-fixture.h"

namespace {

using namespace FilesWindowTest;

TEST_F(FilesWindow, TabsHistoryViewModesAndTheAccelerators) {
  const std::string tree = named(Glib::path_get_basename(folder)), home = named("Home");
  start({folder});
  ASSERT_TRUE(tabs_are({tree + "*"}));
  ASSERT_TRUE(columns_are({"a|x"}));

  // Into a, up, back and forward: the keyboard's way through the history.
  keys({"Down", "Return"});
  ASSERT_TRUE(tabs_are({named("a") + "*"}));
  ASSERT_TRUE(columns_are({"b|one.txt"}));
  keys({"alt+Up"});
  ASSERT_TRUE(tabs_are({tree + "*"}));
  keys({"alt+Left"});
  ASSERT_TRUE(tabs_are({named("a") + "*"}));
  keys({"alt+Right"});
  ASSERT_TRUE(tabs_are({tree + "*"}));
  keys({"BackSpace"});
  ASSERT_TRUE(tabs_are({named("a") + "*"}));
  keys({"alt+Home"});
  ASSERT_TRUE(tabs_are({home + "*"}));
  keys({"alt+Left"});
  ASSERT_TRUE(tabs_are({named("a") + "*"}));

  // Hidden files are shown for the whole program, and hidden again (what a view does with them is
  // the views' own).
  keys({"ctrl+h"});
  ASSERT_TRUE(setting_is("show-hiddenfiles=true"));
  keys({"alt+Up"});
  ASSERT_TRUE(columns_are({".hidden|a|x"}));
  keys({"ctrl+h"});
  ASSERT_TRUE(setting_is("show-hiddenfiles=false"));

  // Tabs: new, next and previous, close; closing the last one leaves a home tab.
  keys({"ctrl+t"});
  ASSERT_TRUE(tabs_are({tree, home + "*"}));
  keys({"ctrl+Page_Up"});
  ASSERT_TRUE(tabs_are({tree + "*", home}));
  keys({"ctrl+Page_Down"});
  ASSERT_TRUE(tabs_are({tree, home + "*"}));
  keys({"ctrl+w"});
  ASSERT_TRUE(tabs_are({tree + "*"}));
  keys({"ctrl+w"});
  ASSERT_TRUE(tabs_are({home + "*"}));
  keys({"alt+t"});
  ASSERT_TRUE(tabs_are({named("Trash") + "*"}));

  // The dialogs of the window's actions come up over it.
  keys({"alt+c"});
  ASSERT_TRUE(
      shows([](const Lines& l) { return !with(l, "dialog Connect to Server").empty(); }, "the dialog"));
  keys({"Escape"});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "dialog").empty(); }, "no dialog"));
  keys({"F3"});
  ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "dialog About").empty(); }, "the about dialog"));
  keys({"Escape"});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "dialog").empty(); }, "no dialog"));

  // A bookmark of the folder shown, for every place that lists bookmarks.
  keys({"alt+Left"});
  ASSERT_TRUE(tabs_are({home + "*"}));
  keys({"ctrl+d"});
  ASSERT_TRUE(shows(
      [&](const Lines&) {
        try {
          return Glib::file_get_contents(
                     Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0", "bookmarks"))
                     .find(Gio::File::create_for_path(Glib::get_home_dir())->get_uri()) != std::string::npos;
        } catch (const Glib::Error&) {
          return false;
        }
      },
      "the bookmark"));

  keys({"ctrl+q"});
  ASSERT_TRUE(program->wait_for_exit(30s));
  EXPECT_EQ(program->exit_status(), 0);
}

// The sidebar: its places in their order, a click opens one, F2 renames a bookmark in place; the
// bookmarks file follows.
TEST_F(FilesWindow, TheSidebarShowsOpensAndRenamesPlaces) {
  const std::string a = Gio::File::create_for_path(folder + "/a")->get_uri();
  const std::string x = Gio::File::create_for_path(folder + "/x")->get_uri();
  const std::string dir = Glib::build_filename(Glib::get_user_config_dir(), "gtk-3.0");
  g_mkdir_with_parents(dir.c_str(), 0700);
  Glib::file_set_contents(dir + "/bookmarks", a + " Alpha & co\n" + x + "\n");
  read_places_at = true;
  start({folder});
  ASSERT_TRUE(columns_are({"a|x"}));
  ASSERT_TRUE(shows(
      [](const Lines& l) {
        return places_include(l, {"Personal", "Home", "Alpha & co", "x", "Trash", "Devices", "File System",
                                  "Network", "Entire Network"});
      },
      "the places"));

  // A click opens the place in the tab, which the sidebar then marks.
  hover("x");
  pointer({"click", "1"});
  ASSERT_TRUE(tabs_are({named("x") + "*"}));
  ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "place* x").empty(); }, "x selected"));

  // The click left the keyboard with the folder shown; the pointer coming back gives it to the
  // sidebar. F2 edits the name in place; Return keeps it.
  pointer({"mousemove", "900", "600", "sleep", "0.5"});
  hover("x");
  keys({"F2"});
  keys({"ctrl+a"});
  type("Ex");
  keys({"Return"});
  ASSERT_TRUE(shows([](const Lines& l) { return places_include(l, {"Alpha & co", "Ex", "Trash"}); }, "Ex"));
  EXPECT_EQ(bookmarks(), a + " Alpha & co\n" + x + " Ex\n");

}

// An icon tab, a list tab and a column tab whose last column is a/b: after quitting and starting again
// the same three tabs are there, the column tab current with its three columns.
TEST_F(FilesWindow, TheTabsComeBackAtTheNextStart) {
  const std::string tree = named(Glib::path_get_basename(folder));
  start({folder + "/x"});
  ASSERT_TRUE(tabs_are({named("x") + "*"}));
  ASSERT_EQ(run_command({FILES_PROGRAM, "-t", folder}).exit_status, 0);
  ASSERT_TRUE(tabs_are({named("x"), tree + "*"}));
  keys({"ctrl+2"});
  ASSERT_TRUE(setting_is("default-viewmode='list'"));
  ASSERT_EQ(run_command({FILES_PROGRAM, "-t", folder}).exit_status, 0);
  ASSERT_TRUE(tabs_are({named("x"), tree, tree + "*"}));
  keys({"ctrl+3"});
  ASSERT_TRUE(columns_are({"a|x"}));
  keys({"Down", "Return"});
  ASSERT_TRUE(columns_are({"a|x", "b|one.txt"}));
  keys({"Down", "Return"});
  ASSERT_TRUE(columns_are({"a|x", "b|one.txt", "c"}));
  ASSERT_TRUE(tabs_are({named("x"), tree, named("b") + "*"}));

  // A second window does not save; closing it leaves the first, and quitting from another window
  // still saves the first one's tabs. The other window comes from the command line: Ctrl+N again
  // within half a second of the first opens no window.
  keys({"ctrl+n"});
  ASSERT_TRUE(window_count_is(2));
  keys({"alt+F4"});
  ASSERT_TRUE(window_count_is(1));
  ASSERT_EQ(run_command({FILES_PROGRAM, "-n"}).exit_status, 0);
  ASSERT_TRUE(window_count_is(2));
  keys({"ctrl+q"});
  ASSERT_TRUE(program->wait_for_exit(30s));
  EXPECT_EQ(program->exit_status(), 0);
  const std::string root = "file://" + folder;
  ASSERT_TRUE(setting_is("tab-info-list=[(0, '" + root + "/x', '" + root + "/x'), (1, '" + root + "', '" +
                         root + "'), (2, '" + root + "', '" + root + "/a/b')]"));
  ASSERT_TRUE(setting_is("active-tab-position=2"));

  start({});
  ASSERT_TRUE(tabs_are({named("x"), tree, named("b") + "*"}));
  ASSERT_TRUE(columns_are({"a|x", "b|one.txt", "c"}));
  keys({"ctrl+Page_Up"});
  ASSERT_TRUE(tabs_are({named("x"), tree + "*", named("b")}));
  ASSERT_TRUE(columns_are({"a|x"}));
}

// Public FTP to a real server on loopback, through GIO's FTP backend: the tab shows the server's root.
TEST_F(FilesWindow, ConnectToServerMountsAPublicFtpServerAndShowsItsRoot) {
  const std::string served = Halcyra::Test::make_temp_subdir("served");
  g_mkdir_with_parents((served + "/pub").c_str(), 0700);
  Glib::file_set_contents(served + "/served.txt", "1");
  const uint16_t port = start_ftp(served, {});
  ASSERT_NE(port, 0) << "the FTP server did not start";
  read_places_at = true;
  ASSERT_NO_FATAL_FAILURE(open_connect_dialog());
  // Public FTP is the type chosen at first; the server field has the focus, the port comes next.
  type("127.0.0.1");
  keys({"Tab", "ctrl+a"});
  type(std::to_string(port));
  keys({"Return"});
  const std::string name = named("anonymous@127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(tabs_are({name + "*"}));
  ASSERT_TRUE(columns_are({"pub|served.txt"}));
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "dialog").empty(); }, "the dialog gone"));

  // The mount is a network place, the one shown; Alt+Down in the sidebar unmounts it, and the tab
  // goes home.
  std::string mount;
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        const Lines rows = places(l);
        auto network = std::find(rows.begin(), rows.end(), "Network");
        if (network == rows.end() || network + 1 == rows.end() || network[1] == "Entire Network") return false;
        mount = network[1];
        return !with(l, "place* " + mount).empty();
      },
      "the mount under Network"));
  hover(mount);
  keys({"alt+Down"});
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        const Lines rows = places(l);
        return places_include(l, {"Network", "Entire Network"}) &&
               std::find(rows.begin(), rows.end(), mount) == rows.end();
      },
      "the mount gone"));
  ASSERT_TRUE(tabs_are({named("Home") + "*"}));
}

// Nothing but the pointer moving over the items of folders that are not local, the trash's and an
// FTP server's, in the list and in the grid: the program lives on, and the grid's status bar tells of
// each item hovered.
TEST_F(FilesWindow, ThePointerOverTheItemsOfTheTrashAndOfAnFtpFolderTellsOfEach) {
  // The trash and the FTP folder come through the desktop's file-system daemons.
  unsetenv("GIO_USE_VFS");
  for (const char* name : {"first.txt", "second.txt"}) {
    Glib::file_set_contents(folder + "/" + name, name);
    auto trashed = run_command({"gio", "trash", folder + "/" + name});
    ASSERT_EQ(trashed.exit_status, 0) << trashed.err;
  }
  const std::string served = Halcyra::Test::make_temp_subdir("served");
  for (const char* name : {"up.txt", "down.txt"}) Glib::file_set_contents(served + "/" + name, name);
  const uint16_t port = start_ftp(served, {});
  ASSERT_NE(port, 0) << "the FTP server did not start";
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(port) + "/";
  auto mounted = run_command({"gio", "mount", "-a", ftp});
  ASSERT_EQ(mounted.exit_status, 0) << mounted.out << mounted.err;

  // Over each item in turn, forth and back, ten times: the pointer is where it was sent before it
  // goes on. The list shows no status bar; in the grid, the last pass waits at each item for the
  // status bar to tell of it, which it does only once the motions before have been taken.
  read_rows_at = true;
  const auto pass_over = [&](Lines names, bool grid) {
    std::map<std::string, std::pair<int, int>> at;
    ASSERT_TRUE(shows(
        [&](const Lines&) {
          at.clear();
          for (const auto& n : names)
            if (grid) {
              if (auto item = where("item", n)) at[n] = {std::stoi(item->first), std::stoi(item->second)};
            } else if (auto row = row_at(n)) {
              at[n] = *row;
            }
          return at.size() == names.size();
        },
        "where the items are"));
    std::optional<std::pair<int, int>> pointer_at;
    for (int pass = 0; pass < 10; ++pass) {
      for (const auto& n : names) {
        // A move with --sync waits for the pointer to move: never onto where it is already.
        if (pointer_at != at[n])
          pointer({"mousemove", "--sync", std::to_string(at[n].first), std::to_string(at[n].second)});
        pointer_at = at[n];
        if (grid && pass == 9) {
          ASSERT_TRUE(shows(
              [&](const Lines& l) {
                return std::any_of(l.begin(), l.end(), [&](const std::string& s) {
                  return s.rfind("status ", 0) == 0 && s.find(n) != std::string::npos;
                });
              },
              ("the status of " + n).c_str()));
        }
        ASSERT_TRUE(program->running()) << "over " << n << ", pass " << pass;
      }
      std::reverse(names.begin(), names.end());
    }
  };
  const auto list_then_grid = [&](const Lines& names) {
    keys({"ctrl+2"});
    ASSERT_TRUE(setting_is("default-viewmode='list'"));
    ASSERT_NO_FATAL_FAILURE(pass_over(names, false));
    keys({"ctrl+1"});
    ASSERT_TRUE(setting_is("default-viewmode='icon'"));
    ASSERT_NO_FATAL_FAILURE(pass_over(names, true));
  };
  start({"trash:///"});
  ASSERT_TRUE(columns_are({"first.txt|second.txt"}));
  ASSERT_NO_FATAL_FAILURE(list_then_grid({"first.txt", "second.txt"}));

  ASSERT_EQ(run_command({FILES_PROGRAM, "-t", ftp}).exit_status, 0);
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "tab").size() == 2; }, "the FTP folder's tab"));
  ASSERT_TRUE(columns_are({"down.txt|up.txt"}));
  ASSERT_NO_FATAL_FAILURE(list_then_grid({"down.txt", "up.txt"}));
  EXPECT_TRUE(program->running());
}

// The grid's status bar names a trashed file as the grid does, not by its name inside the trash: of
// two t1.txt trashed, the second is "t1.2.txt" there.
TEST_F(FilesWindow, TheStatusBarNamesATrashedFileAsTheGridShowsIt) {
  unsetenv("GIO_USE_VFS");
  for (const char* sub : {"/a/t1.txt", "/x/t1.txt"}) {
    // One byte, then two: the size tells which one the status bar is about.
    Glib::file_set_contents(folder + sub, sub[1] == 'a' ? "1" : "22");
    auto trashed = run_command({"gio", "trash", folder + sub});
    ASSERT_EQ(trashed.exit_status, 0) << trashed.err;
  }
  ASSERT_TRUE(g_file_test((Glib::get_user_data_dir() + "/Trash/files/t1.2.txt").c_str(), G_FILE_TEST_EXISTS));
  start({"trash:///"});
  ASSERT_TRUE(columns_are({"t1.txt|t1.txt"}));
  std::vector<std::pair<std::string, std::string>> items;
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        items.clear();
        for (const auto& at : with(l, "item-at ")) {
          std::istringstream in(at.substr(8));
          std::string x, y;
          in >> x >> y;
          items.emplace_back(x, y);
        }
        return items.size() == 2;
      },
      "where the items are"));
  // Over each item in turn, waiting there for the status bar to tell of a size not told before: it
  // tells of an item only once the pointer has rested on it a moment, so a pointer sent on before
  // the bar has caught up would leave it telling of nothing.
  std::map<std::string, std::string> told;
  for (const auto& [x, y] : items) {
    pointer({"mousemove", "--sync", x, y});
    ASSERT_TRUE(shows(
        [&](const Lines& l) {
          for (const auto& s : with(l, "status "))
            for (const char* size : {"(1 byte)", "(2 bytes)"})
              if (s.find(size) != std::string::npos && told.emplace(size, s).second) return true;
          return false;
        },
        ("the status of the item at " + x + " " + y).c_str()));
  }
  for (const auto& [size, status] : told) EXPECT_EQ(status.rfind("status t1.txt- ", 0), 0u) << status;
}

// FTP with a login: the password typed is handed to the mount once; when the server refuses it, the
// dialog asks in place, and the password typed then gets through.
TEST_F(FilesWindow, ConnectToServerAsksAgainWhenThePasswordIsRefused) {
  const std::string served = Halcyra::Test::make_temp_subdir("served");
  Glib::file_set_contents(served + "/private.txt", "1");
  const uint16_t port = start_ftp(served, {"bob", "right"});
  ASSERT_NE(port, 0) << "the FTP server did not start";
  ASSERT_NO_FATAL_FAILURE(open_connect_dialog());
  // Server, then the type above Public FTP (which sets its default port), then the port, the user and
  // the password.
  type("127.0.0.1");
  keys({"Tab", "Tab", "Up"});
  ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "label User name:").empty(); }, "the user fields"));
  keys({"shift+Tab", "ctrl+a"});
  type(std::to_string(port));
  keys({"Tab", "Tab", "Tab"});
  type("bob");
  keys({"Tab"});
  type("wrong");
  keys({"Return"});
  ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "label Please verify your user details.").empty(); },
                    "the question"));
  // The password field has the focus, marked.
  keys({"ctrl+a"});
  type("right");
  keys({"Return"});
  ASSERT_TRUE(tabs_are({named("bob@127.0.0.1:" + std::to_string(port)) + "*"}));
  ASSERT_TRUE(columns_are({"private.txt"}));
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "dialog").empty(); }, "the dialog gone"));
}

// The header bar's location entry: Ctrl+L edits the path shown, Tab completes a typed folder name,
// Enter goes there; Ctrl+F searches below the folder shown, and a "/" turns the search back into a
// path.
TEST_F(FilesWindow, TheLocationBarEditsCompletesAndSearches) {
  for (int i = 0; i < 25; ++i) Glib::file_set_contents(folder + "/x/match-" + std::to_string(10 + i) + ".txt", "1");
  start({folder});
  ASSERT_TRUE(columns_are({"a|x"}));
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "location ") == Lines{"location "}; }, "breadcrumbs"));

  keys({"ctrl+f"});
  type("match");
  // Ten rows of the walk and "...", under "In This Folder".
  Lines expected = {"In This Folder"};
  for (int i = 10; i < 20; ++i) expected.push_back("match-" + std::to_string(i) + ".txt");
  const auto popup_rows = [](const Lines& l) {
    for (const auto& c : with(l, "column In This Folder")) {
      Lines rows;
      std::istringstream in(c.substr(7));
      for (std::string n; std::getline(in, n, '|');) rows.push_back(n);
      return rows;
    }
    return Lines{};
  };
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        auto rows = popup_rows(l);
        if (rows.size() != 12 || rows.back() != "...") return false;
        rows.pop_back();
        std::sort(rows.begin() + 1, rows.end());
        return rows.size() == 11 && rows[0] == "In This Folder" && rows[1].rfind("match-", 0) == 0;
      },
      "ten matches and an ellipsis"));
  type("/");
  ASSERT_TRUE(shows([&](const Lines& l) { return popup_rows(l).empty() && !with(l, "location match/").empty(); },
                    "the search closed, the text a path"));

  keys({"Escape"});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "location ") == Lines{"location "}; }, "breadcrumbs again"));
  keys({"ctrl+l"});
  ASSERT_TRUE(shows([&](const Lines& l) { return with(l, "location ") == Lines{"location " + folder}; },
                    "the folder's path to edit"));
  keys({"ctrl+a"});
  type("/usr/SH");
  keys({"Tab"});
  ASSERT_TRUE(shows([](const Lines& l) { return with(l, "location ") == Lines{"location /usr/share"}; },
                    "the completed path"));
  keys({"Return"});
  EXPECT_TRUE(tabs_are({named("share") + "*"}));
}

// The back button: a click goes one step; its menu, opened with the third button, lists the earlier
// folders, the nearest first, and its second entry goes two steps.
TEST_F(FilesWindow, TheBackButtonsMenuGoesSeveralSteps) {
  start({folder});
  ASSERT_TRUE(columns_are({"a|x"}));
  std::string shown = folder;
  for (const char* sub : {"/a", "/a/b", "/a/b/c"}) {
    keys({"ctrl+l"});
    ASSERT_TRUE(shows([&](const Lines& l) { return with(l, "location ") == Lines{"location " + shown}; },
                      "the path to edit"));
    keys({"ctrl+a"});
    type(folder + sub);
    ASSERT_TRUE(shows([&](const Lines& l) { return with(l, "location ") == Lines{"location " + folder + sub}; },
                      ("the path typed: " + folder + sub).c_str()));
    shown = folder + sub;
    keys({"Return"});
    ASSERT_TRUE(tabs_are({named(Glib::path_get_basename(sub)) + "*"}));
  }
  const auto click_back = [&](const std::string& button) {
    std::string at;
    ASSERT_TRUE(shows(
        [&](const Lines& l) {
          auto found = with(l, "toggle Previous ");
          if (!found.empty()) at = found.front().substr(16);
          return !found.empty();
        },
        "the back button"));
    std::istringstream in(at);
    std::string x, y;
    in >> x >> y;
    auto r = run_command({"xdotool", "mousemove", "--sync", x, y, "click", button});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  };
  click_back("1");
  ASSERT_TRUE(tabs_are({named("b") + "*"}));
  keys({"alt+Right"});
  ASSERT_TRUE(tabs_are({named("c") + "*"}));
  // The menu is up before the keys come: the press that opens it is read first.
  click_back("3");
  keys({"Down", "Return"});
  EXPECT_TRUE(tabs_are({named("a") + "*"}));
}

// What `command` prints, for the figures the program's texts are checked against.
std::string output_of(const std::string& command) {
  auto r = run_command({"sh", "-c", command});
  EXPECT_EQ(r.exit_status, 0) << command << ": " << r.err;
  return r.out.substr(0, r.out.find_last_not_of("\n\t ") + 1);
}
// Sizes read as the user reads them: the number and its unit apart by a blank, whether the locale
// makes it a no-break space or not.
std::string plain_blanks(std::string s) {
  for (size_t at = s.find("\xC2\xA0"); at != std::string::npos; at = s.find("\xC2\xA0", at)) s.replace(at, 2, " ");
  return s;
}
std::string formatted_size(uint64_t bytes) {
  char* text = g_format_size(bytes);
  std::string s = plain_blanks(text);
  g_free(text);
  return s;
}
void write_bytes(const std::string& path, size_t size) { Glib::file_set_contents(path, std::string(size, 'x')); }
bool has(const Lines& lines, const std::string& line) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return plain_blanks(l) == line; });
}

TEST_F(FilesWindow, TheStatusBarAndThePropertiesDialogSumUpTheSelection) {
  const std::string sel = folder + "/sel";
  for (const char* d : {"/d1/sub", "/d2", "/d3"}) g_mkdir_with_parents((sel + d).c_str(), 0755);
  write_bytes(sel + "/d1/sub/inner", 5000);
  write_bytes(sel + "/d1/top", 300);
  write_bytes(sel + "/one", 1000000);
  write_bytes(sel + "/two", 500000);
  start({sel});
  ASSERT_TRUE(columns_are({"d1|d2|d3|one|two"}));
  keys({"ctrl+a"});
  ASSERT_TRUE(shows([](const Lines& l) { return has(l, "status 3 folders and 2 other items (1.5 MB) selected"); },
                    "the selection's summary"));

  // The dialog counts what the folders hold, as du does, with each folder's own entry.
  const uint64_t total = std::stoull(output_of("cd '" + sel + "' && du -sbc d1 d2 d3 one two | tail -1"));
  keys({"alt+Return"});
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        return !with(l, "dialog Properties").empty() && has(l, "label 5 selected items (3 folders and 2 files)") &&
               has(l, "label Size:") && has(l, "label " + formatted_size(total)) && has(l, "label Device Usage") &&
               has(l, "label Location:") && has(l, "label " + sel) && !has(l, "label Contains:");
      },
      ("the dialog's rows, size " + formatted_size(total)).c_str()));
}

TEST_F(FilesWindow, ThePropertiesOfALargeTreeShowItsDeepCount) {
  const std::string big = folder + "/top/big";
  int made = 0;
  for (int a = 0; a < 100; ++a) {
    const std::string dir = big + "/d" + std::to_string(a);
    g_mkdir_with_parents(dir.c_str(), 0755);
    for (int f = 0; f < 100; ++f, ++made) write_bytes(dir + "/f" + std::to_string(f), (made * 53) % 7000);
  }
  for (int i = 0; i < 25; ++i)
    ASSERT_EQ(link((big + "/d0/f" + std::to_string(i)).c_str(), (big + "/d1/l" + std::to_string(i)).c_str()), 0);
  ASSERT_EQ(symlink("..", (big + "/d2/loop").c_str()), 0);
  ASSERT_EQ(symlink(big.c_str(), (big + "/d3/again").c_str()), 0);
  const unsigned folders = std::stoul(output_of("find '" + big + "' -mindepth 1 -type d | wc -l"));
  const unsigned files = std::stoul(output_of("find '" + big + "' -mindepth 1 ! -type d | wc -l"));
  ASSERT_EQ(folders + files + 1, std::stoul(output_of("find '" + big + "' | wc -l")));
  const uint64_t bytes = std::stoull(output_of("du -sb '" + big + "'"));

  start({folder + "/top"});
  ASSERT_TRUE(columns_are({"big"}));
  keys({"Down"});
  ASSERT_TRUE(shows([](const Lines& l) {
    return std::any_of(l.begin(), l.end(), [](const std::string& s) { return s.rfind("status big - ", 0) == 0; });
  }, "the folder in the status bar"));
  keys({"alt+Return"});
  const std::string contents = std::to_string(folders) + " subfolders and " + std::to_string(files) + " files";
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        return !with(l, "dialog Properties").empty() && has(l, "entry big") && has(l, "label Contains:") &&
               has(l, "label " + contents) && has(l, "label " + formatted_size(bytes));
      },
      ("the count: " + contents + ", " + formatted_size(bytes)).c_str()));
}

TEST_F(FilesWindow, ACodeTypedInThePermissionsPageIsWrittenToEveryFileThatTakesIt) {
  const std::string perm = folder + "/perm";
  g_mkdir(perm.c_str(), 0755);
  for (const char* f : {"/f1", "/f2", "/f3", "/locked"}) {
    write_bytes(perm + f, 10);
    g_chmod((perm + f).c_str(), 0644);
  }
  // A file even the superuser cannot change, while the case runs.
  const std::string locked = perm + "/locked";
  const bool immutable = run_command({"chattr", "+i", locked}).exit_status == 0;
  struct Unlock {
    std::string path;
    ~Unlock() { run_command({"chattr", "-i", path}); }
  } unlock{locked};
  if (!immutable) std::cerr << "chattr +i is not available here: every file can be changed\n";

  start({perm});
  ASSERT_TRUE(columns_are({"f1|f2|f3|locked"}));
  keys({"ctrl+a", "alt+Return"});
  ASSERT_TRUE(shows([](const Lines& l) { return !with(l, "dialog Properties").empty() && has(l, "label 4 files"); },
                    "the dialog"));
  auto click = [&](const std::string& prefix, const char* what) {
    std::string at;
    ASSERT_TRUE(shows(
        [&](const Lines& l) {
          for (const auto& line : with(l, prefix))
            if (line.size() > prefix.size()) at = line;
          return !at.empty();
        },
        what));
    std::istringstream in(at.substr(at.find(' ') + 1));
    std::string x, y;
    in >> x >> y;
    auto r = run_command({"xdotool", "mousemove", "--sync", x, y, "click", "1"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
  };
  // Buttons are found by their names at the end of the line.
  std::string page;
  ASSERT_TRUE(shows(
      [&](const Lines& l) {
        for (const auto& line : with(l, "button-at "))
          if (line.size() > 12 && line.substr(line.size() - 12) == " Permissions") page = line;
        return !page.empty();
      },
      "the Permissions page's button"));
  {
    std::istringstream in(page.substr(10));
    std::string x, y;
    in >> x >> y;
    ASSERT_EQ(run_command({"xdotool", "mousemove", "--sync", x, y, "click", "1"}).exit_status, 0);
  }
  click("entry-at ", "the code entry");
  ASSERT_TRUE(shows([](const Lines& l) { return has(l, "entry 644"); }, "the files' code"));
  keys({"ctrl+a"});
  type("755");
  auto mode_of = [](const std::string& path) {
    GStatBuf st;
    return g_stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  };
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end &&
         !(mode_of(perm + "/f1") == 0755 && mode_of(perm + "/f2") == 0755 && mode_of(perm + "/f3") == 0755))
    std::this_thread::sleep_for(50ms);
  for (const char* f : {"/f1", "/f2", "/f3"}) EXPECT_EQ(mode_of(perm + f), 0755u) << f;
  if (immutable) {
    EXPECT_EQ(mode_of(locked), 0644u);
    const auto end2 = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end2 &&
           printed().find("Could not set file attribute unix::mode") == std::string::npos)
      std::this_thread::sleep_for(50ms);
    EXPECT_NE(printed().find("Could not set file attribute unix::mode"), std::string::npos) << printed();
    // The refusal is said in the window, with the system's reason.
    EXPECT_TRUE(shows(
        [](const Lines& l) {
          return label_has(l, "Could not change the permissions of “locked”.") &&
                 label_has(l, "Operation not permitted");
        },
        "the refusal in a dialog"));
  }
}

}  // namespace
