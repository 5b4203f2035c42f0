#pragma once
// String helpers shared by the photo program: emptiness, collation, slicing, hex dumps and markup.
// Texts are UTF-8; byte indexes are offsets into the UTF-8 bytes.
#include <glib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

bool is_string_empty(const char* text);
bool is_string_empty(const std::optional<std::string>& text);

// The locale's collation order (negative, 0, positive).
int utf8_cs_compare(const std::string& a, const std::string& b);
// The collation order of the Unicode lower-case forms.
int utf8_ci_compare(const std::string& a, const std::string& b);

// Collation first; texts that collate equal are ordered by their bytes, so distinct texts never
// compare equal (a sorted list needs a total order).
int string_collated_compare(const std::string& a, const std::string& b);
bool string_collated_equals(const std::string& a, const std::string& b);
unsigned string_collated_hash(const std::string& text);

// The same with collation keys computed once (g_utf8_collate_key) and kept beside the texts.
int string_precollated_compare(const std::string& a, const std::string& a_key, const std::string& b,
                               const std::string& b_key);
bool string_precollated_equals(const std::string& a, const std::string& a_key, const std::string& b,
                               const std::string& b_key);
unsigned string_precollated_hash(const std::string& key);

// Whether the lower-case form of the text is one of the elements (given in lower case).
bool is_in_ci_array(const std::string& text, const std::vector<std::string>& array);

// Byte index of the last occurrence of the byte, -1 when absent.
long find_last_offset(const std::string& text, char byte);

// A 64-bit integer in the given base, C locale, up to the first character that does not fit.
int64_t parse_int64(const std::string& text, unsigned base);

bool string_contains_char(const std::string& text, gunichar character);
bool string_contains_str(const std::string& text, const std::string& needle);

// Tails of the text; none for an index outside the text or a needle that does not occur at or after
// the start index.
std::optional<std::string> string_sliced_at(const std::string& text, long index);
std::optional<std::string> string_sliced_at_first_str(const std::string& text, const std::string& needle,
                                                      long start_index);
std::optional<std::string> string_sliced_at_last_str(const std::string& text, const std::string& needle,
                                                     long start_index);
std::optional<std::string> string_sliced_at_first_char(const std::string& text, gunichar character,
                                                       long start_index);
std::optional<std::string> string_sliced_at_last_char(const std::string& text, gunichar character, long start_index);

// Drops every '0' that begins the text or follows white space or another dropped zero: the day in
// "March 05" becomes 5, while "2009" and "10:05" stay as they are.
std::string string_strip_leading_zeroes(const std::string& text);

// Drops control, format, unassigned and mark characters; nothing is decomposed first, so only marks
// already stored as characters of their own go.
std::string string_remove_diacritics(const std::string& text);

// Every byte as "%02Xh ", so "AB" gives "41h 42h ".
std::string string_to_hex_string(const std::string& text);

// The first `length` bytes (all for -1), ending early at a zero byte.
std::string uchar_array_to_string(std::span<const uint8_t> bytes, long length = -1);
std::vector<uint8_t> string_to_uchar_array(const std::string& text);

// Markup-escaped text when it is present, non-empty and valid UTF-8; otherwise the empty text, so a
// broken metadata text can never break a label's markup.
std::string guarded_markup_escape_text(const std::optional<std::string>& text);
