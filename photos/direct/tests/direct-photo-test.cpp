// The direct-edit model on real files and the mode's in-memory database: the folder's photos join
// the collection in batches behind the opened one, the files are found by name, and a direct photo's
// previews and rotation state.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>

#include <chrono>
#include <string>
#include <vector>

#include "photos/db/db.h"
#include "photos/direct/direct-photo-source-collection.h"
#include "photos/direct/direct-photo.h"
#include "photos/direct/direct-view-collection.h"
#include "photos/direct/direct-view.h"
#include "photos/formats/photo-file-format.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

class DirectModel : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_init();
    Db::preconfigure(std::nullopt);
    Db::init();
    dir = Halcyra::Test::make_temp_subdir("direct");
  }
  void TearDown() override {
    DirectPhoto::internal_reset();
    Db::terminate();
  }

  std::string image(const std::string& name, const std::string& geometry = "40x20", const std::string& color = "red") {
    const std::string path = dir + "/" + name;
    Halcyra::Test::run_checked({"convert", "-size", geometry, "xc:" + color, path});
    return path;
  }
  Glib::RefPtr<Gio::File> file(const std::string& name) const { return Gio::File::create_for_path(dir + "/" + name); }

  // Runs the main loop until the folder has been read and every photo found is in.
  static bool run_until_discovered() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!DirectPhoto::global()->is_discovery_done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, TRUE);
    }
    return true;
  }

  std::string dir;
};

TEST_F(DirectModel, TheFolderJoinsBehindTheOpenedPhotoInBatchesOf500) {
  image("a.jpg");
  // 1,200 more supported images (copies of one), beside files and folders that never become photos.
  const std::string source = image("source.png");
  std::string bytes;
  {
    gchar* contents = nullptr;
    gsize length = 0;
    ASSERT_TRUE(g_file_get_contents(source.c_str(), &contents, &length, nullptr));
    bytes.assign(contents, length);
    g_free(contents);
  }
  for (int i = 1; i < 1200; ++i) {
    const std::string path = dir + "/img" + std::to_string(i) + ".png";
    ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), nullptr));
  }
  g_file_set_contents((dir + "/notes.txt").c_str(), "not a picture", -1, nullptr);
  g_mkdir((dir + "/inner").c_str(), 0700);
  image("inner/deeper.png");

  DirectPhoto::init(file("a.jpg"));
  const auto& photos = DirectPhoto::global();
  ASSERT_EQ(photos->get_count(), 1);
  EXPECT_TRUE(photos->has_file(file("a.jpg")));
  std::vector<size_t> batches;
  sigc::connection connection = photos->signal_items_added().connect([&](const DataObjectList& added) { batches.push_back(added.size()); });

  ASSERT_TRUE(run_until_discovered());
  connection.disconnect();
  EXPECT_EQ(batches, (std::vector<size_t>{500, 500, 200}));
  EXPECT_EQ(photos->get_count(), 1201);
  EXPECT_FALSE(photos->has_file(file("notes.txt")));
  EXPECT_FALSE(photos->has_file(file("inner/deeper.png")));
  // Each file was looked into for its format (the name alone says JPEG for none of them).
  EXPECT_EQ(photos->get_file_source(file("img7.png"))->get_master_file_format(), PhotoFileFormat::PNG);

  // Files made afterwards do not join: the folder is read once.
  image("late.png");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(photos->has_file(file("late.png")));
}

TEST_F(DirectModel, ViewsFollowTheFileNamesWithNumbersByValue) {
  for (const char* name : {"b.png", "c10.png", "a.png", "c9.png"}) image(name);
  DirectPhoto::init(file("b.png"));
  ASSERT_TRUE(run_until_discovered());
  auto views = DirectViewCollection::create();
  std::vector<std::string> names;
  for (const auto& object : views->get_all())
    names.push_back(std::static_pointer_cast<DirectView>(object)->get_file()->get_basename());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c9.png", "c10.png"}));
}

TEST_F(DirectModel, AFileOutsideTheCollectionGivesANewPhotoEachTimeAndStaysOut) {
  image("a.png");
  DirectPhoto::init(file("a.png"));
  ASSERT_TRUE(run_until_discovered());
  image("copy.png");
  std::shared_ptr<DirectPhoto> first, second, member;
  EXPECT_FALSE(DirectPhoto::global()->fetch(file("copy.png"), first, false));
  EXPECT_FALSE(DirectPhoto::global()->fetch(file("copy.png"), second, false));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(DirectPhoto::global()->contains(*first));
  EXPECT_EQ(DirectPhoto::global()->get_count(), 1);
  EXPECT_FALSE(DirectPhoto::global()->fetch(file("a.png"), member, false));
  EXPECT_EQ(member, DirectPhoto::global()->get_file_source(file("a.png")));
}

TEST_F(DirectModel, APngHasNoEmbeddedPreviewSoItsPictureIsTheOneShown) {
  image("a.png", "40x20");
  DirectPhoto::init(file("a.png"));
  auto photo = DirectPhoto::global()->get_file_source(file("a.png"));
  ASSERT_EQ(photo->demand_load(), ImportResult::SUCCESS);
  EXPECT_EQ(photo->get_dimensions(), Dimensions(40, 20));
  EXPECT_FALSE(photo->get_thumbnail(360));
  // Its preview would be decoded from the picture itself: the photo pages leave that to their reader.
  EXPECT_FALSE(photo->has_quick_preview());
  PixbufPtr preview = photo->get_preview_pixbuf(Scaling::for_original());
  ASSERT_TRUE(preview);
  EXPECT_TRUE(photo->has_quick_preview());
  EXPECT_EQ(gdk_pixbuf_get_width(preview.get()), 40);
  // An unedited file is no unsaved change, with no date of its own recorded.
  EXPECT_FALSE(photo->has_alterations());
}

TEST_F(DirectModel, ARotationDisablesRotatingUntilThePhotoIsDrawnAgain) {
  image("a.png");
  DirectPhoto::init(file("a.png"));
  auto photo = DirectPhoto::global()->get_file_source(file("a.png"));
  ASSERT_EQ(photo->demand_load(), ImportResult::SUCCESS);
  std::vector<bool> reports;
  sigc::connection connection = photo->signal_can_rotate_changed().connect([&](bool can) { reports.push_back(can); });
  photo->rotate(Rotation::CLOCKWISE);
  EXPECT_FALSE(photo->check_can_rotate());
  EXPECT_TRUE(photo->has_alterations());
  photo->get_pixbuf(Scaling::for_original());
  EXPECT_TRUE(photo->check_can_rotate());
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
  connection.disconnect();
}

TEST_F(DirectModel, AFileThatIsNoPictureFailsOnlyWhenLoaded) {
  g_file_set_contents((dir + "/broken.png").c_str(), "not a picture", -1, nullptr);
  DirectPhoto::init(file("broken.png"));
  auto photo = DirectPhoto::global()->get_file_source(file("broken.png"));
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->demand_load(), ImportResult::DATABASE_ERROR);
  EXPECT_FALSE(photo->is_loaded());
}

}  // namespace
