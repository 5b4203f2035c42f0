#pragma once
// Matching a server's word against the protocol's lower-case words, as Ascii::stri_equal does (it
// reads its arguments as C strings), for the classifier, which asks this of every line.
#include <cstring>
#include <string_view>

namespace Mirel::Imap::Detail {

// The text as a C string reads it: up to its first NUL.
inline std::string_view up_to_nul(std::string_view text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    return text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  return text;
}

// Whether `text` (cut at its first NUL) is the lower-case `word`, ignoring ASCII case.
inline bool is_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if ((ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch) != word[i]) return false;
  }
  return true;
}

}  // namespace Mirel::Imap::Detail
