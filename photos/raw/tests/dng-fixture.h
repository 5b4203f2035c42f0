#pragma once
// Small camera RAW files for tests: an uncompressed 16-bit Bayer (RGGB) image in a DNG, written with
// libtiff, which LibRaw decodes like a camera's file.
#include <string>

struct DngFixture {
  int width = 96;
  int height = 64;
  std::string make = "Halcam";
  std::string model = "Halcam One";
  std::string date_time = "2024:05:06 07:08:09";
  std::string artist = "Ada Lovelace";
  int orientation = 1;
};

void write_dng(const std::string& path, const DngFixture& fixture = {});
