// Preparing real files for import: the result codes, the row read from the file, its thumbnails and
// the duplicate queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "photos/photo/photo-import.h"
#include "photos/photo/tests/test-photo.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"

namespace {

using namespace PhotoTest;
using Halcyra::Test::run_checked;

// Works on real files that convert and exiftool make in the test's directory, since the sniffing,
// hashing and metadata reading under test need true file contents. Import calls take one
// PhotoImportParams: the caller sets file and options, and the call fills row, keywords and
// thumbnails in the same object. The later tests load a photo over a stored row and use its
// setters. They compare three places that must agree: the file, the row in PhotoTable and the
// changes collected in photo->announced, which is cleared where a test counts only what follows.
class ImportPreparation : public PhotoRecord {
 protected:
  // Builds fresh params for each call, so nothing carries over from one file to the next. The path
  // is not checked here: a missing file is a case that photo_prepare_for_import itself must
  // answer.
  ImportResult prepare(const std::string& name, PhotoImportParams* out = nullptr) {
    PhotoImportParams params;
    params.file = Gio::File::create_for_path(dir + "/" + name);
    params.import_id = ImportID(1700000000);
    params.thumbnails = std::make_shared<Thumbnails>();
    ImportResult result = photo_prepare_for_import(params);
    // Copied whatever the result, so a caller must check the result before reading the row. The
    // copy shares the Thumbnails object with params, which is why the pictures outlive this
    // function.
    if (out) *out = params;
    return result;
  }
};

TEST_F(ImportPreparation, ResultCodesOfGoodDamagedAndUnsupportedFiles) {
  run_checked({"convert", "-size", "800x600", "gradient:navy-gold", "-quality", "90", dir + "/good.jpg"});
  // The same bytes under an upper-case extension: the case of the name must not change the result.
  run_checked({"cp", dir + "/good.jpg", dir + "/IMG.JPG"});
  {
    // A frame header claiming 65535 x 65535 pixels: refused before it is decoded.
    std::ifstream in(dir + "/good.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // FF C0 marks the baseline frame header of a JPEG. The assertion stops the test if it is
    // absent, because the offset below would mean nothing.
    size_t sof = bytes.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // After the marker come two length bytes and one precision byte, so the height starts at sof +
    // 5 and the width two bytes later. Four FF bytes set both to 65535 and leave the file's length
    // unchanged.
    bytes.replace(sof + 5, 4, "\xff\xff\xff\xff");
    std::ofstream(dir + "/damaged.jpg", std::ios::binary) << bytes;
  }
  {
    std::ifstream in(dir + "/good.jpg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeps a true JPEG beginning and continues with 300 filler bytes, 500 in all. Unlike
    // damaged.jpg, this counts as an unsupported format and not as a decoding error.
    std::ofstream(dir + "/broken.jpg", std::ios::binary) << bytes.substr(0, 200) << std::string(300, '\x55');
  }
  std::ofstream(dir + "/notes.txt") << "not a picture\n";
  std::ofstream(dir + "/scan.pdf") << "%PDF-1.4\n";
  // A picture's extension on a directory, and below on a symbolic link: both must give NOT_A_FILE.
  // The link is refused although its target, good.jpg, imports well, so links are not followed.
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
  // EXPECT and the trace let the remaining files run after a mismatch and name the one that
  // failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prepare(c.name), c.result);
  }
}

TEST_F(ImportPreparation, RowAndThumbnailsComeFromTheFile) {
  std::string path = dir + "/pier.jpg";
  run_checked({"convert", "-size", "800x600", "gradient:navy-gold", path});
  // With -n exiftool takes the orientation as the bare number 6, which EXIF defines as RIGHT_TOP.
  // -overwrite_original keeps it from leaving a second copy of the picture in the directory.
  run_checked({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", "-XMP:Title=Pier",
               "-XMP:Rating=3", "-DateTimeOriginal=2024:05:06 07:08:09", "-XMP:Subject=harbour", path});
  PhotoImportParams params;
  ASSERT_EQ(prepare("pier.jpg", &params), ImportResult::SUCCESS);
  const PhotoRow& row = params.row;
  EXPECT_EQ(row.master.filepath, path);
  // The master's size is that of the stored pixels. Orientation 6 turns the picture to 600 x 800
  // for viewing, but that is not applied here.
  EXPECT_EQ(row.master.dim, Dimensions(800, 600));
  EXPECT_EQ(row.orientation, Orientation::RIGHT_TOP);
  EXPECT_EQ(row.title, "Pier");
  EXPECT_EQ(row.rating, Rating::THREE);
  // The date tag carries no time zone, so the test asks only that a time was read, not which one.
  EXPECT_NE(row.exposure_time, 0);
  EXPECT_TRUE(row.md5);
  ASSERT_TRUE(params.keywords);
  EXPECT_EQ(*params.keywords, std::vector<std::string>{"harbour"});
  // Thumbnails are turned upright first and then scaled by the longer side: 600 x 800 at 360 gives
  // 600 * 360 / 800 = 270 wide, and at 128 gives 96.
  EXPECT_EQ(Dimensions::for_pixbuf(params.thumbnails->get(ThumbnailCacheSize::BIG).get()), Dimensions(270, 360));
  EXPECT_EQ(Dimensions::for_pixbuf(params.thumbnails->get(ThumbnailCacheSize::SMALLEST).get()),
            Dimensions(96, 128));

  // Once stored, the same file or checksum is a duplicate.
  PhotoRow stored = row;
  // A copy is added because the new row's id is read back from stored.photo_id further down, while
  // row is a const reference.
  ASSERT_TRUE(PhotoTable::get_instance()->add(stored).is_valid());
  EXPECT_TRUE(photo_is_duplicate(params.file, std::nullopt, std::nullopt, PhotoFileFormat::UNKNOWN));
  // No file is given, so the checksum alone must match. UNKNOWN sets no limit on the format; PNG
  // in the next check rules out the same JPEG row.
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
  // The file is in the library by now and still prepares with SUCCESS, so a caller that wants no
  // duplicates has to query for them. No Thumbnails object is set either: it is optional.
  ASSERT_EQ(photo_prepare_for_import(supplied), ImportResult::SUCCESS);
  // The row takes full_md5, not one of the two partial checksums, and the call itself switches the
  // sniffer to NO_MD5, so the file is not hashed again.
  EXPECT_EQ(supplied.row.md5, "f");
  EXPECT_EQ(supplied.sniffer_options, PhotoFileSnifferOptions::NO_MD5);
}

TEST_F(ImportPreparation, PlaceholderAndBackingRowOfAFile) {
  run_checked({"convert", "-size", "64x48", "xc:teal", dir + "/open.png"});
  // Only the name speaks for a JPEG here, so the expected JFIF comes from the extension while the
  // size stays 0 x 0.
  std::ofstream(dir + "/junk.jpg") << "no picture at all";
  // A picture's placeholder has the size its header gives, so that it is drawn from a reduced decode
  // before it is loaded; a file that is none has none.
  struct Case {
    const char* name;
    PhotoFileFormat format;
    Dimensions dim;
  } cases[] = {{"open.png", PhotoFileFormat::PNG, Dimensions(64, 48)},
               {"junk.jpg", PhotoFileFormat::JFIF, Dimensions(0, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhotoImportParams params;
    params.file = Gio::File::create_for_path(dir + "/" + c.name);
    params.import_id = ImportID(77);
    params.sniffer_options = PhotoFileSnifferOptions::NO_MD5;
    // Returns no result code: what it found has to be read from params.row, which is filled in
    // even for the file that is no picture.
    photo_create_pre_import(params);
    EXPECT_EQ(params.row.master.file_format, c.format);
    EXPECT_EQ(params.row.master.dim, c.dim);
    EXPECT_EQ(params.row.import_id, ImportID(77));
    EXPECT_EQ(params.row.orientation, Orientation::TOP_LEFT);
  }

  std::string turned = dir + "/turned.jpg";
  run_checked({"convert", "-size", "80x60", "xc:navy", turned});
  run_checked({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", turned});
  auto photo = load(file_row("turned.jpg", Dimensions(80, 60), Orientation::RIGHT_TOP));
  auto [row, detected] = photo_query_backing_photo_row(*photo, Gio::File::create_for_path(turned),
                                                       PhotoFileSnifferOptions::GET_ALL);
  ASSERT_TRUE(row);
  ASSERT_TRUE(detected);
  EXPECT_EQ(row->filepath, turned);
  // As with import, the size is the unturned one; the turn is reported apart from it in
  // original_orientation.
  EXPECT_EQ(row->dim, Dimensions(80, 60));
  EXPECT_EQ(row->original_orientation, Orientation::RIGHT_TOP);
  // Opened at its end, the stream's position is the file's size in bytes.
  EXPECT_EQ(row->filesize, int64_t(std::ifstream(turned, std::ios::binary | std::ios::ate).tellg()));
  Halcyra::Test::LogCapture::install(true);
  // A missing file gives an empty row and a logged warning, not an exception, so callers must test
  // the first member before using it.
  EXPECT_FALSE(photo_query_backing_photo_row(*photo, Gio::File::create_for_path(dir + "/gone.jpg"),
                                             PhotoFileSnifferOptions::GET_ALL)
                   .first);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to read file information for " + dir + "/gone.jpg"));
}

TEST_F(ImportPreparation, MovedAndRedatedMastersAreStoredOnce) {
  run_checked({"convert", "-size", "40x30", "xc:teal", dir + "/before.jpg"});
  PhotoID id = file_row("before.jpg", Dimensions(40, 30), Orientation::TOP_LEFT);
  auto photo = load(id);
  // The test moves the file itself; set_master_file is then told where it went.
  ASSERT_EQ(rename((dir + "/before.jpg").c_str(), (dir + "/after.jpg").c_str()), 0);
  auto moved = Gio::File::create_for_path(dir + "/after.jpg");
  photo->set_master_file(moved);
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_EQ(photo->announced[0].stored->master.filepath, dir + "/after.jpg");
  auto alteration = Alteration::from_list(photo->announced[0].alteration);
  // The name is among the changes because a photo without a title is shown under its file name.
  for (const char* pair : {"backing:master", "metadata:name", "backing:source", "backing:baseline"})
    EXPECT_TRUE(alteration->contains_any(*Alteration::from_list(pair))) << pair;
  EXPECT_EQ(photo->get_basename(), "after.jpg");
  EXPECT_EQ(photo->get_file()->get_path(), dir + "/after.jpg");
  // Setting the same file again must announce nothing, so the count stays at 1.
  photo->set_master_file(moved);
  EXPECT_EQ(photo->announced.size(), 1u);

  // With a title of its own the shown name does not change.
  photo->set_title("Harbour");
  photo->announced.clear();
  // No file of this name exists, and the new path is taken all the same.
  photo->set_master_file(Gio::File::create_for_path(dir + "/elsewhere.jpg"));
  ASSERT_EQ(photo->announced.size(), 1u);
  EXPECT_FALSE(Alteration::from_list(photo->announced[0].alteration)->has_detail("metadata", "name"));

  photo->announced.clear();
  auto info = moved->query_info("time::*");
  photo->set_master_timestamp(info);
  ASSERT_EQ(photo->announced.size(), 1u);
  // equals, not contains: a new timestamp must not announce anything about the picture itself.
  EXPECT_TRUE(Alteration::from_list(photo->announced[0].alteration)
                  ->equals(*Alteration::from_list("metadata:master-timestamp,metadata:baseline-timestamp")));
  EXPECT_EQ(photo->announced[0].stored->master.timestamp, int64_t(info->get_attribute_uint64("time::modified")));
  // An unchanged time is not announced a second time.
  photo->set_master_timestamp(info);
  EXPECT_EQ(photo->announced.size(), 1u);
}

TEST_F(ImportPreparation, PersistentSettersWriteTheFileAndThenTheLibrary) {
  std::string path = dir + "/quay.jpg";
  run_checked({"convert", "-size", "40x30", "xc:teal", path});
  auto photo = load(file_row("quay.jpg", Dimensions(40, 30), Orientation::TOP_LEFT));
  photo->set_title_persistent("Quay at dawn");
  photo->set_comment_persistent("Fog");
  std::string tags = run_checked({"exiftool", "-a", "-G1", "-s", path});
  EXPECT_NE(tags.find("Quay at dawn"), std::string::npos) << tags;
  // The comment may land in any of these four tags, and finding it in one is enough.
  EXPECT_NE(run_checked({"exiftool", "-s3", "-Comment", "-XMP:Description", "-EXIF:UserComment", "-IPTC:Caption-Abstract", path})
                .find("Fog"),
            std::string::npos);
  auto stored = PhotoTable::get_instance()->get_row(photo->get_photo_id());
  EXPECT_EQ(stored->title, "Quay at dawn");
  EXPECT_EQ(stored->comment, "Fog");
  // The row knows the rewritten file.
  EXPECT_EQ(stored->master.filesize, int64_t(std::ifstream(path, std::ios::binary | std::ios::ate).tellg()));
  EXPECT_NE(stored->md5, "quay.jpg");
  bool exif_announced = false;
  // Both setters announce several changes, so the loop looks for one that is exactly this pair and
  // does not depend on its position.
  for (const auto& a : photo->announced)
    exif_announced |= Alteration::from_list(a.alteration)->equals(*Alteration::from_list("metadata:exif,metadata:md5"));
  EXPECT_TRUE(exif_announced);

  // A file that cannot be written leaves the library as it was.
  std::remove(path.c_str());
  // The file is written first, so the failure comes before the row or the photo in memory has
  // changed. In the reverse order the library would hold a title that the file never received.
  EXPECT_THROW(photo->set_title_persistent("Gone"), Glib::Error);
  EXPECT_EQ(PhotoTable::get_instance()->get_row(photo->get_photo_id())->title, "Quay at dawn");
  EXPECT_EQ(photo->get_title(), "Quay at dawn");
}

}  // namespace
