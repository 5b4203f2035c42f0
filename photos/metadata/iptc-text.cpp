/*
 * Converts Windows-1252 text to UTF-8 one byte at a time: a byte is its own code point unless the
 * table replaces it, and append_utf8 encodes the result.
 */
#include "photos/metadata/detail/iptc-text.h"

#include <cstdint>

namespace MetadataDetail {

namespace {

// Windows-1252 at 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t HIGH_CONTROLS[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes suffice, as the largest code point passed in is 0x2122. The euro sign, 0x20AC,
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string windows_1252_to_utf8(std::string_view bytes) {
  std::string out;
  // Enough unless many bytes map to three-byte characters; then the string grows.
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    auto b = static_cast<uint8_t>(byte);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0 && HIGH_CONTROLS[b - 0x80] != 0) c = HIGH_CONTROLS[b - 0x80];
    append_utf8(out, c);
  }
  return out;
}

}  // namespace MetadataDetail
