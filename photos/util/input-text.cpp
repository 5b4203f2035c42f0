#include "input-text.h"

#include <glib.h>

namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

const char* to_string(PrepareInputTextOptions option) {
  switch (option) {
    case PrepareInputTextOptions::EMPTY_IS_NULL: return "empty-is-null";
    case PrepareInputTextOptions::VALIDATE: return "validate";
    case PrepareInputTextOptions::INVALID_IS_NULL: return "invalid-is-null";
    case PrepareInputTextOptions::STRIP: return "strip";
    case PrepareInputTextOptions::STRIP_CRLF: return "strip-crlf";
    case PrepareInputTextOptions::NORMALIZE: return "normalize";
    case PrepareInputTextOptions::DEFAULT: return "default";
  }
  return "";
}

std::optional<std::string> prepare_input_text(const std::optional<std::string>& input, PrepareInputTextOptions options,
                                              int limit) {
  using O = PrepareInputTextOptions;
  if (!input) return std::nullopt;
  std::string text = *input;

  // g_utf8_validate with an explicit length also rejects embedded zero bytes, which would otherwise
  // cut the text short wherever it is next handled as a C string.
  if (has_option(options, O::VALIDATE) && !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return has_option(options, O::INVALID_IS_NULL) ? std::nullopt : std::optional<std::string>("");

  if (has_option(options, O::NORMALIZE)) {
    gchar* normalized = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    if (!normalized) return std::nullopt;
    text = normalized;
    g_free(normalized);
  }

  if (has_option(options, O::STRIP)) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_ascii_space(text[begin])) ++begin;
    while (end > begin && is_ascii_space(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
  }

  if (has_option(options, O::STRIP_CRLF))
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';

  if (has_option(options, O::EMPTY_IS_NULL) && text.empty()) return std::nullopt;

  if (limit >= 0 && text.size() > static_cast<size_t>(limit)) {
    // Cut before the character that would straddle the limit: back up over continuation bytes to the
    // start of that character.
    size_t cut = static_cast<size_t>(limit);
    while (cut > 0 && is_continuation_byte(text[cut])) --cut;
    text.resize(cut);
  }
  return text;
}
