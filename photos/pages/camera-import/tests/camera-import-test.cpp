// Importing camera files into a real library: the download with its JPEG twin, the size check that
// decides whether a file may leave the camera, and when a camera file counts as imported already.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "photos/camera/import-source.h"
#include "photos/camera/tests/disk-camera.h"
#include "photos/import/batch-import.h"
#include "photos/import/batch-import-result.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/pages/camera-import/camera-import-job.h"
#include "photos/pages/camera-import/camera-scan.h"
#include "photos/pages/camera-import/import-page.h"
#include "photos/raw/tests/dng-fixture.h"

namespace {

// Fixture with a loaded library and an empty card folder beside it. scan() turns the card's files
// into the import page's sources, and run() takes jobs through a whole batch.
class CameraImport : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    load();
    card = dir + "/card";
    shots = card + "/DCIM/100HALCY";
    g_mkdir_with_parents(shots.c_str(), 0755);
  }

  // Keeps the camera in the member, so a test can build further sources on the same one
  // afterwards. The camera has to be initialised before the scan; a failure of either is recorded,
  // and the sources are still made from whatever was found.
  DataObjectList scan() {
    camera = disk_camera(card);
    GPhoto::ContextWrapper context;
    EXPECT_EQ(CameraScan::camera_init(context, *camera), GP_OK);
    auto result = CameraScan::scan(context, *camera, "Card");
    EXPECT_EQ(result.result, GP_OK);
    return ImportPage::make_sources("Card", camera, result.files);
  }

  // The manifest arrives through the batch's callback, which writes to a local by reference, so
  // this must not return before the callback has run: the loop blocks on the main context until
  // then. A batch that never reports would hang the test here.
  std::shared_ptr<ImportManifest> run(BatchImport::Jobs jobs) {
    std::shared_ptr<ImportManifest> manifest;
    auto batch = BatchImport::create(std::move(jobs), "Card",
                                     [&](const std::shared_ptr<ImportManifest>& m, const std::shared_ptr<BatchImportRoll>&) {
                                       manifest = m;
                                     });
    batch->schedule();
    // The caller's reference goes before the loop runs, so the batch has to stay alive by itself
    // until it has reported.
    batch.reset();
    while (!manifest) g_main_context_iteration(nullptr, TRUE);
    run_until_idle();
    return manifest;
  }

  std::string card, shots;
  GPhoto::CameraPtr camera;
};

void write_jpeg(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x30a040ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
}

TEST_F(CameraImport, ARawFileAndItsTwinBecomeOnePhotoAndOnlyAWholeDownloadMayBeDeleted) {
  write_dng(shots + "/IMG_0002.DNG");
  write_jpeg(shots + "/IMG_0002.JPG");
  auto sources = scan();
  ASSERT_EQ(sources.size(), 1u);
  auto raw = std::dynamic_pointer_cast<PhotoImportSource>(sources.front());
  ASSERT_TRUE(raw && raw->get_associated());

  auto job = std::make_shared<CameraImportJob>(raw);
  // The twin's job hangs on the RAW file's job and is not handed to the batch by itself, so the
  // run below gets two jobs, not three.
  job->set_associated(std::make_shared<CameraImportJob>(raw->get_associated()));
  // A camera that misreports the size of a file: what lands in the library is not known to be whole.
  auto misreported = PhotoImportSource::create("Card", camera, 0, "/DCIM/100HALCY", "IMG_0002.JPG",
                                               raw->get_associated()->get_filesize() + 1, 0, PhotoFileFormat::JFIF);
  // The source claims one byte more than the card's file holds, so the download comes out shorter
  // than expected.
  auto short_job = std::make_shared<CameraImportJob>(misreported);
  auto manifest = run({job, short_job});

  ASSERT_EQ(manifest->success.size(), 1u);
  EXPECT_EQ(manifest->success.front()->job, job);
  EXPECT_TRUE(job->is_download_verified());
  EXPECT_FALSE(short_job->is_download_verified());
  // Either list may take the short file; the sum only demands one failure.
  EXPECT_EQ(manifest->failed.size() + manifest->camera_failed.size(), 1u);

  ASSERT_EQ(LibraryPhoto::global()->get_count(), 1);
  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(LibraryPhoto::global()->get_all().front());
  EXPECT_EQ(photo->get_master_file_format(), PhotoFileFormat::RAW);
  // The files on the card stay until the user answers the question.
  EXPECT_TRUE(g_file_test((shots + "/IMG_0002.JPG").c_str(), G_FILE_TEST_EXISTS));
}

// Fixed-size RAW files of two shots agree in name and size; only the capture time tells them apart.
TEST_F(CameraImport, ARawFileCountsAsImportedOnlyWhenNameSizeAndCaptureTimeAgree) {
  DngFixture first;
  first.date_time = "2024:05:06 07:08:09";
  write_dng(shots + "/IMG_0001.DNG", first);
  auto manifest = run({FileImportJob::create(Gio::File::create_for_path(shots + "/IMG_0001.DNG"), true)});
  ASSERT_EQ(manifest->success.size(), 1u);

  struct Case {
    const char* date;
    bool imported;
  };
  // Both rounds write the same path. The first carries the imported shot's 2024 date and must find
  // it; the second differs from the first in the date alone and must find nothing.
  for (const Case& c : {Case{"2024:05:06 07:08:09", true}, Case{"2025:01:02 03:04:05", false}}) {
    DngFixture shot;
    shot.date_time = c.date;
    const std::string other = dir + "/other";
    g_mkdir_with_parents(other.c_str(), 0755);
    // The imported file is IMG_0001.DNG, so the match in the first round also shows that letter
    // case in the name does not count.
    write_dng(other + "/img_0001.dng", shot);
    auto metadata = PhotoMetadata::create();
    metadata->read_from_file(Gio::File::create_for_path(other + "/img_0001.dng"));
    GStatBuf info;
    g_stat((other + "/img_0001.dng").c_str(), &info);
    // No camera stands behind this source: name, size and metadata are enough for the lookup. The
    // size comes from the file just written.
    auto source = PhotoImportSource::create("Card", nullptr, 0, "/DCIM", "img_0001.dng", info.st_size, 0,
                                            PhotoFileFormat::RAW);
    source->update({}, std::nullopt, metadata, std::nullopt);
    EXPECT_EQ(find_imported_duplicate(*source) != nullptr, c.imported) << c.date;
  }
}

}  // namespace
