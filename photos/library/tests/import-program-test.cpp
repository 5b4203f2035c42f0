// Importing into the built program as a user does: a folder chosen from the header bar's menu, then
// the copy question, the import queue page while it runs and the report at its end; files dragged
// onto the window from another program; and the window's size and panes kept for the next start.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>
#include <stdlib.h>

#include <array>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/launcher-watch.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// Small JPEGs of different colours (so no two are duplicates) and one that is no JPEG, in a new folder.
std::string make_shots(const std::string& dir, const std::vector<std::string>& photos) {
  g_mkdir_with_parents(dir.c_str(), 0755);
  static guint32 colour = 0x204080ff;
  for (const std::string& photo : photos) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(pixbuf, colour += 0x30201000);
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, (dir + "/" + photo).c_str(), "jpeg", &error, nullptr))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(pixbuf);
  }
  g_file_set_contents((dir + "/broken.jpg").c_str(), "not a photo", -1, nullptr);
  return dir;
}

std::string library_folder() { return std::string(g_get_home_dir()) + "/Pictures"; }

// Settings the program reads at its start and writes for the next, kept in a key file of the case.
const char* const KEYFILE_SETTINGS = "GSETTINGS_BACKEND=keyfile";
std::string keyfile_path() { return std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile"; }
void write_settings(const std::string& text) {
  const std::string path = keyfile_path();
  g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0755);
  Glib::file_set_contents(path, text);
}
std::optional<std::string> setting(const std::string& group, const std::string& key) {
  Glib::KeyFile file;
  try {
    file.load_from_file(keyfile_path());
    return file.get_value(group, key);
  } catch (const Glib::Error&) {
    return std::nullopt;
  }
}

// The window's place and size on the screen: x, y, width, height.
std::array<int, 4> geometry(unsigned long window) {
  const std::string out = Halcyra::Test::run_checked({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
  std::array<int, 4> g{};
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g[0] = value;
    if (key == "Y") g[1] = value;
    if (key == "WIDTH") g[2] = value;
    if (key == "HEIGHT") g[3] = value;
  }
  return g;
}

class ImportProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
  }

  void start(std::vector<std::string> env = {}) {
    program = std::make_unique<Program>(std::vector<std::string>{}, std::move(env));
    const std::optional<unsigned long> shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }

  // The report's text, once the report is up; a screen reader looks for 30 s at a time, and a busy
  // machine's import of a dozen photos can take longer.
  std::string report() {
    std::string text;
    wait_for(
        [&] {
          text = joined(accessibles(program->pid(), "push button|Done|"));
          return text.find("push button|Done|") != std::string::npos;
        },
        std::chrono::seconds(120));
    return text;
  }

  // The folder chosen from the header bar's menu, its path typed into the chooser's location field
  // (what its Import takes), and the copy question answered with `answer`.
  void import_folder(const std::string& folder, const std::string& answer) {
    ASSERT_TRUE(click(program->pid(), "toggle button", "Settings")) << program->output();
    ASSERT_TRUE(click(program->pid(), "menu item", "Import From Folder…")) << program->output();
    ASSERT_TRUE(display.wait_for_mapped("Import From Folder", std::chrono::seconds(30))) << program->output();
    Halcyra::Test::run_checked({"xdotool", "key", "--delay", "20", "ctrl+l"});
    type(folder);
    ASSERT_TRUE(click(program->pid(), "push button", "Import")) << program->output();
    ASSERT_TRUE(display.wait_for_mapped("Import to Library", std::chrono::seconds(30))) << program->output();
    ASSERT_TRUE(click(program->pid(), "push button", answer)) << program->output();
  }

  void quit() {
    keys(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(ImportProgram, AFolderChosenFromTheMenuIsCopiedIntoTheLibraryAndReported) {
  const std::string shots = make_shots(Halcyra::Test::make_temp_subdir("shots"), {"a.jpg", "b.jpg"});
  start();

  import_folder(shots, "Copy Photos");
  ASSERT_FALSE(HasFatalFailure());

  // The report comes while the import queue page is still current.
  const std::string text = report();
  screenshot("import-report");
  // The file that is no photo is named where the user has it: it has no place in the library.
  EXPECT_NE(text.find("label|1 unsupported photo skipped:\n" + shots +
                      "/broken.jpg\n\n2 photos successfully imported.\n|"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("push button|Save Details...|sensitive,showing"), std::string::npos) << text;
  EXPECT_NE(text.find("table cell|Importing...|sensitive,showing"), std::string::npos) << text;
  EXPECT_EQ(display.title_of(window), "Importing...");
  ASSERT_TRUE(click(program->pid(), "push button", "Done"));

  // Done, the queue's entry goes and the window shows what was imported.
  EXPECT_TRUE(wait_for([&] { return display.title_of(window) == "Last Import"; }, std::chrono::seconds(30)))
      << display.title_of(window);
  const auto lines = accessibles(program->pid(), "table cell|Last Import|");
  EXPECT_FALSE(has(lines, "table cell|Importing...|sensitive,showing")) << joined(lines);
  quit();

  // Copies in the library folder; the originals stay where they were.
  const std::string rows = query(db_path(), "SELECT filename FROM PhotoTable ORDER BY filename");
  std::istringstream in(rows);
  int count = 0;
  for (std::string path; std::getline(in, path); ++count) {
    EXPECT_EQ(path.rfind(library_folder() + "/", 0), 0u) << rows;
    EXPECT_TRUE(exists(path)) << path;
  }
  EXPECT_EQ(count, 2) << rows;
  EXPECT_TRUE(exists(shots + "/a.jpg"));
}

TEST_F(ImportProgram, ImagesCutShortAreReportedCorruptAndNotImported) {
  using Halcyra::Test::run_checked;
  const std::string shots = Halcyra::Test::make_temp_subdir("cut");
  const std::string whole = Halcyra::Test::make_temp_subdir("whole");
  run_checked(
      {"convert", "-size", "640x480", "plasma:fractal", "-seed", "3", "-quality", "90", whole + "/a.jpg"});
  run_checked({"convert", "-size", "320x240", "plasma:fractal", "-seed", "4", whole + "/b.png"});
  run_checked({"sh", "-c",
               "head -c 1000 " + whole + "/a.jpg > " + shots + "/cut.jpg && head -c 300 " + whole +
                   "/b.png > " + shots + "/cut.png && cp " + whole + "/a.jpg " + shots + "/whole.jpg"});
  start();
  import_folder(shots, "Import in Place");
  ASSERT_FALSE(HasFatalFailure());

  const std::string text = report();
  // Named in the corrupt section, in either order.
  const size_t section = text.find("label|2 photos failed to import because they were corrupt:\n");
  const size_t success = text.find("\n\n1 photo successfully imported.\n|");
  ASSERT_NE(section, std::string::npos) << text;
  ASSERT_NE(success, std::string::npos) << text;
  for (const char* name : {"/cut.jpg\n", "/cut.png\n"}) {
    const size_t at = text.find(shots + name, section);
    EXPECT_TRUE(at != std::string::npos && at < success) << name << " in\n" << text;
  }
  ASSERT_TRUE(click(program->pid(), "push button", "Done"));
  quit();
  EXPECT_EQ(query(db_path(), "SELECT filename FROM PhotoTable"), shots + "/whole.jpg\n");
}

// Shots of several days, so that a copying import makes a date folder for each.
std::string make_days(const std::string& dir, int days, int per_day) {
  using Halcyra::Test::run_checked;
  for (int day = 0; day < days; ++day)
    for (int i = 0; i < per_day; ++i) {
      const std::string file = dir + "/d" + std::to_string(day) + "-" + std::to_string(i) + ".jpg";
      run_checked({"convert", "-size", "64x48",
                   "xc:rgb(" + std::to_string(20 + day * 40) + "," + std::to_string(30 + i * 50) + ",90)",
                   file});
      run_checked(
          {"exiftool", "-q", "-overwrite_original",
           "-DateTimeOriginal=2024:05:0" + std::to_string(day + 1) + " 10:0" + std::to_string(i) + ":00",
           file});
    }
  return dir;
}

TEST_F(ImportProgram, EveryDateFolderACopyingImportMakesIsWatched) {
  const std::string shots = make_days(Halcyra::Test::make_temp_subdir("days"), 4, 3);
  // The user's pictures folder, empty: the library folder the program watches from its start.
  g_mkdir_with_parents(library_folder().c_str(), 0755);
  const std::string log = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
  start({"TZ=UTC", "HALCYRA_PHOTOS_LOG_FILE=" + log});
  import_folder(shots, "Copy Photos");
  ASSERT_FALSE(HasFatalFailure());
  const std::string text = report();
  EXPECT_NE(text.find("12 photos successfully imported."), std::string::npos) << text;
  ASSERT_TRUE(click(program->pid(), "push button", "Done"));

  // One photo of each day's new folder removed, right away: each goes offline, also while the library
  // still holds its copies away from its monitor (for 5 s after it made them).
  std::vector<std::string> removed;
  for (int day = 1; day <= 4; ++day) {
    const std::string path =
        query(db_path(), "SELECT filename FROM PhotoTable WHERE filename LIKE '%/2024/05/0" +
                             std::to_string(day) + "/%' ORDER BY filename LIMIT 1");
    ASSERT_FALSE(path.empty()) << query(db_path(), "SELECT filename FROM PhotoTable");
    removed.push_back(path.substr(0, path.size() - 1));
    ASSERT_EQ(g_remove(removed.back().c_str()), 0) << removed.back();
  }
  for (const std::string& path : removed)
    EXPECT_TRUE(wait_for(
        [&] {
          return query(db_path(), "SELECT flags & 8 FROM PhotoTable WHERE filename = '" + path + "'") ==
                 "8\n";
        },
        std::chrono::seconds(15)))
        << path << " still shows as present\n"
        << read_file(log);
  quit();
  EXPECT_EQ(read_file(log).find("Directory loop detected"), std::string::npos) << read_file(log);
}

// The launcher shows an import's progress from its first step to its end: the library's own
// background work on the copies it sees arrive (which showed nothing on the launcher) does not hide it.
TEST_F(ImportProgram, TheLauncherShowsAnImportsProgressUntilItsEnd) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("shot" + std::to_string(i) + ".jpg");
  const std::string shots = make_shots(Halcyra::Test::make_temp_subdir("shots"), names);
  g_mkdir_with_parents(library_folder().c_str(), 0755);
  start();
  LauncherWatch watch;
  import_folder(shots, "Copy Photos");
  ASSERT_FALSE(HasFatalFailure());
  const std::string text = report();
  EXPECT_NE(text.find("40 photos successfully imported."), std::string::npos) << text;
  ASSERT_TRUE(click(program->pid(), "push button", "Done"));
  // The end of the import hides the progress.
  ASSERT_TRUE(wait_for([&] { return !watch.updates().empty() && !watch.updates().back().visible; }));
  const auto& updates = watch.updates();
  int shown = 0, hidden_before_the_end = 0;
  std::string seen;
  for (size_t i = 0; i < updates.size(); ++i) {
    seen += std::to_string(updates[i].progress) + (updates[i].visible ? " shown\n" : " hidden\n");
    if (updates[i].visible) ++shown;
    if (!updates[i].visible && i + 1 < updates.size()) ++hidden_before_the_end;
  }
  // However quickly the import ends (one whose files are all ready shows them at once, before any
  // step of its progress), its progress shows, and nothing hides it before the end.
  EXPECT_GE(shown, 1) << seen;
  EXPECT_EQ(hidden_before_the_end, 0) << seen;
  quit();
}

// Five copying imports, each into a fresh library, of shots of several days with a twin of one shot
// (whose copy the library refuses) and a file that is no photo: no new date folder is taken for a
// loop, and a shot moved out of each is offline within 6 s.
TEST_F(ImportProgram, NoFolderOfFiveFreshImportsIsTakenForALoop) {
  const std::string log_dir = Halcyra::Test::make_temp_subdir("log");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string shots = make_days(Halcyra::Test::make_temp_subdir("days"), 4, 2);
    Halcyra::Test::run_checked({"cp", shots + "/d0-0.jpg", shots + "/twin.jpg"});
    g_file_set_contents((shots + "/broken.jpg").c_str(), "not a photo", -1, nullptr);
    Halcyra::Test::run_checked({"rm", "-rf", data_dir(), library_folder()});
    g_mkdir_with_parents(library_folder().c_str(), 0755);
    const std::string log = log_dir + "/photos-" + std::to_string(round) + ".log";
    start({"TZ=UTC", "HALCYRA_PHOTOS_LOG_FILE=" + log});
    import_folder(shots, "Copy Photos");
    ASSERT_FALSE(HasFatalFailure());
    const std::string text = report();
    EXPECT_NE(text.find("8 photos successfully imported."), std::string::npos) << text;
    ASSERT_TRUE(click(program->pid(), "push button", "Done"));
    const std::string away = Halcyra::Test::make_temp_subdir("away");
    std::vector<std::string> moved;
    for (int day = 1; day <= 4; ++day) {
      const std::string path =
          query(db_path(), "SELECT filename FROM PhotoTable WHERE filename LIKE '%/2024/05/0" +
                               std::to_string(day) + "/%' ORDER BY filename LIMIT 1");
      ASSERT_FALSE(path.empty()) << query(db_path(), "SELECT filename FROM PhotoTable");
      moved.push_back(path.substr(0, path.size() - 1));
      Halcyra::Test::run_checked({"mv", moved.back(), away + "/" + std::to_string(day) + ".jpg"});
    }
    for (const std::string& path : moved)
      EXPECT_TRUE(wait_for(
          [&] {
            return query(db_path(), "SELECT flags & 8 FROM PhotoTable WHERE filename = '" + path + "'") ==
                   "8\n";
          },
          std::chrono::seconds(6)))
          << path << " still shows as present\n"
          << read_file(log);
    quit();
    EXPECT_EQ(read_file(log).find("Directory loop detected"), std::string::npos) << read_file(log);
  }
}

// Drags the source's button onto the program's window, with the keys held down during the drag.
void drag_onto(XDisplay& display, unsigned long source, unsigned long target, const std::string& held = "") {
  (void)display;
  using Halcyra::Test::run_checked;
  run_checked({"xdotool", "mousemove", "--window", std::to_string(source), "100", "100"});
  if (!held.empty()) run_checked({"xdotool", "keydown", held});
  run_checked({"xdotool", "mousedown", "1"});
  for (int step = 1; step <= 10; ++step)
    run_checked({"xdotool", "mousemove", "--window", std::to_string(source), std::to_string(100 - step * 10), "100"});
  for (int step = 0; step <= 5; ++step) {
    run_checked({"xdotool", "mousemove", "--window", std::to_string(target), std::to_string(400 + step * 5), "300"});
    run_checked({"sleep", "0.1"});
  }
  run_checked({"xdotool", "mouseup", "1"});
  if (!held.empty()) run_checked({"xdotool", "keyup", held});
}

TEST_F(ImportProgram, FilesDroppedFromAnotherProgramAreImportedAsTheCopyQuestionIsAnswered) {
  const std::string shots = make_shots(Halcyra::Test::make_temp_subdir("dropped"), {"c.jpg", "d.jpg"});
  start();
  Halcyra::Test::ChildProcess source({SYSTEM_PYTHON, DRAG_SOURCE, "file://" + shots + "/c.jpg", "file://" + shots + "/d.jpg"},
                                     {Halcyra::Test::make_temp_subdir("source") + "/output", false,
                                      {"NO_AT_BRIDGE=1"}});
  const auto source_window = display.wait_for_mapped("Drag source", std::chrono::seconds(30));
  ASSERT_TRUE(source_window);

  drag_onto(display, *source_window, window);
  ASSERT_TRUE(display.wait_for_mapped("Import to Library", std::chrono::seconds(30))) << program->output();
  screenshot("drop-copy-question");
  ASSERT_TRUE(click(program->pid(), "push button", "Import in Place")) << program->output();

  const std::string text = report();
  EXPECT_NE(text.find("2 photos successfully imported.\n"), std::string::npos) << text;
  ASSERT_TRUE(click(program->pid(), "push button", "Done"));
  EXPECT_TRUE(wait_for([&] { return display.title_of(window) == "Last Import"; }, std::chrono::seconds(30)));
  quit();

  // In place: the library holds the dropped files themselves.
  EXPECT_EQ(query(db_path(), "SELECT filename FROM PhotoTable ORDER BY filename"),
            shots + "/c.jpg\n" + shots + "/d.jpg\n");
}

TEST_F(ImportProgram, TheWindowsSizeAndSidebarWidthAreKeptForTheNextStart) {
  write_settings("[org/halcyra/photos/preferences/ui]\nsidebar-position=200\n");
  start({KEYFILE_SETTINGS});
  display.resize(window, 900, 650);
  ASSERT_TRUE(wait_for([&] { return geometry(window)[2] == 900 && geometry(window)[3] == 650; }))
      << geometry(window)[2] << "x" << geometry(window)[3];
  // The divider just right of the sidebar, dragged 80 pixels further.
  const std::vector<int> sidebar = extents_of(program->pid(), "scroll pane", "");
  ASSERT_EQ(sidebar.size(), 4u);
  using Halcyra::Test::run_checked;
  const int handle = sidebar[0] + sidebar[2] + 1;
  const std::string middle = std::to_string(sidebar[1] + sidebar[3] / 2);
  run_checked({"xdotool", "mousemove", std::to_string(handle), middle, "mousedown", "1"});
  for (int step = 1; step <= 8; ++step) run_checked({"xdotool", "mousemove", std::to_string(handle + step * 10), middle});
  run_checked({"xdotool", "mouseup", "1"});
  screenshot("window-state-first-start");
  quit();

  // The size is the window's own, without the shadows the toolkit draws around it.
  const auto width = setting("org/halcyra/photos/preferences/window", "library-width");
  ASSERT_TRUE(width);
  EXPECT_NEAR(std::atoi(width->c_str()), 900, 20) << *width;
  const std::optional<std::string> position = setting("org/halcyra/photos/preferences/ui", "sidebar-position");
  ASSERT_TRUE(position);
  EXPECT_NEAR(std::atoi(position->c_str()), 280, 4) << *position;

  start({KEYFILE_SETTINGS});
  EXPECT_TRUE(wait_for([&] { return geometry(window)[2] == 900 && geometry(window)[3] == 650; }))
      << geometry(window)[2] << "x" << geometry(window)[3];
  // The sidebar is as wide as it was left.
  const std::vector<int> restored = extents_of(program->pid(), "scroll pane", "");
  ASSERT_EQ(restored.size(), 4u);
  EXPECT_NEAR(restored[2], sidebar[2] + 80, 4);
  screenshot("window-state-second-start");
  quit();
  EXPECT_EQ(setting("org/halcyra/photos/preferences/ui", "sidebar-position"), position);
}

}  // namespace

// How red the middle of a screen box is drawn: the mean of red less the mean of the other two.
int redness(const std::vector<int>& box) {
  if (box.size() != 4 || box[2] < 8 || box[3] < 8) return -255;
  const std::string geometry = std::to_string(box[2] / 2) + "x" + std::to_string(box[3] / 2) + "+" +
                               std::to_string(box[0] + box[2] / 4) + "+" + std::to_string(box[1] + box[3] / 4);
  const std::string rgb =
      Halcyra::Test::run_command({"import", "-window", "root", "-crop", geometry, "-depth", "8", "rgb:-"}).out;
  if (rgb.size() < 3) return -255;
  long red = 0, others = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    red += uint8_t(rgb[i]);
    others += (uint8_t(rgb[i + 1]) + uint8_t(rgb[i + 2])) / 2;
  }
  return int((red - others) / long(rgb.size() / 3));
}

// A RAW file with the camera's JPEG beside it in the library folder, found and imported by the
// program's start, with the camera as the default developer: the photo is the camera's picture, and
// its Developer menu switches to the program's development and back.
TEST_F(ImportProgram, ARawWithItsCamerasJpegShowsThatJpegAndTheDeveloperSwitchesBothWays) {
  const std::string shots = library_folder();
  g_mkdir_with_parents(shots.c_str(), 0755);
  write_dng(shots + "/IMG_0002.DNG");
  Halcyra::Test::run_checked({"convert", "-size", "96x64", "xc:red", shots + "/IMG_0002.JPG"});
  write_settings("[org/halcyra/photos/preferences/files]\nauto-import=true\n");
  start({KEYFILE_SETTINGS});
  // One photo of the pair, once it has its event.
  ASSERT_TRUE(wait_for([&] { return query(db_path(), "SELECT count(*) FROM PhotoTable WHERE event_id != -1") == "1\n"; }))
      << query(db_path(), "SELECT filename FROM PhotoTable") << program->output();
  ASSERT_TRUE(click_row(program->pid(), "Raw Photos"));
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Raws"; }, std::chrono::seconds(30)))
      << display.title_of(window);
  const auto developer = [] { return query(db_path(), "SELECT developer FROM PhotoTable"); };
  EXPECT_TRUE(wait_for([&] { return developer() == "CAMERA\n"; }, std::chrono::seconds(30))) << developer();
  // The tile of the last import shows the camera's red picture.
  const std::string tile = tile_name(program->pid(), "IMG_0002.DNG");
  ASSERT_NE(tile, "") << joined(accessibles(program->pid(), "icon|"));
  const auto red_tile = [&] { return redness(extents_of(program->pid(), "icon", tile)); };
  EXPECT_TRUE(wait_for([&] { return red_tile() > 150; }, std::chrono::seconds(30))) << red_tile();

  // The tile's menu switches the developer, to the program's development and back.
  const auto choose = [&](const std::string& name) {
    const auto [x, y] = center_of(program->pid(), "icon", tile);
    Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "3"});
    ASSERT_TRUE(click(program->pid(), "menu", "Developer")) << joined(accessibles(program->pid(), "menu|"));
    ASSERT_TRUE(click(program->pid(), "menu item", name)) << joined(accessibles(program->pid(), "menu item|"));
  };
  choose("Lumbra");
  EXPECT_TRUE(wait_for([&] { return developer() == "LUMBRA\n"; }, std::chrono::seconds(30))) << developer();
  EXPECT_TRUE(wait_for([&] { return red_tile() < 50; }, std::chrono::seconds(30))) << red_tile();
  choose("Camera");
  EXPECT_TRUE(wait_for([&] { return developer() == "CAMERA\n"; }, std::chrono::seconds(30))) << developer();
  EXPECT_TRUE(wait_for([&] { return red_tile() > 150; }, std::chrono::seconds(30))) << red_tile();

  // The photo's page, opened by a click on the tile, has the same menu.
  ASSERT_TRUE(click_tile(program->pid(), "IMG_0002.DNG"));
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "IMG_0002.DNG"; }, std::chrono::seconds(30)))
      << display.title_of(window);
  Halcyra::Test::run_checked(
      {"xdotool", "mousemove", "--window", std::to_string(window), "640", "400", "click", "3"});
  ASSERT_TRUE(click(program->pid(), "menu", "Developer")) << joined(accessibles(program->pid(), "menu|"));
  ASSERT_TRUE(click(program->pid(), "menu item", "Lumbra")) << joined(accessibles(program->pid(), "menu item|"));
  EXPECT_TRUE(wait_for([&] { return developer() == "LUMBRA\n"; }, std::chrono::seconds(30))) << developer();
  quit();
}
