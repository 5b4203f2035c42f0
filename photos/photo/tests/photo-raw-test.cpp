// The developments of RAW photos over real DNG files: which developer serves, the JPEGs written
// beside the master and their rows, switching between them, and developing on demand when a render
// finds the current file gone.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <thread>

#include "photos/formats/photo-file-adapter.h"
#include "photos/photo/tests/test-photo.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

class RawDevelopments : public PhotoRecord {
 protected:
  void TearDown() override {
    Photo::set_develop_raw_photos_to_files(false);
    PhotoRecord::TearDown();
  }

  // A RAW photo of a 96 x 64 DNG, with an embedded preview when its size is given.
  std::shared_ptr<TestPhoto> raw_photo(const std::string& name, int preview_width = 0, int preview_height = 0) {
    DngFixture fixture;
    fixture.preview_width = preview_width;
    fixture.preview_height = preview_height;
    write_dng(dir + "/" + name, fixture);
    return load(file_row(name, Dimensions(fixture.width, fixture.height), Orientation::TOP_LEFT,
                         PhotoFileFormat::RAW));
  }

  std::string identify(const std::string& path) { return run_checked({"identify", "-format", "%w %h", path}); }

  // An orange JPEG of that name beside the photo, recorded as the camera's development, as import
  // records a RAW file's twin; its row.
  BackingPhotoRow pair_camera_jpeg(TestPhoto& photo, const std::string& name) {
    BackingPhotoRow paired;
    paired.filepath = dir + "/" + name;
    run_checked({"convert", "-size", "96x64", "xc:orange", *paired.filepath});
    photo.add_backing_photo_for_development(RawDeveloper::CAMERA, paired);
    return paired;
  }

  static std::vector<std::string> alterations(const TestPhoto& photo) {
    std::vector<std::string> all;
    for (const auto& a : photo.announced) all.push_back(a.alteration);
    return all;
  }
  static bool announced(const TestPhoto& photo, const std::string& alteration) {
    auto all = alterations(photo);
    return std::find(all.begin(), all.end(), alteration) != all.end();
  }
};

TEST_F(RawDevelopments, AJpegMasterHasNone) {
  run_checked({"convert", "-size", "40x30", "xc:teal", dir + "/plain.jpg"});
  auto photo = load(file_row("plain.jpg", Dimensions(40, 30), Orientation::TOP_LEFT));
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  EXPECT_TRUE(photo->announced.empty());
  EXPECT_FALSE(photo->get_raw_developer_files());
  EXPECT_FALSE(photo->get_raw_development_photo_rows());
  EXPECT_FALSE(photo->get_raw_development_photo_row(RawDeveloper::LUMBRA));
  EXPECT_FALSE(photo->is_raw_developer_complete(RawDeveloper::LUMBRA));
  EXPECT_FALSE(photo->is_developed());
}

TEST_F(RawDevelopments, EmbeddedPreviewServesFrom1024Pixels) {
  struct Case {
    int width, height;
    bool available;
  } cases[] = {{1024, 683, true}, {1023, 682, false}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto photo = raw_photo("preview" + std::to_string(c.width) + ".dng", c.width, c.height);
    EXPECT_EQ(photo->is_raw_developer_available(RawDeveloper::EMBEDDED), c.available);
    EXPECT_TRUE(photo->is_raw_developer_available(RawDeveloper::LUMBRA));
    EXPECT_FALSE(photo->is_raw_developer_available(RawDeveloper::CAMERA));
  }
}

TEST_F(RawDevelopments, DevelopmentsAreWrittenRecordedAndSwitched) {
  auto photo = raw_photo("IMG_1.dng", 1024, 683);
  PhotoID id = photo->get_photo_id();

  // Our own development: the master decoded at its size, beside it, in the row and the table.
  photo->set_crop(Box(2, 2, 20, 20));
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  const std::string lumbra = dir + "/IMG_1_dng_lumbra.jpg";
  EXPECT_EQ(identify(lumbra), "96 64");
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::LUMBRA);
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), lumbra);
  EXPECT_TRUE(photo->is_developed());
  EXPECT_FALSE(photo->has_crop());  // a switch drops the edits
  EXPECT_TRUE(announced(*photo, "image:developer"));
  auto stored = PhotoTable::get_instance()->get_row(id);
  EXPECT_EQ(stored->developer, RawDeveloper::LUMBRA);
  BackingPhotoID lumbra_id = stored->development_ids[size_t(RawDeveloper::LUMBRA)];
  ASSERT_TRUE(lumbra_id.is_valid());
  EXPECT_EQ(BackingPhotoTable::get_instance()->fetch(lumbra_id)->filepath, lumbra);
  EXPECT_EQ(Dimensions::for_pixbuf(photo->get_pixbuf(Scaling::for_original()).get()), Dimensions(96, 64));

  // To the embedded preview: the old JPEG and its row go.
  photo->set_raw_developer(RawDeveloper::EMBEDDED);
  const std::string embedded = dir + "/IMG_1_dng_embedded.jpg";
  EXPECT_EQ(identify(embedded), "1024 683");
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::EMBEDDED);
  EXPECT_FALSE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));
  EXPECT_FALSE(BackingPhotoTable::get_instance()->fetch(lumbra_id));
  EXPECT_EQ(photo->get_raw_developer_files()->size(), 1u);
  EXPECT_EQ(photo->get_dimensions(), Dimensions(1024, 683));

  // A reloaded photo finds the same development.
  auto reloaded = load(id);
  EXPECT_EQ(reloaded->get_source_reader()->get_filepath(), embedded);
  EXPECT_EQ(reloaded->get_raw_dimensions(), Dimensions(1024, 683));
}

TEST_F(RawDevelopments, TheCamerasJpegIsPreferredAndKept) {
  auto photo = raw_photo("DSC_2.dng", 1024, 683);
  const std::string camera = dir + "/DSC_2.jpg";
  const BackingPhotoRow paired = pair_camera_jpeg(*photo, "DSC_2.jpg");
  EXPECT_EQ(paired.dim, Dimensions(96, 64));
  EXPECT_TRUE(paired.id.is_valid());

  // Asking for the embedded preview takes the camera's JPEG once it is there.
  photo->set_raw_developer(RawDeveloper::EMBEDDED);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), camera);
  EXPECT_FALSE(Glib::file_test(dir + "/DSC_2_dng_embedded.jpg", Glib::FILE_TEST_EXISTS));

  // Leaving it for our development keeps the camera's file and row.
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::LUMBRA);
  EXPECT_TRUE(Glib::file_test(camera, Glib::FILE_TEST_EXISTS));
  EXPECT_TRUE(photo->get_raw_development_photo_row(RawDeveloper::CAMERA));

  // Made again, the camera's development goes to the trash and the embedded preview is taken.
  photo->set_raw_developer(RawDeveloper::CAMERA);
  photo->redevelop_raw(RawDeveloper::CAMERA);
  EXPECT_FALSE(Glib::file_test(camera, Glib::FILE_TEST_EXISTS));
  EXPECT_FALSE(photo->get_raw_development_photo_row(RawDeveloper::CAMERA));
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::EMBEDDED);
  EXPECT_EQ(identify(dir + "/DSC_2_dng_embedded.jpg"), "1024 683");
}

TEST_F(RawDevelopments, DeletingTheFilesTakesEveryDevelopment) {
  auto photo = raw_photo("gone.dng", 1024, 683);
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  photo->set_raw_developer(RawDeveloper::EMBEDDED);
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  ASSERT_EQ(photo->get_raw_developer_files()->size(), 1u);
  const BackingPhotoRow paired = pair_camera_jpeg(*photo, "gone.jpg");

  EXPECT_TRUE(photo->internal_delete_backing());
  for (const char* name : {"gone.dng", "gone.jpg", "gone_dng_lumbra.jpg"})
    EXPECT_FALSE(Glib::file_test(dir + "/" + name, Glib::FILE_TEST_EXISTS)) << name;
  EXPECT_TRUE(photo->get_raw_developer_files()->empty());
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  for (auto id : stored->development_ids) EXPECT_FALSE(id.is_valid());
  EXPECT_FALSE(BackingPhotoTable::get_instance()->fetch(paired.id));
}

TEST_F(RawDevelopments, WithoutAUsablePreviewOurDevelopmentServes) {
  auto photo = raw_photo("small.dng", 640, 480);
  photo->set_raw_developer(RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::LUMBRA);
  EXPECT_TRUE(photo->is_raw_developer_complete(RawDeveloper::LUMBRA));

  // Where the preview serves, asking for the camera's JPEG that nobody paired changes nothing.
  auto other = raw_photo("large.dng", 1200, 800);
  other->set_raw_developer(RawDeveloper::CAMERA);
  EXPECT_FALSE(other->is_developed());
  EXPECT_TRUE(other->announced.empty());
}

// The camera's JPEG needs no embedded preview: without a usable one it still serves when asked for,
// and the switch goes both ways.
TEST_F(RawDevelopments, TheCamerasJpegServesWithoutAUsablePreview) {
  auto photo = raw_photo("IMG_3.dng", 640, 480);
  const std::string camera = pair_camera_jpeg(*photo, "IMG_3.jpg").filepath.value_or("");

  photo->set_raw_developer(RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), camera);
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::LUMBRA);
  photo->set_raw_developer(RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::CAMERA);
  EXPECT_EQ(photo->get_source_reader()->get_filepath(), camera);
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->developer, RawDeveloper::CAMERA);
  // Asking for the embedded preview, which does not serve, takes the camera's JPEG too.
  photo->set_raw_developer(RawDeveloper::EMBEDDED);
  EXPECT_EQ(photo->get_raw_developer(), RawDeveloper::CAMERA);
}

TEST_F(RawDevelopments, AMissingDevelopmentIsMadeAgainOnTheMainLoopWhenRendered) {
  auto photo = raw_photo("lost.dng");
  photo->set_raw_developer(RawDeveloper::LUMBRA);
  const std::string lumbra = dir + "/lost_dng_lumbra.jpg";
  ASSERT_TRUE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));
  photo->set_crop(Box(1, 1, 40, 30));
  Photo::set_develop_raw_photos_to_files(true);

  // A render that asks for the master develops nothing.
  std::remove(lumbra.c_str());
  EXPECT_THROW(
      photo->get_pixbuf_with_options(Scaling::for_original(), PHOTO_EXCEPTION_NONE, BackingFetchMode::MASTER),
      Glib::Error);
  EXPECT_FALSE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));

  // A render on a worker hands the development to the main loop, which writes the library.
  photo->announced.clear();
  std::thread worker([&] {
    try {
      photo->get_pixbuf(Scaling::for_best_fit(50, false));
    } catch (const Glib::Error&) {
      // the file is not there yet for this render
    }
  });
  worker.join();
  EXPECT_FALSE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return announced(*photo, "image:developer"); }));
  for (const auto& a : photo->announced) EXPECT_TRUE(a.main_thread) << a.alteration;
  EXPECT_TRUE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  EXPECT_EQ(BackingPhotoTable::get_instance()->fetch(stored->development_ids[size_t(RawDeveloper::LUMBRA)])->filepath,
            lumbra);
  // The same picture again, so the crop stays.
  EXPECT_TRUE(photo->has_crop());
  EXPECT_EQ(Dimensions::for_pixbuf(photo->get_pixbuf(Scaling::for_original()).get()), Dimensions(40, 30));

  // On the main loop a render develops at once.
  std::remove(lumbra.c_str());
  EXPECT_EQ(Dimensions::for_pixbuf(photo->get_pixbuf(Scaling::for_original()).get()), Dimensions(40, 30));
  EXPECT_TRUE(Glib::file_test(lumbra, Glib::FILE_TEST_EXISTS));
}

}  // namespace
