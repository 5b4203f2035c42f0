#include "mail/engine/rfc822/detail/plain-header-text.h"

#include <glib.h>

#include <vector>

#include "mail/engine/mime/gmime-ref.h"
#include "mail/engine/rfc822/rfc822.h"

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
    } else if (ch == '?' || static_cast<unsigned char>(ch) <= 0x20 ||
               static_cast<unsigned char>(ch) >= 0x7f) {
      return std::nullopt;
    } else {
      out += ch;
    }
  }
  return out;
}

// As senders write it: the padding may be missing and bits it would leave over are ignored.
std::optional<std::string> decode_loose_base64(std::string_view text) {
  size_t size = text.size();
  for (int pad = 0; pad < 2 && size > 0 && text[size - 1] == '='; ++pad) --size;
  if (size == 0 || size % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(size / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (size_t at = 0; at < size; ++at) {
    const int value = base64_value(text[at]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | uint32_t(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xff);
    }
  }
  return out;
}

struct EncodedWord {
  std::string_view charset;
  std::string bytes;
};

// Any encoded word whose payload is well formed, its bytes not yet converted from its charset.
std::optional<EncodedWord> split_word(std::string_view word) {
  if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=")
    return std::nullopt;
  const std::string_view inner = word.substr(2, word.size() - 4);
  const size_t mark = inner.find('?');
  if (mark == 0 || mark == std::string_view::npos || mark + 2 >= inner.size() || inner[mark + 2] != '?')
    return std::nullopt;
  const std::string_view charset = inner.substr(0, mark), payload = inner.substr(mark + 3);
  // A language tag ("UTF-8*en") is left to the general decoder.
  if (charset.find('*') != std::string_view::npos || payload.find('?') != std::string_view::npos)
    return std::nullopt;
  const char encoding = inner[mark + 1];
  std::optional<std::string> bytes = encoding == 'B' || encoding == 'b'   ? decode_loose_base64(payload)
                                    : encoding == 'Q' || encoding == 'q' ? decode_q(payload)
                                                                         : std::nullopt;
  if (!bytes) return std::nullopt;
  return EncodedWord{charset, std::move(*bytes)};
}

bool same_charset(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> to_utf8(std::string_view charset, const std::string& bytes) {
  std::string text;
  if (same_charset(charset, "UTF-8")) {
    text = bytes;
  } else if (same_charset(charset, "US-ASCII")) {
    if (!is_ascii(bytes)) return std::nullopt;
    text = bytes;
  } else {
    const std::string name(charset);
    gsize written = 0;
    char* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", name.c_str(),
                                nullptr, &written, nullptr);
    // A charset the system does not know: plain ASCII reads the same in any.
    if (converted) {
      text.assign(converted, written);
      g_free(converted);
    } else if (is_ascii(bytes)) {
      text = bytes;
    } else {
      return std::nullopt;
    }
  }
  if (!is_shown_as_is(text)) return std::nullopt;
  return text;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

// Each encoded word is decoded to bytes on its own, so padding ending one word cannot cut off the
// next; the bytes of neighbours in one charset are then joined, which keeps a character split across
// them whole, and converted.
std::optional<std::string> decode_encoded_words(std::string_view raw) {
  // Most header texts are plain: those are checked once, not word by word.
  if (raw.find("=?") == std::string_view::npos && is_shown_as_is(raw)) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::optional<EncodedWord> pending;
  auto flush = [&]() {
    if (!pending) return true;
    auto text = to_utf8(pending->charset, pending->bytes);
    pending.reset();
    if (!text) return false;
    out += *text;
    return true;
  };
  size_t at = 0;
  while (at < raw.size()) {
    size_t word_start = at;
    while (word_start < raw.size() && is_blank(raw[word_start])) ++word_start;
    size_t word_end = word_start;
    while (word_end < raw.size() && !is_blank(raw[word_end])) ++word_end;
    const std::string_view blanks = raw.substr(at, word_start - at),
                           word = raw.substr(word_start, word_end - word_start);
    at = word_end;
    if (word.find("=?") == std::string_view::npos) {
      if (!is_shown_as_is(word) || !flush()) return std::nullopt;
      out += blanks;
      out += word;
      continue;
    }
    auto encoded = split_word(word);
    if (!encoded) return std::nullopt;
    if (pending) {
      // Blanks between encoded words are no part of the text.
      if (same_charset(pending->charset, encoded->charset)) {
        pending->bytes += encoded->bytes;
        continue;
      }
      if (!flush()) return std::nullopt;
    } else {
      out += blanks;
    }
    pending = std::move(encoded);
  }
  if (!flush()) return std::nullopt;
  return out;
}

namespace {

bool is_fold_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// A B word that is not whole unpadded groups of four: joined to the next before decoding, as GMime
// joins neighbours, its padding or its missing bits shift every byte after it.
bool breaks_a_join(std::string_view word) {
  const size_t mark = word.find('?', 2);
  if (word[mark + 1] != 'B' && word[mark + 1] != 'b') return false;
  const std::string_view payload = word.substr(mark + 3, word.size() - mark - 5);
  return payload.size() % 4 != 0 || payload.find('=') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> mend_split_encoded_words(std::string_view raw) {
  if (raw.find("=?") == std::string_view::npos) return std::nullopt;
  struct Word {
    std::string_view text;
    std::optional<EncodedWord> encoded;
  };
  std::vector<Word> words;
  for (size_t at = 0; at < raw.size();) {
    while (at < raw.size() && is_fold_blank(raw[at])) ++at;
    const size_t start = at;
    while (at < raw.size() && !is_fold_blank(raw[at])) ++at;
    if (at > start) {
      const std::string_view text = raw.substr(start, at - start);
      words.push_back({text, text.find("=?") == std::string_view::npos ? std::nullopt : split_word(text)});
    }
  }
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < words.size();) {
    if (!words[i].encoded) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    bool breaks = false;
    while (end < words.size() && words[end].encoded &&
           same_charset(words[end].encoded->charset, words[i].encoded->charset)) {
      breaks = breaks || breaks_a_join(words[end - 1].text);
      ++end;
    }
    if (breaks) {
      // The run as one word of all its bytes: what its writer meant, in a form any reader joins.
      std::string bytes;
      for (size_t k = i; k < end; ++k) bytes += words[k].encoded->bytes;
      const size_t begin = size_t(words[i].text.data() - raw.data());
      out.append(raw.substr(copied, begin - copied));
      char* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
      out.append("=?").append(words[i].encoded->charset).append("?B?").append(base64).append("?=");
      g_free(base64);
      copied = size_t(words[end - 1].text.data() + words[end - 1].text.size() - raw.data());
    }
    i = end;
  }
  if (copied == 0) return std::nullopt;
  out.append(raw.substr(copied));
  return out;
}

std::string decode_header_text(const std::string& raw) {
  if (auto decoded = decode_encoded_words(raw)) return std::move(*decoded);
  init();
  return Mime::take_string(g_mime_utils_header_decode_text(parser_options(), raw.c_str()));
}

}  // namespace Mirel::RFC822::Detail
