#pragma once
// The built program in direct-edit mode, started on a file of a fresh folder of pictures: its window,
// the keys a user types into it, and the record of the dialogs its seam answers.
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "photos/pages/photo/tests/drawn-picture.h"
#include "tests/support/process.h"

namespace DirectTest {

using namespace PhotosTest;

struct FileFacts {
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

inline FileFacts facts_of(const std::string& path) {
  struct stat st {};
  if (g_stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
}

inline std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(d)) names.push_back(name);
    g_dir_close(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string geometry_of(const std::string& path) {
  return Halcyra::Test::run_checked({"identify", "-format", "%wx%h", path});
}

inline bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A folder of pictures, the program opened on one of them, and the record of its dialogs.
// A tag of a file as exiftool reads it, as a number where it has one ("" when absent).
inline std::string tag_of(const std::string& path, const std::string& name) {
  std::string out = Halcyra::Test::run_checked({"exiftool", "-s3", "-n", "-" + name, path});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class DirectProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok());
    dir = Halcyra::Test::make_temp_subdir("pictures");
    dialogs = Halcyra::Test::make_temp_subdir("dialogs") + "/dialogs";
  }
  void TearDown() override {
    if (HasFailure()) ProgramDriver::screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  std::string image(const std::string& name, const std::string& geometry = "40x20") {
    const std::string path = dir + "/" + name;
    // Of 8 bits, as photos are: a deeper one is not saved over unasked.
    Halcyra::Test::run_checked({"convert", "-size", geometry, "gradient:red-blue", "-depth", "8", path});
    return path;
  }
  // Starts the program on the file; the dialogs take `answers` in order, then OK.
  void open(const std::string& path, const std::string& answers = "") {
    std::vector<std::string> env{"HALCYRA_PHOTOS_TEST_DIALOGS=" + dialogs};
    if (!answers.empty()) env.push_back("HALCYRA_PHOTOS_TEST_DIALOG_RESPONSES=" + answers);
    start(path, env);
  }
  // Starts the program on the file with its dialogs left to the case, which reads and drives them
  // (and the rest of the window) through the accessibility bridge.
  void open_for_screen_reader(const std::string& path) {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    start(path, {});
  }
  void start(const std::string& path, std::vector<std::string> env) {
    if (const char* debug = g_getenv("LUMBRA_DEBUG")) env.push_back(std::string("LUMBRA_DEBUG=") + debug);
    program = std::make_unique<Program>(std::vector<std::string>{path}, env, launcher);
    const auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
  }
  bool title_becomes(const std::string& prefix) {
    return wait_for([&] { return starts_with(display.title_of(window), prefix); }, std::chrono::seconds(30));
  }
  // How often the dialogs recorded so far hold the text (a dialog's record may span lines).
  size_t recorded(const std::string& text) {
    const std::string all = read_file(dialogs);
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
  }
  bool recorded_reaches(const std::string& text, size_t count) {
    return wait_for([&] { return recorded(text) >= count; }, std::chrono::seconds(30));
  }
  // Keys for the main window, once no dialog is on screen that could take them instead.
  void keys(const std::string& keys) {
    EXPECT_TRUE(wait_for([&] { return display.mapped_titles().size() == 1; }, std::chrono::seconds(30)))
        << ::testing::PrintToString(display.mapped_titles()) << program->output();
    ProgramDriver::keys(window, keys);
  }

  Drawn settled_picture(const std::string& photo) { return PhotosTest::settled_picture(program->pid(), photo); }

  XDisplay display;
  std::vector<std::string> launcher;  // what the program is started through, when anything
  std::string dir, dialogs;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
};

}  // namespace DirectTest
