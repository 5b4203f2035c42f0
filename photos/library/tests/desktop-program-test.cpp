// The desktop's offers in the built program's library window, in a desktop of the case's own: the
// file actions of its data folders on a tile's and a photo's menus, run with the photo's file; the
// applications of the Open With menu, by name; and a folder handler that is not there, said so.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// The system's data folders without their applications: every other entry of /usr/share, linked.
std::string data_dirs_without_applications() {
  const std::string dir = Halcyra::Test::make_temp_subdir("share");
  DIR* share = opendir("/usr/share");
  if (!share) return dir;
  while (const dirent* entry = readdir(share)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "applications") continue;
    EXPECT_EQ(symlink(("/usr/share/" + name).c_str(), (dir + "/" + name).c_str()), 0) << name;
  }
  closedir(share);
  return dir;
}

void write_executable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

class DesktopProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    const std::string data = g_get_user_data_dir();
    // Two file actions for JPEGs, each logging the files it is given, one a line.
    log_ = Halcyra::Test::make_temp_subdir("actions") + "/run";
    g_mkdir_with_parents((data + "/brokkar").c_str(), 0755);
    for (const char* name : {"A", "B"}) {
      const std::string script = std::string(g_get_home_dir()) + "/log-" + name;
      write_executable(script, std::string("#!/bin/sh\nfor f in \"$@\"; do printf '") + name + " %s\\n' \"$f\" >> '" +
                                   log_ + "'; done\n");
      std::ofstream(data + "/brokkar/log-" + name + ".contract")
          << "[Contract Entry]\nName=Log " << name << "\nDescription=Logs the files\nExec=" << script
          << " %F\nMimeType=image/jpeg;\n";
    }
    // Editors of JPEGs, named in no order and in both cases, and an entry of the program's own viewer.
    g_mkdir_with_parents((data + "/applications").c_str(), 0755);
    for (const char* name : {"Cherry draw", "Photo Viewer", "banana Edit", "Apple Paint"}) {
      std::string file = name;
      std::replace(file.begin(), file.end(), ' ', '-');
      std::ofstream(data + "/applications/" + file + ".desktop")
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %f\nMimeType=image/jpeg;\n";
    }
    // The index of types the desktop's installers keep, which GIO reads.
    Halcyra::Test::run_checked({"update-desktop-database", data + "/applications"});
    first_start(display);
    if (HasFatalFailure()) return;
    add_shots({{"Harbour", "teal"}, {"Meadow", "olive"}});
    if (HasFatalFailure()) return;
    // Untitled and shot when their files were written: nothing of them waits to go into their files,
    // and their tiles read as their file names.
    execute(db_path(), "UPDATE PhotoTable SET exposure_time = timestamp, title = NULL");
    masters_ = query(db_path(), "SELECT filename FROM PhotoTable");
    // No handler of folders anywhere: the system's applications are left out.
    program = std::make_unique<Program>(std::vector<std::string>{},
                                        std::vector<std::string>{"XDG_DATA_DIRS=" + data_dirs_without_applications()});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ASSERT_NE(tile_name(program->pid(), "Meadow.jpg"), "") << joined(accessibles(program->pid(), "icon|"));
  }
  void TearDown() override { end_case(program, window); }

  std::string master(const std::string& name) const {
    std::istringstream in(masters_);
    for (std::string line; std::getline(in, line);)
      if (line.ends_with("/" + name)) return line;
    return "";
  }
  // The menu a right click on the tile opens, once it shows `item`.
  std::vector<std::string> tile_menu(const std::string& title, const std::string& item) {
    const auto [x, y] = center_of(program->pid(), "icon", tile_name(program->pid(), title));
    Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "3"});
    return accessibles(program->pid(), item);
  }
  // The names of the items that follow the line that names the submenu, up to the next submenu.
  static std::vector<std::string> submenu_items(const std::vector<std::string>& lines, const std::string& submenu) {
    std::vector<std::string> items;
    auto at = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind("menu|" + submenu + "|", 0) == 0; });
    if (at == lines.end()) return items;
    for (++at; at != lines.end() && at->rfind("menu item|", 0) == 0; ++at)
      items.push_back(at->substr(10, at->rfind('|') - 10));
    return items;
  }
  bool logged(const std::string& text) {
    wait_for([&] { return read_file(log_).size() >= text.size(); }, std::chrono::seconds(30));
    return read_file(log_) == text;
  }

  XDisplay display;
  std::string log_, masters_;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(DesktopProgram, TheFileActionsAreOfferedOnATileAndOnAPhotoAndRunWithItsFile) {
  auto lines = tile_menu("Harbour.jpg", "menu item|Log B|");
  EXPECT_TRUE(has(lines, "menu item|Log A|sensitive,showing")) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "menu item", "Log B"));
  EXPECT_TRUE(logged("B " + master("Harbour.jpg") + "\n")) << read_file(log_);

  // An edited photo's action runs on its edited copy.
  keys(window, "Escape");
  keys(window, "ctrl+shift+a");
  ASSERT_TRUE(click_tile(program->pid(), "Meadow.jpg", "ctrl"));
  ASSERT_TRUE(wait_for([&] { return tile_selected(program->pid(), "Meadow.jpg") && !tile_selected(program->pid(), "Harbour.jpg"); },
                       std::chrono::seconds(30)));
  keys(window, "ctrl+r");
  EXPECT_TRUE(wait_for([&] { return query(db_path(), "SELECT orientation FROM PhotoTable WHERE filename LIKE '%/Meadow.jpg'") == "6\n"; }));
  lines = tile_menu("Meadow.jpg", "menu item|Log A|");
  ASSERT_TRUE(click(program->pid(), "menu item", "Log A"));
  wait_for([&] { return read_file(log_).find("\nA ") != std::string::npos; }, std::chrono::seconds(30));
  const std::string run = read_file(log_);
  const std::string copy = run.substr(run.find("\nA ") + 3, run.rfind('\n') - run.find("\nA ") - 3);
  EXPECT_NE(copy, master("Meadow.jpg")) << run;
  EXPECT_TRUE(exists(copy)) << run;

  // The photo's own page offers them too.
  keys(window, "Return");
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Meadow.jpg"; }, std::chrono::seconds(30)))
      << display.title_of(window);
  Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "640", "400", "click", "3"});
  lines = accessibles(program->pid(), "menu item|Log B|");
  EXPECT_TRUE(has(lines, "menu item|Log A|sensitive,showing")) << joined(lines);
  EXPECT_TRUE(has(lines, "menu item|Log B|sensitive,showing")) << joined(lines);
  keys(window, "Escape");
}

TEST_F(DesktopProgram, OpenWithListsTheDesktopsEditorsByNameWithoutTheProgramsOwnViewer) {
  const auto lines = tile_menu("Harbour.jpg", "menu|Open With...|");
  EXPECT_EQ(submenu_items(lines, "Open With..."), (std::vector<std::string>{"Apple Paint", "banana Edit", "Cherry draw"}))
      << joined(lines);
  keys(window, "Escape");
}

TEST_F(DesktopProgram, ShowInFileManagerSaysSoWhenNoApplicationOpensFolders) {
  ASSERT_TRUE(click_tile(program->pid(), "Harbour.jpg", "ctrl"));
  ASSERT_TRUE(wait_for([&] { return tile_selected(program->pid(), "Harbour.jpg"); }, std::chrono::seconds(30)));
  keys(window, "ctrl+shift+m");
  const std::string said = "Unable to open in file manager: No application is set to open folders";
  const auto lines = accessibles(program->pid(), said);
  EXPECT_NE(joined(lines).find(said), std::string::npos) << joined(lines);
  ASSERT_TRUE(click(program->pid(), "push button", "OK")) << joined(lines);
}

}  // namespace
