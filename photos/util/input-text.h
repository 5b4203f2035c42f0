#pragma once
// The one cleaning step for every text that comes from the user or from image metadata before it is
// stored: titles, comments, names and tags (limit 1024 bytes), plug-in ids (no limit).
#include <optional>
#include <string>

enum class PrepareInputTextOptions : unsigned {
  EMPTY_IS_NULL = 1,    // an empty result becomes none
  VALIDATE = 2,         // reject text that is not valid UTF-8
  INVALID_IS_NULL = 4,  // a rejected text becomes none instead of the empty text
  STRIP = 8,            // drop leading and trailing ASCII white space
  STRIP_CRLF = 16,      // turn every carriage return and line feed into a blank
  NORMALIZE = 32,       // Unicode normalization form C
  DEFAULT = 63,
};

constexpr PrepareInputTextOptions operator|(PrepareInputTextOptions a, PrepareInputTextOptions b) {
  return static_cast<PrepareInputTextOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_option(PrepareInputTextOptions options, PrepareInputTextOptions option) {
  return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

// The nick of one option ("empty-is-null", ..., "default"), for logs and settings.
const char* to_string(PrepareInputTextOptions option);

// Steps in order: validate, normalize, strip, strip line breaks, empty-is-null, then cut to at most
// `limit` bytes at a character boundary (a negative limit keeps everything). Because the cut comes
// last, a limit of 0 gives the empty text even with EMPTY_IS_NULL; because STRIP comes before
// STRIP_CRLF, a trailing line break disappears rather than turning into a blank.
std::optional<std::string> prepare_input_text(const std::optional<std::string>& text, PrepareInputTextOptions options,
                                              int limit);
