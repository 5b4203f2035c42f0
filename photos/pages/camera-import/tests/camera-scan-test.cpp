// Reading a card folder through the camera library: what the scan finds and pairs, in which order,
// and what it loads for each file.
#include "photos/pages/camera-import/camera-scan.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "photos/camera/import-source.h"
#include "photos/formats/photo-file-format.h"
#include "photos/camera/tests/disk-camera.h"
#include "photos/raw/tests/dng-fixture.h"
#include "tests/support/test-env.h"

namespace {

void write_jpeg(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x2080c0ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
}

class CameraScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_init();
    card = Halcyra::Test::make_temp_subdir("card");
  }
  // The argument is appended as it stands, so it needs its own leading slash; an empty one gives
  // the card's root.
  std::string dir(const std::string& relative) {
    const std::string path = card + relative;
    g_mkdir_with_parents(path.c_str(), 0755);
    return path;
  }
  // Initialise, scan and exit run in this order on one context. The result is returned by value,
  // so the tests look at it after the camera is closed.
  CameraScan::Result scan() {
    camera = disk_camera(card);
    GPhoto::ContextWrapper context;
    EXPECT_EQ(CameraScan::camera_init(context, *camera), GP_OK);
    auto result = CameraScan::scan(context, *camera, "Card");
    CameraScan::camera_exit(context, *camera);
    return result;
  }
  // Keeps the order of the scan and writes a pair as one entry, the twin without its folder:
  // "/DCIM/100HALCY/IMG_0002.DNG+IMG_0002.JPG".
  static std::vector<std::string> names(const CameraScan::Result& result) {
    std::vector<std::string> out;
    for (const auto& file : result.files)
      out.push_back(file.folder + "/" + file.filename + (file.associated ? "+" + file.associated->filename : ""));
    return out;
  }
  std::string card;
  GPhoto::CameraPtr camera;
};

TEST_F(CameraScanTest, ReadsTheCameraFoldersOnlyAndPairsRawFilesWithTheirJpegTwins) {
  const std::string shots = dir("/DCIM/100HALCY");
  write_dng(shots + "/IMG_0002.DNG");
  write_jpeg(shots + "/IMG_0002.JPG");
  write_jpeg(shots + "/IMG_0001.JPG");
  g_file_set_contents((shots + "/notes.txt").c_str(), "not a photo", -1, nullptr);
  // Files beside the camera folder are not the camera's.
  write_jpeg(dir("") + "/stray.jpg");

  const auto result = scan();
  ASSERT_EQ(result.result, GP_OK) << result.error.value_or("");
  auto found = names(result);
  // Sorted so that the comparison does not hang on the order in which the folder is listed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"/DCIM/100HALCY/IMG_0001.JPG", "/DCIM/100HALCY/IMG_0002.DNG+IMG_0002.JPG"}));
  for (const auto& file : result.files) {
    EXPECT_GT(file.filesize, 0u) << file.filename;
    EXPECT_EQ(file.fulldir, "/DCIM/100HALCY");
  }
}

// With no DCIM folder on the card nothing narrows the search, so a file in /photos is found.
TEST_F(CameraScanTest, AStorageWithoutCameraFoldersIsReadWhole) {
  write_jpeg(dir("/photos") + "/a.jpg");
  const auto result = scan();
  ASSERT_EQ(result.result, GP_OK);
  EXPECT_EQ(names(result), std::vector<std::string>{"/photos/a.jpg"});
}

// The pairing walks the list in the camera's order and never looks back at an element it moved.
TEST(AutoMatchRawJpeg, PairsWithTheNextOrElseThePreviousTwin) {
  struct Case {
    std::vector<std::string> listing;
    std::vector<std::string> expected;
  };
  // In the first listing A.NEF takes the A.JPG before it, and B.NEF then stays single although
  // B.JPG follows. In the second, A.NEF takes the A.JPG after it and the same B files do pair. The
  // third shows that names are compared with their letter case: "a.JPG" is no twin of "A.NEF".
  const Case cases[] = {
      {{"A.JPG", "A.NEF", "B.NEF", "B.JPG"}, {"A.NEF+A.JPG", "B.NEF", "B.JPG"}},
      {{"A.NEF", "A.JPG", "B.NEF", "B.JPG"}, {"A.NEF+A.JPG", "B.NEF+B.JPG"}},
      {{"A.NEF", "a.JPG"}, {"A.NEF", "a.JPG"}},
      // With twins on both sides, the previous one wins.
      {{"A.JPG", "A.NEF", "A.JPG"}, {"A.NEF+A.JPG", "A.JPG"}},
  };
  for (const auto& c : cases) {
    std::vector<CameraScan::File> files;
    for (const auto& name : c.listing) {
      CameraScan::File file;
      file.filename = name;
      // Only name and format are filled in, so the pairing has nothing else to go by.
      file.format = name.ends_with(".NEF") ? PhotoFileFormat::RAW : PhotoFileFormat::JFIF;
      files.push_back(std::move(file));
    }
    // Works in place: a paired JPEG leaves the list and lives on inside its RAW entry, so each
    // pair makes the list one shorter.
    CameraScan::auto_match_raw_jpeg(files);
    std::vector<std::string> got;
    for (const auto& file : files) got.push_back(file.filename + (file.associated ? "+" + file.associated->filename : ""));
    EXPECT_EQ(got, c.expected) << c.listing.front() << "...";
  }
}

}  // namespace
