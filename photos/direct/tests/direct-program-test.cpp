// The built program in direct-edit mode as a user meets it: one file opened in its own window, the
// title that marks unsaved edits, saving over the file and saving a copy, the question before edits
// are lost, and a save that cannot be written. Dialogs are answered through the program's dialog
// seam, in order, and recorded.
#include "photos/direct/tests/direct-program-fixture.h"
#include "photos/raw/tests/dng-fixture.h"

namespace {

using namespace DirectTest;

TEST_F(DirectProgram, AnEditMarksTheTitleAndSaveReplacesTheFileKeepingItsPermissions) {
  const std::string a = image("a.png", "40x20");
  image("b.png");
  g_chmod(a.c_str(), 0640);
  const FileFacts before = facts_of(a);
  open(a);
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  const std::string title = display.title_of(window);
  EXPECT_NE(title.find(") - Photos"), std::string::npos) << title;

  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.png (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);

  EXPECT_EQ(geometry_of(a), "20x40");
  // Written beside it and renamed over it: a new file with the old one's permissions, nothing left.
  const FileFacts after = facts_of(a);
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.mode, mode_t(0640));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "b.png"}));

  // Nothing unsaved: Escape ends the program without a question.
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(read_file(dialogs), "");
}

TEST_F(DirectProgram, RightAndLeftStepThroughTheFolderInFileNameOrder) {
  for (const char* name : {"a.png", "c10.png", "c9.png"}) image(name);
  open(image("b.png"));
  ASSERT_TRUE(title_becomes("b.png (")) << display.title_of(window);
  // The page takes navigation keys closer together than 200 ms as one: the steps are spaced wider.
  const auto spaced = [this](const std::string& key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys(key);
  };
  for (const char* expected : {"c9.png (", "c10.png (", "a.png ("}) {
    spaced("Right");
    EXPECT_TRUE(title_becomes(expected)) << expected << " / " << display.title_of(window);
  }
  spaced("Left");
  EXPECT_TRUE(title_becomes("c10.png (")) << display.title_of(window);
  keys("ctrl+q");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

// "Save" in the question a step asks writes the edits and then takes the step.
TEST_F(DirectProgram, SaveInTheQuestionOfAStepWritesTheFileAndThenSteps) {
  const std::string a = image("a.png", "40x20");
  image("b.png");
  open(a, "-9");  // "_Save"
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.png (")) << display.title_of(window);
  // A step is taken once the folder's other photos are known, and keys closer than 200 ms are one:
  // press again until the question comes.
  for (int attempt = 0; attempt < 20 && recorded("Lose changes to a.png?") == 0; ++attempt) {
    keys("Right");
    wait_for([&] { return recorded("Lose changes to a.png?") > 0; }, std::chrono::seconds(1));
  }
  EXPECT_TRUE(title_becomes("b.png (")) << display.title_of(window);
  EXPECT_EQ(recorded("Lose changes to a.png?"), 1u) << read_file(dialogs);
  EXPECT_EQ(geometry_of(a), "20x40");
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST_F(DirectProgram, SaveACopyWritesANewFileShowsItAndLeavesTheOriginal) {
  const std::string a = image("a.png", "40x20");
  const std::string original = read_file(a);
  // The export dialog with its defaults, then the file chooser with the copy's name.
  open(a, "-5,-5:copy.png");
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.png (")) << display.title_of(window);
  keys("ctrl+shift+s");
  ASSERT_TRUE(title_becomes("copy.png (")) << display.title_of(window);

  EXPECT_EQ(geometry_of(dir + "/copy.png"), "20x40");
  EXPECT_EQ(read_file(a), original);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "copy.png"}));
  // The original's edits went into the copy: it can go without a question.
  keys("Left");
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
  // The export dialog and the file chooser, and no question.
  EXPECT_EQ(read_file(dialogs), "Save As\t\nSave As\t\n");
}

TEST_F(DirectProgram, ASaveThatCannotBeWrittenKeepsTheEditsAndTheWindow) {
  const std::string a = image("a.png");
  image("b.png");
  // The error, "_Save" in the question, the error again, then "Close _without Saving".
  open(a, "-5,-9,-5,-8");
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.png (")) << display.title_of(window);
  // The file's place is taken by a folder that cannot be replaced by a file.
  ASSERT_EQ(g_rename(a.c_str(), (dir + "/moved.png").c_str()), 0);
  ASSERT_EQ(g_mkdir(a.c_str(), 0700), 0);
  g_file_set_contents((a + "/keep").c_str(), "", 0, nullptr);

  keys("ctrl+s");
  const std::string error = "Error while saving to " + a + ": ";
  ASSERT_TRUE(recorded_reaches(error, 1)) << program->output();
  EXPECT_TRUE(starts_with(display.title_of(window), "*a.png (")) << display.title_of(window);

  // Quitting offers to save; that save fails too, and the window stays with the edits.
  keys("Escape");
  ASSERT_TRUE(recorded_reaches(error, 2)) << read_file(dialogs);
  EXPECT_EQ(recorded("Lose changes to a.png?"), 1u) << read_file(dialogs);
  keys("Escape");
  ASSERT_TRUE(recorded_reaches("Lose changes to a.png?", 2)) << read_file(dialogs) << program->output();
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.png", "b.png", "moved.png"}));
}

TEST_F(DirectProgram, ACancelledSaveACopyKeepsTheEditsOfAPhotoThatCannotBeSavedInPlace) {
  const std::string raw = dir + "/a.dng";
  write_dng(raw);
  // "_Save a Copy" in the question, the export dialog cancelled; then "Close _without Saving".
  open(raw, "-9,-6,-8");
  ASSERT_TRUE(title_becomes("a.dng (")) << display.title_of(window);
  keys("ctrl+r");
  ASSERT_TRUE(title_becomes("*a.dng (")) << display.title_of(window);
  keys("Escape");
  ASSERT_TRUE(recorded_reaches("Save As\t", 1)) << read_file(dialogs);
  EXPECT_EQ(recorded("Lose changes to a.dng?"), 1u) << read_file(dialogs);
  EXPECT_TRUE(starts_with(display.title_of(window), "*a.dng (")) << display.title_of(window);
  keys("Escape");
  ASSERT_TRUE(recorded_reaches("Lose changes to a.dng?", 2)) << read_file(dialogs) << program->output();
  EXPECT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.dng"}));
}

// Ctrl+S on an edit of a photo whose format cannot be written says why and offers a copy, which holds
// the edit in a new file and leaves the photo's own file as it was.
TEST_F(DirectProgram, SaveOfAFormatThatCannotBeWrittenSaysWhyAndOffersACopy) {
  image("a.bmp", "40x20");
  write_dng(dir + "/b.dng");
  for (const std::string name : {"a.bmp", "b.dng"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name, original = read_file(path);
    g_unlink(dialogs.c_str());
    // "_Save a Copy", the export dialog with its defaults, then the file chooser with the copy's name.
    open(path, "-8,-5,-5:copy-of-" + name + ".jpg");
    ASSERT_TRUE(title_becomes(name + " (")) << display.title_of(window);
    keys("ctrl+r");
    ASSERT_TRUE(title_becomes("*" + name + " (")) << display.title_of(window);
    keys("ctrl+s");
    ASSERT_TRUE(recorded_reaches("the changes to " + name + " can be kept in a copy.", 1)) << read_file(dialogs);
    EXPECT_EQ(recorded("Photos cannot write "), 1u) << read_file(dialogs);
    ASSERT_TRUE(title_becomes("copy-of-" + name + ".jpg (")) << display.title_of(window) << read_file(dialogs);
    EXPECT_TRUE(read_file(path) == original) << "the photo's own file was written";
    keys("Escape");
    EXPECT_EQ(program->wait(), 0) << program->output();
    EXPECT_EQ(recorded("Lose changes"), 0u) << read_file(dialogs);
  }
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.bmp", "b.dng", "copy-of-a.bmp.jpg", "copy-of-b.dng.jpg"}));
}

TEST_F(DirectProgram, AFileThatCannotBeOpenedEndsTheProgramWithItsMessage) {
  g_mkdir((dir + "/folder.png").c_str(), 0700);
  g_file_set_contents((dir + "/notes.txt").c_str(), "text", -1, nullptr);
  const struct {
    std::string path, message;
  } cases[] = {
      {dir + "/missing.png", dir + "/missing.png does not exist."},
      {dir + "/folder.png", dir + "/folder.png is not a file."},
      {dir + "/notes.txt", "Photos does not support the file format of\n" + dir + "/notes.txt."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    g_unlink(dialogs.c_str());
    Program program({c.path}, {"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs});
    EXPECT_EQ(program.wait(), 1) << program.output();
    EXPECT_NE(read_file(dialogs).find(c.message), std::string::npos) << read_file(dialogs);
  }
}

// The window's size as the settings keep it ("WxH"), or "" before anything was stored.
std::string stored_size() {
  const std::string text = read_file(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile");
  auto value = [&](const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    return at == std::string::npos ? std::string() : std::to_string(std::atoi(text.c_str() + at + key.size() + 2));
  };
  const std::string width = value("direct-width"), height = value("direct-height");
  return width.empty() ? "" : width + "x" + height;
}

TEST_F(DirectProgram, QuittingKeepsTheWindowSizeForTheNextStartButTheWindowManagersCloseDoesNot) {
  const std::string a = image("a.png");
  const std::string keyfile = "GSETTINGS_BACKEND=keyfile";
  auto start = [&] {
    program = std::make_unique<Program>(std::vector<std::string>{a}, std::vector<std::string>{keyfile});
    const auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  };
  start();
  // The window manager's resize reaches the window before the key that follows it.
  display.resize(window, 900, 600);
  keys("Escape");
  ASSERT_EQ(program->wait(), 0) << program->output();
  const std::string first = stored_size();
  ASSERT_NE(first, "");
  EXPECT_NE(first, "1024x768");

  // Opened at that size, it stores the same again.
  start();
  keys("Escape");
  ASSERT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(stored_size(), first);

  start();
  display.resize(window, 700, 500);
  display.close(window);
  ASSERT_EQ(program->wait(), 0) << program->output();
  EXPECT_EQ(stored_size(), first);
}

TEST_F(DirectProgram, ASquareCropSavedMakesTheFileSquare) {
  // The crop tool's window is read and clicked through the accessibility bridge.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  const std::string a = image("a.png", "400x300");
  open(a);
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  keys("ctrl+o");
  auto lines = ProgramDriver::accessibles(program->pid(), "combo box|Unconstrained|");
  ASSERT_TRUE(ProgramDriver::open_list(program->pid(), "Unconstrained", "Square")) << ProgramDriver::joined(lines);
  ASSERT_TRUE(ProgramDriver::click(program->pid(), "menu item", "Square"));
  lines = ProgramDriver::accessibles(program->pid(), "combo box|Square|");
  ASSERT_TRUE(ProgramDriver::has(lines, "combo box|Square|sensitive,showing")) << ProgramDriver::joined(lines);
  // The tool's window is on screen beside the main window, which takes the key.
  ProgramDriver::keys(window, "Return");
  ASSERT_TRUE(title_becomes("*a.png (")) << display.title_of(window);
  keys("ctrl+s");
  ASSERT_TRUE(title_becomes("a.png (")) << display.title_of(window);
  const std::string geometry = geometry_of(a);
  const size_t x = geometry.find('x');
  ASSERT_NE(x, std::string::npos) << geometry;
  EXPECT_EQ(geometry.substr(0, x), geometry.substr(x + 1)) << geometry;
  keys("Escape");
  EXPECT_EQ(program->wait(), 0) << program->output();
}

}  // namespace
