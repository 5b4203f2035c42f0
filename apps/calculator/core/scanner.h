#pragma once
// Turns an expression into tokens: numbers in "C" and in the locale's notation, operator, function and
// constant words, signs folded into numbers, and the implied products (2π, 3(4)).
#include <glibmm/ustring.h>

#include <vector>

#include "apps/calculator/core/token.h"
#include "common/error-domain.h"

namespace Halcyra::Calculator::Core {

class Scanner {
 public:
  enum class Error { UNKNOWN_CHAR = 0, INVALID = 1 };
  static const ErrorDomain& error_domain();

  // Throws a Glib::Error of error_domain() for an unknown character or an unknown word.
  static std::vector<TokenPtr> scan(const Glib::ustring& input);

 private:
  explicit Scanner(const Glib::ustring& input);
  std::vector<TokenPtr> run();
  TokenPtr next_token();
  bool is_radix(gunichar c) const { return c == radix_ || c == '.'; }
  void take_digits(std::string& text);

  std::vector<gunichar> chars_;
  int64_t pos_ = 0;
  gunichar radix_ = '.';
};

}  // namespace Halcyra::Calculator::Core
