/*
 * Turns an expression string into display text in four stages, each fed by the one before: scanned
 * tokens, reordered postfix tokens, one double, trimmed text. Operators, functions and constants
 * are rows in shared tables, and the reordering and the arithmetic both look tokens up there by
 * their text. A fault in a stage raises an error in that stage's own domain, and evaluate()
 * rewraps it in a single domain for its caller. The only state is the tables, built once on first
 * use and then just read.
 */
#include "apps/calculator/core/evaluation.h"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string_view>

#include "apps/calculator/core/scanner.h"
#include "apps/calculator/core/stack.h"
#include "common/printf.h"

namespace Halcyra::Calculator::Core {

// Codes overlap between the three domains, so a code means something only together with its
// domain: a missing operand is 5 here but 3 in eval_error_domain(), and 5 there is a result that
// is not a number.
const ErrorDomain& Evaluation::shunting_error_domain() {
  static const ErrorDomain d("halcyra_calculator_core_shunting_error-quark");
  return d;
}
const ErrorDomain& Evaluation::eval_error_domain() {
  static const ErrorDomain d("halcyra_calculator_core_eval_error-quark");
  return d;
}
const ErrorDomain& Evaluation::out_error_domain() {
  static const ErrorDomain d("halcyra_calculator_core_out_error-quark");
  return d;
}

// The members are references into the static tables, so constructing an evaluator copies no table
// and the references stay valid until the program ends.
Evaluation::Evaluation()
    : operators_(tables().operators), functions_(tables().functions), constants_(tables().constants) {}

const Evaluation::Tables& Evaluation::tables() {
  static const Tables t = [] {
    Tables t;
    auto sub = [](double a, double b) { return a - b; };
    auto mul = [](double a, double b) { return a * b; };
    auto div = [](double a, double b) { return a / b; };
    // A higher precedence binds tighter. Rows that share a precedence must share a fixity, because
    // shunting_yard() relies on it. One-input operators take their operand as the second argument
    // and ignore the first, to match how eval_postfix() pops. "2E3" is 2 * 10^3 = 2000.
    t.operators = {
        {"+", 2, 1, "LEFT", [](double a, double b) { return a + b; }},
        {"-", 2, 1, "LEFT", sub},
        {"\u2212", 2, 1, "LEFT", sub},
        {"*", 2, 2, "LEFT", mul},
        {"\u00D7", 2, 2, "LEFT", mul},
        {"/", 2, 2, "LEFT", div},
        {"\u00F7", 2, 2, "LEFT", div},
        {"mod", 2, 2, "LEFT", [](double a, double b) { return std::fmod(a, b); }},
        {"^", 2, 3, "RIGHT", [](double a, double b) { return std::pow(a, b); }},
        {"E", 2, 4, "RIGHT", [](double a, double b) { return a * std::pow(10, b); }},
        {"%", 1, 5, "LEFT", [](double, double b) { return b / 100; }},
        {NEGATION, 1, 6, "RIGHT", [](double, double b) { return -b; }},
    };
    // The parameter type picks the double overload of each overloaded <cmath> function; std::sin
    // alone would be ambiguous as a std::function initialiser.
    auto f = [](double (*fn)(double)) { return std::function<double(double)>(fn); };
    t.functions = {
        {"sin", 1, f(std::sin)},     {"cos", 1, f(std::cos)},   {"tan", 1, f(std::tan)},
        {"sinh", 1, f(std::sinh)},   {"cosh", 1, f(std::cosh)}, {"tanh", 1, f(std::tanh)},
        {"log", 1, f(std::log)},     {"exp", 1, f(std::exp)},   {"sqrt", 1, f(std::sqrt)},
        {"\u221A", 1, f(std::sqrt)},
    };
    t.constants = {
        {"pi", [] { return M_PI; }},
        {"\u03C0", [] { return M_PI; }},
        {"e", [] { return M_E; }},
    };
    return t;
  }();
  return t;
}

// The match is exact and case-sensitive, which keeps "E", the power-of-ten operator, apart from
// "e", the constant. The pointer leads into the shared table, so callers must not free it; null
// means there is no such row.
const Evaluation::Operator* Evaluation::find_operator(const Token& t) const {
  for (auto& o : operators_)
    if (o.symbol == t.get_content()) return &o;
  return nullptr;
}
const Evaluation::Function* Evaluation::find_function(const Token& t) const {
  for (auto& o : functions_)
    if (o.symbol == t.get_content()) return &o;
  return nullptr;
}
const Evaluation::Constant* Evaluation::find_constant(const Token& t) const {
  for (auto& o : constants_)
    if (o.symbol == t.get_content()) return &o;
  return nullptr;
}

bool Evaluation::is_operator(const Token& t) const { return find_operator(t) != nullptr; }
bool Evaluation::is_function(const Token& t) const { return find_function(t) != nullptr; }
bool Evaluation::is_constant(const Token& t) const { return find_constant(t) != nullptr; }

Evaluation::Operator Evaluation::get_operator(const Token& t) const {
  if (auto* o = find_operator(t)) return *o;
  shunting_error_domain().raise(static_cast<int>(ShuntingError::UNKNOWN_OPERATOR), "");
}
Evaluation::Function Evaluation::get_function(const Token& t) const {
  if (auto* f = find_function(t)) return *f;
  shunting_error_domain().raise(static_cast<int>(ShuntingError::UNKNOWN_FUNCTION), "");
}
Evaluation::Constant Evaluation::get_constant(const Token& t) const {
  if (auto* c = find_constant(t)) return *c;
  shunting_error_domain().raise(static_cast<int>(ShuntingError::UNKNOWN_CONSTANT), "");
}

namespace {

// The domain and code are parameters because shunting_yard() and eval_postfix() both detect this
// condition and each reports it as its own error.
[[noreturn]] void missing_operand(const ErrorDomain& domain, int code) {
  domain.raise(code, _("An operand is missing."));
}
[[noreturn]] void missing_operator(const ErrorDomain& domain, int code) {
  domain.raise(code, _("An operator is missing."));
}

}  // namespace

// Operands go straight to the output, while operators, functions and "(" wait on the stack until
// what follows shows that they are complete. "2+3*4" becomes 2 3 4 * +, since "*" does not push
// out the weaker "+" below it. The output shares the token objects of the input.
std::vector<TokenPtr> Evaluation::shunting_yard(const std::vector<TokenPtr>& tokens) const {
  std::vector<TokenPtr> output;
  Stack<TokenPtr> stack;
  auto top_is = [&](TokenType type) { return !stack.empty() && stack.peek()->get_token_type() == type; };
  // Operands and binary operators alternate: an operand that follows an operand would be dropped,
  // and an operator without its operand would compute with a made-up 0.
  bool want_operand = true;
  auto operand = [&] {
    if (!want_operand)
      missing_operator(shunting_error_domain(), static_cast<int>(ShuntingError::MISSING_OPERATOR));
  };
  auto operator_after_operand = [&] {
    if (want_operand)
      missing_operand(shunting_error_domain(), static_cast<int>(ShuntingError::MISSING_OPERAND));
  };
  for (const auto& t : tokens) {
    switch (t->get_token_type()) {
      case TokenType::NUMBER:
      case TokenType::CONSTANT:
        operand();
        want_operand = false;
        output.push_back(t);
        break;
      case TokenType::FUNCTION:
      case TokenType::P_LEFT:
        // A function or "(" begins an operand without completing it, so want_operand stays true.
        // That is how a lone "sqrt" comes to be refused by the last check.
        operand();
        stack.push(t);
        break;
      case TokenType::OPERATOR: {
        const Operator* o1 = find_operator(*t);
        if (!o1) shunting_error_domain().raise(static_cast<int>(ShuntingError::UNKNOWN_OPERATOR), "");
        if (o1->symbol == NEGATION) {
          operand();  // it stands before its operand, as a function does
        } else {
          operator_after_operand();  // the percent comes after its one operand
          // After a percent the operand is still complete, so "50%*2" may go on with an operator
          // but "10%3" may not go on with a number.
          want_operand = o1->inputs == 2;
        }
        // The fixity that decides is that of the operator on the stack; equal precedences share
        // their fixity, so this is the textbook rule.
        while (top_is(TokenType::OPERATOR)) {
          const Operator* o2 = find_operator(*stack.peek());
          if (!o2) shunting_error_domain().raise(static_cast<int>(ShuntingError::UNKNOWN_OPERATOR), "");
          // Equal precedence pops for LEFT and stays for RIGHT: "10-4-3" is (10-4)-3 = 3, while
          // "2^3^2" is 2^(3^2) = 512.
          bool pop = (o2->fixity == "LEFT" && o1->precedence <= o2->precedence) ||
                     (o2->fixity == "RIGHT" && o1->precedence < o2->precedence);
          if (!pop) break;
          output.push_back(stack.pop());
        }
        stack.push(t);
        break;
      }
      case TokenType::P_RIGHT:
        operator_after_operand();  // "()" and "(2+)" are as incomplete as "2+"
        while (!stack.empty() && !top_is(TokenType::P_LEFT)) output.push_back(stack.pop());
        if (top_is(TokenType::P_LEFT)) {
          stack.pop();
          // A function directly below the bracket takes just the bracketed value, so it must leave
          // the stack now: "sqrt(4)+5" becomes 4 sqrt 5 +, which is 7.
          if (top_is(TokenType::FUNCTION)) output.push_back(stack.pop());
        }
        break;
      default:
        break;
    }
  }
  // What is still waiting comes off top first, so the tighter operators are output before the
  // looser ones. A "(" found here was never closed.
  while (!stack.empty()) {
    TokenPtr t = stack.pop();
    if (t->get_token_type() == TokenType::P_LEFT || t->get_token_type() == TokenType::P_RIGHT)
      shunting_error_domain().raise(static_cast<int>(ShuntingError::MISMATCHED_P), "Mismatched parenthesis.");
    output.push_back(t);
  }
  // Catches a list that ends on an operator, such as "2+". An empty list is let through, and
  // eval_postfix() gives 0 for it.
  if (!tokens.empty()) operator_after_operand();
  return output;
}

// The operands come in popping order: t1 is the right one and t2 the left, so "-" with t1 = 3 and
// t2 = 10 gives 7. Both must be present even for a one-input operator.
TokenPtr Evaluation::compute_tokens(const Token& op, const TokenPtr& t1, const TokenPtr& t2) const {
  const Operator* o = find_operator(op);
  if (!o)
    eval_error_domain().raise(static_cast<int>(EvalError::NO_OPERATOR), "The given token was no operator.");
  if (!t1 || !t2) return nullptr;
  double r = o->eval(token_value(t2->get_content()), token_value(t1->get_content()));
  return Token::create(value_text(r), TokenType::NUMBER);
}

TokenPtr Evaluation::process_tokens(const Token& fn, const TokenPtr& t1, const TokenPtr&) const {
  const Function* f = find_function(fn);
  if (!f)
    eval_error_domain().raise(static_cast<int>(EvalError::NO_FUNCTION), "The given token was no function.");
  if (!t1) return nullptr;
  return Token::create(value_text(f->eval(token_value(t1->get_content()))), TokenType::NUMBER);
}

// Each token adds at most one value, so the reserved size is enough for the whole run. For 2 50 %
// + the percent turns 50 into 0.5, and the sum is 2.5.
double Evaluation::eval_postfix(const std::vector<TokenPtr>& postfix) const {
  // Intermediate values stay doubles: their text would read back as the same double, so writing and
  // reading it between steps would change nothing but the time taken.
  std::vector<double> stack;
  stack.reserve(postfix.size());
  auto pop = [&stack] {
    if (stack.empty()) missing_operand(eval_error_domain(), static_cast<int>(EvalError::MISSING_OPERAND));
    double top = stack.back();
    stack.pop_back();
    return top;
  };
  // Not-a-number is no answer: 0/0 and sqrt(-1) are refused where they arise, so no later step
  // (nan^0 is 1) can hide them. Infinity stays a result: 1/0 is inf.
  auto push_result = [&stack](double value) {
    if (std::isnan(value))
      eval_error_domain().raise(static_cast<int>(EvalError::NOT_A_NUMBER), _("The result is not a number."));
    stack.push_back(value);
  };
  for (const auto& t : postfix) {
    switch (t->get_token_type()) {
      case TokenType::NUMBER:
        stack.push_back(token_value(t->get_content()));
        break;
      case TokenType::CONSTANT: {
        const Constant* c = find_constant(*t);
        if (!c) eval_error_domain().raise(static_cast<int>(EvalError::NO_CONSTANT), "");
        stack.push_back(c->eval());
        break;
      }
      case TokenType::OPERATOR: {
        const Operator* o = find_operator(*t);
        if (!o)
          eval_error_domain().raise(static_cast<int>(EvalError::NO_OPERATOR),
                                    "The given token was no operator.");
        // The right operand was pushed last, so it must be popped first; swapping these two lines
        // would turn 10-4 into 4-10.
        const double b = pop();
        // A one-input operator must leave the value below alone: in 2 50 % + that value is the 2
        // the sum still needs.
        const double a = o->inputs == 2 ? pop() : 0.0;
        push_result(o->eval(a, b));
        break;
      }
      case TokenType::FUNCTION: {
        const Function* f = find_function(*t);
        if (!f)
          eval_error_domain().raise(static_cast<int>(EvalError::NO_FUNCTION),
                                    "The given token was no function.");
        push_result(f->eval(pop()));
        break;
      }
      default:
        break;
    }
  }
  // Values left over, as from the list 2 3, had no operator to join them. shunting_yard() refuses
  // such input earlier, so this guards lists built in another way.
  if (stack.size() > 1) missing_operator(eval_error_domain(), static_cast<int>(EvalError::MISSING_OPERATOR));
  return stack.empty() ? 0 : stack.back();
}

// With 5 places 2.5 goes from "2.50000" to "2.5", and 1/3 gives "0.33333".
Glib::ustring Evaluation::cut(double value, int decimal_places) {
  // The clamp also keeps the text within buf: the longest, the most negative double with 15
  // places, needs 326 of its 331 bytes.
  decimal_places = std::clamp(decimal_places, 0, MAX_DECIMAL_PLACES);
  // As "%.*f" prints it in the "C" locale (to_chars is specified so), without printf's cost; the
  // locale's radix replaces the point afterwards.
  char buf[DBL_MAX_10_EXP + MAX_DECIMAL_PLACES + 8];
  const auto [end, error] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimal_places);
  // to_chars writes no terminating null, so the length has to come from its end pointer.
  std::string_view text(buf, error == std::errc() ? end - buf : 0);
  const size_t point = text.find('.');
  // Without a point (no places, or inf and nan) there is no fraction to trim.
  if (point == std::string_view::npos) return Glib::ustring(text.data(), text.size());
  while (text.back() == '0') text.remove_suffix(1);
  // The trimming stops at the point at the latest, so zeros of the integer part survive:
  // "100.00000" becomes "100." and then "100".
  const bool whole = text.back() == '.';
  if (whole) text.remove_suffix(1);
  std::string out(text);
  if (!whole) {
    const char* radix = std::localeconv()->decimal_point;
    // Trimming removed only the tail, so the index found earlier still marks the point. The radix
    // goes in as a string because it may be several bytes long.
    if (radix && std::strcmp(radix, ".") != 0) out.replace(point, 1, radix);
  }
  return out;
}

Glib::ustring Evaluation::evaluate(const Glib::ustring& expression, int decimal_places) {
  try {
    auto tokens = Scanner::scan(expression);
    Evaluation e;
    auto postfix = e.shunting_yard(tokens);
    return cut(e.eval_postfix(postfix), decimal_places);
  } catch (const Glib::Error& error) {
    // Only the message of the first error survives; its domain and code are replaced. Exceptions
    // that are not a Glib::Error pass through unchanged.
    out_error_domain().raise(static_cast<int>(OutError::STRING), error.what());
  }
}

}  // namespace Halcyra::Calculator::Core
