#pragma once
// One token of an expression: its text and its kind. Number texts are always in "C" notation.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Halcyra::Calculator::Core {

enum class TokenType {
  NULL_NUMBER = 0,  // a number written with a leading radix; only inside the scanner
  NUMBER = 1,
  OPERATOR = 2,
  FUNCTION = 3,
  SEPARATOR = 4,  // reserved
  CONSTANT = 5,
  P_LEFT = 6,
  P_RIGHT = 7,
  ALPHA = 8,  // a word of letters, only inside the scanner
  EOF_ = 9,   // an unrecognised character, only inside the scanner (EOF itself is a <cstdio> macro)
};

// The nick of a type ("null-number", "p-left", ...), and back.
const char* to_string(TokenType type);
std::optional<TokenType> token_type_from_string(std::string_view nick);

class Token {
 public:
  Token(std::string content, TokenType type) : content_(std::move(content)), token_type_(type) {}

  static std::shared_ptr<Token> create(std::string content, TokenType type) {
    return std::make_shared<Token>(std::move(content), type);
  }

  const std::string& get_content() const { return content_; }
  void set_content(std::string content) { content_ = std::move(content); }
  TokenType get_token_type() const { return token_type_; }
  void set_token_type(TokenType type) { token_type_ = type; }

 private:
  std::string content_;
  TokenType token_type_ = TokenType::NULL_NUMBER;
};

using TokenPtr = std::shared_ptr<Token>;

// The value of a number text: a "C"-notation parser that stops at the first character that cannot
// continue the number; an empty prefix reads as 0 ("12." is 12, "inf" and "nan" read back as such).
double token_value(const std::string& text);
// A computed value as text, with enough digits that reading it back gives the same double.
std::string value_text(double value);

}  // namespace Halcyra::Calculator::Core
