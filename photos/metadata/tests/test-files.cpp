/*
 * Builds small test images and writes or reads their metadata by running exiftool and exiv2 as
 * child processes, so that tests compare against what outside programs see. An image is made
 * first, then tagged or read by its path. The byte helpers work on raw file contents, without any
 * metadata tool.
 */
#include "test-files.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace MetadataTest {

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::string make_image(const std::string& extension, const std::string& name) {
  // The path depends only on name and extension, so a second call with the same pair overwrites
  // the first image unless it was moved away.
  std::string path = Halcyra::Test::temp_dir() + "/" + name + "." + extension;
  Halcyra::Test::run_checked({IMAGEMAGICK_CONVERT, "-size", "40x30", "gradient:#204080-#c0a060", path});
  return path;
}

void exiftool_write(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"exiftool", "-q", "-q", "-overwrite_original", "-charset", "utf8"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(path);
  Halcyra::Test::CommandResult result = Halcyra::Test::run_command(argv);
  // ASSERT_EQ needs a void function and returns from this one only; the caller runs on after a
  // failure.
  ASSERT_EQ(result.exit_status, 0) << result.err;
}

std::string exiftool_read(const std::string& path, const std::string& tag, bool raw) {
  // List items are joined by "|", so keywords cat and dog read as "cat|dog".
  std::vector<std::string> argv = {"exiftool", "-s3", "-sep", "|", "-charset", "utf8"};
  if (raw) argv.push_back("-n");
  argv.push_back(tag);
  argv.push_back(path);
  return trimmed(Halcyra::Test::run_checked(argv));
}

std::string exiv2_read(const std::string& path, const std::string& key) {
  Halcyra::Test::CommandResult result = Halcyra::Test::run_command({"exiv2", "-q", "-K", key, "-Pv", path});
  // The exit status is not checked here, so a failed read shows up only through its output.
  return trimmed(result.out);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
  // std::search finds an empty needle at the start of any range, hence the check.
  return !needle.empty() &&
         std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

void use_time_zone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

}  // namespace MetadataTest
