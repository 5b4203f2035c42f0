#include "mail/engine/util/util-ascii.h"

#include "mail/engine/util/util-collection.h"

namespace Mirel::Ascii {

namespace {
constexpr char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + ('a' - 'A')) : ch; }
constexpr char upper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - ('a' - 'A')) : ch; }
constexpr bool is_space(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
// The byte at `i`, the terminator past the end.
constexpr char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

template <class Transform>
uint32_t hash_bytes(std::string_view str, Transform transform) {
  uint32_t hash = 0;
  for (char ch : str) {
    if (ch == '\0') break;
    hash = Collection::rotate_xor(hash, uint8_t(transform(ch)));
  }
  return hash;
}
}  // namespace

int index_of(std::string_view str, char ch) {
  for (size_t i = 0; i < str.size() && str[i] != '\0'; i++)
    if (str[i] == ch) return int(i);
  return -1;
}

bool get_next_char(std::string_view str, int& index, char* ch) {
  char c = index >= 0 ? at(str, size_t(index)) : '\0';
  if (ch) *ch = c;
  index++;
  return c != '\0';
}

int strcmp(std::string_view a, std::string_view b) {
  for (size_t i = 0;; i++) {
    auto ca = uint8_t(at(a, i)), cb = uint8_t(at(b, i));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

int stricmp(std::string_view a, std::string_view b) {
  for (size_t i = 0;; i++) {
    char ca = lower(at(a, i)), cb = lower(at(b, i));
    if (ca != cb) return int(int8_t(ca)) - int(int8_t(cb));
    if (ca == '\0') return 0;
  }
}

bool str_equal(std::string_view a, std::string_view b) { return a == b; }

bool stri_equal(std::string_view a, std::string_view b) { return stricmp(a, b) == 0; }

bool nullable_stri_equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return stri_equal(*a, *b);
}

uint32_t str_hash(std::string_view str) {
  return hash_bytes(str, [](char ch) { return ch; });
}

uint32_t stri_hash(std::string_view str) { return hash_bytes(str, lower); }

uint32_t nullable_stri_hash(const std::optional<std::string>& str) { return str ? stri_hash(*str) : 0; }

std::string strdown(std::string_view str) {
  std::string out(str);
  for (char& ch : out) ch = lower(ch);
  return out;
}

std::string strup(std::string_view str) {
  std::string out(str);
  for (char& ch : out) ch = upper(ch);
  return out;
}

bool is_numeric(std::string_view str) {
  bool digit = false;
  for (char ch : str) {
    if (ch >= '0' && ch <= '9')
      digit = true;
    else if (!is_space(ch))
      return false;
  }
  return digit;
}

int digit_to_int(char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : -1; }

}  // namespace Mirel::Ascii
