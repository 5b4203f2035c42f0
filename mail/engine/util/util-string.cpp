/*
 * Handles UTF-8 text that may be broken or hold NUL bytes. Case-insensitive hash, equality and
 * order all go through the same lower-casing, so strings that compare equal also hash equally.
 * Counting and searching share one decoding loop, while trimming works on bytes and recognises
 * ASCII whitespace only.
 */
#include "mail/engine/util/util-string.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Mirel::String {

namespace {
constexpr bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

struct GFree {
  void operator()(char* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFree>;

// Calls `fn` with each code point; broken bytes are skipped one at a time.
template <class F>
bool each_char(std::string_view str, F fn) {
  size_t i = 0;
  while (i < str.size()) {
    gunichar ch = g_utf8_get_char_validated(str.data() + i, gssize(str.size() - i));
    if (ch == gunichar(-1) || ch == gunichar(-2)) {
      i++;
      continue;
    }
    if (!fn(ch)) return false;
    i += g_utf8_skip[uint8_t(str[i])];
  }
  return true;
}
}  // namespace

std::string down(std::string_view str) {
  // Plain ASCII, by far the most common (flag names, header names, addresses), lower-cases the same
  // byte by byte, without GLib's copies.
  if (std::all_of(str.begin(), str.end(), [](unsigned char c) { return c != 0 && c < 0x80; })) {
    // An empty string ends up here too, so GLib is not handed its possibly null data pointer.
    std::string lowered(str);
    for (auto& c : lowered)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lowered;
  }
  GString valid;
  const char* text = str.data();
  gssize length = gssize(str.size());
  // A NUL byte also fails validation and is replaced, so the result holds none and the C-string
  // hash and comparison below see all of it.
  if (!g_utf8_validate(text, length, nullptr)) {
    valid.reset(g_utf8_make_valid(text, length));
    text = valid.get();
    // The repaired copy ends in NUL and may differ in length from `str`.
    length = -1;
  }
  GString lowered(g_utf8_strdown(text, length));
  return lowered.get();
}

bool is_empty(const char* str) { return !str || !*str; }
bool is_empty(std::string_view str) { return str.empty(); }

bool is_empty_or_whitespace(const char* str) { return !str || is_empty_or_whitespace(std::string_view(str)); }
bool is_empty_or_whitespace(std::string_view str) { return std::all_of(str.begin(), str.end(), is_space); }

int count_char(std::string_view str, gunichar ch) {
  int count = 0;
  each_char(str, [&](gunichar c) {
    if (c == ch) count++;
    return true;
  });
  return count;
}

bool contains_any_char(std::string_view str, std::span<const gunichar> chars) {
  // The callback returns false at the first match, which ends the walk and makes each_char return
  // false, hence the negation.
  return !each_char(str, [&](gunichar c) { return std::find(chars.begin(), chars.end(), c) == chars.end(); });
}

uint32_t stri_hash(std::string_view str) { return g_str_hash(down(str).c_str()); }

bool stri_equal(std::string_view a, std::string_view b) { return down(a) == down(b); }

int stri_cmp(std::string_view a, std::string_view b) { return std::strcmp(down(a).c_str(), down(b).c_str()); }

std::string reduce_whitespace(std::string_view str) {
  std::string s(str);
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  std::replace(s.begin(), s.end(), '\t', ' ');
  size_t begin = 0, end = s.size();
  while (begin < end && is_space(s[begin])) begin++;
  while (end > begin && is_space(s[end - 1])) end--;
  std::string out;
  out.reserve(end - begin);
  // After the replacements "a\r\n\tb" holds three spaces in a row, of which the first is copied. A
  // vertical tab or form feed inside the text is kept.
  for (size_t i = begin; i < end; i++)
    if (!(s[i] == ' ' && !out.empty() && out.back() == ' ')) out += s[i];
  return out;
}

std::string safe_byte_substring(std::string_view str, size_t max_bytes) {
  if (max_bytes >= str.size()) return std::string(str);
  size_t end = 0;
  // With "aé" (3 bytes) and a limit of 2, `end` moves to 1, the next character would end at 3, and
  // "a" is returned. The size check above keeps str[end] inside the string.
  while (end < max_bytes) {
    size_t next = end + g_utf8_skip[uint8_t(str[end])];
    if (next > max_bytes) break;
    end = next;
  }
  return std::string(str.substr(0, end));
}

}  // namespace Mirel::String
