/*
 * Makes pictures on the spot, mostly with ImageMagick and exiftool, and checks what the sniffer
 * reports about them. A test writes its files into the temp directory and passes them to
 * interrogate(), which runs a PhotoFileInterrogator and hands back its DetectedPhotoInformation.
 * The fields are then held against known sizes or against independent readings by md5sum, exiftool
 * or a full PhotoMetadata read. A null result and a thrown Glib::Error are different outcomes
 * here: the first is a file not recognised as a picture, the second one that could not be read or
 * was refused.
 */
#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "photos/formats/jfif-support.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/util/checksum.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_checked;

std::string temp_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

// Text without a newline comes back whole, and empty text stays empty, which the thumbnail check
// below takes to mean that the tag is absent.
std::string first_line(std::string text) { return text.substr(0, text.find('\n')); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is flushed and closed on return, so a caller can
// interrogate the file straight away.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Errors pass through uncaught, so that callers can expect them. The result is shared and outlives
// the interrogator, which ends with this call.
std::shared_ptr<DetectedPhotoInformation> interrogate(
    const std::string& path, PhotoFileSnifferOptions options = PhotoFileSnifferOptions::GET_ALL) {
  PhotoFileInterrogator interrogator(Gio::File::create_for_path(path), options);
  interrogator.interrogate();
  return interrogator.get_detected_photo_information();
}

class Interrogation : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    photos_init();
  }
};

// The format must come from the content: each file is also copied, byte for byte, under another
// format's extension, and both names must give the same answers.
TEST_F(Interrogation, EveryFormatUnderItsOwnAndAWrongName) {
  std::string thumbnail = temp_path("thumb.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "16x12", "plasma:", "-quality", "60", thumbnail});
  struct Case {
    const char* extension;
    const char* wrong_name;
    PhotoFileFormat format;
    const char* format_name;
    // False for BMP: no tags are put into it, and its EXIF and thumbnail checksums must be absent.
    bool exif;
  } cases[] = {
      {"jpg", "looks-like.png", PhotoFileFormat::JFIF, "jpeg", true},
      {"png", "looks-like.jpg", PhotoFileFormat::PNG, "png", true},
      {"tif", "looks-like.bmp", PhotoFileFormat::TIFF, "tiff", true},
      {"bmp", "looks-like.tif", PhotoFileFormat::BMP, "bmp", false},
  };
  for (const Case& c : cases) {
    std::string path = temp_path(std::string("photo.") + c.extension);
    run_checked({IMAGEMAGICK_CONVERT, "-size", "64x48", "gradient:#102030-#f0e0d0", path});
    // The # makes exiftool take 8 as the raw orientation number, and <= embeds the bytes of the
    // thumbnail file itself, so that file's own MD5 is the one to expect later.
    if (c.exif)
      run_checked({"exiftool", "-q", "-q", "-overwrite_original", "-EXIF:Make=Halcam", "-EXIF:Orientation#=8",
                   "-ThumbnailImage<=" + thumbnail, path});
    std::string wrong = temp_path(c.wrong_name);
    // copy_file() throws when the target exists, so the wrong names must differ from each other
    // and from the photo.* files.
    std::filesystem::copy_file(path, wrong);
    for (const std::string& file : {path, wrong}) {
      std::shared_ptr<DetectedPhotoInformation> detected = interrogate(file);
      ASSERT_NE(detected, nullptr) << file;
      EXPECT_EQ(detected->file_format, c.format) << file;
      EXPECT_EQ(detected->format_name, c.format_name) << file;
      // md5sum prints 32 hex digits, then the file name; only the digits are compared.
      EXPECT_EQ(detected->md5, first_line(run_checked({"md5sum", file})).substr(0, 32)) << file;
      std::string size = run_checked({IMAGEMAGICK_IDENTIFY, "-format", "%w %h", file});
      EXPECT_EQ(detected->image_dim.to_string(), Dimensions(64, 48).to_string());
      EXPECT_EQ(size, "64 48");
      EXPECT_EQ(detected->colorspace, 0);
      // A lower bound, so a picture that carries alpha as a fourth channel passes too.
      EXPECT_GE(detected->channels, 3);
      EXPECT_EQ(detected->bits_per_channel, 8);
      if (c.exif) {
        ASSERT_NE(detected->metadata, nullptr);
        // libexif reads the EXIF block of JPEG files only; the others have none to checksum.
        std::vector<uint8_t> exif = detected->metadata->flatten_exif(false);
        // Without this, a JPEG whose EXIF block came back empty would pass the next check by
        // comparing nothing with nothing.
        if (c.format == PhotoFileFormat::JFIF) {
          ASSERT_FALSE(exif.empty());
        }
        // The expected sum is taken over the block of the very metadata object the sniff returned,
        // so this checks which bytes are summed, not which tags exiftool wrote.
        EXPECT_EQ(detected->exif_md5,
                  exif.empty() ? std::nullopt : std::optional<std::string>(md5_binary(exif)));
        // TIFF has no place for an EXIF thumbnail: exiftool leaves it out, and so must the sniff.
        bool thumbnail_written =
            !first_line(run_checked({"exiftool", "-s3", "-ThumbnailLength", file})).empty();
        // Checks the premise of the next expectation: exiftool prints nothing for a missing tag,
        // so the JPEG and the PNG must show a length and the TIFF none.
        EXPECT_EQ(thumbnail_written, c.format != PhotoFileFormat::TIFF);
        EXPECT_EQ(detected->thumbnail_md5,
                  thumbnail_written ? std::optional<std::string>(
                                          first_line(run_checked({"md5sum", thumbnail})).substr(0, 32))
                                    : std::nullopt);
        // With -n exiftool prints the number instead of a phrase, so the enum's values have to
        // equal the EXIF ones: 8 here.
        EXPECT_EQ(std::to_string(static_cast<int>(detected->metadata->get_orientation())),
                  first_line(run_checked({"exiftool", "-s3", "-n", "-Orientation", file})));
      } else {
        EXPECT_FALSE(detected->exif_md5);
        EXPECT_FALSE(detected->thumbnail_md5);
      }
    }
  }
}

TEST_F(Interrogation, WithoutChecksumsOnlyTheHeaderIsRead) {
  std::string path = temp_path("big.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "800x600", "plasma:", "-quality", "95", path});
  std::shared_ptr<DetectedPhotoInformation> detected = interrogate(path, PhotoFileSnifferOptions::NO_MD5);
  ASSERT_NE(detected, nullptr);
  EXPECT_FALSE(detected->md5);
  EXPECT_FALSE(detected->exif_md5);
  EXPECT_FALSE(detected->thumbnail_md5);
  EXPECT_EQ(detected->file_format, PhotoFileFormat::JFIF);
  EXPECT_EQ(detected->image_dim, Dimensions(800, 600));
  EXPECT_EQ(detected->channels, 3);
  EXPECT_EQ(detected->bits_per_channel, 8);

  // A JPEG cut off after its first rows is still a JPEG of that size.
  std::vector<uint8_t> bytes = read_bytes(path);
  // The frame header stands before the compressed rows, so a third of this file still holds the
  // size.
  bytes.resize(bytes.size() / 3);
  std::string cut = temp_path("cut.jpg");
  write_bytes(cut, bytes);
  detected = interrogate(cut);
  ASSERT_NE(detected, nullptr);
  EXPECT_EQ(detected->image_dim, Dimensions(800, 600));
  // The sum covers the bytes present in the cut file, not those of the picture it came from.
  EXPECT_EQ(detected->md5, md5_binary(bytes));
}

// A JPEG is opened once however much of it is read: its header and metadata come from the segments
// before its first scan, its checksum from the rest through the same descriptor. What it reads is as
// a read of the whole file gives.
TEST_F(Interrogation, AJpegIsOpenedOnce) {
  std::string thumbnail = temp_path("thumb.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "16x12", "plasma:", "-quality", "60", thumbnail});
  std::string path = temp_path("camera.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "640x480", "plasma:", "-quality", "90", path});
  // Tags go into EXIF, XMP and IPTC alike, so that metadata of all three kinds has to be found by
  // the single open.
  run_checked({"exiftool", "-q", "-q", "-overwrite_original", "-EXIF:Make=Halcam", "-EXIF:Orientation#=6",
               "-EXIF:DateTimeOriginal=2026:12:26 10:00:00", "-XMP-dc:Title=Harbour", "-IPTC:Keywords=boats",
               "-ThumbnailImage<=" + thumbnail, path});
  // The reference is read before any watch exists, so its own open is not counted.
  auto whole = PhotoMetadata::create();
  whole->read_from_file(Gio::File::create_for_path(path));
  for (PhotoFileSnifferOptions options : {PhotoFileSnifferOptions::NO_MD5, PhotoFileSnifferOptions::GET_ALL}) {
    const bool sums = options == PhotoFileSnifferOptions::GET_ALL;
    SCOPED_TRACE(sums ? "with checksums" : "without checksums");
    // Non-blocking, so that the loop below ends when the queue is drained instead of waiting for
    // another event. Each round has an instance of its own and starts from no events.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // With the closes: inotify folds an event into the same one unread before it.
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    // Nothing else may open the file between adding the watch and draining it; md5sum, which opens
    // it too, runs only after the watch is closed.
    std::shared_ptr<DetectedPhotoInformation> detected = interrogate(path, options);
    int opens = 0;
    // Aligned because the buffer is read in place as inotify_event records. These vary in size, so
    // the loop steps by the fixed part plus the record's len.
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
      for (char* at = events; at < events + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        if (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) ++opens;
    close(watch);
    EXPECT_EQ(opens, 1);
    ASSERT_NE(detected, nullptr);
    ASSERT_NE(detected->metadata, nullptr);
    EXPECT_EQ(detected->image_dim, Dimensions(640, 480));
    EXPECT_EQ(detected->metadata->get_orientation(), whole->get_orientation());
    EXPECT_EQ(detected->metadata->get_title(), whole->get_title());
    EXPECT_EQ(detected->metadata->get_keywords(), whole->get_keywords());
    EXPECT_EQ(detected->metadata->flatten_exif_preview(), whole->flatten_exif_preview());
    EXPECT_EQ(detected->metadata->flatten_exif(false), whole->flatten_exif(false));
    if (sums) {
      EXPECT_EQ(detected->md5, first_line(run_checked({"md5sum", path})).substr(0, 32));
      EXPECT_EQ(detected->exif_md5, md5_binary(whole->flatten_exif(false)));
    }
  }
}

// A large PNG is sniffed from its chunks: the image loader would allocate and clear its whole frame
// before it tells the layout.
TEST_F(Interrogation, LargePngsAreSniffedWithoutTheirFrame) {
  struct Case {
    const char* what;
    const char* prefix;
    // Also part of the file name, which keeps the two pictures apart.
    int channels;
  };
  for (const Case& c : {Case{"colour", "PNG24:", 3}, Case{"with alpha", "PNG32:", 4}}) {
    SCOPED_TRACE(c.what);
    const std::string path = temp_path(std::string("large-") + std::to_string(c.channels) + ".png");
    // The prefix fixes the channel layout; left to itself, ImageMagick may store a single-colour
    // picture with a palette.
    run_checked({IMAGEMAGICK_CONVERT, "-size", "5000x4000", "xc:teal", std::string(c.prefix) + path});
    rusage before{};
    // ru_maxrss is a peak that does not fall again, so the difference is how far the interrogation
    // raised it. The convert process is not counted under RUSAGE_SELF.
    getrusage(RUSAGE_SELF, &before);
    std::shared_ptr<DetectedPhotoInformation> detected = interrogate(path);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_NE(detected, nullptr);
    EXPECT_EQ(detected->file_format, PhotoFileFormat::PNG);
    EXPECT_EQ(detected->image_dim, Dimensions(5000, 4000));
    EXPECT_EQ(detected->channels, c.channels);
    EXPECT_EQ(detected->bits_per_channel, 8);
    // The file is loaded whole only here, after the second measurement, so its bytes do not count
    // against the limit.
    EXPECT_EQ(detected->md5, md5_binary(read_bytes(path)));
    // The frame alone would be 60 or 80 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 30 * 1024) << "KiB";
  }
}

// Damaged input must end in null or a Glib::Error; where either is acceptable, the test takes
// both, but another exception still fails it.
TEST_F(Interrogation, BrokenAndLyingFiles) {
  std::string text = temp_path("notes.txt");
  write_bytes(text, {'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(interrogate(text), nullptr);

  std::string empty = temp_path("empty.jpg");
  write_bytes(empty, {});
  // Unlike the text file, an empty one raises, whatever its extension.
  EXPECT_THROW(interrogate(empty), Glib::Error);

  std::string lying_png = temp_path("lying.png");
  std::vector<uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // A fixed pattern, the product cut to its low byte, so every run feeds the same data.
  for (int i = 0; i < 70000; ++i) png.push_back(static_cast<uint8_t>(i * 37));
  write_bytes(lying_png, png);
  try {
    EXPECT_EQ(interrogate(lying_png), nullptr);  // the loader never agreed it is a PNG
  } catch (const Glib::Error&) {
    // or it refused the data: the loader's error
  }

  // A PNG header whose checksum is wrong: the loader refuses it while it is fed.
  std::string bad_crc = temp_path("bad-crc.png");
  std::vector<uint8_t> header = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
                                 13,   'I',  'H',  'D',  'R',  0,    0,    0,    16,   0,    0,
                                 0,    16,   8,    2,    0,    0,    0,    0xDE, 0xAD, 0xBE, 0xEF};
  header.resize(4096, 0);
  write_bytes(bad_crc, header);
  EXPECT_THROW(interrogate(bad_crc), Glib::Error);

  // A real JPEG whose frame header claims 65535 x 65535.
  std::string giant = temp_path("giant.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "32x24", "plasma:", giant});
  std::vector<uint8_t> bytes = read_bytes(giant);
  // Starts past the two-byte start marker and looks for the first baseline (C0) or progressive
  // (C2) frame header. The bound keeps the writes up to i + 8 inside the file.
  for (size_t i = 2; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      // After the marker come two bytes of length and one of precision, so height is at i + 5 and
      // i + 6, width at i + 7 and i + 8.
      bytes[i + 5] = bytes[i + 6] = bytes[i + 7] = bytes[i + 8] = 0xFF;
      break;
    }
  write_bytes(giant, bytes);
  try {
    std::shared_ptr<DetectedPhotoInformation> detected = interrogate(giant);
    if (detected) {
      // If the file is accepted, the size must be the claimed one, not the real 32 x 24.
      EXPECT_EQ(detected->image_dim, Dimensions(65535, 65535));
    }
  } catch (const Glib::Error&) {
    // The loader may refuse the size outright: an error, not a crash.
  }

  std::string missing = temp_path("missing.png");
  EXPECT_THROW(interrogate(missing), Glib::Error);
}

}  // namespace
