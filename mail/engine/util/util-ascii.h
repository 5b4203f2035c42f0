#pragma once
// Byte-wise comparisons and hashes for protocol tokens (header names, MIME types and parameters,
// capability names). Independent of the locale: only A-Z and a-z change case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Mirel::Ascii {

// Index of the first `ch`, or -1.
int index_of(std::string_view str, char ch);
// Stores the byte at `index` (NUL at the end) and advances the index by one, also at the end;
// false when that byte was the end.
bool get_next_char(std::string_view str, int& index, char* ch = nullptr);

int strcmp(std::string_view a, std::string_view b);
// Compares after lower-casing; at the first pair that differs, their difference taken as signed
// 8-bit numbers.
int stricmp(std::string_view a, std::string_view b);
bool str_equal(std::string_view a, std::string_view b);
bool stri_equal(std::string_view a, std::string_view b);
bool nullable_stri_equal(const std::optional<std::string>& a, const std::optional<std::string>& b);

uint32_t str_hash(std::string_view str);
// Equal for strings that are stri_equal.
uint32_t stri_hash(std::string_view str);
uint32_t nullable_stri_hash(const std::optional<std::string>& str);

std::string strdown(std::string_view str);
std::string strup(std::string_view str);

// Only digits and whitespace, and at least one digit.
bool is_numeric(std::string_view str);
// 0 to 9, or -1 for anything but a digit.
int digit_to_int(char ch);

// Adaptors for containers keyed by protocol tokens.
struct StriHash {
  using is_transparent = void;
  size_t operator()(std::string_view str) const { return stri_hash(str); }
};
struct StriEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return stri_equal(a, b); }
};
struct NullableStriHash {
  size_t operator()(const std::optional<std::string>& str) const { return nullable_stri_hash(str); }
};
struct NullableStriEqual {
  bool operator()(const std::optional<std::string>& a, const std::optional<std::string>& b) const {
    return nullable_stri_equal(a, b);
  }
};

}  // namespace Mirel::Ascii
