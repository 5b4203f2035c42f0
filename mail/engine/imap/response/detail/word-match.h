#pragma once
// Matching a server's word against the protocol's lower-case words, as Ascii::stri_equal does (it
// reads its arguments as C strings), for the classifier, which asks this of every line.
#include <cstddef>
#include <string_view>

namespace Mirel::Imap::Detail {

// The text as a C string reads it (up to its first NUL), when that is at most `longest` bytes long;
// else a longer text, which is none of the words.
inline std::string_view as_c_string(std::string_view text, size_t longest) {
  const size_t n = text.size() < longest + 1 ? text.size() : longest + 1;
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '\0') return text.substr(0, i);
  return text.substr(0, n);
}

// Whether `text` (as as_c_string leaves it) is the lower-case `word`, ignoring ASCII case.
inline bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if ((ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch) != word[i]) return false;
  }
  return true;
}

}  // namespace Mirel::Imap::Detail
