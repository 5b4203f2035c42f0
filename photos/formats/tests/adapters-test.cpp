#include <giomm/file.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "photos/formats/jfif-support.h"
#include "photos/formats/lossless-formats.h"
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

}  // namespace
