// The start-up clean-ups over a real library: the old mimics folder, and the thumbnails of
// camera-developed RAW photos after an upgrade from before schema 19.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include <fstream>

#include "photos/library-photo/tests/library-fixture.h"
#include "photos/main/app-dirs.h"
#include "photos/main/upgrades.h"

namespace {

class Upgrading : public LibraryTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    AppDirs::init("/usr/bin/true");
  }
  void TearDown() override {
    Upgrades::internal_reset();
    AppDirs::terminate();
    Library::TearDown();
  }

  PhotoID raw(const std::string& name, RawDeveloper developer) {
    PhotoID id = row(name);
    exec_tags({"UPDATE PhotoTable SET file_format = 1, developer = '" + raw_developer_to_string(developer) +
               "' WHERE id = " + std::to_string(id.id)});
    return id;
  }

  // Both thumbnail files of a photo, written as an earlier run left them.
  std::vector<std::string> thumbnails(PhotoID id) {
    char name[32];
    snprintf(name, sizeof name, "thumb%016llx.jpg", static_cast<unsigned long long>(id.id));
    std::vector<std::string> paths;
    for (const char* size : {"thumbs360", "thumbs128"}) {
      paths.push_back(dir + "/cache/thumbs/" + size + "/" + name);
      std::ofstream(paths.back()) << "old";
    }
    return paths;
  }

  static bool exists(const std::string& path) { return Glib::file_test(path, Glib::FILE_TEST_EXISTS); }
};

TEST_F(Upgrading, CameraRawThumbnailsGoAfterAnUpgradeFromBeforeSchema19) {
  auto camera1 = thumbnails(raw("a.cr2", RawDeveloper::CAMERA));
  auto camera2 = thumbnails(raw("b.cr2", RawDeveloper::CAMERA));
  auto lumbra = thumbnails(raw("c.cr2", RawDeveloper::LUMBRA));
  auto jpeg = thumbnails(row("d.jpg"));
  load();

  Upgrades::init(true);
  ASSERT_EQ(Upgrades::get_instance()->get_task_count(), 2u);
  EXPECT_EQ(Upgrades::get_instance()->get_step_count(), 3u);  // no mimics folder: the three RAW photos
  Upgrades::get_instance()->execute();
  for (auto& path : camera1) EXPECT_FALSE(exists(path)) << path;
  for (auto& path : camera2) EXPECT_FALSE(exists(path)) << path;
  for (auto& path : lumbra) EXPECT_TRUE(exists(path)) << path;
  for (auto& path : jpeg) EXPECT_TRUE(exists(path)) << path;
}

TEST_F(Upgrading, CurrentLibraryOnlyLosesTheMimicsFolder) {
  load();
  Upgrades::init(false);
  EXPECT_EQ(Upgrades::get_instance()->get_task_count(), 1u);
  EXPECT_EQ(Upgrades::get_instance()->get_step_count(), 0u);
  Upgrades::get_instance()->execute();  // nothing to remove

  // Three files and a folder: four steps; the files go, the folder with its sub-folder stays.
  Upgrades::internal_reset();
  std::string mimics = AppDirs::get_data_dir()->get_child("mimics")->get_path();
  g_mkdir_with_parents((mimics + "/sub").c_str(), 0700);
  for (const char* name : {"1", "2", "3"}) std::ofstream(mimics + "/" + name) << name;
  Upgrades::init(false);
  EXPECT_EQ(Upgrades::get_instance()->get_step_count(), 4u);
  Upgrades::get_instance()->execute();
  EXPECT_FALSE(exists(mimics + "/1"));
  EXPECT_TRUE(exists(mimics + "/sub"));

  Upgrades::internal_reset();
  g_rmdir((mimics + "/sub").c_str());
  Upgrades::init(false);
  EXPECT_EQ(Upgrades::get_instance()->get_step_count(), 0u);
  Upgrades::get_instance()->execute();
  EXPECT_FALSE(exists(mimics));
}

}  // namespace
