#pragma once
// Helpers for text that users see: case-insensitive by Unicode lower-casing, whitespace reduced for
// one-line display and search text, and truncation that never cuts a character.
#include <glib.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Mirel::String {

// True for null or "".
bool is_empty(const char* str);
bool is_empty(std::string_view str);
// True for null, "" or ASCII whitespace only.
bool is_empty_or_whitespace(const char* str);
bool is_empty_or_whitespace(std::string_view str);

int count_char(std::string_view str, gunichar ch);
bool contains_any_char(std::string_view str, std::span<const gunichar> chars);

// Lower-cases by Unicode. Text from outside may not be valid UTF-8, which GLib's case mapping must
// not be given (it reads past the end), so broken sequences are replaced first.
std::string down(std::string_view str);

uint32_t stri_hash(std::string_view str);
bool stri_equal(std::string_view a, std::string_view b);
int stri_cmp(std::string_view a, std::string_view b);

// Line breaks and tabs become spaces, the ends are stripped and every run of spaces becomes one.
std::string reduce_whitespace(std::string_view str);
// The longest prefix of whole characters that fits in `max_bytes`.
std::string safe_byte_substring(std::string_view str, size_t max_bytes);

struct StriHash {
  using is_transparent = void;
  size_t operator()(std::string_view str) const { return stri_hash(str); }
};
struct StriEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return stri_equal(a, b); }
};

}  // namespace Mirel::String
