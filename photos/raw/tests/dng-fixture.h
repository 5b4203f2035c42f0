#pragma once
// Small camera RAW files for tests: an uncompressed 16-bit Bayer (RGGB) image in a DNG, written with
// libtiff, which LibRaw decodes like a camera's file; and small pictures of other kinds beside them.
#include <string>

struct DngFixture {
  int width = 96;
  int height = 64;
  std::string make = "Halcam";
  std::string model = "Halcam One";
  std::string date_time = "2024:05:06 07:08:09";
  std::string artist = "Ada Lovelace";
  int orientation = 1;
  // An 8-bit RGB preview in a sub-IFD, as cameras embed their JPEG; none when 0 x 0.
  int preview_width = 0;
  int preview_height = 0;
};

void write_dng(const std::string& path, const DngFixture& fixture = {});

// The path of a DNG of that name written into the test's temp folder.
std::string make_dng(const std::string& name, const DngFixture& fixture = {});
// A small picture of that name in the test's temp folder, saved by the image loader's saver of that
// name ("png", "jpeg", "tiff").
std::string make_image(const std::string& name, const char* saver);
