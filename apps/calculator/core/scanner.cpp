#include "apps/calculator/core/scanner.h"

#include <glib/gi18n-lib.h>

#include <clocale>

#include "apps/calculator/core/evaluation.h"
#include "common/printf.h"

namespace Halcyra::Calculator::Core {

namespace {

std::string utf8(gunichar c) {
  char buf[6];
  return std::string(buf, g_unichar_to_utf8(c, buf));
}

void append_utf8(std::string& text, gunichar c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
    return;
  }
  char buf[6];
  text.append(buf, g_unichar_to_utf8(c, buf));
}

// Decimal digits of the Unicode database; ASCII ones without the table lookup.
bool is_digit(gunichar c) { return c < 0x80 ? c >= '0' && c <= '9' : g_unichar_isdigit(c); }

// A character as the error message shows it: a pasted line break, tab or other invisible character
// is written as an escape, so the message stays on one line and says what was there.
std::string shown(gunichar c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (g_unichar_isprint(c)) return utf8(c);
  return Halcyra::format("\\u%04X", static_cast<unsigned>(c));
}

gunichar locale_radix() {
  const char* point = std::localeconv()->decimal_point;
  if (!point || !*point) return '.';
  gunichar c = g_utf8_get_char_validated(point, -1);
  return c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) ? '.' : c;
}

constexpr gunichar MINUS_SIGN = 0x2212;

bool is_operator_char(gunichar c) {
  switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
    case '%':
    case 0x00F7:
    case 0x00D7:
    case MINUS_SIGN:
      return true;
    default:
      return false;
  }
}

// Whether an operand ends with `t`, so that a minus after it subtracts instead of being a sign. The
// postfix percent and a constant end an operand just as a number or ")" do: "π−1" and "50%−3" are
// differences.
bool ends_operand(const TokenPtr& t) {
  if (!t) return false;
  switch (t->get_token_type()) {
    case TokenType::NUMBER:
    case TokenType::P_RIGHT:
    case TokenType::CONSTANT:
      return true;
    case TokenType::OPERATOR:
      return t->get_content() == "%";
    default:
      return false;
  }
}

}  // namespace

const ErrorDomain& Scanner::error_domain() {
  static const ErrorDomain domain("halcyra_calculator_core_scanner_error-quark");
  return domain;
}

Scanner::Scanner(const Glib::ustring& input) : radix_(locale_radix()) {
  const char* p = input.c_str();
  const char* end = p + input.bytes();
  chars_.reserve(input.bytes());
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      if (*p != ' ') chars_.push_back(static_cast<unsigned char>(*p));
      ++p;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Broken UTF-8 becomes a character the scanner refuses by name.
      chars_.push_back(0xFFFD);
      ++p;
      continue;
    }
    if (c != ' ') chars_.push_back(c);
    p = g_utf8_next_char(p);
  }
}

std::vector<TokenPtr> Scanner::scan(const Glib::ustring& input) { return Scanner(input).run(); }

void Scanner::take_digits(std::string& text) {
  while (pos_ < static_cast<int64_t>(chars_.size()) && is_digit(chars_[pos_]))
    append_utf8(text, chars_[pos_++]);
}

TokenPtr Scanner::next_token() {
  const auto size = static_cast<int64_t>(chars_.size());
  gunichar c = chars_[pos_];
  std::string text;
  TokenType type;
  if (is_radix(c)) {
    type = TokenType::NULL_NUMBER;
    text = ".";
    ++pos_;
    take_digits(text);
  } else if (is_digit(c)) {
    type = TokenType::NUMBER;
    take_digits(text);
    if (pos_ < size && is_radix(chars_[pos_])) {
      text += ".";
      ++pos_;
      take_digits(text);
    }
  } else if (is_operator_char(c)) {
    type = TokenType::OPERATOR;
    append_utf8(text, c);
    ++pos_;
  } else if (c == 0x221A) {
    type = TokenType::FUNCTION;
    text = utf8(c);
    ++pos_;
  } else if (c == 0x03C0) {
    type = TokenType::CONSTANT;
    text = utf8(c);
    ++pos_;
  } else if (g_unichar_isalpha(c)) {
    type = TokenType::ALPHA;
    while (pos_ < size && g_unichar_isalpha(chars_[pos_])) append_utf8(text, chars_[pos_++]);
  } else if (c == '(' || c == ')') {
    type = c == '(' ? TokenType::P_LEFT : TokenType::P_RIGHT;
    text = static_cast<char>(c);
    ++pos_;
  } else {
    error_domain().raise(static_cast<int>(Error::UNKNOWN_CHAR),
                         Halcyra::format(_("'%s' is unknown."), shown(c).c_str()));
  }
  return Token::create(std::move(text), type);
}

std::vector<TokenPtr> Scanner::run() {
  Evaluation tables;
  std::vector<TokenPtr> list;
  list.reserve(chars_.size() + 1);
  TokenPtr previous;
  bool pending_minus = false;
  while (pos_ < static_cast<int64_t>(chars_.size())) {
    TokenPtr t = next_token();
    auto type = t->get_token_type();
    if (type == TokenType::ALPHA) {
      if (tables.is_operator(*t))
        t->set_token_type(TokenType::OPERATOR);
      else if (tables.is_function(*t))
        t->set_token_type(TokenType::FUNCTION);
      else if (tables.is_constant(*t))
        t->set_token_type(TokenType::CONSTANT);
      else
        error_domain().raise(static_cast<int>(Error::INVALID),
                             Halcyra::format(_("'%s' is invalid."), t->get_content().c_str()));
      type = t->get_token_type();
    } else if (type == TokenType::OPERATOR && (t->get_content() == "-" || t->get_content() == "\u2212") &&
               !ends_operand(previous)) {
      // The window types U+2212 for the minus key, so it is a sign wherever the hyphen is one. Each
      // sign of a run counts ("--3" is 3, as -(-3) is), and the sign waits for its operand.
      pending_minus = !pending_minus;
      continue;
    } else if (type == TokenType::NULL_NUMBER) {
      t->set_content("0" + t->get_content());
      t->set_token_type(TokenType::NUMBER);
      type = TokenType::NUMBER;
    }
    if (pending_minus) {
      if (type == TokenType::NUMBER) {
        // A sign before a number is folded into it: "-7mod3" is (-7) mod 3, "-.5" is -0.5.
        t->set_content(value_text(-token_value(t->get_content())));
        pending_minus = false;
      } else if (type == TokenType::P_LEFT || type == TokenType::FUNCTION || type == TokenType::CONSTANT) {
        // Before a bracket, a function or a constant it negates that whole operand: "-(2+3)" is -5,
        // "-sqrt4" is -2.
        previous = Token::create(Evaluation::NEGATION, TokenType::OPERATOR);
        list.push_back(previous);
        pending_minus = false;
      }
    }
    if (previous &&
        (previous->get_token_type() == TokenType::NUMBER ||
         previous->get_token_type() == TokenType::P_RIGHT) &&
        (type == TokenType::FUNCTION || type == TokenType::CONSTANT || type == TokenType::P_LEFT ||
         type == TokenType::NUMBER))
      list.push_back(Token::create("*", TokenType::OPERATOR));
    list.push_back(t);
    previous = t;
  }
  // A sign that no operand follows ("2*-", "-") is an operator without its operand, which the
  // evaluator refuses; dropped, it would leave a wrong result or none.
  if (pending_minus) list.push_back(Token::create(Evaluation::NEGATION, TokenType::OPERATOR));
  return list;
}

}  // namespace Halcyra::Calculator::Core
