#include "mail/engine/rfc822/detail/plain-header-text.h"

#include <glib.h>

#include <vector>

namespace Mirel::RFC822::Detail {

namespace {

// Text as it is shown: valid UTF-8 without control characters.
bool is_shown_as_is(std::string_view text) {
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool is_ascii(std::string_view text) {
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

int base64_value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

// Whole groups of four, '=' padding only at the end.
std::optional<std::string> decode_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    const int pad = last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
    int values[4];
    for (int i = 0; i < 4 - pad; ++i)
      if ((values[i] = base64_value(text[at + i])) < 0) return std::nullopt;
    const uint32_t group = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) |
                           (pad < 2 ? uint32_t(values[2]) << 6 : 0) | (pad < 1 ? uint32_t(values[3]) : 0);
    // Bits the padding leaves over are zero in a proper encoding.
    if ((pad == 1 && (group & 0xff)) || (pad == 2 && (group & 0xffff))) return std::nullopt;
    out += char(group >> 16);
    if (pad < 2) out += char((group >> 8) & 0xff);
    if (pad < 1) out += char(group & 0xff);
  }
  return out;
}

// RFC 2047 4.2: '_' is a space, "=XX" a byte; '?' and '=' stand for nothing else.
std::optional<std::string> decode_q(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    if (ch == '_') {
      out += ' ';
    } else if (ch == '=') {
      if (at + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[at + 1]), low = hex_value(text[at + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += char(high * 16 + low);
      at += 2;
    } else if (ch == '?' || static_cast<unsigned char>(ch) <= 0x20 || static_cast<unsigned char>(ch) >= 0x7f) {
      return std::nullopt;
    } else {
      out += ch;
    }
  }
  return out;
}

// One encoded word, "=?charset?B?text?=" or "=?charset?Q?text?=", in UTF-8 or US-ASCII.
std::optional<std::string> decode_word(std::string_view word) {
  if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=") return std::nullopt;
  const std::string_view inner = word.substr(2, word.size() - 4);
  const size_t mark = inner.find('?');
  if (mark == std::string_view::npos || mark + 2 >= inner.size() || inner[mark + 2] != '?') return std::nullopt;
  const std::string_view charset = inner.substr(0, mark), payload = inner.substr(mark + 3);
  const bool utf8 = g_ascii_strncasecmp(charset.data(), "UTF-8", 5) == 0 && charset.size() == 5;
  const bool ascii = g_ascii_strncasecmp(charset.data(), "US-ASCII", 8) == 0 && charset.size() == 8;
  if ((!utf8 && !ascii) || payload.find('?') != std::string_view::npos) return std::nullopt;
  const char encoding = inner[mark + 1];
  std::optional<std::string> decoded = encoding == 'B' || encoding == 'b'   ? decode_base64(payload)
                                       : encoding == 'Q' || encoding == 'q' ? decode_q(payload)
                                                                            : std::nullopt;
  if (!decoded || !is_shown_as_is(*decoded) || (ascii && !is_ascii(*decoded))) return std::nullopt;
  return decoded;
}

}  // namespace

std::optional<std::string> decode_plain_header_text(std::string_view raw) {
  if (raw.find("=?") == std::string_view::npos) {
    if (!is_shown_as_is(raw)) return std::nullopt;
    return std::string(raw);
  }
  // Words one space apart, nothing before the first or after the last.
  if (raw.empty() || raw.front() == ' ' || raw.back() == ' ' || raw.find("  ") != std::string_view::npos)
    return std::nullopt;
  std::string out;
  out.reserve(raw.size());
  bool previous_encoded = false;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find(' ', start);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view word = raw.substr(start, end - start);
    const bool encoded = word.find("=?") != std::string_view::npos;
    if (encoded) {
      // Encoded words side by side are joined before they are decoded (a character may be split
      // between them), with rules of the general decoder's own: they are left to it.
      auto decoded = previous_encoded ? std::nullopt : decode_word(word);
      if (!decoded) return std::nullopt;
      if (start > 0) out += ' ';
      out += *decoded;
    } else {
      if (!is_shown_as_is(word)) return std::nullopt;
      if (start > 0) out += ' ';
      out += word;
    }
    previous_encoded = encoded;
    start = end + 1;
  }
  return out;
}

}  // namespace Mirel::RFC822::Detail
