// What the library remembers of files the user removed from it, in the built program with auto-import
// on: a removed photo's file is not imported again, and once the file leaves the library folder (moved
// out or deleted) the library forgets it while it runs.
#include <stdlib.h>

#include "photos/library/tests/program-driver.h"
#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using namespace ProgramDriver;
using Halcyra::Test::run_checked;

class TombstonesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    ASSERT_TRUE(display.ok());
    pictures = std::string(g_get_home_dir()) + "/Pictures";
    run_checked({"mkdir", "-p", pictures, std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
    std::ofstream(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile")
        << "[org/halcyra/photos/preferences/files]\nauto-import=true\n";
    int day = 1;
    for (const char* name : {"moved", "removed", "kept"}) {
      const std::string path = pictures + "/" + name + ".jpg";
      run_checked({"convert", "-size", "64x48", "gradient:navy-gold", "-quality", "85", path});
      run_checked({"exiftool", "-q", "-overwrite_original",
                   "-DateTimeOriginal=2014:03:0" + std::to_string(day++) + " 10:00:00", path});
    }
  }

  std::string sql(const std::string& statement) { return query(db_path(), statement); }
  bool until(const std::string& statement, const std::string& expected, std::chrono::milliseconds timeout) {
    return wait_for([&] { return exists(db_path()) && sql(statement) == expected; }, timeout);
  }

  XDisplay display;
  std::string pictures;
};

TEST_F(TombstonesProgram, FilesOfRemovedPhotosAreForgottenOnceTheyLeaveTheLibraryFolder) {
  Program program({}, {"GSETTINGS_BACKEND=keyfile"});
  auto window = program.window(display);
  ASSERT_TRUE(window) << program.output();
  ASSERT_TRUE(until("SELECT count(*) FROM PhotoTable WHERE event_id != -1", "3\n", std::chrono::seconds(60)))
      << program.output();

  // Ctrl and a click select a tile without opening it.
  for (const char* gone : {"moved.jpg", "removed.jpg"}) ASSERT_TRUE(click_tile(program.pid(), gone, "ctrl")) << gone;
  keys(*window, "shift+Delete");
  ASSERT_TRUE(until("SELECT filepath FROM TombstoneTable ORDER BY filepath",
                    pictures + "/moved.jpg\n" + pictures + "/removed.jpg\n", std::chrono::seconds(30)))
      << sql("SELECT filepath FROM TombstoneTable") << program.output();
  EXPECT_EQ(sql("SELECT filename FROM PhotoTable"), pictures + "/kept.jpg\n");

  run_checked({"mv", pictures + "/moved.jpg", Halcyra::Test::make_temp_subdir("elsewhere") + "/moved.jpg"});
  run_checked({"rm", pictures + "/removed.jpg"});
  EXPECT_TRUE(until("SELECT count(*) FROM TombstoneTable", "0\n", std::chrono::seconds(6)))
      << sql("SELECT filepath FROM TombstoneTable") << program.output();
  // Nothing came back into the library meanwhile.
  EXPECT_EQ(sql("SELECT filename FROM PhotoTable"), pictures + "/kept.jpg\n");

  keys(*window, "ctrl+q");
  EXPECT_EQ(program.wait(), 0) << program.output();
}

}  // namespace
