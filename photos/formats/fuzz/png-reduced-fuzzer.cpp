// Arbitrary bytes as a PNG file decoded row by row into a small size.
#include <glib.h>
#include <glibmm/error.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "photos/formats/png-reduced-reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = std::string(g_get_tmp_dir()) + "/png-reduced-fuzzer-" +
                                  std::to_string(getpid()) + ".png";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    png_read_reduced(path, Dimensions(3, 2));
  } catch (const Glib::Error&) {
  }
  std::remove(path.c_str());
  return 0;
}
