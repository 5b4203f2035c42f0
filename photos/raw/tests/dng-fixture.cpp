/*
 * Writes small pictures into the test's temp folder for the decoder to read. The DNG is built with
 * libtiff: tags first, because the strip layout follows from them, then rows holding a computed
 * gradient, then, if both preview sides are positive, a second directory with an RGB picture. The
 * other kind is a plain one-colour picture saved by gdk-pixbuf. A DNG that cannot be written
 * throws, while a failed gdk-pixbuf save is recorded as a test failure.
 */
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
  // The pattern repeats every 2 x 2 pixels, so the table below it has four entries.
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
  const bool preview = f.preview_width > 0 && f.preview_height > 0;
  // Must be set before the main directory is written: the count of 1 makes libtiff treat the next
  // directory as a child of this one, not as a second page.
  if (preview) {
    toff_t subifd = 0;  // libtiff fills it in when the sub-IFD is written
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subifd);
  }
  std::vector<uint16_t> row(f.width);
  for (int y = 0; y < f.height; ++y) {
    // At the default 96 x 64 the values run from 0 at the top left to 32426 + 12600 = 45026 at the
    // bottom right, below the white level of 65535. At this width the cast starts to wrap at row
    // 166, so a taller fixture needs a gentler slope.
    for (int x = 0; x < f.width; ++x) row[x] = static_cast<uint16_t>((x * 65535) / f.width / 2 + y * 200);
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
      // A TIFF handle has no destructor, so it is closed by hand before the throw.
      TIFFClose(tiff);
      throw std::runtime_error("cannot write the rows of " + path);
    }
  }
  if (preview && TIFFWriteDirectory(tiff)) {
    // Writing the directory started an empty one, so the preview has to set all its tags afresh.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.preview_width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.preview_height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.preview_height);
    std::vector<uint8_t> rgb(size_t(f.preview_width) * 3);
    for (int y = 0; y < f.preview_height; ++y) {
      for (int x = 0; x < f.preview_width; ++x) {
        // Red grows to the right and green downwards; a width of 4 gives red 0, 63, 127, 191.
        rgb[x * 3] = static_cast<uint8_t>(x * 255 / f.preview_width);
        rgb[x * 3 + 1] = static_cast<uint8_t>(y * 255 / f.preview_height);
        rgb[x * 3 + 2] = 96;
      }
      if (TIFFWriteScanline(tiff, rgb.data(), y, 0) < 0) {
        TIFFClose(tiff);
        throw std::runtime_error("cannot write the preview of " + path);
      }
    }
  }
  // Closing also writes the directory still pending: the preview's if there is one, else the main
  // image's.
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
  // The colour is packed as RGBA; the pixbuf has no alpha channel, so the last byte is ignored.
  gdk_pixbuf_fill(pixbuf, 0x3366aaff);
  // An ASSERT would not compile in a function that returns a value, so the path is returned even
  // after a failed save.
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), saver, nullptr, nullptr));
  g_object_unref(pixbuf);
  return path;
}
