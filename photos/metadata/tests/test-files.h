#pragma once
// Real image files for the metadata tests: made with ImageMagick, tagged and read back with exiftool
// and exiv2, the outside readers the written files must satisfy.
#include <cstdint>
#include <string>
#include <vector>

namespace MetadataTest {

// A small image of the format the extension names ("jpg", "png", "tif"), in the case's temp folder.
std::string make_image(const std::string& extension, const std::string& name = "image");
// Runs exiftool on the file with the arguments (overwriting in place); fails the test on an error.
void exiftool_write(const std::string& path, const std::vector<std::string>& arguments);
// One tag as exiftool prints it ("-XMP-dc:Subject"), list items joined by "|"; numeric with `raw`.
// Empty when the tag is absent.
std::string exiftool_read(const std::string& path, const std::string& tag, bool raw = false);
// One tag's value as exiv2 prints it; empty when absent.
std::string exiv2_read(const std::string& path, const std::string& key);

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle);

// Local time is a zone with daylight saving, so EXIF dates are read as local time for real.
void use_time_zone(const char* zone = "Europe/Paris");

}  // namespace MetadataTest
