#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "photos/formats/jfif-support.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/formats/lossless-formats.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/formats/png-reduced-reader.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/metadata/photo-metadata.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_checked;

std::string temp_path(const std::string& name) { return Halcyra::Test::temp_dir() + "/" + name; }

PixbufPtr gradient(int width, int height) {
  PixbufPtr pixbuf = PixbufPtr::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      p[0] = static_cast<guchar>(x * 255 / width), p[1] = static_cast<guchar>(y * 255 / height), p[2] = 128;
    }
  return pixbuf;
}

class Adapters : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    photos_init();
  }
};

TEST_F(Adapters, PathsAndFiles) {
  std::string path = temp_path("a.jpg");
  auto reader = photo_file_format_create_reader(PhotoFileFormat::JFIF, path);
  EXPECT_FALSE(reader->file_exists());
  JfifWriter(path).write(gradient(20, 10).get(), JpegQuality::HIGH);
  EXPECT_TRUE(reader->file_exists());
  std::string link = temp_path("link.jpg");
  std::filesystem::create_symlink(path, link);
  EXPECT_TRUE(JfifReader(link).file_exists());
  EXPECT_FALSE(JfifReader(Halcyra::Test::temp_dir()).file_exists());
  EXPECT_EQ(reader->get_file(), reader->get_file());
  EXPECT_EQ(reader->get_filepath(), path);

  auto writer = reader->create_writer();
  EXPECT_NE(std::dynamic_pointer_cast<JfifWriter>(writer), nullptr);
  EXPECT_EQ(writer->get_filepath(), path);
  EXPECT_EQ(writer->create_reader()->get_file_format(), PhotoFileFormat::JFIF);

  PixbufPtr same = reader->scaled_read(Dimensions(20, 10), Dimensions(20, 10));
  EXPECT_EQ(Dimensions::for_pixbuf(same.get()), Dimensions(20, 10));
  PixbufPtr distorted = reader->scaled_read(Dimensions(20, 10), Dimensions(7, 13));
  EXPECT_EQ(Dimensions::for_pixbuf(distorted.get()), Dimensions(7, 13));
  EXPECT_THROW(JfifReader(temp_path("missing.jpg")).unscaled_read(), Glib::Error);
}

TEST_F(Adapters, JpegQualityReadsBack) {
  PixbufPtr pixbuf = gradient(64, 48);
  for (JpegQuality quality : jpeg_quality_get_all()) {
    std::string path = temp_path("q" + jpeg_quality_get_pct_text(quality) + ".jpg");
    photo_file_format_create_writer(PhotoFileFormat::JFIF, path)->write(pixbuf.get(), quality);
    EXPECT_EQ(run_checked({IMAGEMAGICK_IDENTIFY, "-format", "%Q", path}), jpeg_quality_get_pct_text(quality));
  }
}

TEST_F(Adapters, LosslessSaversAndMetadata) {
  PixbufPtr pixbuf = gradient(30, 20);
  struct Case {
    PhotoFileFormat format;
    const char* name;
    bool keeps_metadata;
  } cases[] = {{PhotoFileFormat::PNG, "out.png", true},
               {PhotoFileFormat::TIFF, "out.tif", true},
               {PhotoFileFormat::BMP, "out.bmp", false}};
  for (const Case& c : cases) {
    std::string path = temp_path(c.name);
    auto writer = photo_file_format_create_writer(c.format, path);
    writer->write(pixbuf.get(), JpegQuality::LOW);
    PixbufPtr back = writer->create_reader()->unscaled_read();
    EXPECT_EQ(Dimensions::for_pixbuf(back.get()), Dimensions(30, 20)) << c.name;

    auto metadata = PhotoMetadata::create();
    metadata->set_string("Xmp.dc.title", "Kept");
    std::string before = run_checked({"md5sum", path});
    photo_file_format_create_metadata_writer(c.format, path)->write_metadata(*metadata);
    if (c.keeps_metadata)
      EXPECT_EQ(run_checked({"exiftool", "-s3", "-XMP-dc:Title", path}), "Kept\n") << c.name;
    else
      EXPECT_EQ(run_checked({"md5sum", path}), before);
  }
  EXPECT_NE(run_checked({IMAGEMAGICK_IDENTIFY, "-format", "%C", temp_path("out.tif")}), "None");
}

TEST_F(Adapters, HugeImagesBecomeThumbnailsThroughAnIntermediateSize) {
  std::string path = temp_path("wide.png");
  photo_file_format_create_writer(PhotoFileFormat::PNG, path)
      ->write(gradient(10000, 100).get(), JpegQuality::LOW);
  auto reader = photo_file_format_create_reader(PhotoFileFormat::PNG, path);
  for (Dimensions wanted : {Dimensions(99, 4), Dimensions(300, 3), Dimensions(150, 120)}) {
    PixbufPtr scaled = reader->scaled_read(Dimensions(10000, 100), wanted);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(Dimensions::for_pixbuf(scaled.get()), wanted);
  }
}

// PNG files written here chunk by chunk, for sizes that ImageMagick's policy refuses to make: 8-bit
// grey whose first row is a left-to-right grey ramp and whose later rows repeat it (filter "up", all
// differences 0), so even a huge one compresses to little and is quick to write. `data`, when given,
// is the compressed image data instead.
class PngFile {
 public:
  static std::string write(const std::string& name, uint32_t width, uint32_t height,
                           const std::optional<std::string>& data = std::nullopt) {
    std::string path = temp_path(name);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    png += chunk("IHDR", header);
    png += chunk("IDAT", data ? *data : ramp(width, height));
    png += chunk("IEND", "");
    std::ofstream(path, std::ios::binary) << png;
    return path;
  }

 private:
  static std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  }
  static std::string chunk(const char* type, const std::string& body) {
    std::string typed = std::string(type) + body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return be32(static_cast<uint32_t>(body.size())) + typed + be32(static_cast<uint32_t>(crc));
  }
  static std::string ramp(uint32_t width, uint32_t height) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::string first(1 + size_t(width), '\0'), later(1 + size_t(width), '\0');
    for (uint32_t x = 0; x < width; ++x) first[1 + x] = static_cast<char>(x * 255ull / (width - 1));
    later[0] = 2;  // "up": each byte the one above
    std::string out;
    std::vector<Bytef> buffer(1 << 16);
    for (uint32_t y = 0; y < height; ++y) {
      const std::string& row = y == 0 ? first : later;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
      z.avail_in = static_cast<uInt>(row.size());
      int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
      do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        deflate(&z, flush);
        out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
      } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    return out;
  }
};

// The peak memory of this process so far, in MB.
long peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// What one call costs: seconds and the rise of the process's peak memory in MB.
struct Cost {
  double seconds;
  long peak_rise_mb;
};
Cost cost_of(const std::function<void()>& call) {
  long peak = peak_mb();
  auto start = std::chrono::steady_clock::now();
  call();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), peak_mb() - peak};
}

// A few bytes that declare a frame of 65535 × 65535 pixels (12 GB decoded) are refused before any
// decoding, by every read and by the sniffer, quickly, with an error that names the file.
TEST_F(Adapters, ImagesBeyondTheDecodableSizeAreRefusedBeforeDecoding) {
  std::string tiny_data = std::string("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
  std::string path = PngFile::write("bomb.png", 65535, 65535, tiny_data);
  ASSERT_LT(std::filesystem::file_size(path), 100u);
  ASSERT_EQ(run_checked({"vipsheader", path}).substr(0, path.size() + 13), path + ": 65535x65535");

  auto reader = photo_file_format_create_reader(PhotoFileFormat::PNG, path);
  const std::function<void()> reads[] = {
      [&] { reader->unscaled_read(); },
      [&] { reader->scaled_read(Dimensions(65535, 65535), Dimensions(360, 360)); },
      [&] { reader->scaled_read(Dimensions(65535, 65535), Dimensions(90, 90)); },
      [&] {
        PhotoFileInterrogator interrogator(Gio::File::create_for_path(path), PhotoFileSnifferOptions::GET_ALL);
        interrogator.interrogate();
      },
  };
  int n = 0;
  for (const auto& read : reads) {
    SCOPED_TRACE(n++);
    Cost cost = cost_of([&] {
      try {
        read();
        ADD_FAILURE() << "read";
      } catch (const Glib::Error& error) {
        EXPECT_TRUE(error.matches(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY)) << error.what();
        EXPECT_EQ(error.what(), path + " declares 65535 × 65535 pixels, more than can be decoded");
      }
    });
    EXPECT_LT(cost.seconds, 1.0);
    EXPECT_LT(cost.peak_rise_mb, 100);
  }
}

// A PNG of 20000 × 20000 (1.2 GB decoded to RGB) still becomes a thumbnail, decoded row by row into it.
TEST_F(Adapters, AHugePngThumbnailsWithoutItsFullFrame) {
  std::string path = PngFile::write("huge.png", 20000, 20000);
  ASSERT_EQ(run_checked({"vipsheader", path}).substr(0, path.size() + 13), path + ": 20000x20000");
  auto reader = photo_file_format_create_reader(PhotoFileFormat::PNG, path);
  PixbufPtr thumbnail;
  Cost cost = cost_of([&] { thumbnail = reader->scaled_read(Dimensions(20000, 20000), Dimensions(360, 360)); });
  EXPECT_LT(cost.peak_rise_mb, 100);
  ASSERT_TRUE(thumbnail);
  ASSERT_EQ(Dimensions::for_pixbuf(thumbnail.get()), Dimensions(360, 360));
  const guchar* pixels = gdk_pixbuf_get_pixels(thumbnail.get());
  int stride = gdk_pixbuf_get_rowstride(thumbnail.get());
  int channels = gdk_pixbuf_get_n_channels(thumbnail.get());
  EXPECT_LE(pixels[0], 2);
  EXPECT_GE(pixels[359 * channels], 253);
  for (int x = 1; x < 360; ++x) {
    const guchar* top = pixels + x * channels;
    const guchar* bottom = pixels + 359 * stride + x * channels;
    ASSERT_GE(top[0], top[-channels]) << x;
    ASSERT_EQ(top[0], bottom[0]) << x;
    ASSERT_EQ(top[0], top[2]) << x;
    ASSERT_NEAR(top[0], (x + 0.5) * 255 / 360, 2) << x;
  }
}

// The row-by-row reader averages what each output pixel covers, weighting colours by their alpha so
// that a transparent neighbour does not bleed in; interlaced files and enlargements are left to the
// image loader, and a damaged file is an error naming it.
TEST_F(Adapters, PngsReducedRowByRowAverageWhatEachPixelCovers) {
  std::string halves = temp_path("halves.png");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "20x10", "xc:rgba(255,0,0,1)", "-size", "20x10", "xc:rgba(0,0,255,0)",
               "+append", "PNG32:" + halves});
  std::optional<PixbufPtr> two = png_read_reduced(halves, Dimensions(2, 1));
  ASSERT_TRUE(two && *two);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(two->get()));
  const guchar* p = gdk_pixbuf_get_pixels(two->get());
  EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{255, 0, 0, 255, 0, 0, 0, 0}));
  std::optional<PixbufPtr> one = png_read_reduced(halves, Dimensions(1, 1));
  ASSERT_TRUE(one && *one);
  p = gdk_pixbuf_get_pixels(one->get());
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{255, 0, 0, 127}));

  EXPECT_FALSE(png_read_reduced(halves, Dimensions(41, 10)));
  std::string interlaced = temp_path("interlaced.png");
  run_checked({IMAGEMAGICK_CONVERT, halves, "-interlace", "PNG", interlaced});
  EXPECT_FALSE(png_read_reduced(interlaced, Dimensions(2, 1)));

  std::vector<char> bytes(std::filesystem::file_size(halves) / 2);
  std::ifstream(halves, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::string cut = temp_path("cut.png");
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  try {
    png_read_reduced(cut, Dimensions(2, 1));
    ADD_FAILURE() << "a file cut in half was decoded";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(error.matches(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE));
    EXPECT_TRUE(error.what().raw().starts_with("Unable to decode PNG " + cut + ": ")) << error.what();
  }
}

// A file cut short reads as corrupt through both reads, where the image loader would fill the rest
// with grey; one whose image data ends at its marker reads, whatever follows the marker, and so does
// one whose image data is whole but whose end marker or last chunk is missing, as it is.
TEST_F(Adapters, ImagesCutShortAreCorruptForBothReads) {
  const std::string jpeg = temp_path("whole.jpg"), progressive = temp_path("progressive.jpg"),
                    png = temp_path("whole.png");
  run_checked(
      {IMAGEMAGICK_CONVERT, "-size", "320x240", "plasma:fractal", "-seed", "5", "-quality", "90", jpeg});
  run_checked({IMAGEMAGICK_CONVERT, jpeg, "-interlace", "JPEG", progressive});
  run_checked({IMAGEMAGICK_CONVERT, jpeg, png});
  // An embedded thumbnail brings an end-of-image marker of its own inside the metadata.
  const std::string with_thumbnail = temp_path("thumbnailed.jpg");
  run_checked({"sh", "-c",
               std::string(IMAGEMAGICK_CONVERT) + " " + jpeg + " -resize 64x48 " + temp_path("t.jpg") +
                   " && exiftool -q -o " + with_thumbnail + " '-ThumbnailImage<=" + temp_path("t.jpg") +
                   "' " + jpeg});
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto write = [](const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
  };
  const std::string thumbnailed = bytes(with_thumbnail);
  const size_t after_thumbnail = thumbnailed.find("\xff\xd9") + 2;
  ASSERT_LT(after_thumbnail, thumbnailed.size() / 2);
  struct Case {
    const char* what;
    std::string path;
    PhotoFileFormat format;
    bool complete;
  };
  // Where the data of the PNG's last image data chunk ends, before its checksum.
  const std::string png_bytes = bytes(png);
  const size_t last_data = png_bytes.rfind("IDAT") - 4;
  const size_t last_data_end = last_data + 8 +
                               (size_t(uint8_t(png_bytes[last_data])) << 24 | size_t(uint8_t(png_bytes[last_data + 1])) << 16 |
                                size_t(uint8_t(png_bytes[last_data + 2])) << 8 | size_t(uint8_t(png_bytes[last_data + 3])));
  ASSERT_LT(last_data_end + 4, png_bytes.size() - 12);
  const Case cases[] = {
      {"a whole JPEG", jpeg, PhotoFileFormat::JFIF, true},
      {"a JPEG with bytes after its end", write(temp_path("trailer.jpg"), bytes(jpeg) + "trailer"),
       PhotoFileFormat::JFIF, true},
      {"a whole progressive JPEG", progressive, PhotoFileFormat::JFIF, true},
      {"a JPEG's first 1000 bytes", write(temp_path("cut.jpg"), bytes(jpeg).substr(0, 1000)),
       PhotoFileFormat::JFIF, false},
      {"a progressive JPEG cut in half",
       write(temp_path("cut-p.jpg"), bytes(progressive).substr(0, bytes(progressive).size() / 2)),
       PhotoFileFormat::JFIF, false},
      {"a JPEG cut just past its thumbnail",
       write(temp_path("cut-t.jpg"), thumbnailed.substr(0, after_thumbnail + 10)), PhotoFileFormat::JFIF,
       false},
      {"a whole PNG", png, PhotoFileFormat::PNG, true},
      {"a PNG's first 300 bytes", write(temp_path("cut.png"), bytes(png).substr(0, 300)),
       PhotoFileFormat::PNG, false},
      {"a PNG without its last chunk",
       write(temp_path("no-end.png"), bytes(png).substr(0, bytes(png).size() - 12)), PhotoFileFormat::PNG,
       true},
      {"a PNG cut inside its last image data",
       write(temp_path("cut-end.png"), bytes(png).substr(0, last_data_end - 20)), PhotoFileFormat::PNG, false},
      {"a PNG cut after its image data", write(temp_path("cut-after.png"), bytes(png).substr(0, last_data_end + 4)),
       PhotoFileFormat::PNG, true},
      {"a JPEG without its end marker", write(temp_path("no-end.jpg"), bytes(jpeg).substr(0, bytes(jpeg).size() - 2)),
       PhotoFileFormat::JFIF, true},
      {"a progressive JPEG without its end marker",
       write(temp_path("no-end-p.jpg"), bytes(progressive).substr(0, bytes(progressive).size() - 2)),
       PhotoFileFormat::JFIF, true},
      {"a JPEG cut inside the scan's last rows",
       write(temp_path("cut-end.jpg"), bytes(jpeg).substr(0, bytes(jpeg).size() - 300)), PhotoFileFormat::JFIF,
       false},
  };
  // Read whole, a file without its end has the whole file's pixels; one that does not read is named
  // with the reader's error.
  const auto pixels = [](PhotoFileFormat format, const std::string& path) {
    try {
      PixbufPtr read = photo_file_format_create_reader(format, path)->unscaled_read();
      return std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(read.get())),
                         gdk_pixbuf_get_byte_length(read.get()));
    } catch (const Glib::Error& error) {
      ADD_FAILURE() << path << " did not read: " << error.what();
      return std::string();
    }
  };
  EXPECT_TRUE(pixels(PhotoFileFormat::PNG, temp_path("no-end.png")) == pixels(PhotoFileFormat::PNG, png));
  EXPECT_TRUE(pixels(PhotoFileFormat::JFIF, temp_path("no-end.jpg")) == pixels(PhotoFileFormat::JFIF, jpeg));
  EXPECT_TRUE(pixels(PhotoFileFormat::JFIF, temp_path("no-end-p.jpg")) == pixels(PhotoFileFormat::JFIF, progressive));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = photo_file_format_create_reader(c.format, c.path);
    for (bool scaled : {false, true}) {
      try {
        PixbufPtr read = scaled ? reader->scaled_read(Dimensions(320, 240), Dimensions(160, 120))
                                : reader->unscaled_read();
        EXPECT_TRUE(c.complete && read) << (scaled ? "scaled" : "unscaled");
      } catch (const Glib::Error& error) {
        EXPECT_FALSE(c.complete) << error.what();
        EXPECT_TRUE(error.matches(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE)) << error.what();
      }
    }
  }
}

}  // namespace

namespace {

// How far apart two pictures of one size are: the mean of the channels' differences.
double mean_difference(GdkPixbuf* a, GdkPixbuf* b) {
  const int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
  const int na = gdk_pixbuf_get_n_channels(a), nb = gdk_pixbuf_get_n_channels(b);
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(gdk_pixbuf_get_pixels(a)[y * gdk_pixbuf_get_rowstride(a) + x * na + c]) -
                        int(gdk_pixbuf_get_pixels(b)[y * gdk_pixbuf_get_rowstride(b) + x * nb + c]));
  return sum / (double(width) * height * 3);
}

// A JPEG read at a smaller size is the image loader's picture at that size, whatever its colours;
// one read while reads are abandoned, or while its thread's read cancellable is cancelled, ends as
// cancelled, and reads go on once they are no more.
TEST_F(Adapters, AJpegReadSmallerIsTheLoadersPictureAtThatSize) {
  struct Case {
    const char* what;
    const char* type;
    Dimensions size;
  };
  const Case cases[] = {
      {"colour at an eighth and a bit", "TrueColor", {100, 75}},
      {"colour at a half", "TrueColor", {400, 300}},
      {"colour at its own size", "TrueColor", {800, 600}},
      {"colour squeezed, aspect not kept", "TrueColor", {300, 40}},
      {"grey", "Grayscale", {250, 190}},
      {"CMYK", "ColorSeparation", {200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp_path(std::string(c.type) + ".jpg");
    run_checked({IMAGEMAGICK_CONVERT, "-size", "800x600", "plasma:fractal", "-seed", "3", "-type", c.type,
                 "-quality", "90", path});
    GError* error = nullptr;
    PixbufPtr loader = PixbufPtr::adopt(
        gdk_pixbuf_new_from_file_at_scale(path.c_str(), c.size.width, c.size.height, FALSE, &error));
    ASSERT_TRUE(loader) << (error ? error->message : "");
    PixbufPtr ours = JfifReader(path).scaled_read(Dimensions(800, 600), c.size);
    ASSERT_TRUE(ours);
    EXPECT_EQ(Dimensions::for_pixbuf(ours.get()), c.size);
    EXPECT_LT(mean_difference(ours.get(), loader.get()), 2.0);
  }

  const std::string path = temp_path("TrueColor.jpg");
  jpeg_abandon_reads(true);
  try {
    JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75));
    ADD_FAILURE() << "an abandoned read gave a picture";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) << e.what();
  }
  jpeg_abandon_reads(false);
  EXPECT_TRUE(JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75)));

  // A read stopped by its thread's cancellable ends as cancelled too; another thread's, or one not
  // cancelled, stops nothing.
  auto stopped = Gio::Cancellable::create();
  stopped->cancel();
  {
    const JpegReadCancellable scope(Gio::Cancellable::create());
    EXPECT_TRUE(JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75)));
    std::thread other([&] {
      const JpegReadCancellable cancelled(stopped);
      EXPECT_THROW(JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75)), Gio::Error);
    });
    other.join();
    EXPECT_TRUE(JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75)));
    const JpegReadCancellable cancelled(stopped);
    try {
      JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75));
      ADD_FAILURE() << "a stopped read gave a picture";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(e.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) << e.what();
    }
  }
  EXPECT_TRUE(JfifReader(path).scaled_read(Dimensions(800, 600), Dimensions(100, 75)));
}

}  // namespace

// A colour change written again in strips, one thread each, is one baseline JPEG that every reader
// takes whole, with the pixels of the single decoder's path, whatever the sampling and size of the
// source; a source whose end is missing still fails.
TEST_F(Adapters, AColourChangeWrittenInStripsIsTheSingleWritersPicture) {
  PixelTransformer transformer;
  transformer.attach_transformation(ExpansionTransformation::create_from_extrema(20, 230));
  transformer.attach_transformation(ShadowDetailTransformation::create(6.0f));
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto pixels = [](const std::string& path) {
    GError* error = nullptr;
    PixbufPtr read = PixbufPtr::adopt(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (error) {
      ADD_FAILURE() << path << ": " << error->message;
      g_error_free(error);
      return std::string();
    }
    const guchar* data = gdk_pixbuf_read_pixels(read.get());
    return std::string(reinterpret_cast<const char*>(data), gdk_pixbuf_get_byte_length(read.get()));
  };
  struct Case {
    const char* what;
    std::vector<std::string> options;  // of ImageMagick, making the source
    bool in_strips;                    // written with restart markers
  };
  // Heights that are no multiple of a strip or of a row of MCUs, and chroma sampled each way, which
  // the decoder of each strip must pick up at its first row as the whole picture's decoder does.
  const Case cases[] = {
      {"4:2:0, 333 x 700", {"-size", "333x700", "-sampling-factor", "2x2"}, true},
      {"4:2:2, 480 x 515", {"-size", "480x515", "-sampling-factor", "2x1"}, true},
      {"4:4:4, 257 x 1031", {"-size", "257x1031", "-sampling-factor", "1x1"}, true},
      {"progressive, 333 x 700", {"-size", "333x700", "-interlace", "JPEG"}, false},
      {"too short for two strips", {"-size", "640x200"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = temp_path("strips-source.jpg"), single = temp_path("single.jpg"),
                      strips = temp_path("strips.jpg");
    std::vector<std::string> make = {IMAGEMAGICK_CONVERT};
    make.insert(make.end(), c.options.begin(), c.options.end());
    make.insert(make.end(), {"plasma:fractal", "-seed", "7", "-quality", "90", source});
    run_checked(make);
    ASSERT_TRUE(jpeg_transform_stream(source, single, JpegQuality::HIGH, transformer, 1));
    // As many strips as the picture's height allows, and fewer.
    for (int most : {4, 8}) {
      SCOPED_TRACE(most);
      const auto written = jpeg_transform_stream(source, strips, JpegQuality::HIGH, transformer, most);
      ASSERT_TRUE(written);
      const std::string size = c.options[1];
      EXPECT_EQ(Halcyra::Test::run_checked({IMAGEMAGICK_IDENTIFY, "-regard-warnings", "-format", "%wx%h", strips}),
                size);
      EXPECT_EQ(std::to_string(written->width) + "x" + std::to_string(written->height), size);
      EXPECT_EQ(run_checked({"exiftool", "-s3", "-EncodingProcess", strips}), "Baseline DCT, Huffman coding\n");
      EXPECT_EQ(pixels(strips), pixels(single));
      EXPECT_EQ(bytes(strips) != bytes(single), c.in_strips) << "restart markers where the strips are joined";
    }
  }

  const std::string whole = temp_path("whole-strips.jpg"), cut = temp_path("cut-strips.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "333x700", "plasma:fractal", "-seed", "7", "-quality", "90", whole});
  const std::string content = bytes(whole);
  std::ofstream(cut, std::ios::binary) << content.substr(0, content.size() * 3 / 5);
  EXPECT_THROW(jpeg_transform_stream(cut, temp_path("from-cut.jpg"), JpegQuality::HIGH, transformer, 4), Gio::Error);
}

// The metadata written with the pixels is byte for byte what saving it into the file written without
// it would give, through the strips and through the single encoder: EXIF, XMP, IPTC and a comment
// (which the second pass puts between the tables, and readers take anywhere before the scan).
TEST_F(Adapters, MetadataWrittenWithAColourChangeIsWhatASecondPassWouldWrite) {
  PixelTransformer transformer;
  transformer.attach_transformation(ExpansionTransformation::create_from_extrema(20, 230));
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string source = temp_path("tagged.jpg");
  run_checked({IMAGEMAGICK_CONVERT, "-size", "333x700", "plasma:fractal", "-seed", "7", "-quality", "90", source});
  run_checked({"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=T", "-IPTC:Caption-Abstract=C",
               "-IPTC:Keywords=K\u00e9", "-Artist=A", "-Comment=note", "-Orientation#=6", source});
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(Gio::File::create_for_path(source));
  for (int strips : {4, 1}) {
    SCOPED_TRACE(strips);
    const std::string two_passes = temp_path("two-passes.jpg"), one_pass = temp_path("one-pass.jpg");
    ASSERT_TRUE(jpeg_transform_stream(source, two_passes, JpegQuality::HIGH, transformer, strips));
    metadata->write_to_file(Gio::File::create_for_path(two_passes));
    std::optional<Dimensions> asked;
    const JpegSegmentsFor segments = [&](const Dimensions& size) {
      asked = size;
      return jpeg_metadata_segments(*metadata);
    };
    ASSERT_TRUE(jpeg_transform_stream(source, one_pass, JpegQuality::HIGH, transformer, strips, segments));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->width, 333);
    EXPECT_EQ(asked->height, 700);
    // A file's metadata segments in their order, and the rest of it.
    const auto split = [&](const std::string& path) {
      const std::string all = bytes(path);
      std::pair<std::string, std::string> parts{"", all.substr(0, 2)};
      size_t at = 2;
      while (at + 4 <= all.size() && uint8_t(all[at + 1]) != 0xDA) {
        const uint8_t marker = uint8_t(all[at + 1]);
        const size_t length = size_t(uint8_t(all[at + 2])) << 8 | uint8_t(all[at + 3]);
        ((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE ? parts.first : parts.second) += all.substr(at, 2 + length);
        at += 2 + length;
      }
      parts.second += all.substr(at);
      return parts;
    };
    const auto one = split(one_pass), two = split(two_passes);
    EXPECT_GT(one.first.size(), 100u);
    EXPECT_TRUE(one.first == two.first) << one.first.size() << " bytes of metadata against " << two.first.size();
    EXPECT_TRUE(one.second == two.second) << one.second.size() << " bytes of picture against " << two.second.size();
    EXPECT_EQ(run_checked({"exiftool", "-s3", "-n", "-Title", "-Caption-Abstract", "-Artist", "-Comment", "-Orientation",
                           one_pass}),
              "T\nC\nA\nnote\n6\n");
    EXPECT_EQ(run_checked({IMAGEMAGICK_IDENTIFY, "-regard-warnings", "-format", "%wx%h", one_pass}), "333x700");
  }
}
