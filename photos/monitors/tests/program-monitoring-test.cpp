// The built program keeps its library in step with the library folder while it runs: files moved,
// removed, put back, added, copied there and moved out with coreutils, with auto-import and metadata writing
// switched on in the user's settings; and a title left unwritten by the previous run is written.
#include <gio/gio.h>

#include "photos/main/tests/program-test-support.h"
#include "tests/support/process.h"

namespace {

using namespace PhotosTest;
using Halcyra::Test::run_checked;

class Monitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    pictures = std::string(g_get_home_dir()) + "/Pictures";
    run_checked({"mkdir", "-p", pictures + "/sub", std::string(g_get_user_config_dir()) + "/glib-2.0/settings"});
    // Settings the program reads at start; the test's own backend is in memory.
    std::ofstream(std::string(g_get_user_config_dir()) + "/glib-2.0/settings/keyfile")
        << "[org/halcyra/photos/preferences/files]\nauto-import=true\ncommit-metadata=true\n";
    env = {"GSETTINGS_BACKEND=keyfile"};
  }

  std::string jpeg(const std::string& path, const std::string& color) {
    run_checked({"convert", "-size", "64x48", "gradient:" + color + "-gold", "-quality", "85", path});
    run_checked({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2014:03:05 10:00:00", path});
    return path;
  }
  std::string sql(const std::string& statement) { return query(db_path(), statement); }
  bool until(const std::string& statement, const std::string& expected) {
    return wait_for([&] { return exists(db_path()) && sql(statement) == expected; });
  }

  std::string pictures;
  std::vector<std::string> env;
};

TEST_F(Monitoring, OutsideChangesWhileTheProgramRuns) {
  jpeg(pictures + "/a.jpg", "navy");
  jpeg(pictures + "/sub/b.jpg", "red");
  const std::string spare = jpeg(Halcyra::Test::make_temp_subdir("spare") + "/new.jpg", "green");
  XDisplay display;
  Program program({}, env);
  ASSERT_TRUE(program.window(display)) << program.output();

  // Found by the first discovery and imported in place; the import has ended once its photos have
  // their event (the rows are written before the photos join the library).
  ASSERT_TRUE(until("SELECT filename FROM PhotoTable WHERE event_id != -1 ORDER BY filename",
                    pictures + "/a.jpg\n" + pictures + "/sub/b.jpg\n"))
      << program.output();

  run_checked({"mv", pictures + "/a.jpg", pictures + "/sub/a2.jpg"});
  EXPECT_TRUE(until("SELECT filename, flags & 8 FROM PhotoTable WHERE filename LIKE '%a2.jpg'",
                    pictures + "/sub/a2.jpg|0\n"));

  run_checked({"cp", "-p", pictures + "/sub/b.jpg", pictures + "/b-saved"});
  run_checked({"rm", pictures + "/sub/b.jpg"});
  EXPECT_TRUE(until("SELECT flags & 8 FROM PhotoTable WHERE filename LIKE '%/b.jpg'", "8\n")) << "offline";
  run_checked({"mv", pictures + "/b-saved", pictures + "/sub/b.jpg"});
  EXPECT_TRUE(until("SELECT flags & 8 FROM PhotoTable WHERE filename LIKE '%/b.jpg'", "0\n")) << "back online";

  run_checked({"cp", spare, pictures + "/new.jpg"});
  EXPECT_TRUE(until("SELECT count(*) FROM PhotoTable", "3\n")) << "a new picture is imported";
  run_checked({"cp", pictures + "/sub/a2.jpg", pictures + "/copy.jpg"});
  EXPECT_TRUE(until("SELECT count(*) FROM TombstoneTable WHERE filepath LIKE '%/copy.jpg'", "1\n"))
      << "a copy of a library photo is tombstoned";
  EXPECT_EQ(sql("SELECT count(*) FROM PhotoTable"), "3\n");
  // Moved out of the library, the copy is no longer the library's to remember, as when removed.
  run_checked({"mv", pictures + "/copy.jpg", Halcyra::Test::make_temp_subdir("elsewhere") + "/copy.jpg"});
  EXPECT_TRUE(until("SELECT count(*) FROM TombstoneTable WHERE filepath LIKE '%/copy.jpg'", "0\n"))
      << "the tombstone of a file moved out stays";

  display.close(*program.window(display));
  EXPECT_EQ(program.wait(), 0) << program.output();
}

TEST_F(Monitoring, ATitleLeftUnwrittenIsWrittenAfterTheFirstDiscovery) {
  jpeg(pictures + "/a.jpg", "navy");
  {
    XDisplay display;
    Program first({}, env);
    ASSERT_TRUE(first.window(display)) << first.output();
    ASSERT_TRUE(until("SELECT count(*) FROM PhotoTable WHERE event_id != -1", "1\n")) << first.output();
    display.close(*first.window(display));
    ASSERT_EQ(first.wait(), 0) << first.output();
  }
  execute(db_path(), "UPDATE PhotoTable SET title = 'Harbour', metadata_dirty = 1");
  XDisplay display;
  Program second({}, env);
  ASSERT_TRUE(second.window(display)) << second.output();
  EXPECT_TRUE(wait_for([&] {
    return run_checked({"exiftool", "-s3", "-XMP:Title", pictures + "/a.jpg"}) == "Harbour\n";
  })) << second.output();
  EXPECT_TRUE(until("SELECT metadata_dirty FROM PhotoTable", "0\n"));
  display.close(*second.window(display));
  EXPECT_EQ(second.wait(), 0) << second.output();
}

}  // namespace
