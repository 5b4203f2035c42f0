// Metadata written into TIFFs of several pages, as the library's metadata writer writes it: every page
// comes through as it was, read back by ImageMagick, libtiff's tiffinfo and exiftool's validation; a
// file whose pages cannot be followed is refused and left as it was.
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "photos/formats/lossless-formats.h"
#include "photos/formats/tests/outside-readers.h"
#include "photos/formats/tiff-pages.h"
#include "photos/metadata/photo-metadata.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::run_checked;
using Halcyra::Test::run_command;
using PhotosTest::expect_read_cleanly;
using PhotosTest::validation_warnings;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each page's pixels as ImageMagick reads them.
std::vector<std::string> pages_of(const std::string& path) {
  std::vector<std::string> pages;
  const std::string count = run_checked({"identify", "-format", "%n\n", path});
  for (int i = 0; i < std::atoi(count.c_str()); ++i)
    pages.push_back(run_checked({"convert", path + "[" + std::to_string(i) + "]", "-depth", "8", "rgba:-"}));
  return pages;
}

class TiffPages : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    photos_init();
    dir = Halcyra::Test::make_temp_subdir("pages");
  }

  // A metadata write as the library's writer makes one: the file's own metadata, a title changed.
  void write_title(const std::string& path) {
    auto writer = photo_file_format_create_metadata_writer(PhotoFileFormat::TIFF, path);
    auto metadata = writer->create_reader()->read_metadata();
    metadata->set_title("Kept", PhotoMetadataSetOption::ALL_DOMAINS);
    writer->write_metadata(*metadata);
  }

  std::string dir;
};

// Three pages, six (more than the metadata library keeps), big-endian, tiled and with a predictor:
// each keeps every page pixel for pixel and reads without a warning it did not have.
TEST_F(TiffPages, MetadataWrittenIntoATiffOfSeveralPagesKeepsEveryPage) {
  const std::vector<std::string> colours = {"xc:red", "xc:lime", "xc:blue"};
  const struct {
    std::string name;
    std::vector<std::string> options;
    int copies;  // of the three pages
  } cases[] = {
      {"three.tif", {"-compress", "lzw"}, 1},
      {"six.tif", {"-compress", "lzw"}, 2},
      {"big-endian.tif", {"-define", "tiff:endian=msb", "-compress", "zip"}, 1},
      {"tiled.tif", {"-define", "tiff:tile-geometry=64x64", "-compress", "lzw"}, 1},
      {"predicted.tif", {"-compress", "lzw", "-define", "tiff:predictor=2"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    std::vector<std::string> make = {"convert", "-size", "300x200"};
    for (int i = 0; i < c.copies; ++i) make.insert(make.end(), colours.begin(), colours.end());
    make.insert(make.end(), {"-depth", "8"});
    make.insert(make.end(), c.options.begin(), c.options.end());
    make.push_back(path);
    run_checked(make);
    const std::vector<std::string> before = pages_of(path);
    ASSERT_EQ(before.size(), size_t(3 * c.copies));
    const std::set<std::string> warnings = validation_warnings(path);

    try {
      write_title(path);
    } catch (const Glib::Error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }

    EXPECT_EQ(run_checked({"exiftool", "-s3", "-XMP-dc:Title", path}), "Kept\n");
    EXPECT_TRUE(pages_of(path) == before) << "the pages changed";
    expect_read_cleanly(path);
    for (const std::string& warning : validation_warnings(path)) EXPECT_TRUE(warnings.count(warning)) << warning;
    ASSERT_TRUE(tiff_layout(path));
    EXPECT_EQ(tiff_layout(path)->big_endian, c.name == "big-endian.tif");
  }
}

uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}
void put_u32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
}

// Pages that lead back to an earlier one, or whose strips lie beyond the file's end, cannot be
// copied: the write is refused with a reason and the file keeps its bytes.
TEST_F(TiffPages, AFileWhosePagesCannotBeFollowedIsRefusedAndLeftAsItWas) {
  const std::string source = dir + "/source.tif";
  run_checked({"convert", "-size", "30x20", "xc:red", "xc:lime", "xc:blue", "-depth", "8", "-compress", "none", source});
  const std::string good = contents(source);
  ASSERT_EQ(good.substr(0, 4), std::string("II*\0", 4));
  // Each page's directory and where its pointer to the next one is.
  std::vector<size_t> pages, pointers;
  for (size_t at = u32_at(good, 4); at != 0 && pages.size() < 8; at = u32_at(good, pointers.back())) {
    pages.push_back(at);
    pointers.push_back(at + 2 + 12 * (uint8_t(good[at]) | uint8_t(good[at + 1]) << 8));
  }
  ASSERT_EQ(pages.size(), 3u);
  std::string looped = good;
  put_u32(looped, pointers[2], uint32_t(pages[1]));
  // The second page's strip (tag 273, one offset held in its entry) past the end.
  std::string beyond = good;
  for (size_t entry = pages[1] + 2; entry < pointers[1]; entry += 12)
    if ((uint8_t(good[entry]) | uint8_t(good[entry + 1]) << 8) == 273) put_u32(beyond, entry + 8, 0x7fffff00);
  ASSERT_NE(beyond, good);
  for (const auto& [name, bytes] : {std::pair{"looped.tif", looped}, std::pair{"beyond.tif", beyond}}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    try {
      write_title(path);
      ADD_FAILURE() << "written";
    } catch (const Glib::Error& error) {
      EXPECT_NE(error.what().find("cannot be copied"), std::string::npos) << error.what();
      EXPECT_NE(error.what().find(path), std::string::npos) << error.what();
    }
    EXPECT_TRUE(contents(path) == bytes) << "the file changed";
  }
}

}  // namespace
