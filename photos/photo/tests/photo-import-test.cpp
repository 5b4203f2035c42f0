// Preparing real files for import: the result codes, the row read from the file, its thumbnails and
// the duplicate queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "photos/photo/photo-import.h"
#include "photos/photo/tests/test-photo.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

class ImportPreparation : public PhotoRecord {
 protected:
  ImportResult prepare(const std::string& name, PhotoImportParams* out = nullptr) {
    PhotoImportParams params;
    params.file = Gio::File::create_for_path(dir + "/" + name);
    params.import_id = ImportID(1700000000);
    params.thumbnails = std::make_shared<Thumbnails>();
    ImportResult result = photo_prepare_for_import(params);
    if (out) *out = params;
    return result;
  }
};

TEST_F(ImportPreparation, ResultCodesOfGoodDamagedAndUnsupportedFiles) {
  run_checked({"convert", "-size", "800x600", "gradient:navy-gold", "-quality", "90", dir + "/good.jpg"});
  run_checked({"cp", dir + "/good.jpg", dir + "/IMG.JPG"});
  {
    // A frame header claiming 65535 x 65535 pixels: refused before it is decoded.
    std::ifstream in(dir + "/good.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    size_t sof = bytes.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    bytes.replace(sof + 5, 4, "\xff\xff\xff\xff");
    std::ofstream(dir + "/damaged.jpg", std::ios::binary) << bytes;
  }
  {
    std::ifstream in(dir + "/good.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir + "/broken.jpg", std::ios::binary) << bytes.substr(0, 200) << std::string(300, '\x55');
  }
  std::ofstream(dir + "/notes.txt") << "not a picture\n";
  std::ofstream(dir + "/scan.pdf") << "%PDF-1.4\n";
  mkdir((dir + "/folder.jpg").c_str(), 0700);
  symlink((dir + "/good.jpg").c_str(), (dir + "/link.jpg").c_str());

  struct Case {
    const char* name;
    ImportResult result;
  } cases[] = {
      {"good.jpg", ImportResult::SUCCESS},          {"IMG.JPG", ImportResult::SUCCESS},
      {"damaged.jpg", ImportResult::DECODE_ERROR},  {"notes.txt", ImportResult::NOT_AN_IMAGE},
      {"scan.pdf", ImportResult::UNSUPPORTED_FORMAT}, {"broken.jpg", ImportResult::UNSUPPORTED_FORMAT},
      {"folder.jpg", ImportResult::NOT_A_FILE},     {"link.jpg", ImportResult::NOT_A_FILE},
      {"missing.jpg", ImportResult::FILE_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prepare(c.name), c.result);
  }
}

TEST_F(ImportPreparation, RowAndThumbnailsComeFromTheFile) {
  std::string path = dir + "/pier.jpg";
  run_checked({"convert", "-size", "800x600", "gradient:navy-gold", path});
  run_checked({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", "-XMP:Title=Pier",
               "-XMP:Rating=3", "-DateTimeOriginal=2024:05:06 07:08:09", "-XMP:Subject=harbour", path});
  PhotoImportParams params;
  ASSERT_EQ(prepare("pier.jpg", &params), ImportResult::SUCCESS);
  const PhotoRow& row = params.row;
  EXPECT_EQ(row.master.filepath, path);
  EXPECT_EQ(row.master.dim, Dimensions(800, 600));
  EXPECT_EQ(row.orientation, Orientation::RIGHT_TOP);
  EXPECT_EQ(row.title, "Pier");
  EXPECT_EQ(row.rating, Rating::THREE);
  EXPECT_NE(row.exposure_time, 0);
  EXPECT_TRUE(row.md5);
  ASSERT_TRUE(params.keywords);
  EXPECT_EQ(*params.keywords, std::vector<std::string>{"harbour"});
  EXPECT_EQ(Dimensions::for_pixbuf(params.thumbnails->get(ThumbnailCacheSize::BIG).get()), Dimensions(270, 360));
  EXPECT_EQ(Dimensions::for_pixbuf(params.thumbnails->get(ThumbnailCacheSize::SMALLEST).get()),
            Dimensions(96, 128));

  // Once stored, the same file or checksum is a duplicate.
  PhotoRow stored = row;
  ASSERT_TRUE(PhotoTable::get_instance()->add(stored).is_valid());
  EXPECT_TRUE(photo_is_duplicate(params.file, std::nullopt, std::nullopt, PhotoFileFormat::UNKNOWN));
  EXPECT_TRUE(photo_is_duplicate({}, std::nullopt, row.md5, PhotoFileFormat::UNKNOWN));
  EXPECT_FALSE(photo_is_duplicate({}, std::nullopt, row.md5, PhotoFileFormat::PNG));
  EXPECT_EQ(photo_get_duplicate_ids({}, std::nullopt, row.md5, PhotoFileFormat::JFIF),
            std::vector<PhotoID>{stored.photo_id});

  // Supplied checksums are taken as they are.
  PhotoImportParams supplied;
  supplied.file = params.file;
  supplied.exif_md5 = "e";
  supplied.thumbnail_md5 = "t";
  supplied.full_md5 = "f";
  ASSERT_EQ(photo_prepare_for_import(supplied), ImportResult::SUCCESS);
  EXPECT_EQ(supplied.row.md5, "f");
  EXPECT_EQ(supplied.sniffer_options, PhotoFileSnifferOptions::NO_MD5);
}

}  // namespace
