#include "dng-fixture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <stdexcept>
#include <vector>

#include "tests/support/test-env.h"

void write_dng(const std::string& path, const DngFixture& f) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("cannot write " + path);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.height);
  TIFFSetField(tiff, TIFFTAG_MAKE, f.make.c_str());
  TIFFSetField(tiff, TIFFTAG_MODEL, f.model.c_str());
  TIFFSetField(tiff, TIFFTAG_DATETIME, f.date_time.c_str());
  TIFFSetField(tiff, TIFFTAG_ARTIST, f.artist.c_str());
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, f.orientation);
  static const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, f.model.c_str());
  static const uint16_t pattern_dim[2] = {2, 2};
  TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, pattern_dim);
  static const uint8_t pattern[4] = {0, 1, 1, 2};
  TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  float neutral[3] = {1, 1, 1};
  TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
  uint32_t white = 65535;
  TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<uint16_t> row(f.width);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) row[x] = static_cast<uint16_t>((x * 65535) / f.width / 2 + y * 200);
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
      TIFFClose(tiff);
      throw std::runtime_error("cannot write the rows of " + path);
    }
  }
  TIFFClose(tiff);
}

std::string make_dng(const std::string& name, const DngFixture& fixture) {
  std::string path = Halcyra::Test::temp_dir() + "/" + name;
  write_dng(path, fixture);
  return path;
}

std::string make_image(const std::string& name, const char* saver) {
  std::string path = Halcyra::Test::temp_dir() + "/" + name;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), saver, nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}
