#pragma once
// The calculator's arithmetic: the operator, function and constant tables, infix to postfix by the
// shunting-yard method, the postfix evaluation in double precision, and the display form of a result.
#include <glibmm/ustring.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/calculator/core/token.h"
#include "common/error-domain.h"

namespace Halcyra::Calculator::Core {

class Evaluation {
 public:
  struct Operator {
    std::string symbol;
    int32_t inputs;
    int32_t precedence;
    std::string fixity;  // "LEFT" or "RIGHT"
    std::function<double(double, double)> eval;
  };
  struct Function {
    std::string symbol;
    int32_t inputs;
    std::function<double(double)> eval;
  };
  struct Constant {
    std::string symbol;
    std::function<double()> eval;
  };

  enum class ShuntingError {
    UNKNOWN_OPERATOR = 1,
    UNKNOWN_FUNCTION = 2,
    UNKNOWN_CONSTANT = 3,
    MISMATCHED_P = 4,
    MISSING_OPERAND = 5,
    MISSING_OPERATOR = 6
  };
  enum class EvalError {
    NO_FUNCTION = 0,
    NO_OPERATOR = 1,
    NO_CONSTANT = 2,
    MISSING_OPERAND = 3,
    MISSING_OPERATOR = 4,
    NOT_A_NUMBER = 5
  };
  enum class OutError { STRING = 3 };
  static const ErrorDomain& shunting_error_domain();
  static const ErrorDomain& eval_error_domain();
  static const ErrorDomain& out_error_domain();

  Evaluation();

  // The whole chain for the window: scan, convert, evaluate, format. Every failure arrives as an
  // out_error_domain() error, code 3, with the message of the stage that failed.
  static Glib::ustring evaluate(const Glib::ustring& expression, int decimal_places);

  bool is_operator(const Token& t) const;
  bool is_function(const Token& t) const;
  bool is_constant(const Token& t) const;
  // A copy of the first entry with the token's symbol, or a shunting_error_domain() error.
  Operator get_operator(const Token& t) const;
  Function get_function(const Token& t) const;
  Constant get_constant(const Token& t) const;

  // Refuses a list where an operand has no operator to join it to the rest ("π2", "10%3") or an
  // operator or function has no operand ("*2", "5+", "sqrt").
  std::vector<TokenPtr> shunting_yard(const std::vector<TokenPtr>& tokens) const;
  // The same refusals for a postfix list, and a result that is not a number ("0/0", "sqrt(-1)").
  double eval_postfix(const std::vector<TokenPtr>& postfix) const;
  // An operator (or function) applied to its operands; a missing operand gives no result.
  TokenPtr compute_tokens(const Token& op, const TokenPtr& t1, const TokenPtr& t2) const;
  TokenPtr process_tokens(const Token& fn, const TokenPtr& t1, const TokenPtr& t2) const;
  // The display form: `decimal_places` places in the locale's notation, trailing zeros and a trailing
  // radix removed.
  static Glib::ustring cut(double value, int decimal_places);

  static constexpr int MAX_DECIMAL_PLACES = 15;
  // The operator the scanner puts before a bracket, function or constant that a sign negates. It
  // binds tighter than every binary operator, and no typed word can name it.
  static constexpr const char* NEGATION = "(-)";

 private:
  struct Tables {
    std::vector<Operator> operators;
    std::vector<Function> functions;
    std::vector<Constant> constants;
  };
  // The tables never change, so every evaluator shares one copy.
  static const Tables& tables();
  const Operator* find_operator(const Token& t) const;
  const Function* find_function(const Token& t) const;
  const Constant* find_constant(const Token& t) const;

  const std::vector<Operator>& operators_;
  const std::vector<Function>& functions_;
  const std::vector<Constant>& constants_;
};

}  // namespace Halcyra::Calculator::Core
