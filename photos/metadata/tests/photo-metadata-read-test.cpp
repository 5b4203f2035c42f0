/*
 * Checks what is read from image files on disk, from fully tagged ones to damaged ones and files
 * that are no image at all. The parameterised fixture has exiftool write one set of tags into each
 * format, and a single test then compares every getter with those inputs, so a format that loses a
 * tag fails on its own. The remaining tests build their own file for one special case each. Failed
 * reads matter as much as good ones here: they must surface as Glib::Error or as absent values,
 * with no tags left over.
 */
#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "photos/metadata/photo-metadata.h"
#include "test-files.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

using Strings = std::vector<std::string>;
using MetadataTest::exiftool_write;
using MetadataTest::make_image;

// Reads as 12:34:56 in Paris, where summer time is two hours ahead of UTC.
constexpr int64_t MAY_14_2010_10_34_56_UTC = 1273833296;
constexpr int64_t JULY_1_2009_06_00_UTC = 1246428000;

// Compares byte by byte regardless of locale, so the expected order is the same on every machine
// and agrees with the default order std::is_sorted uses.
int compare_bytes(const std::string& a, const std::string& b) { return a.compare(b); }

// Errors from opening or parsing pass through to the caller, so this is also usable inside an
// expected throw.
std::shared_ptr<PhotoMetadata> read(const std::string& path) {
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(path));
  return metadata;
}

// The parameter is the file extension, which picks the format of the image and reappears in the
// expected source name.
class TaggedFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Gio::init();
    MetadataTest::use_time_zone();
    path_ = make_image(GetParam());
    // Several inputs conflict or repeat on purpose: the EXIF and XMP dates differ, \"cat\" occurs
    // three times with and without blanks, and the caption has blanks around it. The # after
    // Orientation makes exiftool take the raw number 6 instead of a description.
    exiftool_write(path_, {"-EXIF:DateTimeOriginal=2010:05:14 12:34:56",
                           "-EXIF:SubSecTimeOriginal=25",
                           "-EXIF:OffsetTimeOriginal=+02:00",
                           "-XMP-xmp:CreateDate=2009-07-01T08:00:00.5+02:00",
                           "-EXIF:Make=Halcam",
                           "-EXIF:Model=Halcam 9",
                           "-EXIF:ExposureTime=1/250",
                           "-EXIF:FNumber=2.8",
                           "-EXIF:ISO=400",
                           "-EXIF:FocalLength=35",
                           "-EXIF:Orientation#=6",
                           "-GPSLatitude=48.8583",
                           "-GPSLatitudeRef=N",
                           "-GPSLongitude=2.2945",
                           "-GPSLongitudeRef=W",
                           "-GPSAltitude=35",
                           "-GPSAltitudeRef=0",
                           "-IPTC:Caption-Abstract=  A title  ",
                           "-EXIF:UserComment=line one\nline two",
                           "-XMP-dc:Subject=cat",
                           "-XMP-dc:Subject=a/b",
                           "-XMP-dc:Subject= cat ",
                           "-IPTC:Keywords=cat",
                           "-IPTC:Keywords=bird",
                           "-XMP-xmp:Rating=3",
                           "-XMP-lr:HierarchicalSubject=Places|Paris"});
  }
  std::string path_;
};

TEST_P(TaggedFile, EveryFieldInItsValueAndTextForm) {
  auto metadata = read(path_);
  EXPECT_EQ(metadata->get_source_name(), std::string("image.") + GetParam());
  EXPECT_TRUE(metadata->has_exif());
  EXPECT_TRUE(metadata->has_xmp());
  EXPECT_TRUE(metadata->has_iptc());

  // Dates: EXIF as local time (its sub-second and zone tags play no part), XMP with its own zone.
  ASSERT_TRUE(metadata->get_exposure_date_time());
  // The EXIF date wins although the XMP creation date is almost a year earlier.
  EXPECT_EQ(metadata->get_exposure_date_time()->get_timestamp(), MAY_14_2010_10_34_56_UTC);
  EXPECT_EQ(metadata->get_creation_date_time(), metadata->get_exposure_date_time());
  ASSERT_TRUE(metadata->get_date_time("Xmp.xmp.CreateDate"));
  // 08:00:00.5 at +02:00 is 06:00:00 UTC; the half second is dropped from the timestamp but stays
  // in the raw text checked next.
  EXPECT_EQ(metadata->get_date_time("Xmp.xmp.CreateDate")->get_timestamp(), JULY_1_2009_06_00_UTC);
  EXPECT_EQ(metadata->get_string("Xmp.xmp.CreateDate"), "2009-07-01T08:00:00.5+02:00");
  EXPECT_EQ(metadata->get_string("Exif.Photo.DateTimeOriginal"), "2010:05:14 12:34:56");
  // The original date does not stand in for missing modification or digitized dates.
  EXPECT_FALSE(metadata->get_modification_date_time());
  EXPECT_FALSE(metadata->get_digitized_date_time());

  EXPECT_EQ(metadata->get_orientation(), Orientation::RIGHT_TOP);

  double longitude = 0, latitude = 0, altitude = 0;
  std::optional<std::string> longitude_ref, latitude_ref;
  ASSERT_TRUE(metadata->get_gps(longitude, longitude_ref, latitude, latitude_ref, altitude));
  // Only the size of the longitude is compared here; west is checked through the reference letter.
  // The tolerance allows for EXIF storing coordinates as rationals.
  EXPECT_NEAR(std::fabs(longitude), 2.2945, 1e-4);
  EXPECT_NEAR(latitude, 48.8583, 1e-4);
  EXPECT_NEAR(altitude, 35, 1e-6);
  EXPECT_EQ(longitude_ref, "W");
  EXPECT_EQ(latitude_ref, "N");

  EXPECT_EQ(metadata->get_title(), "A title");
  EXPECT_EQ(metadata->get_comment(), "line one\nline two");
  // XMP subjects come first, then IPTC keywords not seen yet: cat, a/b, then bird. The slash in a
  // keyword becomes a dash, which keeps it apart from the slash between the levels of a path. The
  // raw tag read below keeps the slash.
  EXPECT_EQ(metadata->get_keywords(), (Strings{"cat", "a-b", "bird"}));
  EXPECT_EQ(metadata->get_keywords(compare_bytes), (Strings{"a-b", "bird", "cat"}));
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), (Strings{"cat", "a/b"}));
  ASSERT_TRUE(metadata->has_hierarchical_keywords());
  EXPECT_EQ(metadata->get_hierarchical_keywords(), Strings{"/Places/Paris"});
  EXPECT_EQ(metadata->get_rating(), Rating::THREE);

  EXPECT_EQ(metadata->get_camera_make(), "Halcam");
  EXPECT_EQ(metadata->get_camera_model(), "Halcam 9");
  MetadataRational exposure, aperture, focal_length;
  ASSERT_TRUE(metadata->get_exposure(exposure));
  EXPECT_EQ(exposure, MetadataRational(1, 250));
  EXPECT_EQ(metadata->get_string("Exif.Photo.ExposureTime"), exposure.to_string());
  EXPECT_EQ(metadata->get_exposure_string(), "1/250 s");
  ASSERT_TRUE(metadata->get_aperture(aperture));
  // Compares the quotient, because the same aperture can be stored as 28/10 or 14/5.
  EXPECT_DOUBLE_EQ(static_cast<double>(aperture.numerator) / aperture.denominator, 2.8);
  EXPECT_EQ(metadata->get_string("Exif.Photo.FNumber"), aperture.to_string());
  EXPECT_EQ(metadata->get_aperture_string(false), "f/2.8");
  // The flag asks for markup, with the f in italics.
  EXPECT_EQ(metadata->get_aperture_string(true), "<i>f</i>/2.8");
  int64_t iso = 0, flash = 0;
  EXPECT_TRUE(metadata->get_iso(iso));
  EXPECT_EQ(iso, 400);
  EXPECT_EQ(metadata->get_iso_string(), "400");
  ASSERT_TRUE(metadata->get_focal_length(focal_length));
  EXPECT_EQ(static_cast<double>(focal_length.numerator) / focal_length.denominator, 35.0);
  EXPECT_EQ(metadata->get_focal_length_string(), "35.0 mm");
  // No flash tag was written, and absence is reported as such rather than as a flash value of 0.
  EXPECT_FALSE(metadata->get_flash(flash));
  EXPECT_FALSE(metadata->get_flash_string());

  Strings exif_tags = metadata->get_tags(MetadataDomain::EXIF, compare_bytes);
  EXPECT_TRUE(std::is_sorted(exif_tags.begin(), exif_tags.end()));
  EXPECT_NE(std::find(exif_tags.begin(), exif_tags.end(), "Exif.Image.Make"), exif_tags.end());
  Strings all = metadata->get_all_tags();
  EXPECT_NE(std::find(all.begin(), all.end(), "Iptc.Application2.Keywords"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "Xmp.dc.subject"), all.end());
  // An unknown domain gives an empty list, not an error.
  EXPECT_TRUE(metadata->get_tags(MetadataDomain::UNKNOWN).empty());
}

// A format added here must be able to carry EXIF, XMP and IPTC, since the test requires all three.
INSTANTIATE_TEST_SUITE_P(Formats, TaggedFile, ::testing::Values("jpg", "png", "tif"));

// XMP allows a date without its time; such a photo is dated at that day's midnight, local time.
TEST(PhotoMetadataRead, AnXmpDateWithoutTimeIsMidnight) {
  Gio::init();
  MetadataTest::use_time_zone();
  std::string path = make_image("jpg");
  exiftool_write(path, {"-XMP-xmp:CreateDate=2016:02:03"});
  // Confirms that exiftool stored the date without adding a time; otherwise the test would pass or
  // fail for the wrong reason.
  ASSERT_EQ(MetadataTest::exiftool_read(path, "-XMP-xmp:CreateDate"), "2016:02:03");
  auto metadata = read(path);
  ASSERT_EQ(metadata->get_string("Xmp.xmp.CreateDate"), "2016-02-03");
  ASSERT_TRUE(metadata->get_exposure_date_time());
  EXPECT_EQ(metadata->get_exposure_date_time()->get_timestamp(), 1454454000);  // 2016-02-02T23:00:00Z
}

TEST(PhotoMetadataRead, OrientationsOutsideTheEightAreTopLeft) {
  Gio::init();
  std::string path = make_image("jpg");
  // Runs one step past each end of the valid range 1 to 8. The cast to Orientation is made only
  // inside that range, and 0 and 9 must read as TOP_LEFT.
  for (int value = 0; value <= 9; ++value) {
    exiftool_write(path, {"-EXIF:Orientation#=" + std::to_string(value)});
    Orientation expected = value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::TOP_LEFT;
    EXPECT_EQ(read(path)->get_orientation(), expected) << value;
  }
}

TEST(PhotoMetadataRead, AnImageWithoutMetadata) {
  Gio::init();
  auto metadata = read(make_image("png"));
  EXPECT_FALSE(metadata->has_exif());
  EXPECT_FALSE(metadata->has_xmp());
  EXPECT_FALSE(metadata->has_iptc());
  // Having no EXIF is different from being unable to hold it: a bare PNG can still be given some.
  EXPECT_TRUE(metadata->can_write_exif());
  EXPECT_FALSE(metadata->get_title());
  EXPECT_FALSE(metadata->get_creation_date_time());
  // Rating and orientation have defaults instead of an absent state, so callers cannot tell from
  // them whether a tag exists.
  EXPECT_EQ(metadata->get_rating(), Rating::UNRATED);
  EXPECT_EQ(metadata->get_orientation(), Orientation::TOP_LEFT);
  EXPECT_TRUE(metadata->get_keywords().empty());
  EXPECT_TRUE(metadata->flatten_exif(true).empty());
  EXPECT_TRUE(metadata->get_all_tags().empty());
}

// A JPEG whose APP1 segment is damaged: the image stays readable, its metadata is what could be read.
TEST(PhotoMetadataRead, DamagedMetadataLeavesAnImageWithoutIt) {
  Gio::init();
  Halcyra::Test::LogCapture::install(true);
  std::string path = make_image("jpg");
  exiftool_write(path, {"-EXIF:Make=Halcam", "-XMP-dc:Title=Lost"});
  std::vector<uint8_t> bytes = MetadataTest::read_bytes(path);
  // Overwrite the EXIF block after its "Exif\0\0" header and the XMP packet's start with noise.
  const std::vector<uint8_t> exif_header = {'E', 'x', 'i', 'f', 0, 0};
  auto exif = std::search(bytes.begin(), bytes.end(), exif_header.begin(), exif_header.end());
  // Stops the test if the header was not found, since the loop below would otherwise work from the
  // end of the buffer.
  ASSERT_NE(exif, bytes.end());
  for (auto p = exif + 6; p < exif + 40 && p < bytes.end(); ++p) *p = static_cast<uint8_t>(0xA5 ^ (p - exif));
  const char* xmp_start = "<x:xmpmeta";
  auto xmp = std::search(bytes.begin(), bytes.end(), xmp_start, xmp_start + std::strlen(xmp_start));
  ASSERT_NE(xmp, bytes.end());
  // A run of opening brackets is not well-formed XML, so the XMP packet cannot be parsed either.
  std::fill(xmp, xmp + 30, '<');
  MetadataTest::write_bytes(path, bytes);

  auto metadata = PhotoMetadata::create();
  try {
    metadata->read_from_file(Gio::File::create_for_path(path));
  } catch (const Glib::Error&) {
    // Refusing the whole block is as good as reading none of it.
  }
  EXPECT_FALSE(metadata->get_camera_make());
  EXPECT_FALSE(metadata->get_title());
  EXPECT_TRUE(metadata->flatten_exif(false).empty() || !metadata->has_exif());
}

// An EXIF block whose preview's offset and length overflow when added, as the segment alone and in
// a photo's file: an error, not the end of the program.
TEST(PhotoMetadataRead, AnOverflowingPreviewRaisesAnError) {
  Gio::init();
  Halcyra::Test::LogCapture::install(true);
  const std::vector<uint8_t> app1 = MetadataTest::read_bytes(FUZZ_CORPUS "/preview-offset-overflow");
  // Guards against a missing or truncated sample, which could raise an error for another reason.
  ASSERT_GT(app1.size(), 100u);
  auto metadata = PhotoMetadata::create();
  EXPECT_THROW(metadata->read_from_app1_segment(app1), Glib::Error);
  // The failed read must not leave part of the block's tags behind.
  EXPECT_TRUE(metadata->get_all_tags().empty());

  // The segment after a JPEG's start, before the rest of a real image.
  const std::vector<uint8_t> image = MetadataTest::read_bytes(make_image("jpg"));
  // A JPEG segment's length field counts its own two bytes as well as the payload.
  const size_t length = app1.size() + 2;
  // Start-of-image marker, APP1 marker, then the length with its high byte first: a payload of 300
  // bytes gives 302, stored as 0x01 0x2E. The field has 16 bits, so the sample must stay below 64
  // KiB.
  std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF)};
  bytes.insert(bytes.end(), app1.begin(), app1.end());
  // Skips the two bytes of the image's own start marker, which has already been written.
  bytes.insert(bytes.end(), image.begin() + 2, image.end());
  const std::string path = Halcyra::Test::temp_dir() + "/overflow.jpg";
  MetadataTest::write_bytes(path, bytes);
  auto from_file = PhotoMetadata::create();
  EXPECT_THROW(from_file->read_from_file(Gio::File::create_for_path(path)), Glib::Error);
}

TEST(PhotoMetadataRead, NotAnImageRaisesAndLeavesNothingBehind) {
  Gio::init();
  auto metadata = read(make_image("jpg"));
  // Gives the object a tag that only a failed read can take away, so the empty results below show
  // that old metadata does not outlive the attempt.
  metadata->set_title("kept?", PhotoMetadataSetOption::ALL_DOMAINS);
  std::string text = Halcyra::Test::temp_dir() + "/notes.txt";
  MetadataTest::write_bytes(text, {'n', 'o', 't', 'e', 's', '\n'});
  EXPECT_THROW(metadata->read_from_file(Gio::File::create_for_path(text)), Glib::Error);
  EXPECT_FALSE(metadata->get_title());
  EXPECT_TRUE(metadata->get_all_tags().empty());
  // A file that does not exist raises the same exception type as one that is no image.
  EXPECT_THROW(metadata->read_from_file(Gio::File::create_for_path(text + ".missing")), Glib::Error);
}

}  // namespace
