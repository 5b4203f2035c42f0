// Arbitrary bytes as a TIFF whose pages are copied behind another's, and whose first page alone is
// copied into a file of its own.
#include <glib.h>
#include <glibmm/error.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "photos/formats/tiff-pages.h"

namespace {

std::string fuzz_path(const char* role) {
  return std::string(g_get_tmp_dir()) + "/tiff-pages-fuzzer-" + std::to_string(getpid()) + "-" + role + ".tif";
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = fuzz_path("source"), target = fuzz_path("target");
  put(source, data, size);
  try {
    tiff_layout(source);
  } catch (const Glib::Error&) {
  }
  for (bool first_alone : {false, true}) {
    put(target, nullptr, 0);
    try {
      if (first_alone)
        tiff_copy_first_page(source, target);
      else
        tiff_copy_pages(source, 0, target);
    } catch (const Glib::Error&) {
    }
  }
  std::remove(source.c_str());
  std::remove(target.c_str());
  return 0;
}
