// The two thumbnail sizes as files under the cache folder and in memory, for photos of real JPEG files.
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include "photos/photo/tests/test-photo.h"
#include "photos/photo/thumbnail-cache.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

// Puts the cache in a folder inside the test's own. The cache is static, so it is pointed at the
// new folder for each test, after the base class has set dir.
class Thumbs : public PhotoRecord {
 protected:
  void SetUp() override {
    PhotoRecord::SetUp();
    cache = dir + "/cache";
    ThumbnailCache::init(cache);
  }

  std::shared_ptr<TestPhoto> photo_of(const std::string& name, int w, int h, Orientation orientation,
                                      int64_t id) {
    std::string path = dir + "/" + name;
    run_checked({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "gradient:navy-gold", path});
    PhotoID stored = file_row(name, Dimensions(w, h), orientation);
    // File names in the cache are made from the photo's id, so the row is given a known one before
    // the photo is loaded with it.
    exec("UPDATE PhotoTable SET id = " + std::to_string(id) + " WHERE id = " + std::to_string(stored.id));
    return load(PhotoID(id));
  }

  static std::string identify(const std::string& path) {
    // Prints width, height and JPEG quality, as in "360 270 90".
    return run_checked({"identify", "-format", "%w %h %Q", path});
  }

  std::string cache;
};

TEST_F(Thumbs, BothSizesAreWrittenAsJpegFilesOfQuality90) {
  auto photo = photo_of("camera.jpg", 4000, 3000, Orientation::TOP_LEFT, 42);
  ThumbnailCache::import_from_source(*photo, true);
  // The name is the photo's source id: 42 is 2a in hexadecimal.
  EXPECT_EQ(ThumbnailCache::get_file_path(*photo, 360), cache + "/thumbs/thumbs360/thumb000000000000002a.jpg");
  // The longer side is brought to the size: 4000x3000 becomes 360x270 and 128x96.
  EXPECT_EQ(identify(cache + "/thumbs/thumbs360/thumb000000000000002a.jpg"), "360 270 90");
  EXPECT_EQ(identify(cache + "/thumbs/thumbs128/thumb000000000000002a.jpg"), "128 96 90");
  EXPECT_TRUE(ThumbnailCache::exists(*photo));

  auto turned = photo_of("turned.jpg", 4000, 3000, Orientation::RIGHT_TOP, 43);
  Thumbnails pair;
  // The way that works from a reader alone: orientation and size are passed in, both thumbnails
  // are made in memory, and the next call writes them to the cache for the photo.
  ThumbnailCache::generate_for_photo(pair, *turned->get_master_reader(), Orientation::RIGHT_TOP,
                                     Dimensions(4000, 3000));
  ThumbnailCache::import_thumbnails(*turned, pair, true);
  // The quarter turn is already in the pixels of the file, so the sides are swapped: 270x360 and
  // 96x128.
  EXPECT_EQ(identify(ThumbnailCache::get_file_path(*turned, 360)), "270 360 90");
  EXPECT_EQ(identify(ThumbnailCache::get_file_path(*turned, 128)), "96 128 90");

  // Rendered from the photo, the orientation of the row turns it the same way.
  ThumbnailCache::import_from_source(*turned, true);
  EXPECT_EQ(identify(ThumbnailCache::get_file_path(*turned, 128)), "96 128 90");

  // One file missing is no thumbnail; removing what is gone is quiet.
  std::remove(ThumbnailCache::get_file_path(*photo, 128).c_str());
  EXPECT_FALSE(ThumbnailCache::exists(*photo));
  // The first call finds one of the two files missing, the second finds both missing.
  ThumbnailCache::remove(*photo);
  ThumbnailCache::remove(*photo);
  EXPECT_FALSE(Glib::file_test(ThumbnailCache::get_file_path(*photo, 360), Glib::FILE_TEST_EXISTS));
}

TEST_F(Thumbs, MissingFileIsRegeneratedOnAnAsynchronousFetch) {
  // Nothing is imported for this photo, so the fetch finds no file in the cache.
  auto photo = photo_of("lost.jpg", 800, 600, Orientation::TOP_LEFT, 7);
  bool called = false;
  PixbufPtr scaled, unscaled;
  std::optional<Glib::Error> error;
  ThumbnailCache::fetch_async_scaled(photo, 128, Dimensions(128, 96), GDK_INTERP_BILINEAR,
                                     [&](PixbufPtr s, PixbufPtr u, const Dimensions&, GdkInterpType,
                                         const std::optional<Glib::Error>& e) {
                                       called = true;
                                       scaled = s;
                                       unscaled = u;
                                       error = e;
                                     });
  // Waits for both the callback and the announcement, so the test does not depend on which of them
  // comes first.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return called && !photo->announced.empty(); }));
  EXPECT_FALSE(error);
  // A regenerated thumbnail arrives as the unscaled picture, with the scaled one left empty and no
  // error.
  EXPECT_FALSE(scaled);
  ASSERT_TRUE(unscaled);
  EXPECT_EQ(Dimensions::for_pixbuf(unscaled.get()), Dimensions(128, 96));
  EXPECT_EQ(photo->announced[0].alteration, "image:thumbnail");

  // With the files in place the fetch reads them and keeps the result in memory.
  ThumbnailCache::import_from_source(*photo, true);
  called = false;
  ThumbnailCache::fetch_async(photo, 360, [&](PixbufPtr s, PixbufPtr, const Dimensions&, GdkInterpType,
                                              const std::optional<Glib::Error>&) {
    called = true;
    scaled = s;
  });
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return called; }));
  EXPECT_EQ(Dimensions::for_pixbuf(scaled.get()), Dimensions(360, 270));
  EXPECT_TRUE(ThumbnailCache::is_in_memory(*photo, 360));
  // A memory hit of the size asked for answers before the request returns.
  called = false;
  ThumbnailCache::fetch_async(photo, 360, [&](PixbufPtr, PixbufPtr, const Dimensions&, GdkInterpType,
                                              const std::optional<Glib::Error>&) { called = true; });
  // Checked without running the main loop, so the callback must have been made inside the call
  // itself.
  EXPECT_TRUE(called);
}

TEST_F(Thumbs, MemoryStoreKeepsTheMostRecentlyUsedWithinItsLimit) {
  std::vector<std::shared_ptr<TestPhoto>> photos;
  for (int i = 0; i < 4; i++) {
    photos.push_back(photo_of("m" + std::to_string(i) + ".jpg", 400, 300, Orientation::TOP_LEFT, 100 + i));
    ThumbnailCache::import_from_source(*photos.back(), true);
  }
  // The size of one entry in memory is its rowstride times its height: 128x96 in RGB takes 384 x
  // 96 = 36,864 bytes. The block lets go of the picture before the limit is set.
  int64_t one = 0;
  {
    PixbufPtr first = ThumbnailCache::fetch(*photos[0], 128);
    one = int64_t(gdk_pixbuf_get_rowstride(first.get())) * gdk_pixbuf_get_height(first.get());
  }
  // Room for exactly three entries, so the fourth picture has to push one out.
  ThumbnailCache::set_memory_limit(128, uint64_t(one) * 3);
  ThumbnailCache::fetch(*photos[1], 128);
  ThumbnailCache::fetch(*photos[2], 128);
  ThumbnailCache::fetch(*photos[0], 128);  // used last: kept
  ThumbnailCache::fetch(*photos[3], 128);  // overflow: the least recently used goes
  EXPECT_TRUE(ThumbnailCache::is_in_memory(*photos[0], 128));
  // Used in the order 1, 2, 0, 3, the last three are 2, 0 and 3. Photo 0 stays although it was
  // fetched first, because the later fetch renewed it.
  EXPECT_FALSE(ThumbnailCache::is_in_memory(*photos[1], 128));
  EXPECT_EQ(ThumbnailCache::get_cached_bytes(128), one * 3);

  // Replacing stores the new one without counting the old twice; a rotation turns both files.
  PixbufPtr wide = ThumbnailCache::fetch(*photos[0], 360);
  ThumbnailCache::rotate(*photos[0], Rotation::CLOCKWISE);
  EXPECT_EQ(Dimensions::for_pixbuf(ThumbnailCache::fetch(*photos[0], 360).get()), Dimensions(270, 360));
  EXPECT_EQ(run_checked({"identify", "-format", "%w %h", ThumbnailCache::get_file_path(*photos[0], 128)}),
            "96 128");
  // Turned, the small thumbnail is 96x128 and takes 288 x 128 = 36,864 bytes, as before. Counting
  // the replaced one too would give four entries.
  EXPECT_EQ(ThumbnailCache::get_cached_bytes(128), one * 3);
  EXPECT_EQ(thumbnail_cache_size_get_best_size(128), 128);
  // The smaller size serves up to 128; one pixel more needs the larger, since a thumbnail is not
  // to be enlarged.
  EXPECT_EQ(thumbnail_cache_size_get_best_size(129), 360);
}

TEST_F(Thumbs, OneEntryAbove512KiBIsNeverKept) {
  // Rows of 341 RGB pixels take 1024 bytes: 512 rows are exactly 512 KiB.
  struct Case {
    int rows;
    bool kept;
  } cases[] = {{512, true}, {513, false}};
  int64_t id = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    auto photo = photo_of("big" + std::to_string(c.rows) + ".jpg", 341, c.rows, Orientation::TOP_LEFT, id++);
    // Written straight over the path of the cached file, because a thumbnail made the usual way is
    // at most 360 high and could not reach the limit.
    run_checked({"convert", "-size", "341x" + std::to_string(c.rows), "xc:olive",
                 ThumbnailCache::get_file_path(*photo, 360)});
    PixbufPtr fetched = ThumbnailCache::fetch(*photo, 360);
    // Confirms the padding the case relies on: 341 x 3 = 1,023 bytes, rounded up to 1,024 a row.
    // Then 513 rows come to 525,312 bytes, one row over.
    EXPECT_EQ(int64_t(gdk_pixbuf_get_rowstride(fetched.get())) * gdk_pixbuf_get_height(fetched.get()),
              int64_t(1024) * c.rows);
    EXPECT_EQ(ThumbnailCache::is_in_memory(*photo, 360), c.kept);
    // The first one only: the larger was not counted.
    EXPECT_EQ(ThumbnailCache::get_cached_bytes(360), 524'288);
  }
}

TEST_F(Thumbs, ACancelledFetchNeverCallsBack) {
  auto photo = photo_of("cancelled.jpg", 400, 300, Orientation::TOP_LEFT, 9);
  // With the files in place the fetch would succeed, so a silent callback can be due only to the
  // cancellation.
  ThumbnailCache::import_from_source(*photo, true);
  auto cancellable = Gio::Cancellable::create();
  // Cancelled before the request is made, so the outcome does not depend on timing.
  cancellable->cancel();
  bool called = false;
  ThumbnailCache::fetch_async(
      photo, 360,
      [&](PixbufPtr, PixbufPtr, const Dimensions&, GdkInterpType, const std::optional<Glib::Error>&) { called = true; },
      cancellable);
  // A request behind it on the same pool completes, so the cancelled one has had its turn.
  bool later = false;
  ThumbnailCache::fetch_async(photo, 360, [&](PixbufPtr, PixbufPtr, const Dimensions&, GdkInterpType,
                                              const std::optional<Glib::Error>&) { later = true; });
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return later; }));
  // Once the pool is idle, callbacks may still wait in the main loop. Running it until nothing is
  // left gives a stray one the chance to show itself before the check.
  ThumbnailCache::wait_for_idle();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(called);
}

}  // namespace
