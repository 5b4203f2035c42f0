/*
 * Exercises the getters and setters of photo metadata held in memory, mostly by pairing a
 * high-level call with a look at the raw tags behind it. The fixture's jpeg() creates an image,
 * lets exiftool add the starting tags and loads the bytes, so each test decides which of EXIF, XMP
 * and IPTC exist beforehand. That matters because setters choose their target tags by the domains
 * already present. Values that cannot be read or stored are often reported only through the log,
 * which is why the fixture installs a log capture before each test.
 */
#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "photos/metadata/photo-metadata.h"
#include "test-files.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;
using MetadataTest::exiftool_write;
using MetadataTest::make_image;
using Strings = std::vector<std::string>;

class PhotoMetadataAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
    MetadataTest::use_time_zone();
  }
  // A JPEG's metadata read from memory, so every domain can be written.
  std::shared_ptr<PhotoMetadata> jpeg(const std::vector<std::string>& exiftool_arguments = {}) {
    std::string path = make_image("jpg", "memory");
    if (!exiftool_arguments.empty()) exiftool_write(path, exiftool_arguments);
    auto metadata = PhotoMetadata::create();
    metadata->read_from_buffer(MetadataTest::read_bytes(path));
    return metadata;
  }
};

TEST_F(PhotoMetadataAccess, BuffersAndSegmentsNameTheirSource) {
  std::vector<uint8_t> bytes = MetadataTest::read_bytes(make_image("jpg"));
  auto metadata = PhotoMetadata::create();
  EXPECT_EQ(metadata->get_source_name(), "<uninitialized>");
  metadata->read_from_buffer(bytes);
  EXPECT_EQ(metadata->get_source_name(), "<memory buffer " + std::to_string(bytes.size()) + " bytes>");
  std::vector<uint8_t> longer = bytes;
  longer.resize(bytes.size() + 20, 0);
  // The explicit length wins over the size of the vector: the 20 padding bytes are not counted in
  // the source name.
  metadata->read_from_buffer(longer, bytes.size());
  EXPECT_EQ(metadata->get_source_name(), "<memory buffer " + std::to_string(bytes.size()) + " bytes>");
  // A length beyond the buffer is a programming error that ends the process, not a Glib::Error to
  // catch. The death test runs the call in a child process, so this one carries on.
  EXPECT_DEATH(metadata->read_from_buffer(bytes, bytes.size() + 20), "buffer.length >= length");
}

TEST_F(PhotoMetadataAccess, SetAllFollowsTheDomainsTheImageHas) {
  struct Case {
    const char* name;
    Strings exiftool;
    PhotoMetadataSetOption option;
    Strings expected_title_tags;
  } cases[] = {
      {"bare, all", {}, PhotoMetadataSetOption::ALL_DOMAINS, PhotoMetadata::TITLE_TAGS},
      {"bare, only present", {}, PhotoMetadataSetOption::ONLY_IF_DOMAIN_PRESENT, {}},
      // The list's first tag is IPTC: only the IPTC tags are written, no XMP one.
      {"bare, default domain",
       {},
       PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN,
       {"Iptc.Application2.Caption", "Iptc.Application2.Headline"}},
      {"xmp, default domain",
       {"-XMP-dc:Creator=Ann"},
       PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN,
       {"Xmp.dc.title", "Xmp.photoshop.Headline"}},
  };
  // Tags are collected in the order of TITLE_TAGS, so the expected lists must follow that order
  // too. In the last case the image already has XMP, so the default option writes there and does
  // not fall back on the domain of the list's first tag.
  for (const Case& c : cases) {
    auto metadata = jpeg(c.exiftool);
    metadata->set_title("Sea", c.option);
    Strings written;
    for (const std::string& tag : PhotoMetadata::TITLE_TAGS)
      if (metadata->has_tag(tag)) written.push_back(tag);
    EXPECT_EQ(written, c.expected_title_tags) << c.name;
  }

  // The two assertions fix the starting point: with EXIF present and XMP absent,
  // ONLY_IF_DOMAIN_PRESENT has to write the three EXIF tags and create no XMP one.
  auto exif_only = jpeg({"-EXIF:Make=Halcam"});
  ASSERT_TRUE(exif_only->has_exif());
  ASSERT_FALSE(exif_only->has_xmp());
  exif_only->set_exposure_date_time(MetadataDateTime(1273833296),
                                    PhotoMetadataSetOption::ONLY_IF_DOMAIN_PRESENT);
  Strings written;
  for (const std::string& tag : PhotoMetadata::EXPOSURE_DATE_TIME_TAGS)
    if (exif_only->has_tag(tag)) written.push_back(tag);
  EXPECT_EQ(written,
            (Strings{"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}));
  // The timestamp is 10:34:56 UTC; EXIF stores it as local time, hence 12:34:56.
  EXPECT_EQ(exif_only->get_string("Exif.Image.DateTime"), "2010:05:14 12:34:56");
  // Passing no date removes the tags, whatever domain they are in.
  exif_only->set_exposure_date_time(std::nullopt, PhotoMetadataSetOption::ALL_DOMAINS);
  for (const std::string& tag : PhotoMetadata::EXPOSURE_DATE_TIME_TAGS) EXPECT_FALSE(exif_only->has_tag(tag));
}

TEST_F(PhotoMetadataAccess, DatesByDomain) {
  auto metadata = jpeg({"-IPTC:DateCreated=2010:05:14"});
  metadata->set_string("Exif.Image.DateTime", "not a date");
  // An IPTC date reads as absent without a log line, while a malformed EXIF date is absent with a
  // warning. The check for an empty log therefore has to come before the EXIF read.
  EXPECT_FALSE(metadata->get_date_time("Iptc.Application2.DateCreated"));
  EXPECT_TRUE(LogCapture::lines().empty());
  EXPECT_FALSE(metadata->get_modification_date_time());
  EXPECT_TRUE(LogCapture::contains("Unable to read date/time Exif.Image.DateTime from source <memory buffer",
                                   G_LOG_LEVEL_WARNING));

  // Writing an IPTC date is refused with a warning, and the value already in the tag survives.
  metadata->set_date_time("Iptc.Application2.DateCreated", MetadataDateTime(0));
  EXPECT_TRUE(
      LogCapture::contains("Cannot set date/time for Iptc.Application2.DateCreated from source <memory "
                           "buffer",
                           G_LOG_LEVEL_WARNING));
  EXPECT_TRUE(LogCapture::contains("unsupported metadata domain METADATA_DOMAIN_IPTC"));
  EXPECT_EQ(metadata->get_string("Iptc.Application2.DateCreated"), "2010-05-14");

  MetadataDateTime date(1273833296);
  // Unlike EXIF, XMP gets the instant in UTC with its zone written out, so the text does not
  // depend on the local time zone.
  metadata->set_date_time("Xmp.xmp.ModifyDate", date);
  EXPECT_EQ(metadata->get_string("Xmp.xmp.ModifyDate"), "2010-05-14T10:34:56Z");
  metadata->set_modification_date_time(date, PhotoMetadataSetOption::ALL_DOMAINS);
  EXPECT_EQ(metadata->get_modification_date_time(), date);
  EXPECT_EQ(metadata->get_date_time("Xmp.tiff.DateTime"), date);
}

TEST_F(PhotoMetadataAccess, TextsAreCleanedOnTheWayInAndOut) {
  auto metadata = jpeg({"-XMP-dc:Subject=a", "-XMP-dc:Subject= a ", "-XMP-dc:Subject=b",
                        "-XMP-dc:Title=two\nlines", "-IPTC:ObjectName=   Name   "});
  // Values are trimmed before duplicates are dropped, so \"a\" and \" a \" become one entry.
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), (Strings{"a", "b"}));
  // There is no creator, so the second tag in the list supplies the result.
  EXPECT_EQ(metadata->get_first_string_multiple({"Xmp.dc.creator", "Xmp.dc.subject"}), (Strings{"a", "b"}));
  // The object name, when there is one, is the title and the only title tag written.
  EXPECT_EQ(metadata->get_title(), "Name");
  metadata->set_title("New name", PhotoMetadataSetOption::ALL_DOMAINS);
  EXPECT_EQ(metadata->get_string("Iptc.Application2.ObjectName"), "New name");
  EXPECT_FALSE(metadata->has_tag("Iptc.Application2.Caption"));
  // With the object name gone, the XMP title shows through with its first value, which proves that
  // set_title() did not touch it.
  metadata->remove_tag("Iptc.Application2.ObjectName");
  EXPECT_EQ(metadata->get_title(), "two lines");  // line breaks of single-line texts become blanks

  // Reading cuts a long text: of the 3000 characters stored, 1024 come back.
  std::string long_text(3000, 'x');
  metadata->set_string("Exif.Image.Artist", long_text);
  EXPECT_EQ(metadata->get_artist()->size(), 1024u);
  // A text that is not valid UTF-8 is logged and never stored, so the tag stays absent.
  metadata->set_string("Exif.Image.Copyright", "\xff\xfe broken");
  EXPECT_TRUE(LogCapture::contains("Not setting tag Exif.Image.Copyright to string", G_LOG_LEVEL_WARNING));
  EXPECT_FALSE(metadata->get_copyright());
  // In a list, only the invalid entry is dropped; the rest is trimmed and written.
  metadata->set_string_multiple("Xmp.dc.subject", {"\xff", "  c  "});
  EXPECT_TRUE(LogCapture::contains("Unable to set string \xff to Xmp.dc.subject: invalid UTF-8"));
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), Strings{"c"});
  // If no entry survives, the tag is left as it was. A call with nothing but invalid texts does
  // not clear the list, so \"c\" is still there.
  metadata->set_string_multiple("Xmp.dc.subject", {"\xff"});
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), Strings{"c"});

  // Comments may span lines, so their breaks are kept, unlike those in a title. An empty comment
  // removes the tag instead of storing an empty text.
  metadata->set_comment("first\nsecond");
  EXPECT_EQ(metadata->get_comment(), "first\nsecond");
  metadata->set_comment("");
  EXPECT_FALSE(metadata->has_tag("Exif.Photo.UserComment"));
}

TEST_F(PhotoMetadataAccess, RatingsFromEveryTagThatCanHoldOne) {
  struct Case {
    const char* tag;
    const char* value;
    Rating rating;
  } cases[] = {
      {"Exif.Image.RatingPercent", "60", Rating::THREE},
      {"Exif.Image.RatingPercent", "99", Rating::FIVE},
      {"Exif.Image.RatingPercent", "0", Rating::UNRATED},
      {"Exif.Image.RatingPercent", "1", Rating::ONE},
      {"Exif.Image.RatingPercent", "24", Rating::ONE},
      {"Exif.Image.RatingPercent", "100", Rating::FIVE},
      {"Xmp.xmp.Rating", "-1", Rating::REJECTED},
      {"Xmp.xmp.Rating", "7", Rating::FIVE},
      {"Xmp.xmp.Rating", "2.5", Rating::TWO},
      {"Xmp.xmp.Rating", "lots", Rating::UNRATED},
      {"Exif.Image.Rating", "4", Rating::FOUR},
  };
  // Each case starts from a fresh image, so that a rating left in another tag cannot answer for
  // the one under test. Percentages map to stars in uneven bands: 1 and 24 both give one star, and
  // 99 already gives five, where dividing by 20 and cutting the fraction would give four. XMP
  // values above five are capped, fractions are cut off, and text that is not a number counts as
  // unrated.
  for (const Case& c : cases) {
    auto metadata = jpeg();
    metadata->set_string(c.tag, c.value);
    EXPECT_EQ(metadata->get_rating(), c.rating) << c.tag << " " << c.value;
  }
  // Covers rejected (-1), unrated (0) and one to five stars. After the full round trip, both plain
  // rating tags are removed so that only the percentage can answer, which shows that the
  // percentage written for each star count maps back to the same count.
  for (int stars = -1; stars <= 5; ++stars) {
    auto metadata = jpeg();
    metadata->set_rating(rating_unserialize(stars));
    EXPECT_EQ(metadata->get_rating(), rating_unserialize(stars));
    metadata->remove_tag("Xmp.xmp.Rating");
    metadata->remove_tag("Exif.Image.Rating");
    // EXIF cannot say "rejected": a rejected photo has no EXIF rating rather than a wrong one.
    EXPECT_EQ(metadata->get_rating(), stars < 0 ? Rating::UNRATED : rating_unserialize(stars))
        << "from the percentage alone: " << stars;
  }
}

TEST_F(PhotoMetadataAccess, ExposureTexts) {
  struct Case {
    // The f-number is cut to one decimal, not rounded: 35/9 is 3.88..., shown as f/3.8. A whole
    // number loses its decimal, so 40/10 is f/4. A zero denominator gives no text.
    MetadataRational f_number;
    const char* text;
  } cases[] = {{{28, 10}, "f/2.8"}, {{40, 10}, "f/4"}, {{35, 9}, "f/3.8"}, {{1, 0}, nullptr}};
  auto metadata = jpeg();
  EXPECT_FALSE(metadata->get_aperture_string(false));
  for (const Case& c : cases) {
    metadata->set_rational("Exif.Photo.FNumber", c.f_number);
    std::optional<std::string> text = metadata->get_aperture_string(false);
    // The null text is turned into an empty optional first, because a std::string must not be
    // built from a null pointer.
    EXPECT_EQ(text, c.text ? std::optional<std::string>(c.text) : std::nullopt) << c.f_number.to_string();
  }
  // Both values lie outside the accepted ISO range. get_iso() still hands out the number it read,
  // so callers must go by its return value and not by whether the output changed.
  for (int64_t iso : {5, 409601}) {
    int64_t read = 0;
    metadata->set_long("Exif.Photo.ISOSpeedRatings", iso);
    EXPECT_FALSE(metadata->get_iso(read));
    EXPECT_EQ(read, iso);
    EXPECT_FALSE(metadata->get_iso_string());
  }
  metadata->set_rational("Exif.Photo.ExposureTime", MetadataRational(1, 2000000));
  MetadataRational exposure;
  // get_exposure() succeeds for any rational the tag holds, even one that is_valid() refuses. Only
  // the text form checks validity, so code using the raw value has to do so itself.
  EXPECT_TRUE(metadata->get_exposure(exposure));
  EXPECT_FALSE(metadata->get_exposure_string());  // beyond what a valid rational holds
  // Name and version are joined by a blank into one text, and no IPTC program tag is created along
  // with it.
  metadata->set_software("Halcyra Photos", "0.2");
  EXPECT_EQ(metadata->get_software(), "Halcyra Photos 0.2");
  EXPECT_FALSE(metadata->has_tag("Iptc.Application2.Program"));
  metadata->remove_software();
  EXPECT_FALSE(metadata->get_software());

  metadata->set_pixel_dimensions(Dimensions(40, 30), PhotoMetadataSetOption::ALL_DOMAINS);
  ASSERT_TRUE(metadata->get_pixel_dimensions());
  EXPECT_EQ(*metadata->get_pixel_dimensions(), Dimensions(40, 30));
  // Width without height is not a usable pair, so the reader passes over the EXIF tags entirely
  // instead of mixing the two domains.
  metadata->remove_tag("Exif.Photo.PixelYDimension");
  EXPECT_EQ(*metadata->get_pixel_dimensions(), Dimensions(40, 30));  // the XMP pair
  metadata->set_pixel_dimensions(std::nullopt, PhotoMetadataSetOption::ALL_DOMAINS);
  EXPECT_FALSE(metadata->get_pixel_dimensions());
}

TEST_F(PhotoMetadataAccess, KeywordsAndTheirPaths) {
  auto metadata = jpeg({"-XMP-lr:HierarchicalSubject=Old|Path", "-XMP-lr:HierarchicalSubject=|"});
  // Each path is returned with a leading slash, whatever separator its field uses. The lone \"|\"
  // holds no names and yields no path.
  EXPECT_EQ(metadata->get_hierarchical_keywords(), Strings{"/Old/Path"});
  metadata->set_keywords(Strings{"/Places/Paris", "cat", "/Places/Rome"},
                         PhotoMetadataSetOption::ALL_DOMAINS);
  // A path adds each of its levels to the flat lists. \"Places\" occurs in two paths but is stored
  // once, and the result is sorted.
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), (Strings{"Paris", "Places", "Rome", "cat"}));
  EXPECT_EQ(metadata->get_string_multiple("Iptc.Application2.Keywords"),
            (Strings{"Paris", "Places", "Rome", "cat"}));
  // The hierarchy field the file has loses the old path and gains the new ones, the flat one too;
  // the entry no path can be read from stays as its writer left it. No other field is added.
  EXPECT_EQ(metadata->get_string_multiple("Xmp.lr.hierarchicalSubject"),
            (Strings{"|", "Places|Paris", "Places|Rome", "cat"}));
  EXPECT_FALSE(metadata->has_tag("Xmp.digiKam.TagsList"));
  std::vector<std::string> paths = metadata->get_hierarchical_keywords();
  EXPECT_EQ(paths, (Strings{"/Places/Paris", "/Places/Rome", "/cat"}));

  // A file without a hierarchy gets one in each field this program writes, of the paths alone.
  metadata->set_keywords(std::nullopt, PhotoMetadataSetOption::ALL_DOMAINS);
  metadata->set_keywords(Strings{"/Places/Paris", "cat", "/Places", "/Places/Rome"}, PhotoMetadataSetOption::ALL_DOMAINS);
  // The separator depends on the field: these two use a slash, the lr field a bar. \"cat\" and the
  // one-level \"/Places\" add no entry of their own here. The \"|\" entry that the earlier update
  // kept is gone too, since setting no keywords clears the whole field.
  for (const char* field : {"Xmp.digiKam.TagsList", "Xmp.MicrosoftPhoto.LastKeywordXMP"})
    EXPECT_EQ(metadata->get_string_multiple(field), (Strings{"Places/Paris", "Places/Rome"})) << field;
  EXPECT_EQ(metadata->get_string_multiple("Xmp.lr.hierarchicalSubject"), (Strings{"Places|Paris", "Places|Rome"}));
  EXPECT_EQ(metadata->get_string_multiple("Xmp.dc.subject"), (Strings{"Paris", "Places", "Rome", "cat"}));

  metadata->set_keywords(std::nullopt, PhotoMetadataSetOption::ALL_DOMAINS);
  EXPECT_TRUE(metadata->get_keywords().empty());
  EXPECT_FALSE(metadata->has_hierarchical_keywords());
  // A bare slash names nothing and is dropped. One flat keyword is not enough to create a
  // hierarchy field.
  metadata->set_keywords(Strings{"/", "dog"}, PhotoMetadataSetOption::ALL_DOMAINS);
  EXPECT_EQ(metadata->get_keywords(), Strings{"dog"});
  EXPECT_FALSE(metadata->has_hierarchical_keywords());
}

TEST_F(PhotoMetadataAccess, ExifBlockWithAndWithoutItsThumbnail) {
  std::string thumbnail = Halcyra::Test::temp_dir() + "/thumb.jpg";
  Halcyra::Test::run_checked({IMAGEMAGICK_CONVERT, "-size", "16x12", "plasma:", "-quality", "60", thumbnail});
  std::vector<uint8_t> thumbnail_bytes = MetadataTest::read_bytes(thumbnail);
  auto metadata = jpeg({"-EXIF:Make=Halcam", "-ThumbnailImage<=" + thumbnail});

  // Asking for the block with, without and again with the thumbnail shows that leaving it out does
  // not alter the metadata for later calls.
  std::vector<uint8_t> with = metadata->flatten_exif(true);
  std::vector<uint8_t> without = metadata->flatten_exif(false);
  ASSERT_FALSE(without.empty());
  EXPECT_TRUE(MetadataTest::contains(with, thumbnail_bytes));
  EXPECT_FALSE(MetadataTest::contains(without, thumbnail_bytes));
  // The difference is at least the size of the thumbnail, since the entries describing it go as
  // well.
  EXPECT_GE(with.size(), without.size() + thumbnail_bytes.size());
  EXPECT_EQ(metadata->flatten_exif(true), with);  // the thumbnail is back in place
  EXPECT_EQ(metadata->flatten_exif(false), without);
  EXPECT_EQ(metadata->flatten_exif_preview(), thumbnail_bytes);

  // The flattened block is an APP1 payload that reads back.
  auto block = PhotoMetadata::create();
  block->read_from_app1_segment(without);
  EXPECT_EQ(block->get_source_name(), "<app1 segment " + std::to_string(without.size()) + " bytes>");
  EXPECT_EQ(block->get_camera_make(), "Halcam");
  EXPECT_FALSE(block->flatten_exif(true).empty());

  ASSERT_GE(metadata->get_preview_count(), 1);
  // Valid indexes run from 0 to the count minus one; the count itself gives a null pointer, not an
  // exception.
  EXPECT_EQ(metadata->get_preview(metadata->get_preview_count()), nullptr);
  std::shared_ptr<PhotoPreview> preview = metadata->get_preview(0);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->get_mime_type(), "image/jpeg");
  EXPECT_EQ(preview->get_name(), metadata->get_source_name());
  EXPECT_EQ(preview->get_pixel_dimensions(), Dimensions(16, 12));
  EXPECT_EQ(preview->flatten(), thumbnail_bytes);
  PixbufPtr pixbuf = preview->get_pixbuf();
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(Dimensions::for_pixbuf(pixbuf.get()), Dimensions(16, 12));

  metadata->remove_exif_thumbnail();
  EXPECT_TRUE(metadata->flatten_exif_preview().empty());
  // Once the thumbnail is removed, the flag makes no difference.
  EXPECT_EQ(metadata->flatten_exif(true), metadata->flatten_exif(false));

  // Loading another image into the same metadata object invalidates previews taken earlier. The
  // pointer still holds a live object, but its bytes can no longer be fetched, so flatten()
  // raises.
  metadata->read_from_buffer(MetadataTest::read_bytes(make_image("png")));
  EXPECT_THROW(preview->flatten(), Glib::Error);  // its image is gone
}

TEST_F(PhotoMetadataAccess, SegmentsThatAreNotExif) {
  // The segments are an empty one, one shorter than the six-byte EXIF header, and one with the
  // full header whose big-endian TIFF part stops after six of the eight bytes it needs.
  for (std::vector<uint8_t> segment :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'E', 'x'},
        std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xff, 0xff}}) {
    auto metadata = PhotoMetadata::create();
    // Raising an error and returning normally are both accepted; what counts is that no tags
    // appear afterwards.
    try {
      metadata->read_from_app1_segment(segment);
    } catch (const Glib::Error&) {
    }
    EXPECT_TRUE(metadata->get_all_tags().empty());
    EXPECT_TRUE(metadata->flatten_exif(false).empty() || metadata->has_exif());
  }
}

}  // namespace
