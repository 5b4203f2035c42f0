// Tags and smart albums in the built program, as a user meets them: the sidebar's Tags and Smart
// Albums sections over a library that has both, and the page each entry opens, listing its photos.
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

class TagsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    make_program_library(display, {{"Harbour", "teal", 1}, {"Meadow", "olive", 2}, {"Dunes", "orange", 3}},
                         320, 240);
    if (HasFatalFailure()) return;
    // Harbour and Meadow are places, Harbour also a coast; the smart album holds three stars or more.
    execute(db_path(),
            "INSERT INTO TagTable (name, photo_id_list, time_created) VALUES "
            "('/Places', 'thumb0000000000000001,thumb0000000000000002,', 1), "
            "('/Places/Coast', 'thumb0000000000000001,', 1)");
    execute(db_path(), "INSERT INTO SavedSearchDBTable (id, name, operator) VALUES (1, 'Good Ones', 'ANY')");
    execute(db_path(),
            "INSERT INTO SavedSearchDBTable_Rating (search_id, search_type, rating, context) "
            "VALUES (1, 'RATING', 2, 'AND_HIGHER')");
    // The sidebar's rows and pages are replaced while the reader walks them: any critical the program
    // logs meanwhile ends it, and the case fails at its exit.
    program = std::make_unique<Program>(std::vector<std::string>{},
                                        std::vector<std::string>{"G_DEBUG=fatal-criticals"});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }

  void TearDown() override {
    if (program) {
      keys(window, "ctrl+q");
      EXPECT_EQ(program->wait(), 0) << program->output();
    }
  }

  // The page an entry opens, by its tiles.
  std::vector<std::string> tiles_after_click(const std::string& entry, const std::string& title) {
    EXPECT_TRUE(click(program->pid(), "table cell", entry)) << entry;
    EXPECT_TRUE(wait_for([&] { return display.title_of(window) == title; }, std::chrono::seconds(30)))
        << display.title_of(window);
    std::vector<std::string> shown;
    for (const auto& line : accessibles(program->pid(), "icon|"))
      if (line.rfind("icon|", 0) == 0 && line.find("showing") != std::string::npos) {
        // A tile reads as its title, its date and its rating.
        const std::string name = line.substr(5, line.find('|', 5) - 5);
        if (name.find(", ") != std::string::npos) shown.push_back(name.substr(0, name.find(", ")));
      }
    std::sort(shown.begin(), shown.end());
    return shown;
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(TagsProgram, SidebarShowsTagsAndSmartAlbumsAndTheirPagesListTheirPhotos) {
  auto lines = accessibles(program->pid(), "table cell|Good Ones|");
  for (const char* cell : {"Tags", "Places", "Smart Albums", "Good Ones"})
    EXPECT_TRUE(has(lines, std::string("table cell|") + cell + "|sensitive,showing")) << cell << "\n"
                                                                                      << joined(lines);

  EXPECT_EQ(tiles_after_click("Places", "/Places"), (std::vector<std::string>{"Harbour", "Meadow"}));
  // The child tag shows once its parent's row is opened.
  keys(window, "plus");
  lines = accessibles(program->pid(), "table cell|Coast|");
  EXPECT_TRUE(has(lines, "table cell|Coast|sensitive,showing")) << joined(lines);
  EXPECT_EQ(tiles_after_click("Coast", "/Places/Coast"), (std::vector<std::string>{"Harbour"}));
  EXPECT_EQ(tiles_after_click("Good Ones", "Good Ones"), (std::vector<std::string>{"Dunes", "Meadow"}));
}

TEST_F(TagsProgram, ATagRenamedInPlaceInTheSidebarTakesItsChildrenAlongUntilUndone) {
  const auto box = extents_of(program->pid(), "table cell", "Places");
  ASSERT_FALSE(box.empty()) << joined(accessibles(program->pid(), "table cell|"));
  // A pointer click, so that the sidebar has the focus and takes F2.
  Halcyra::Test::run_checked(
      {"xdotool", "mousemove", std::to_string(box[0] + 8), std::to_string(box[1] + box[3] / 2), "click", "1"});
  ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "/Places"; }, std::chrono::seconds(30)))
      << display.title_of(window);
  keys(window, "F2");
  ASSERT_TRUE(wait_for([&] { return !accessibles(program->pid(), "text|").empty(); }, std::chrono::seconds(30)));
  type("Spots");
  keys(window, "Return");
  const auto names = [&] { return query(db_path(), "SELECT name FROM TagTable ORDER BY name"); };
  EXPECT_TRUE(wait_for([&] { return names() == "/Spots\n/Spots/Coast\n"; }, std::chrono::seconds(30))) << names();
  auto lines = accessibles(program->pid(), "table cell|Spots|");
  EXPECT_TRUE(has(lines, "table cell|Spots|sensitive,showing")) << joined(lines);
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return names() == "/Places\n/Places/Coast\n"; }, std::chrono::seconds(30))) << names();
}

}  // namespace

// A path typed under a flat tag in the info pane, with writing metadata to files on: the tag keeps its
// place below its root across a restart, and the photo's next write keeps it in the file.
class TagPathProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    const std::string pictures = std::string(g_get_home_dir()) + "/Pictures";
    Halcyra::Test::run_checked({"mkdir", "-p", pictures, std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
    std::ofstream(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile")
        << "[org/halcyra/photos/preferences/files]\nauto-import=true\ncommit-metadata=true\n"
        << "[org/halcyra/photos/preferences/ui]\ndisplay-metadata-sidebar=true\n";
    photo = pictures + "/rome.jpg";
    Halcyra::Test::run_checked({"convert", "-size", "64x48", "gradient:navy-gold", "-quality", "85", photo});
    // The flat tag comes with the file.
    Halcyra::Test::run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00",
                                "-XMP-dc:Subject=Trip", photo});
  }

  void start() {
    program = std::make_unique<Program>(std::vector<std::string>{}, std::vector<std::string>{"GSETTINGS_BACKEND=keyfile"});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ASSERT_TRUE(wait_for([&] { return exists(db_path()) && sql("SELECT count(*) FROM PhotoTable WHERE event_id != -1") == "1\n"; }))
        << program->output();
  }
  void quit() {
    keys(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
    program.reset();
  }
  std::string sql(const std::string& statement) { return query(db_path(), statement); }
  std::string exif(const std::string& tag) {
    std::string out = Halcyra::Test::run_checked({"exiftool", "-s3", "-sep", ", ", "-" + tag, photo});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string carried() { return sql("SELECT name FROM TagTable WHERE photo_id_list LIKE '%thumb%' ORDER BY name"); }

  XDisplay display;
  std::string photo;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(TagPathProgram, APathUnderAFlatTagSurvivesARestartAndTheNextWriteOfTheFile) {
  start();
  ASSERT_TRUE(wait_for([&] { return carried() == "Trip\n"; })) << carried();
  ASSERT_TRUE(click(program->pid(), "text", "Tags, separated by commas"));
  Halcyra::Test::run_checked({"xdotool", "key", "ctrl+a"});
  type("Trip, /Trip/Rome");
  keys(window, "Return");
  EXPECT_TRUE(wait_for([&] { return carried() == "/Trip\n/Trip/Rome\n"; })) << carried();
  EXPECT_TRUE(wait_for([&] { return exif("XMP-lr:HierarchicalSubject") == "Trip|Rome"; })) << program->output();
  quit();

  start();
  EXPECT_EQ(carried(), "/Trip\n/Trip/Rome\n") << program->output();
  // A rating writes the file again: the keyword stays in every field the writer keeps.
  ASSERT_TRUE(click(program->pid(), "panel", "Rating")) << joined(accessibles(program->pid(), "panel|Rating|"));
  EXPECT_TRUE(wait_for([&] { return exif("XMP:Rating") == "3"; })) << program->output();
  EXPECT_TRUE(wait_for([&] { return sql("SELECT metadata_dirty FROM PhotoTable") == "0\n"; }));
  EXPECT_EQ(exif("XMP-dc:Subject"), "Trip, Rome");
  EXPECT_EQ(exif("XMP-lr:HierarchicalSubject"), "Trip|Rome");
  EXPECT_EQ(carried(), "/Trip\n/Trip/Rome\n");
  quit();
}
