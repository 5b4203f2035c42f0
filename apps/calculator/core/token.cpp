#include "apps/calculator/core/token.h"

#include <glib.h>

#include <array>
#include <charconv>

namespace Halcyra::Calculator::Core {

namespace {
constexpr std::array<const char*, 10> nicks = {"null-number", "number", "operator", "function", "separator",
                                               "constant",    "p-left", "p-right",  "alpha",    "eof"};
}

const char* to_string(TokenType type) {
  auto i = static_cast<size_t>(type);
  return i < nicks.size() ? nicks[i] : "";
}

std::optional<TokenType> token_type_from_string(std::string_view nick) {
  for (size_t i = 0; i < nicks.size(); ++i)
    if (nick == nicks[i]) return static_cast<TokenType>(i);
  return std::nullopt;
}

double token_value(const std::string& text) {
  // Number texts are digits with one point, or what value_text wrote; from_chars reads both exactly
  // as strtod does in the "C" locale, without its locale and allocation costs.
  const char* first = text.data();
  const char* last = first + text.size();
  double value = 0;
  if (std::from_chars(first, last, value).ec == std::errc()) return value;
  // What from_chars does not take (a range error, an empty prefix) is left to the full parser.
  return g_ascii_strtod(text.c_str(), nullptr);
}

std::string value_text(double value) {
  char buf[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_dtostr(buf, sizeof buf, value);
}

}  // namespace Halcyra::Calculator::Core
