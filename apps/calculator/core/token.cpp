#include "apps/calculator/core/token.h"

#include <glib.h>

#include <array>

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

double token_value(const std::string& text) { return g_ascii_strtod(text.c_str(), nullptr); }

std::string value_text(double value) {
  char buf[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_dtostr(buf, sizeof buf, value);
}

}  // namespace Halcyra::Calculator::Core
