/*
 * Compares, searches, cuts and converts UTF-8 text, mostly on top of GLib. Offsets count bytes,
 * not characters, and a slice that cannot be made comes back as none. The collated functions
 * belong together: comparison, equality and hash agree with each other, and the precollated ones
 * give the same results from keys the caller has computed beforehand. GLib's C strings end at the
 * first zero byte, so the functions that pass c_str() ignore what lies behind one.
 */
#include "string-utilities.h"

#include <algorithm>
#include <cstring>

#include "common/printf.h"

namespace {

// Frees a string allocated by GLib at the end of the scope. Copying is ruled out because two
// owners would free the same text twice.
struct GFreeString {
  gchar* text;
  explicit GFreeString(gchar* t) : text(t) {}
  ~GFreeString() { g_free(text); }
  GFreeString(const GFreeString&) = delete;
  GFreeString& operator=(const GFreeString&) = delete;
};

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// g_unichar_to_utf8 writes at most six bytes and no terminating zero, so the length has to be
// passed on: U+00E9 gives the two bytes C3 A9.
std::string utf8_of(gunichar character) {
  char buffer[8];
  int length = g_unichar_to_utf8(character, buffer);
  return std::string(buffer, static_cast<size_t>(length));
}

std::string collation_key(const std::string& text) {
  GFreeString key(g_utf8_collate_key(text.c_str(), -1));
  return key.text;
}

// An index equal to the size is allowed and yields an empty tail: for "abc" 3 is valid, 4 and -1
// are not.
bool valid_start(const std::string& text, long start_index) {
  return start_index >= 0 && static_cast<size_t>(start_index) <= text.size();
}

}  // namespace

bool is_string_empty(const char* text) { return text == nullptr || text[0] == '\0'; }

bool is_string_empty(const std::optional<std::string>& text) { return !text || text->empty(); }

int utf8_cs_compare(const std::string& a, const std::string& b) { return g_utf8_collate(a.c_str(), b.c_str()); }

int utf8_ci_compare(const std::string& a, const std::string& b) {
  GFreeString a_lower(g_utf8_strdown(a.c_str(), -1));
  GFreeString b_lower(g_utf8_strdown(b.c_str(), -1));
  return g_utf8_collate(a_lower.text, b_lower.text);
}

// Texts that differ but collate alike are ordered by their bytes, so a result of 0 means identical
// bytes and a sorted container does not merge them.
int string_collated_compare(const std::string& a, const std::string& b) {
  int result = g_utf8_collate(a.c_str(), b.c_str());
  return result != 0 ? result : sign(std::strcmp(a.c_str(), b.c_str()));
}

bool string_collated_equals(const std::string& a, const std::string& b) { return string_collated_compare(a, b) == 0; }

// Equal texts have equal keys and so equal hashes. Different texts with the same key merely
// collide, and the equality function tells them apart.
unsigned string_collated_hash(const std::string& text) { return g_str_hash(collation_key(text).c_str()); }

// The keys have to come from g_utf8_collate_key on the same texts; comparing them with strcmp then
// gives the order of g_utf8_collate without collating again.
int string_precollated_compare(const std::string& a, const std::string& a_key, const std::string& b,
                               const std::string& b_key) {
  int result = std::strcmp(a_key.c_str(), b_key.c_str());
  return sign(result != 0 ? result : std::strcmp(a.c_str(), b.c_str()));
}

bool string_precollated_equals(const std::string& a, const std::string& a_key, const std::string& b,
                               const std::string& b_key) {
  return string_precollated_compare(a, a_key, b, b_key) == 0;
}

unsigned string_precollated_hash(const std::string& key) { return g_str_hash(key.c_str()); }

// Only text is lowered, so the array has to hold lower-case elements: "JPG" matches "jpg", but an
// element "JPG" is never found.
bool is_in_ci_array(const std::string& text, const std::vector<std::string>& array) {
  GFreeString lower(g_utf8_strdown(text.c_str(), -1));
  for (const std::string& element : array)
    if (element == lower.text) return true;
  return false;
}

long find_last_offset(const std::string& text, char byte) {
  size_t pos = text.rfind(byte);
  return pos == std::string::npos ? -1 : static_cast<long>(pos);
}

// Reads the leading number and ignores the rest: "12abc" in base 10 gives 12, a text without
// digits 0. Values beyond 64 bits stop at the limits of the range.
int64_t parse_int64(const std::string& text, unsigned base) {
  return g_ascii_strtoll(text.c_str(), nullptr, base);
}

bool string_contains_char(const std::string& text, gunichar character) {
  return text.find(utf8_of(character)) != std::string::npos;
}

bool string_contains_str(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

std::optional<std::string> string_sliced_at(const std::string& text, long index) {
  if (!valid_start(text, index)) return std::nullopt;
  return text.substr(static_cast<size_t>(index));
}

std::optional<std::string> string_sliced_at_first_str(const std::string& text, const std::string& needle,
                                                      long start_index) {
  if (!valid_start(text, start_index)) return std::nullopt;
  size_t pos = text.find(needle, static_cast<size_t>(start_index));
  if (pos == std::string::npos) return std::nullopt;
  return text.substr(pos);
}

std::optional<std::string> string_sliced_at_last_str(const std::string& text, const std::string& needle,
                                                     long start_index) {
  if (!valid_start(text, start_index)) return std::nullopt;
  size_t pos = text.rfind(needle);
  // The search covers the whole text, so a last match before start_index means there is none after
  // it. In "a.b.c" the last "." is at 3: start 2 gives ".c", start 4 gives none.
  if (pos == std::string::npos || pos < static_cast<size_t>(start_index)) return std::nullopt;
  return text.substr(pos);
}

std::optional<std::string> string_sliced_at_first_char(const std::string& text, gunichar character,
                                                       long start_index) {
  return string_sliced_at_first_str(text, utf8_of(character), start_index);
}

std::optional<std::string> string_sliced_at_last_char(const std::string& text, gunichar character, long start_index) {
  return string_sliced_at_last_str(text, utf8_of(character), start_index);
}

// Drops the zeroes that open the text or follow white space: "007 0010" becomes "7 10", while
// "100" stays. A word made only of zeroes disappears.
std::string string_strip_leading_zeroes(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  bool zero_droppable = true;  // at the start, after white space, or after a dropped zero
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // A stray byte is kept as it is and is not white space.
      result += *p++;
      zero_droppable = false;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (c == '0' && zero_droppable) {
      // The flag stays set, so the next zero of the run is dropped too.
      p = next;
      continue;
    }
    result.append(p, next);
    zero_droppable = g_unichar_isspace(c);
    p = next;
  }
  return result;
}

// Removes marks that are characters of their own: "e" followed by U+0301 becomes "e", but the
// single character U+00E9 is a letter and stays, so the text has to be decomposed beforehand.
// Control characters go as well, which joins "a", tab, "b" to "ab".
std::string string_remove_diacritics(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      ++p;  // not a character at all: nothing to keep
      continue;
    }
    const char* next = g_utf8_next_char(p);
    switch (g_unichar_type(c)) {
      case G_UNICODE_CONTROL:
      case G_UNICODE_FORMAT:
      case G_UNICODE_UNASSIGNED:
      case G_UNICODE_SPACING_MARK:
      case G_UNICODE_ENCLOSING_MARK:
      case G_UNICODE_NON_SPACING_MARK:
        break;
      default:
        result.append(p, next);
    }
    p = next;
  }
  return result;
}

std::string string_to_hex_string(const std::string& text) {
  std::string result;
  // The unsigned type keeps bytes above 7F at two digits. Every byte is followed by a blank, the
  // last one included: "AB" gives "41h 42h ".
  for (unsigned char byte : text) result += Halcyra::format("%02Xh%s", byte, " ");
  return result;
}

// A negative length means all the bytes, and one beyond the end is cut to the size. A zero byte
// ends the text early: 41 42 00 43 gives "AB".
std::string uchar_array_to_string(std::span<const uint8_t> bytes, long length) {
  size_t count = length < 0 ? bytes.size() : std::min(bytes.size(), static_cast<size_t>(length));
  std::string result;
  for (size_t i = 0; i < count && bytes[i] != 0; ++i) result += static_cast<char>(bytes[i]);
  return result;
}

std::vector<uint8_t> string_to_uchar_array(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string guarded_markup_escape_text(const std::optional<std::string>& text) {
  // Validation runs over the full size, so a zero byte inside the text also leads to the empty
  // result. Valid text such as "a<b" becomes "a&lt;b".
  if (!text || text->empty() || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
    return "";
  GFreeString escaped(g_markup_escape_text(text->data(), static_cast<gssize>(text->size())));
  return escaped.text;
}
