#pragma once
// IPTC's character sets. The envelope's coded character set names UTF-8 with the ISO 2022 escape
// ESC % G; a block without it is ISO 8859-1 by the standard, and in practice Windows-1252, whose
// printable characters in 0x80 to 0x9F are a superset. Internal to photos/metadata.
#include <string>
#include <string_view>

namespace MetadataDetail {

inline constexpr const char* IPTC_CHARACTER_SET_TAG = "Iptc.Envelope.CharacterSet";
inline constexpr std::string_view IPTC_UTF8_MARKER = "\x1b%G";

// Every byte as its Windows-1252 character; the five bytes that code page leaves undefined become
// the ISO 8859-1 control characters of the same number, so no byte is lost.
std::string windows_1252_to_utf8(std::string_view bytes);

}  // namespace MetadataDetail
