#pragma once
// The built program on a library of one photo, a gradient picture, opened from its tile on the photo
// page, for the tests that edit it as a user does; settings in a file of the case's home, so that they
// outlive a run.
#include <glib/gstdio.h>
#include <stdlib.h>

#include <sstream>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"

namespace PhotosTest {

using namespace ProgramDriver;

class EditProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    {
      Program first({}, env());
      auto shown = first.window(display);
      ASSERT_TRUE(shown) << first.output();
      display.close(*shown);
      ASSERT_EQ(first.wait(), 0) << first.output();
    }
    file_ = Halcyra::Test::make_temp_subdir("pictures") + "/Harbour.jpg";
    make_picture(file_);
    GStatBuf st;
    ASSERT_EQ(g_stat(file_.c_str(), &st), 0);
    execute(db_path(),
            "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, exposure_time, "
            "orientation, "
            "original_orientation, import_id, event_id, md5, time_created, flags, rating, file_format, "
            "title) VALUES "
            "(1, '" +
                file_ + "', 1000, 800, " + std::to_string(st.st_size) + ", " + std::to_string(st.st_mtime) +
                ", 1500000001, 1, 1, 1, -1, 'md51', 1, 0, 0, 0, 'Harbour')");
    start();
  }

  void TearDown() override {
    if (HasFailure()) screenshot(::testing::UnitTest::GetInstance()->current_test_info()->name());
    quit();
  }

  // The photo's file, 1000 × 800 as the library has it.
  virtual void make_picture(const std::string& path) {
    Halcyra::Test::run_checked({"convert", "-size", "1000x800", "gradient:teal-orange", path});
  }

  // Settings in a file of the case's home, so that they outlive a run.
  static std::vector<std::string> env() { return {"GSETTINGS_BACKEND=keyfile"}; }

  void start() {
    program = std::make_unique<Program>(std::vector<std::string>{}, env());
    auto shown = program->window(display);
    ASSERT_TRUE(shown) << program->output();
    window = *shown;
    auto lines = accessibles(program->pid(), "icon|Harbour,");
    // The tile, then its photo on the page named in the title.
    keys(window, "Right");
    keys(window, "Return");
    ASSERT_TRUE(wait_for([&] { return display.title_of(window) == "Harbour"; }, std::chrono::seconds(30)))
        << display.title_of(window) << program->output();
  }
  void quit() {
    if (!program) return;
    keys(window, "ctrl+q");
    EXPECT_EQ(program->wait(), 0) << program->output();
    program.reset();
  }

  // The photo's stored edits, as the database holds them.
  std::string stored_transformations() {
    return query(db_path(), "SELECT transformations FROM PhotoTable WHERE id = 1");
  }

  XDisplay display;
  std::unique_ptr<Program> program;
  unsigned long window = 0;
  std::string file_;
};

}  // namespace PhotosTest
