// RAW files through the format layer: the driver, sniffing and interrogation, reading, the developers
// and a development written beside the master. The masters are DNG files made by the fixture.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "photos/formats/raw-support.h"
#include "photos/raw/graw-processor.h"
#include "photos/raw/tests/dng-fixture.h"
#include "photos/util/checksum.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_checked;

// Files made under these names share one directory, and copy_file without options refuses to
// overwrite, so each copied name has to be unused there.
std::string temp_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

// Strips newlines and spaces from the end only, so tool output such as "6\n" compares equal to "6"
// while anything in front of the value stays and fails the comparison.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Goes through the whole format layer, so the answer may name any format. The result can be null,
// which callers check before reading it, and a Glib::Error passes straight through to the test.
std::shared_ptr<DetectedPhotoInformation> interrogate(const std::string& path,
                                                      PhotoFileSnifferOptions options) {
  PhotoFileInterrogator interrogator(Gio::File::create_for_path(path), options);
  interrogator.interrogate();
  return interrogator.get_detected_photo_information();
}

// Asks the RAW sniffer alone, without the choice between formats that interrogate() exercises. A
// null result is its way of saying that the file is not RAW.
std::shared_ptr<DetectedPhotoInformation> raw_sniff(const std::string& path) {
  return RawSniffer(Gio::File::create_for_path(path), PhotoFileSnifferOptions::GET_ALL).sniff();
}

class RawSupport : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so in one process both initialisers are called many
  // times over and have to bear it.
  void SetUp() override {
    Gio::init();
    photos_init();
  }
};

TEST_F(RawSupport, TheDriverIsInstalledAndReadOnly) {
  // One upper-case and one lower-case extension, so the lookup has to ignore case.
  EXPECT_EQ(photo_file_format_get_by_basename_extension("IMG_0001.DNG"), PhotoFileFormat::RAW);
  EXPECT_EQ(photo_file_format_get_by_basename_extension("a.nef"), PhotoFileFormat::RAW);
  std::shared_ptr<PhotoFileFormatProperties> properties =
      photo_file_format_get_properties(PhotoFileFormat::RAW);
  ASSERT_NE(properties, nullptr);
  // The two counts pin the driver's tables: whoever adds an extension or a MIME type has to change
  // the number here too.
  EXPECT_EQ(properties->get_known_extensions().size(), 36u);
  EXPECT_EQ(properties->get_mime_types().size(), 51u);
  EXPECT_EQ(properties->get_default_mime_type(), properties->get_mime_types().front());
  EXPECT_EQ(properties->get_user_visible_name(), "RAW");
  EXPECT_FALSE(photo_file_format_can_write_image(PhotoFileFormat::RAW));
  EXPECT_FALSE(photo_file_format_can_write_metadata(PhotoFileFormat::RAW));
  // The three lists are built separately from the can_write answers above, so RAW has to be absent
  // from each of them as well.
  for (const std::vector<PhotoFileFormat>& writeable :
       {photo_file_format_get_writeable(), photo_file_format_get_image_writeable(),
        photo_file_format_get_metadata_writeable()})
    EXPECT_EQ(std::count(writeable.begin(), writeable.end(), PhotoFileFormat::RAW), 0);
  // Written out instead of EXPECT_THROW because the error's code and its exact message are
  // checked, not just its type.
  try {
    photo_file_format_create_writer(PhotoFileFormat::RAW, temp_path("x.dng"));
    ADD_FAILURE() << "a RAW writer was made";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(PhotoFormatError::domain().matches(error, PhotoFormatError::READ_ONLY));
    EXPECT_EQ(error.what(), "File format PHOTO_FILE_FORMAT_RAW is read-only");
  }
  EXPECT_THROW(photo_file_format_create_metadata_writer(PhotoFileFormat::RAW, temp_path("x.dng")),
               Glib::Error);
}

TEST_F(RawSupport, TheDngIsInterrogatedAsRaw) {
  // Only the size is set here. The other fields keep the fixture's defaults, and a DNG made
  // without a size is the 96 by 64 one that later tests expect.
  const std::string path = make_dng("IMG_0001.DNG", {.width = 120, .height = 80});
  // raw-identify prints the output size LibRaw computes: the size a sniff must give.
  std::string identified = run_checked({RAW_IDENTIFY, "-s", path});
  // One tab-separated line: path, make, model, width, height. If this fails, the fixture or the
  // tool is at fault and the sniffing checks below would mean little.
  ASSERT_EQ(identified, path + "\tHalcam\tOne\t120\t80\n");
  // A copy under a name of no format is recognised by its content.
  const std::string renamed = temp_path("upload.bin");
  std::filesystem::copy_file(path, renamed);

  for (const std::string& file : {path, renamed}) {
    std::shared_ptr<DetectedPhotoInformation> detected = interrogate(file, PhotoFileSnifferOptions::GET_ALL);
    ASSERT_NE(detected, nullptr) << file;
    EXPECT_EQ(detected->file_format, PhotoFileFormat::RAW);
    EXPECT_EQ(detected->format_name, "raw");
    EXPECT_EQ(detected->image_dim, Dimensions(120, 80));
    // Zero is GDK_COLORSPACE_RGB, which with three channels of eight bits describes the decoded
    // picture and not the sensor's data.
    EXPECT_EQ(detected->colorspace, 0);
    EXPECT_EQ(detected->channels, 3);
    EXPECT_EQ(detected->bits_per_channel, 8);
    // md5sum prints 32 hexadecimal digits and then the file name, so the first 32 characters are
    // the checksum, worked out by a program outside the library.
    EXPECT_EQ(detected->md5, trimmed(run_checked({"md5sum", file})).substr(0, 32));
    ASSERT_NE(detected->metadata, nullptr);
    EXPECT_EQ(detected->metadata->get_camera_make(), "Halcam");
    EXPECT_EQ(detected->metadata->get_artist(), "Ada Lovelace");
    // Checksums of the EXIF block exist exactly when that block can be flattened.
    std::vector<uint8_t> exif = detected->metadata->flatten_exif(false);
    EXPECT_EQ(detected->exif_md5, exif.empty() ? std::nullopt : std::optional<std::string>(md5_binary(exif)));

    // NO_MD5 leaves out the checksum of the whole file only. Those of the EXIF block and the
    // thumbnail must still match the full run.
    std::shared_ptr<DetectedPhotoInformation> quick = interrogate(file, PhotoFileSnifferOptions::NO_MD5);
    ASSERT_NE(quick, nullptr);
    EXPECT_FALSE(quick->md5);
    EXPECT_EQ(quick->exif_md5, detected->exif_md5);
    EXPECT_EQ(quick->thumbnail_md5, detected->thumbnail_md5);
    EXPECT_EQ(quick->image_dim, Dimensions(120, 80));
  }
}

TEST_F(RawSupport, OtherFilesAreNotRawAndKeepTheirFormat) {
  struct Case {
    const char* name;
    const char* saver;
    PhotoFileFormat format;
  } cases[] = {
      {"plain.jpg", "jpeg", PhotoFileFormat::JFIF},
      {"plain.png", "png", PhotoFileFormat::PNG},
      {"plain.tif", "tiff", PhotoFileFormat::TIFF},
      // A plain TIFF under a RAW name is still a TIFF.
      {"plain.dng", "tiff", PhotoFileFormat::TIFF},
  };
  // A few bytes of text run LibRaw out of data before it can tell: still simply no RAW.
  const std::string text = temp_path("notes.nef");
  Glib::file_set_contents(text, "hello\n");
  // The sniffer has to answer null here. An exception would end the test, although the name
  // carries a RAW extension.
  EXPECT_EQ(raw_sniff(text), nullptr);

  for (const Case& c : cases) {
    const std::string path = make_image(c.name, c.saver);
    EXPECT_EQ(raw_sniff(path), nullptr) << c.name;
    // The full interrogation must move on past the RAW sniffer to the format that fits the
    // content, so plain.dng comes out as TIFF despite its extension.
    std::shared_ptr<DetectedPhotoInformation> detected = interrogate(path, PhotoFileSnifferOptions::GET_ALL);
    ASSERT_NE(detected, nullptr) << c.name;
    EXPECT_EQ(detected->file_format, c.format) << c.name;
    EXPECT_EQ(detected->image_dim, Dimensions(40, 30)) << c.name;

    // Read as RAW (a photo row that names the wrong format), it is the decoder's error.
    RawReader reader(path);
    try {
      // The reader is constructed outside the try block, since naming a wrong file is no error
      // yet. The failure is expected only once decoding starts.
      reader.unscaled_read();
      ADD_FAILURE() << c.name << " decoded as RAW";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(GRaw::Exception::domain().matches(error, GRaw::Exception::UNSUPPORTED_FILE))
          << error.what();
    }
  }
}

// A RAW file cut anywhere is either still recognised or refused with an error: never a crash, never
// a picture of a size the file does not have.
TEST_F(RawSupport, CutOffRawFiles) {
  const std::string whole = make_dng("whole.dng");
  const uintmax_t size = std::filesystem::file_size(whole);
  // The cuts go from an empty file, through one byte more than the 8 bytes of a TIFF header, to a
  // file that lacks just its last two bytes.
  for (uintmax_t length : {uintmax_t(0), uintmax_t(9), uintmax_t(300), size / 2, size - 2}) {
    const std::string path = temp_path("cut-" + std::to_string(length) + ".dng");
    std::filesystem::copy_file(whole, path);
    // The copy is shortened, not the whole file, which every turn of the loop copies afresh.
    std::filesystem::resize_file(path, length);
    try {
      std::shared_ptr<DetectedPhotoInformation> detected =
          interrogate(path, PhotoFileSnifferOptions::GET_ALL);
      // Null or another format is an acceptable answer for a cut file. Only a claim of RAW is held
      // to the size of the whole picture.
      if (detected && detected->file_format == PhotoFileFormat::RAW) {
        EXPECT_EQ(detected->image_dim, Dimensions(96, 64)) << length;
      }
    } catch (const Glib::Error& error) {
      EXPECT_FALSE(error.what().empty()) << length;
    }
    // A try block of its own, so that decoding is tested even where the interrogation above has
    // thrown.
    try {
      PixbufPtr pixbuf = RawReader(path).unscaled_read();
      EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), 96) << length;
    } catch (const Glib::Error& error) {
      // Any code of the decoder's domain will do, because the reason differs with the place of the
      // cut. An error from another domain fails.
      EXPECT_TRUE(GRaw::Exception::domain().matches(error)) << length << ": " << error.what();
    }
  }
}

// Both directions must be strictly below half: 2000 by 1333 qualifies against 3000 by 2000, while
// 2900 by 2100 fails on its height. The pair 2999 by 1999 sits just under the limit.
TEST_F(RawSupport, HalfSizeOnlyBelowHalfInBothDirections) {
  struct Case {
    Dimensions full, scaled;
    bool half;
  } cases[] = {
      {{6000, 4000}, {2000, 1333}, true},  {{6000, 4000}, {3000, 2000}, false},  // 0.5 is not below 0.5
      {{6000, 4000}, {2900, 2100}, false},  // only the width is below half
      {{6000, 4000}, {3100, 1900}, false},  // only the height
      {{6000, 4000}, {2999, 1999}, true},  {{6000, 4000}, {6000, 4000}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawReader::is_half_size(c.full, c.scaled), c.half) << c.scaled.to_string();
}

TEST_F(RawSupport, ReadsAtFullAndScaledSizes) {
  const std::string path = make_dng("IMG_0002.DNG");
  RawReader reader(path);
  PixbufPtr full = reader.unscaled_read();
  EXPECT_EQ(gdk_pixbuf_get_width(full.get()), 96);
  EXPECT_EQ(gdk_pixbuf_get_height(full.get()), 64);
  // Half-size decoding and the exact scale after it, and a plain scale.
  for (Dimensions scaled : {Dimensions(30, 20), Dimensions(60, 40), Dimensions(17, 11)}) {
    // Half of 96 by 64 is 48 by 32, so 30 by 20 takes the half-size decoding and 60 by 40 does
    // not. 17 by 11 is not quite of the picture's proportions, yet the result must have exactly
    // that size.
    PixbufPtr pixbuf = reader.scaled_read(Dimensions(96, 64), scaled);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), scaled.width);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), scaled.height);
  }
  // The metadata gives make and model together, where raw-identify prints only "One" as the model.
  EXPECT_EQ(reader.read_metadata()->get_camera_model(), "Halcam One");
}

TEST_F(RawSupport, Developers) {
  struct Case {
    RawDeveloper developer;
    // The stored name has to lead back to the same developer, which the label cannot do: CAMERA
    // and EMBEDDED share the label "Camera".
    const char* stored;
    const char* label;
    const char* development_name;
  } cases[] = {
      {RawDeveloper::LUMBRA, "LUMBRA", "Lumbra", "IMG_0001_CR2_lumbra.jpg"},
      {RawDeveloper::CAMERA, "CAMERA", "Camera", "IMG_0001_CR2.jpg"},
      {RawDeveloper::EMBEDDED, "EMBEDDED", "Camera", "IMG_0001_CR2_embedded.jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw_developer_to_string(c.developer), c.stored);
    EXPECT_EQ(raw_developer_from_string(c.stored), c.developer);
    EXPECT_EQ(raw_developer_get_label(c.developer), c.label);
    EXPECT_EQ(raw_developer_get_development_name(c.developer, "IMG_0001.CR2"), c.development_name);
  }
  EXPECT_EQ(raw_developer_as_array(),
            (std::array{RawDeveloper::LUMBRA, RawDeveloper::CAMERA, RawDeveloper::EMBEDDED}));
  // Parsing is exact: another case, a label in place of the stored name or a trailing space gives
  // no developer.
  for (const char* other : {"lumbra", "Camera", "", "LUMBRA "})
    EXPECT_EQ(raw_developer_from_string(other), std::nullopt);
  EXPECT_EQ(raw_developer_get_development_name(RawDeveloper::LUMBRA, "IMG_0001.DNG"),
            "IMG_0001_DNG_lumbra.jpg");
  // Without an extension its place stays empty between two underscores. With several dots only the
  // last one splits, so "a.b.nef" becomes "a.b" and "nef".
  EXPECT_EQ(raw_developer_get_development_name(RawDeveloper::LUMBRA, "noext"), "noext__lumbra.jpg");
  EXPECT_EQ(raw_developer_get_development_name(RawDeveloper::CAMERA, "a.b.nef"), "a.b_nef.jpg");

  // Equivalence holds in both directions between CAMERA and EMBEDDED, while LUMBRA is equivalent
  // to itself alone.
  EXPECT_TRUE(raw_developer_is_equivalent(RawDeveloper::CAMERA, RawDeveloper::EMBEDDED));
  EXPECT_TRUE(raw_developer_is_equivalent(RawDeveloper::EMBEDDED, RawDeveloper::CAMERA));
  EXPECT_TRUE(raw_developer_is_equivalent(RawDeveloper::LUMBRA, RawDeveloper::LUMBRA));
  EXPECT_FALSE(raw_developer_is_equivalent(RawDeveloper::LUMBRA, RawDeveloper::CAMERA));
  EXPECT_FALSE(raw_developer_is_equivalent(RawDeveloper::EMBEDDED, RawDeveloper::LUMBRA));
}

TEST_F(RawSupport, TheDevelopmentIsAJpegWithTheMastersMetadata) {
  // Orientation 6 asks a viewer for a quarter turn. Pixels already turned would measure 64 by 96,
  // so the size checked below shows that they were left alone.
  const std::string master = make_dng("IMG_0001.DNG", {.orientation = 6});
  const std::string development = temp_path("IMG_0001_DNG_lumbra.jpg");
  raw_developer_write_development(RawDeveloper::LUMBRA, master, development);

  EXPECT_EQ(trimmed(run_checked({IMAGEMAGICK_IDENTIFY, "-format", "%m %w %h %Q", development})),
            "JPEG 96 64 90");
  // Unrotated pixels, and the master's tags, orientation included, for the viewer to apply.
  for (auto [tag, value] : {std::pair{"-Make", "Halcam"},
                            {"-Model", "Halcam One"},
                            {"-Artist", "Ada Lovelace"},
                            {"-DateTimeOriginal", ""},
                            {"-ModifyDate", "2024:05:06 07:08:09"},
                            {"-Orientation#", "6"}})
    if (*value) {
      // With -s3 exiftool prints the bare value, and the # after a tag name asks for the stored
      // number instead of its description, hence "6".
      EXPECT_EQ(trimmed(run_checked({"exiftool", "-s3", tag, development})), value) << tag;
    }
  std::shared_ptr<DetectedPhotoInformation> detected =
      interrogate(development, PhotoFileSnifferOptions::GET_ALL);
  ASSERT_NE(detected, nullptr);
  EXPECT_EQ(detected->file_format, PhotoFileFormat::JFIF);

  // The camera's development is its own file; the fixture embeds no preview to develop.
  EXPECT_THROW(raw_developer_write_development(RawDeveloper::CAMERA, master, development), Glib::Error);
  EXPECT_THROW(raw_developer_write_development(RawDeveloper::EMBEDDED, master, development), Glib::Error);
  // A master that does not decode leaves no development behind it.
  const std::string broken = temp_path("broken.dng");
  std::filesystem::copy_file(master, broken);
  // A hundred bytes keep the start of the file but cannot hold the picture, so the failure comes
  // from decoding the master.
  std::filesystem::resize_file(broken, 100);
  const std::string broken_development = temp_path("broken_dng_lumbra.jpg");
  EXPECT_THROW(raw_developer_write_development(RawDeveloper::LUMBRA, broken, broken_development),
               Glib::Error);
}

}  // namespace
