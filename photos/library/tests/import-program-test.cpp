// Importing into the built program as a user does: a folder chosen from the header bar's menu, then
// the copy question, the import queue page while it runs and the report at its end; files dragged
// onto the window from another program; and the window's size and panes kept for the next start.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;

// Small JPEGs of different colours (so no two are duplicates) and one that is no JPEG, in a new folder.
std::string make_shots(const std::string& name, const std::vector<std::string>& photos) {
  const std::string dir = Halcyra::Test::make_temp_subdir(name);
  guint32 colour = 0x204080ff;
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

  // The report's text, once the report is up.
  std::string report() {
    const auto lines = accessibles(program->pid(), "push button|Done|");
    return joined(lines);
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
  const std::string shots = make_shots("shots", {"a.jpg", "b.jpg"});
  start();

  ASSERT_TRUE(click(program->pid(), "toggle button", "Settings")) << program->output();
  ASSERT_TRUE(click(program->pid(), "menu item", "Import From Folder…")) << program->output();
  ASSERT_TRUE(display.wait_for_mapped("Import From Folder", std::chrono::seconds(30))) << program->output();
  // The folder's path typed into the chooser's location field is what its Import takes.
  Halcyra::Test::run_checked({"xdotool", "key", "--delay", "20", "ctrl+l"});
  type(shots);
  ASSERT_TRUE(click(program->pid(), "push button", "Import")) << program->output();

  ASSERT_TRUE(display.wait_for_mapped("Import to Library", std::chrono::seconds(30))) << program->output();
  ASSERT_TRUE(click(program->pid(), "push button", "Copy Photos")) << program->output();

  // The report comes while the import queue page is still current.
  const std::string text = report();
  screenshot("import-report");
  // The file that is no photo is named by its place in the library folder.
  EXPECT_NE(text.find("label|1 unsupported photo skipped:\n" + library_folder() + "/"), std::string::npos) << text;
  EXPECT_NE(text.find("/broken.jpg\n\n2 photos successfully imported.\n|"), std::string::npos) << text;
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
  const std::string shots = make_shots("dropped", {"c.jpg", "d.jpg"});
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

}  // namespace
