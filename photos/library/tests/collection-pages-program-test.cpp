// The library's photos in the built program, as a user meets them: the Photos page's toolbar and
// tile menu, a photo opened from its tile and the way back, a slideshow in the fullscreen window, and
// an export to a chosen file. The library is made by a first start and then given real JPEG files.
#include <glib/gstdio.h>
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/library/tests/program-library.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/main/application.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

const std::vector<LibraryShot> SHOTS = {{"Harbour", "teal"}, {"Meadow", "olive"}, {"Dunes", "orange"}};

class CollectionPagesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    first_start(display);
    if (HasFatalFailure()) return;
    add_shots(SHOTS);
    // A documents folder of the case's own, where printing to a file puts its output.
    documents_ = Halcyra::Test::make_temp_subdir("documents");
    std::ofstream(std::string(g_get_user_config_dir()) + "/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << documents_ << "\"\n";
    log_ = Halcyra::Test::make_temp_subdir("log") + "/photos.log";
    program = std::make_unique<Program>(std::vector<std::string>{}, std::vector<std::string>{"HALCYRA_PHOTOS_LOG_FILE=" + log_});
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    // The tiles are on screen.
    auto lines = accessibles(program->pid(), "icon|Dunes,");
    ASSERT_NE(tile_name(lines, "Harbour"), "") << joined(lines) << program->output();
  }

  void TearDown() override {
    if (program) {
      keys(window, "ctrl+q");
      EXPECT_EQ(program->wait(), 0) << program->output();
    }
  }

  // The photo page names the window after the photo it shows.
  bool photo_shown() {
    return wait_for([&] {
      const std::string title = display.title_of(window);
      return std::any_of(SHOTS.begin(), SHOTS.end(), [&](const LibraryShot& s) { return title == s.title; });
    }, std::chrono::seconds(30));
  }

  bool title_becomes(const std::string& title) {
    return wait_for([&] { return display.title_of(window) == title; }, std::chrono::seconds(30));
  }

  // A tile reads as its title, its date and its rating.
  static std::string tile_name(const std::vector<std::string>& lines, const std::string& title) {
    const std::string prefix = "icon|" + title + ", ";
    for (const auto& line : lines)
      if (line.rfind(prefix, 0) == 0) return line.substr(5, line.rfind('|') - 5);
    return "";
  }

  // The tiles are sorted by date, the latest first: Right puts the cursor (and the selection) on the
  // first and then moves it on. The page's actions follow the selection from an idle: a shortcut typed
  // before then finds them off, so this waits until the toolbar's Rotate is on.
  void select_tile(int index) {
    for (int i = 0; i <= index; ++i) keys(window, "Right");
    auto lines = accessibles(program->pid(), "push button|Rotate|sensitive,showing");
    ASSERT_TRUE(has(lines, "push button|Rotate|sensitive,showing")) << joined(lines);
  }

  // A double click in the middle of the window, where the photo page shows its photo.
  void double_click_middle() {
    Halcyra::Test::run_checked({"xdotool", "mousemove", "--window", std::to_string(window), "640", "400", "click",
                                "--repeat", "2", "--delay", "80", "1"});
  }

  std::string output() { return program->output() + read_file(log_); }

  std::string log_, documents_;
  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

TEST_F(CollectionPagesProgram, ThePhotosPageOffersItsToolbarAndTileMenu) {
  auto lines = accessibles(program->pid(), "push button|Slideshow|");
  for (const char* button : {"Slideshow", "Rotate", "Enhance", "Fullscreen"})
    EXPECT_TRUE(has(lines, std::string("push button|") + button + "|sensitive,showing") ||
                has(lines, std::string("push button|") + button + "|showing") ||
                has(lines, std::string("toggle button|") + button + "|showing"))
        << button << "\n"
        << joined(lines);
  // Nothing selected: rotating and enhancing wait for a selection.
  EXPECT_TRUE(has(lines, "push button|Rotate|showing")) << joined(lines);

  select_tile(1);
  lines = accessibles(program->pid(), "push button|Rotate|sensitive,showing");
  EXPECT_TRUE(has(lines, "push button|Rotate|sensitive,showing")) << joined(lines);
  keys(window, "shift+F10");
  lines = accessibles(program->pid(), "menu item|Print...|");
  for (const char* item : {"Rotate Right", "Print...", "Export...", "Slideshow", "Duplicate", "Show in File Manager"})
    EXPECT_TRUE(has(lines, std::string("menu item|") + item + "|sensitive,showing")) << item << "\n" << joined(lines);
  keys(window, "Escape");
}

TEST_F(CollectionPagesProgram, APhotoOpensFromItsTileAndEveryWayBackReturnsToThePage) {
  // Return on the selected tile shows its photo, named in the title; Escape goes back.
  select_tile(0);
  keys(window, "Return");
  ASSERT_TRUE(title_becomes("Dunes")) << display.title_of(window);
  auto lines = accessibles(program->pid(), "push button|Photos|");
  EXPECT_TRUE(has(lines, "push button|Photos|sensitive,showing")) << "the back button\n" << joined(lines);
  // The photo's commands are the library's: a rotation is stored, and undone.
  auto orientation = [] { return query(db_path(), "SELECT orientation FROM PhotoTable WHERE title = 'Dunes'"); };
  keys(window, "ctrl+r");
  EXPECT_TRUE(wait_for([&] { return orientation() == "6\n"; }, std::chrono::seconds(30))) << orientation();
  keys(window, "ctrl+z");
  EXPECT_TRUE(wait_for([&] { return orientation() == "1\n"; }, std::chrono::seconds(30))) << orientation();
  keys(window, "Escape");
  ASSERT_TRUE(title_becomes("Photos")) << display.title_of(window);

  // Leaving the page cleared its selection: select a tile again, Return, and Return back.
  select_tile(0);
  keys(window, "Return");
  ASSERT_TRUE(photo_shown()) << display.title_of(window) << output();
  keys(window, "Return");
  ASSERT_TRUE(title_becomes("Photos")) << display.title_of(window);

  // A double click on the photo goes back; then the back button.
  select_tile(0);
  keys(window, "Return");
  ASSERT_TRUE(photo_shown()) << display.title_of(window);
  double_click_middle();
  ASSERT_TRUE(title_becomes("Photos")) << display.title_of(window);
  select_tile(0);
  keys(window, "Return");
  ASSERT_TRUE(photo_shown()) << display.title_of(window);
  const auto [x, y] = center_of(program->pid(), "push button", "Photos");
  ASSERT_NE(x, "not");
  Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "1"});
  ASSERT_TRUE(title_becomes("Photos")) << display.title_of(window);
}

TEST_F(CollectionPagesProgram, F5PlaysTheSlideshowInAFullscreenWindowThatEscapeEnds) {
  select_tile(1);
  const size_t before = display.mapped_titles().size();
  keys(window, "F5");
  ASSERT_TRUE(wait_for([&] { return display.mapped_titles().size() > before; }, std::chrono::seconds(30)))
      << joined(display.mapped_titles());
  auto lines = accessibles(program->pid(), "push button|Settings|");
  ASSERT_TRUE(has(lines, "push button|Pause|sensitive,showing")) << joined(lines) << "status " << program->wait(std::chrono::seconds(20)).value_or(-999) << "\n" << output();
  // The fullscreen window covers the main one: the key reaches it.
  keys(window, "Escape");
  EXPECT_TRUE(wait_for([&] { return display.mapped_titles().size() == before; }, std::chrono::seconds(30)))
      << joined(display.mapped_titles());
  EXPECT_EQ(display.title_of(window), "Photos");
}

TEST_F(CollectionPagesProgram, F11ShowsTheSelectedPhotoFullscreenUntilF11Again) {
  select_tile(1);
  const size_t before = display.mapped_titles().size();
  keys(window, "F11");
  ASSERT_TRUE(wait_for([&] { return display.mapped_titles().size() > before; }, std::chrono::seconds(30)))
      << joined(display.mapped_titles()) << output();
  auto lines = accessibles(program->pid(), "toggle button|Pin Toolbar|");
  EXPECT_TRUE(has(lines, "toggle button|Pin Toolbar|sensitive,showing")) << joined(lines);
  keys(window, "F11");
  EXPECT_TRUE(wait_for([&] { return display.mapped_titles().size() == before; }, std::chrono::seconds(30)))
      << joined(display.mapped_titles());
  EXPECT_EQ(display.title_of(window), "Photos");
}

TEST_F(CollectionPagesProgram, ExportWritesTheSelectedPhotoToTheChosenFile) {
  select_tile(0);
  keys(window, "ctrl+shift+e");
  auto lines = accessibles(program->pid(), "dialog|Export Photo|");
  ASSERT_TRUE(has(lines, "dialog|Export Photo|sensitive,showing")) << joined(lines);
  // The dialog's Export, then the chooser's Save in the home folder it starts in.
  auto dialog = display.wait_for_mapped("Export Photo", std::chrono::seconds(30));
  ASSERT_TRUE(dialog);
  keys(*dialog, "Return");
  const std::string target = std::string(g_get_home_dir()) + "/Dunes.jpg";
  // The chooser has the dialog's title: once its Save shows, the dialog is gone and the window of that
  // title is the chooser.
  lines = accessibles(program->pid(), "push button|Save|sensitive,showing");
  ASSERT_TRUE(has(lines, "push button|Save|sensitive,showing")) << joined(lines);
  auto chooser = display.wait_for_mapped("Export Photo", std::chrono::seconds(30));
  ASSERT_TRUE(chooser);
  ASSERT_NE(*chooser, *dialog);
  keys(*chooser, "Return");
  ASSERT_TRUE(wait_for([&] { return exists(target); }, std::chrono::seconds(30))) << program->output();
  auto result = Halcyra::Test::run_command({"identify", "-format", "%wx%h", target});
  EXPECT_EQ(result.out, "640x480");
}

}  // namespace

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

TEST_F(CollectionPagesProgram, PrintingTheSelectionToAFileMakesAPdfOfItsPhotos) {
  select_tile(0);
  keys(window, "shift+Right");
  keys(window, "ctrl+p");
  auto dialog = display.wait_for_mapped("Print", std::chrono::seconds(30));
  ASSERT_TRUE(dialog) << joined(display.mapped_titles()) << output();
  auto lines = accessibles(program->pid(), "page tab|Image Settings|");
  EXPECT_TRUE(has(lines, "page tab|Image Settings|sensitive,showing")) << joined(lines);
  // Print, on the only printer there is: the file.
  auto click = [&](const std::string& role, const std::string& name) {
    const auto [x, y] = center_of(program->pid(), role, name);
    ASSERT_NE(x, "not") << name;
    Halcyra::Test::run_checked({"xdotool", "mousemove", x, y, "click", "1"});
  };
  click("table cell", "Print to File");
  accessibles(program->pid(), "push button|Print|sensitive,showing");
  click("push button", "Print");
  // The toolkit's print-to-file printer writes "output.pdf" into the documents folder.
  const std::string pdf = documents_ + "/output.pdf";
  // The file is there from the job's start and written page by page: it is whole once it ends with
  // the trailer's end-of-file mark.
  ASSERT_TRUE(wait_for([&] {
    const std::string text = read_file(pdf);
    return text.size() > 6 && text.find("%%EOF", text.size() - 8) != std::string::npos;
  }, std::chrono::seconds(60))) << output();
  ASSERT_EQ(Halcyra::Test::run_command({"pdfinfo", pdf}).exit_status, 0);
  // Two photos: two images.
  auto images = Halcyra::Test::run_command({"pdfimages", "-list", pdf}).out;
  EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2 + 2) << images;
}

}  // namespace
