#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "photos/config/config-facade.h"
#include "photos/main/app-dirs.h"
#include "tests/support/case-alone.h"
#include "tests/support/test-env.h"

namespace {

TEST(AppDirs, DataAndCacheFoldersAndTheLogFile) {
  AppDirs::init("/usr/bin/true");
  EXPECT_EQ(AppDirs::get_exec_dir()->get_path(), "/usr/bin");
  EXPECT_EQ(AppDirs::get_install_dir()->get_path(), "/usr");
  EXPECT_EQ(AppDirs::get_resources_dir()->get_path(), "/usr/share/halcyra-photos");
  EXPECT_EQ(AppDirs::get_data_dir()->get_path(), Glib::get_user_data_dir() + "/halcyra-photos");
  EXPECT_EQ(AppDirs::get_cache_dir()->get_path(), Glib::get_user_cache_dir() + "/halcyra-photos");
  g_setenv("HALCYRA_PHOTOS_LOG_FILE", ":console:", TRUE);
  EXPECT_FALSE(AppDirs::get_log_file());
  g_setenv("HALCYRA_PHOTOS_LOG_FILE", "/no/such/folder/x.log", TRUE);
  EXPECT_EQ(AppDirs::get_log_file()->get_path(), "/no/such/folder/x.log");
  g_unsetenv("HALCYRA_PHOTOS_LOG_FILE");
  AppDirs::set_data_dir("~/lib");
  EXPECT_EQ(AppDirs::get_data_dir()->get_path(), Glib::get_home_dir() + "/lib");
  EXPECT_EQ(AppDirs::get_cache_dir()->get_path(), Glib::get_home_dir() + "/lib");
  // The log ignores --datadir.
  EXPECT_EQ(AppDirs::get_log_file()->get_path(),
            Glib::get_user_cache_dir() + "/halcyra-photos/halcyra-photos.log");
  EXPECT_EQ(AppDirs::get_data_subdir("data", "x")->get_path(), Glib::get_home_dir() + "/lib/data/x");
  EXPECT_TRUE(AppDirs::get_data_subdir("data", "x")->query_exists());
  // The chosen folder goes with the case: AppDirs keeps it for the process.
  AppDirs::internal_reset();
}

TEST(AppDirs, TheOlderLayoutMovesIntoPlaceOnce) {
  AppDirs::init("/usr/bin/true");
  const std::string old_dir = Glib::get_home_dir() + "/.lumbra";
  g_mkdir_with_parents((old_dir + "/thumbs/thumbs128").c_str(), 0755);
  g_mkdir_with_parents((old_dir + "/data").c_str(), 0755);
  g_file_set_contents((old_dir + "/data/photo.db").c_str(), "db", 2, nullptr);
  AppDirs::try_migrate_data();
  const std::string data = AppDirs::get_data_dir()->get_path(), cache = AppDirs::get_cache_dir()->get_path();
  EXPECT_TRUE(g_file_test((cache + "/thumbs/thumbs128").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(g_file_test((data + "/data/photo.db").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test(old_dir.c_str(), G_FILE_TEST_EXISTS));
  GStatBuf st;
  ASSERT_EQ(g_stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second start finds the folder and leaves a new old folder alone.
  g_mkdir_with_parents(old_dir.c_str(), 0755);
  AppDirs::try_migrate_data();
  EXPECT_TRUE(g_file_test(old_dir.c_str(), G_FILE_TEST_IS_DIR));
}

TEST(AppDirs, ImportFolders) {
  AppDirs::init("/usr/bin/true");
  g_setenv("GSETTINGS_SCHEMA_DIR", (Halcyra::Test::binary_dir() + std::string("/schemas")).c_str(), TRUE);
  auto config = ConfigFacade::get_instance();
  config->set_import_dir("Photos here");
  EXPECT_EQ(AppDirs::get_import_dir()->get_path(), Glib::get_home_dir() + "/Photos here");
  config->set_import_dir("/srv/p");
  config->set_directory_pattern("%Y/%m");
  setenv("TZ", "UTC", 1);
  tzset();
  // 15 March 2015.
  EXPECT_EQ(AppDirs::get_baked_import_dir(1426420800)->get_path(), "/srv/p/2015/03");
  config->set_directory_pattern(std::nullopt);
  EXPECT_EQ(AppDirs::get_baked_import_dir(1426420800)->get_path(), "/srv/p/2015/03/15");
  EXPECT_TRUE(AppDirs::is_in_import_dir(Gio::File::create_for_path("/srv/p/a/b.jpg")));
  EXPECT_TRUE(AppDirs::is_in_import_dir(Gio::File::create_for_path("/srv/p")));
  EXPECT_FALSE(AppDirs::is_in_import_dir(Gio::File::create_for_path("/srv/pq")));
}

// The private temporary folder goes with the process that made it, whether the program ends through
// its own end or through exit() (the panic path), and it takes only itself: a folder of the same kind
// that another instance made, and what a link inside points to, stay.
TEST(AppDirs, TheTemporaryFolderGoesWithTheProcessThatMadeIt) {
  // In a process of its own, as its child is a fork: there, what only an earlier case's threads held
  // looked leaked to the child's leak check at exit(), and GLib keeps the first temporary folder asked.
  if (!Halcyra::Test::first_case_of_process()) return Halcyra::Test::run_case_alone();
  const std::string tmp = Halcyra::Test::make_temp_subdir("tmp");
  g_setenv("TMPDIR", tmp.c_str(), TRUE);
  ASSERT_EQ(Glib::get_tmp_dir(), tmp) << "the temp folder was asked for before the case could move it";
  const std::string other = tmp + "/halcyra-photos-OTHER1";
  ASSERT_EQ(g_mkdir(other.c_str(), 0700), 0);
  const std::string outside = tmp + "/outside.jpg";
  ASSERT_TRUE(g_file_set_contents(outside.c_str(), "x", 1, nullptr));
  const std::string record = tmp + "/made";

  const struct {
    const char* what;
    std::function<void()> end;
  } ends[] = {{"the program's end",
               [] {
                 AppDirs::terminate();
                 _exit(0);  // no exit handlers: terminate() alone removed it
               }},
              {"exit()", [] { std::exit(0); }}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    EXPECT_EXIT(
        {
          const std::string made = AppDirs::get_temp_dir()->get_path();
          std::ofstream(record) << made;
          g_mkdir((made + "/sub").c_str(), 0700);
          g_file_set_contents((made + "/sub/export.jpg").c_str(), "jpeg", 4, nullptr);
          if (symlink(outside.c_str(), (made + "/link.jpg").c_str()) != 0) _exit(3);
          end.end();
        },
        testing::ExitedWithCode(0), "");
    std::ifstream in(record);
    std::string made;
    std::getline(in, made);
    EXPECT_EQ(made.rfind(tmp + "/halcyra-photos-", 0), 0u) << made;
    EXPECT_FALSE(g_file_test(made.c_str(), G_FILE_TEST_EXISTS)) << made;
    g_unlink(record.c_str());
  }
  EXPECT_TRUE(g_file_test(other.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(g_file_test(outside.c_str(), G_FILE_TEST_IS_REGULAR));
}

}  // namespace
