/*
 * Pins down the lookups of the photo format layer and the small header readers beside it, without
 * decoding a picture. Formats are mapped to and from stored numbers, extensions, MIME types and
 * pixbuf names, and the lists of what can be written are compared whole. The JPEG marker reader
 * and the TIFF check are fed a few bytes from memory streams. In both, data that ends too early
 * throws, while complete but unsuitable data is reported through the return value.
 */
#include <giomm/init.h>
#include <giomm/memoryinputstream.h>
#include <gtest/gtest.h>

#include "photos/formats/jfif-support.h"
#include "photos/formats/lossless-formats.h"
#include "photos/formats/photo-file-format-driver.h"
#include "tests/support/log-capture.h"

namespace {

using Formats = std::vector<PhotoFileFormat>;

class PhotoFileFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    photos_init();
  }
};

TEST_F(PhotoFileFormats, NumbersNamesAndWriters) {
  // Every supported format has to survive the trip to its number and back.
  for (PhotoFileFormat format : photo_file_format_get_supported())
    EXPECT_EQ(photo_file_format_unserialize(photo_file_format_serialize(format)), format);
  EXPECT_EQ(photo_file_format_serialize(PhotoFileFormat::UNKNOWN), -1);
  EXPECT_EQ(photo_file_format_unserialize(-1), PhotoFileFormat::UNKNOWN);
  // A number that belongs to no format turns into UNKNOWN, as -1 does, and raises nothing.
  EXPECT_EQ(photo_file_format_unserialize(7), PhotoFileFormat::UNKNOWN);
  // The vectors are compared element by element, so the order of the formats is checked as well.
  EXPECT_EQ(photo_file_format_get_supported(),
            (Formats{PhotoFileFormat::JFIF, PhotoFileFormat::RAW, PhotoFileFormat::PNG, PhotoFileFormat::TIFF,
                     PhotoFileFormat::BMP}));
  // RAW is in none of the three lists that follow. BMP is only in the image one: its pixels can be
  // written, but not its metadata, so can_write() is false for it while can_write_image() is true.
  EXPECT_EQ(photo_file_format_get_writeable(),
            (Formats{PhotoFileFormat::JFIF, PhotoFileFormat::PNG, PhotoFileFormat::TIFF}));
  EXPECT_EQ(photo_file_format_get_image_writeable(), (Formats{PhotoFileFormat::JFIF, PhotoFileFormat::PNG,
                                                              PhotoFileFormat::TIFF, PhotoFileFormat::BMP}));
  EXPECT_EQ(photo_file_format_get_metadata_writeable(),
            (Formats{PhotoFileFormat::JFIF, PhotoFileFormat::PNG, PhotoFileFormat::TIFF}));
  EXPECT_FALSE(photo_file_format_can_write(PhotoFileFormat::BMP));
  EXPECT_TRUE(photo_file_format_can_write_image(PhotoFileFormat::BMP));
  EXPECT_EQ(photo_file_format_get_system_default_format(), PhotoFileFormat::JFIF);

  struct Raise {
    std::function<void()> call;
    const char* message;
  } raises[] = {
      {[] { photo_file_format_create_writer(PhotoFileFormat::RAW, "/tmp/x"); },
       "File format PHOTO_FILE_FORMAT_RAW is read-only"},
      {[] { photo_file_format_create_metadata_writer(PhotoFileFormat::RAW, "/tmp/x"); },
       "File format PHOTO_FILE_FORMAT_RAW metadata is read-only"},
  };
  // A call that returns normally reaches ADD_FAILURE. One that throws must carry the right error
  // domain and code as well as the exact text.
  for (const Raise& r : raises) {
    try {
      r.call();
      ADD_FAILURE() << r.message;
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(PhotoFormatError::domain().matches(error, PhotoFormatError::READ_ONLY));
      EXPECT_EQ(error.what(), r.message);
    }
  }
  // BMP gets a metadata writer although it is missing from the metadata-writeable list, so a
  // non-null writer does not show that a format is on that list.
  EXPECT_NE(photo_file_format_create_metadata_writer(PhotoFileFormat::BMP, "/tmp/x"), nullptr);
  // The cast checks the concrete type behind the general writer pointer.
  EXPECT_NE(
      std::dynamic_pointer_cast<JfifWriter>(photo_file_format_create_writer(PhotoFileFormat::JFIF, "/tmp/x")),
      nullptr);
}

// Extensions match in either case. A name with no dot, with only a leading dot or with nothing
// after its dot has no usable extension and gives UNKNOWN.
TEST_F(PhotoFileFormats, ByExtensionAndMimeType) {
  struct Case {
    const char* basename;
    PhotoFileFormat format;
  } cases[] = {
      {"IMG_0001.JPG", PhotoFileFormat::JFIF}, {"a.jpe", PhotoFileFormat::JFIF},
      {"scan.DIB", PhotoFileFormat::BMP},      {"x.TIFF", PhotoFileFormat::TIFF},
      {"y.png", PhotoFileFormat::PNG},         {"README", PhotoFileFormat::UNKNOWN},
      {".hidden", PhotoFileFormat::UNKNOWN},   {"archive.tar.gz", PhotoFileFormat::UNKNOWN},
      {"dot.", PhotoFileFormat::UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(photo_file_format_get_by_basename_extension(c.basename), c.format) << c.basename;
    EXPECT_EQ(photo_file_format_is_basename_supported(c.basename), c.format != PhotoFileFormat::UNKNOWN);
  }
  EXPECT_EQ(photo_file_format_from_gphoto_type("image/x-canon-raw"), PhotoFileFormat::RAW);
  EXPECT_EQ(photo_file_format_from_gphoto_type("image/jpeg"), PhotoFileFormat::JFIF);
  EXPECT_EQ(photo_file_format_from_gphoto_type("image/gif"), PhotoFileFormat::UNKNOWN);
  EXPECT_EQ(photo_file_format_from_pixbuf_name("tiff"), PhotoFileFormat::TIFF);
  EXPECT_EQ(photo_file_format_from_pixbuf_name("gif"), PhotoFileFormat::UNKNOWN);
  // The default extension is one fixed choice per format: tif for TIFF, though tiff is recognised
  // too.
  EXPECT_EQ(photo_file_format_get_default_basename(PhotoFileFormat::PNG, "export"), "export.png");
  EXPECT_EQ(photo_file_format_get_default_basename(PhotoFileFormat::TIFF, "export"), "export.tif");
  EXPECT_EQ(photo_file_format_get_mime_types(PhotoFileFormat::BMP), std::vector<std::string>{"image/bmp"});

  auto jpeg = photo_file_format_get_properties(PhotoFileFormat::JFIF);
  EXPECT_EQ(jpeg->get_user_visible_name(), "JPEG");
  // A foreign extension is replaced and a missing one added, but one that already belongs to the
  // format stays as spelled: pic.JPEG is not turned into pic.jpg.
  EXPECT_EQ(jpeg->convert_file_extension(Gio::File::create_for_path("/p/pic.png"))->get_path(), "/p/pic.jpg");
  EXPECT_EQ(jpeg->convert_file_extension(Gio::File::create_for_path("/p/pic"))->get_path(), "/p/pic.jpg");
  EXPECT_EQ(jpeg->convert_file_extension(Gio::File::create_for_path("/p/pic.JPEG"))->get_path(),
            "/p/pic.JPEG");
}

TEST(JpegSupport, MarkersAndQualities) {
  Gio::init();
  Halcyra::Test::LogCapture::install(true);
  struct Case {
    std::vector<uint8_t> bytes;
    uint8_t marker;
    // The stored length counts its own two bytes and the reader takes them off: 0x0010 is 16 and
    // gives 14, 0x0043 is 67 and gives 65. A stored 1 is less than those two bytes and gives -1.
    // Start and end markers have no length field and give 0.
    int32_t length;
  } cases[] = {
      {{0xFF, 0xD8}, 0xD8, 0},
      {{0xFF, 0xD9}, 0xD9, 0},
      {{0xFF, 0xE1, 0x00, 0x10}, 0xE1, 14},
      {{0xFF, 0xE0, 0x00, 0x01}, 0xE0, -1},
      {{0xFF, 0xDB, 0x00, 0x43}, 0xDB, 65},
      {{0x00, 0xD8}, 0x00, -1},
  };
  for (const Case& c : cases) {
    auto stream = Gio::MemoryInputStream::create();
    stream->add_data(c.bytes.data(), static_cast<gssize>(c.bytes.size()));
    // Set beforehand so that the last row shows the marker being overwritten: without a leading
    // 0xFF it must come back as zero, with -1 as the length.
    JpegMarker marker = JpegMarker::SOI;
    EXPECT_EQ(jpeg_read_marker(stream, marker), c.length);
    EXPECT_EQ(jpeg_marker_get_byte(marker), c.marker);
  }
  // Cut before the marker, inside it, and inside the length field. Each throws, which keeps a
  // stream that ends early apart from a bad length, reported as -1.
  for (std::vector<uint8_t> cut : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF}, {0xFF, 0xE1, 0x00}}) {
    auto stream = Gio::MemoryInputStream::create();
    stream->add_data(cut.data(), static_cast<gssize>(cut.size()));
    JpegMarker marker;
    EXPECT_THROW(jpeg_read_marker(stream, marker), Glib::Error) << cut.size();
  }
  EXPECT_EQ(jpeg_quality_get_pct_text(JpegQuality::HIGH), "90");
  EXPECT_EQ(jpeg_quality_to_string(JpegQuality::MAXIMUM), "Maximum (100%)");
  EXPECT_EQ(jpeg_quality_to_string(JpegQuality::LOW), "Low (50%)");
  EXPECT_EQ(jpeg_quality_get_all().size(), 4u);
  // A number outside the enum gives an empty result, not a made-up label.
  EXPECT_FALSE(jpeg_quality_to_string(static_cast<JpegQuality>(42)));
}

// The byte-order mark and the number 42 after it must agree: II takes 2A 00 and MM takes 00 2A, so
// II followed by 00 2A is refused.
TEST(TiffSupport, HeaderByteOrders) {
  Gio::init();
  struct Case {
    std::vector<uint8_t> bytes;
    bool tiff;
    // Set for streams shorter than four bytes: they throw even when, as in the last row, every
    // byte present fits a TIFF header.
    bool raises;
  } cases[] = {
      {{0x49, 0x49, 0x2A, 0x00}, true, false},
      {{0x4D, 0x4D, 0x00, 0x2A}, true, false},
      {{0x49, 0x49, 0x00, 0x2A}, false, false},
      {{0x42, 0x4D, 0x00, 0x00}, false, false},
      {{0x49}, false, true},
      {{0x49, 0x49, 0x2A}, false, true},
  };
  for (const Case& c : cases) {
    auto stream = Gio::MemoryInputStream::create();
    stream->add_data(c.bytes.data(), static_cast<gssize>(c.bytes.size()));
    if (c.raises)
      EXPECT_THROW(photos_is_tiff(stream), Glib::Error);
    else
      EXPECT_EQ(photos_is_tiff(stream), c.tiff);
  }
}

}  // namespace
