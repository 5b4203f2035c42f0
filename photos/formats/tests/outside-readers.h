#pragma once
// What the outside readers make of a picture file written by the program: exiftool's validation, and
// whether ImageMagick's identify and convert and libtiff's tiffinfo read every page of it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace PhotosTest {

// What exiftool's validation warns of in the file, each warning once.
inline std::set<std::string> validation_warnings(const std::string& path) {
  std::istringstream out(Halcyra::Test::run_checked({"exiftool", "-validate", "-warning", "-a", "-s", path}));
  std::set<std::string> warnings;
  for (std::string line; std::getline(out, line);)
    if (line.rfind("Warning", 0) == 0) warnings.insert(line.substr(line.find(':') + 2));
  return warnings;
}

// That each reader reads the whole file and ends well, saying nothing; or, with `warnings_allowed`,
// saying no error (libtiff names the private tags it does not know, which other programs write).
inline void expect_read_cleanly(const std::string& path, bool warnings_allowed = false) {
  std::vector<std::vector<std::string>> readers = {{"identify", path}, {"convert", path, "png:-"}};
  if (path.ends_with(".tif")) readers.push_back({"tiffinfo", "-D", path});
  for (const auto& reader : readers) {
    const auto result = Halcyra::Test::run_command(reader);
    EXPECT_EQ(result.exit_status, 0) << reader[0] << ": " << result.err;
    if (warnings_allowed)
      EXPECT_EQ(result.err.find("rror"), std::string::npos) << reader[0] << ": " << result.err;
    else
      EXPECT_EQ(result.err, "") << reader[0];
  }
}

}  // namespace PhotosTest
