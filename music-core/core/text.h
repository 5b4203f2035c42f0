#pragma once
// Text helpers of the record and the rule matcher: blank checks, conversion from the locale's
// encoding, and lower-casing that never reads past a broken UTF-8 sequence.
#include <glib.h>

#include <string>
#include <string_view>

namespace Sonque::Text {

// True for no text, the empty text, or text of ASCII white space only.
bool is_blank(const char* text);

// Text in the locale's encoding as UTF-8; nullptr (free with g_free) when it cannot be converted.
char* locale_to_utf8(const char* text);

// A new UTF-8 copy of `text`: valid input unchanged, broken sequences replaced by U+FFFD.
char* make_valid(const char* text);

// Unicode lower case of `text` (broken sequences replaced first), appended to `out`.
void append_lower(std::string_view text, std::string& out);

// `text` with every `what` replaced by `with`, left to right; replaced text is not searched again.
std::string replace_all(std::string text, const std::string& what, const std::string& with);

// The contents of a string the caller owns (NULL reads as ""), which is freed.
std::string take(char* text);

}  // namespace Sonque::Text
