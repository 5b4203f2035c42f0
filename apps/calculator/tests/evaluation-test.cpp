/*
 * Checks the evaluation from expression text to displayed result, and its stages on their own:
 * postfix conversion, postfix evaluation and the rounding in cut. Tables give fixed expectations
 * for values and error messages. Two further tests run bc and python3 on the same expressions
 * through output_lines, which pairs one output line with one case, and compare within the rounding
 * of five places. The C locale is process-wide state that decides the radix, so each test sets the
 * one it needs and does not rely on the order of the tests.
 */
#include "apps/calculator/core/evaluation.h"
#include "apps/calculator/core/scanner.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test-env.h"

namespace {

// Case labels for test names: the input with everything but letters and digits as "_".
std::string label(const char* text) {
  // Works on bytes, so "2+3" becomes "2_3" and a sign outside ASCII gives one underscore for each
  // of its UTF-8 bytes, three for the minus sign U+2212.
  std::string out;
  for (const char* p = text; *p; ++p) out += g_ascii_isalnum(*p) ? *p : '_';
  return out.empty() ? "empty" : out;
}

using Halcyra::Calculator::Core::Evaluation;

// In EvaluateInC result is the displayed value, in EvaluateErrors it is the expected error
// message.
struct EvalCase {
  const char* expression;
  const char* result;
};
// GoogleTest finds this by the argument's namespace; without it a case would be printed as raw
// bytes, which here are pointer values that tell a reader nothing.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << label(c.expression); }

class EvaluateInC : public ::testing::TestWithParam<EvalCase> {
 protected:
  // The German test leaves another locale behind when it runs first, and these expectations need
  // "." as the radix.
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(EvaluateInC, Result) {
  EXPECT_EQ(Evaluation::evaluate(GetParam().expression, 5), GetParam().result) << GetParam().expression;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EvaluateInC,
    ::testing::Values(
        EvalCase{"2^3^2", "512"}, EvalCase{"2\u22123\u22124", "-5"}, EvalCase{"2-3-4", "-5"},
        EvalCase{"2+3\u00D74", "14"}, EvalCase{"2E3", "2000"}, EvalCase{"7mod3", "1"},
        EvalCase{"-7mod3", "-1"}, EvalCase{"200\u00D75%", "10"}, EvalCase{"50%", "0.5"},
        // The keypad's minus sign after an operator is a sign, as the hyphen is.
        EvalCase{"2\u00D7\u22123", "-6"}, EvalCase{"2*-3", "-6"}, EvalCase{"\u22125", "-5"},
        EvalCase{"\u03C0\u22121", "2.14159"}, EvalCase{"\u03C0-1", "2.14159"}, EvalCase{"50%-3", "-2.5"},
        EvalCase{"-.5", "-0.5"}, EvalCase{"1+2)", "3"}, EvalCase{"1\u00F70", "inf"}, EvalCase{"-1/0", "-inf"},
        EvalCase{"\u221A4", "2"}, EvalCase{"\u221A(4)", "2"}, EvalCase{"2\u221A4", "4"},
        EvalCase{"sin30+1", "-0.40404"}, EvalCase{"sin(30)+1", "0.01197"}, EvalCase{"2.5", "2.5"},
        EvalCase{"100", "100"}, EvalCase{"1/3", "0.33333"}, EvalCase{"2/3", "0.66667"},
        EvalCase{"0.000001", "0"}, EvalCase{"-0.000001", "-0"}, EvalCase{"1E20", "100000000000000000000"},
        EvalCase{
            "2^3E2",
            "2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397376"},
        EvalCase{"log(e)", "1"}, EvalCase{"exp(0)", "1"}, EvalCase{"2\u03C0", "6.28319"},
        EvalCase{"3(4)", "12"}, EvalCase{"(1)(2)", "2"}, EvalCase{"1.2.3", "0.36"},
        EvalCase{"\u2212(2+3)", "-5"}, EvalCase{"\u2212sqrt4", "-2"}, EvalCase{"\u2212pi", "-3.14159"},
        EvalCase{"2*-(1+1)", "-4"}, EvalCase{"--3", "3"}, EvalCase{"\u2212\u22123", "3"},
        EvalCase{"2\u2212\u2212\u22123", "-1"}, EvalCase{"1/0+1/0", "inf"}));

class EvaluateErrors : public ::testing::TestWithParam<EvalCase> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

// The expression must throw. Whichever stage refused it, the error has to arrive in the output
// domain with the same code, and only the message tells the stages apart.
TEST_P(EvaluateErrors, ArriveAsOutputErrorWithTheStageMessage) {
  try {
    Evaluation::evaluate(GetParam().expression, 5);
    FAIL() << GetParam().expression << " evaluated";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(Evaluation::out_error_domain().matches(e, 3));
    // The domain is also checked by its registered name, so renaming the quark fails here even
    // though matches would still succeed.
    EXPECT_EQ(g_quark_to_string(e.domain()), std::string("halcyra_calculator_core_out_error-quark"));
    EXPECT_EQ(e.what(), GetParam().result);
  }
}

constexpr const char* NO_OPERATOR = "An operator is missing.";
constexpr const char* NO_OPERAND = "An operand is missing.";
constexpr const char* NOT_A_NUMBER = "The result is not a number.";

// Multiplication is implied in fewer places than one might expect: 2π and (1)(2) evaluate, but
// pi2, pi(2) and 50%(2) are refused. (0/0)^0 is listed because pow of not-a-number and 0 is 1, so
// a check of the final value alone would let it through.
INSTANTIATE_TEST_SUITE_P(
    Table, EvaluateErrors,
    ::testing::Values(EvalCase{"(1+2", "Mismatched parenthesis."},
                      EvalCase{"((1)", "Mismatched parenthesis."}, EvalCase{"2 + #", "'#' is unknown."},
                      EvalCase{"2+abc", "'abc' is invalid."},
                      // An operand without an operator to join it would be dropped: e is the constant, so
                      // "6.02e23" is 6.02·e followed by 23, and % is the percent sign.
                      EvalCase{"pi2", NO_OPERATOR}, EvalCase{"\u03C02", NO_OPERATOR},
                      EvalCase{"6.02e23", NO_OPERATOR}, EvalCase{"2e3", NO_OPERATOR},
                      EvalCase{"10%3", NO_OPERATOR}, EvalCase{"50%(2)", NO_OPERATOR},
                      EvalCase{"sqrt4sin", NO_OPERAND}, EvalCase{"pi(2)", NO_OPERATOR},
                      // An operator or a function without its operand would compute with a made-up 0.
                      EvalCase{"2**3", NO_OPERAND}, EvalCase{"*2", NO_OPERAND}, EvalCase{"5+", NO_OPERAND},
                      EvalCase{"+", NO_OPERAND}, EvalCase{"sqrt", NO_OPERAND}, EvalCase{"sin", NO_OPERAND},
                      EvalCase{"sqrt()", NO_OPERAND}, EvalCase{"()", NO_OPERAND},
                      EvalCase{"2*()", NO_OPERAND}, EvalCase{"(2+)", NO_OPERAND}, EvalCase{"%3", NO_OPERAND},
                      EvalCase{"2+%3", NO_OPERAND}, EvalCase{"2mod", NO_OPERAND}, EvalCase{"-", NO_OPERAND},
                      EvalCase{"2*-", NO_OPERAND}, EvalCase{"-*3", NO_OPERAND}, EvalCase{")", NO_OPERAND},
                      // Not-a-number is no result, whatever comes after it.
                      EvalCase{"0/0", NOT_A_NUMBER}, EvalCase{"sqrt(-1)", NOT_A_NUMBER},
                      EvalCase{"\u221A(\u22124)", NOT_A_NUMBER}, EvalCase{"(0/0)^0", NOT_A_NUMBER},
                      EvalCase{"log(-1)", NOT_A_NUMBER}, EvalCase{"1/0-1/0", NOT_A_NUMBER},
                      EvalCase{"0\u00D71/0", NOT_A_NUMBER}, EvalCase{"5mod0", NOT_A_NUMBER}));

// The postfix step refuses the same lists when they are handed to it directly.
TEST(EvaluationPostfix, RefusesMissingOperandsAndOperators) {
  std::setlocale(LC_ALL, "C");
  using Halcyra::Calculator::Core::Token;
  using Halcyra::Calculator::Core::TokenType;
  // One instance serves the whole test, so the successful calls at the end also show that a
  // refused list leaves nothing behind.
  Evaluation e;
  auto number = [](const char* text) { return Token::create(text, TokenType::NUMBER); };
  auto op = [](const char* text) { return Token::create(text, TokenType::OPERATOR); };
  // Here the codes belong to the evaluation's own error domain, before evaluate turns them into
  // output errors. The lists are, in turn, an operator with one operand, a function with none, two
  // values with nothing to join them, and 0/0.
  const std::vector<std::pair<std::vector<Halcyra::Calculator::Core::TokenPtr>, int>> cases = {
      {{number("2"), op("*")}, static_cast<int>(Evaluation::EvalError::MISSING_OPERAND)},
      {{Token::create("sqrt", TokenType::FUNCTION)},
       static_cast<int>(Evaluation::EvalError::MISSING_OPERAND)},
      {{number("2"), number("3")}, static_cast<int>(Evaluation::EvalError::MISSING_OPERATOR)},
      {{number("0"), number("0"), op("/")}, static_cast<int>(Evaluation::EvalError::NOT_A_NUMBER)},
  };
  for (const auto& [postfix, code] : cases) {
    try {
      e.eval_postfix(postfix);
      ADD_FAILURE() << "evaluated";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(Evaluation::eval_error_domain().matches(error, code)) << error.what();
    }
  }
  // An empty list is the exception: it yields 0 here, although evaluate refuses "()".
  EXPECT_EQ(e.eval_postfix({}), 0);
  // Also fixes the operand order: 2 3 ^ is 2^3 = 8, where swapped operands would give 9.
  EXPECT_EQ(e.eval_postfix({number("2"), number("3"), op("^")}), 8);
}

TEST(EvaluateInGermanLocale, ResultUsesTheLocaleRadix) {
  // Stops the test at once if the locale is absent, since the checks below would then fail for the
  // wrong reason.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  // Both the comma and the point are read as a radix, so this is 12.5 + 0.5 = 13; results are
  // written with the comma only.
  EXPECT_EQ(Evaluation::evaluate("12,5+0.5", 5), "13");
  EXPECT_EQ(Evaluation::evaluate("1\u00F74", 5), "0,25");
  EXPECT_EQ(Evaluation::evaluate("2\u00F73", 5), "0,66667");
  EXPECT_EQ(Evaluation::evaluate("-,5", 5), "-0,5");
  EXPECT_EQ(Evaluation::cut(100, 5), "100");
}

TEST(EvaluationCut, FollowsTheDecimalPlaces) {
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Evaluation::evaluate("2/3", 2), "0.67");
  // With 0 places, 0.66667 rounds up to 1, and the zeros of 100 must survive because they are not
  // decimals.
  EXPECT_EQ(Evaluation::evaluate("2/3", 0), "1");
  EXPECT_EQ(Evaluation::evaluate("100", 0), "100");
  EXPECT_EQ(Evaluation::evaluate("1/8", 10), "0.125");
  // Out-of-range counts are held to what a double can show.
  EXPECT_EQ(Evaluation::evaluate("1/4", -3), "0");
  // A count of 99 is cut down to 15 places, and the -3 above is raised to 0, where 0.25 shows as
  // 0.
  EXPECT_EQ(Evaluation::cut(1.0 / 3, 99), "0.333333333333333");
  EXPECT_EQ(Evaluation::cut(INFINITY, 0), "inf");
}

// The display form is printf's "%.*f" with the zeros and the point trimmed, for every value and count
// of places: halfway cases, huge and tiny values, and values that are not finite.
TEST(EvaluationCut, MatchesPrintfForEveryPlaceCount) {
  std::setlocale(LC_ALL, "C");
  std::vector<double> values = {0.125, 2.5,  3.5,      -2.5,      0.5, 1e-300,     -1e-7,     1e22,  2.0 / 3,
                                1e308, -0.0, INFINITY, -INFINITY, NAN, 123456.789, 0.1 + 0.2, 5e-324};
  // A fixed start makes the pseudo-random values the same in each run, so a failure can be
  // repeated. It must not be zero, because the xorshift step below would then stay at zero.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    // The first factor lies between 0 and 2000 in steps of 0.001 and the power of ten between -6
    // and 6, so the values reach from 0 to 2e9.
    values.push_back(static_cast<double>(bits % 2000001) / 1000.0 *
                     std::pow(10.0, static_cast<int>(bits % 13) - 6));
  }
  for (double v : values)
    for (int places = 0; places <= Evaluation::MAX_DECIMAL_PLACES; ++places) {
      // 1e308 already prints 309 digits before the point, so a buffer of the usual small size
      // would truncate it.
      char buf[512];
      std::snprintf(buf, sizeof buf, "%.*f", places, v);
      std::string want = buf;
      // Zeros are trimmed only behind a point: "2.50" becomes "2.5" and "100.00" becomes "100",
      // but "100" printed with 0 places stays whole, as do "inf" and "nan".
      if (want.find('.') != std::string::npos) {
        while (want.back() == '0') want.pop_back();
        if (want.back() == '.') want.pop_back();
      }
      ASSERT_EQ(Evaluation::cut(v, places), want) << v << " with " << places << " places";
    }
}

TEST(EvaluationShuntingYard, ConvertsToPostfix) {
  std::setlocale(LC_ALL, "C");
  Evaluation e;
  // Scans and converts the text, then joins the contents of the tokens with spaces so that the
  // order can be compared as one string.
  auto postfix = [&](const char* text) {
    std::string out;
    for (const auto& t : e.shunting_yard(Halcyra::Calculator::Core::Scanner::scan(text))) {
      if (!out.empty()) out += ' ';
      out += t->get_content();
    }
    return out;
  };
  // The power groups from the right, so both ^ come last; subtraction in the next line groups from
  // the left, so each - follows its own pair.
  EXPECT_EQ(postfix("2^3^2"), "2 3 2 ^ ^");
  EXPECT_EQ(postfix("2-3-4"), "2 3 - 4 -");
  EXPECT_EQ(postfix("sin(30)+1"), "30 sin 1 +");
  // Without brackets the sum is finished before sin is applied, in contrast to the line above.
  EXPECT_EQ(postfix("sin30+1"), "30 1 + sin");
  // "(-)" is the sign of a single operand and "-" the subtraction of two. In -pi+1 the sign is
  // applied before the sum.
  EXPECT_EQ(postfix("-(2+3)"), "2 3 + (-)");
  EXPECT_EQ(postfix("-pi+1"), "pi (-) 1 +");
  EXPECT_EQ(postfix("2^-(1)"), "2 1 (-) ^");
}

// What `program` prints for the file `contents`, one line each, with bc's line continuations joined.
std::vector<std::string> output_lines(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& contents) {
  std::string out, err;
  int status = 0;
  // The program reads a file, so that no shell is involved.
  const std::string path = Glib::build_filename(Halcyra::Test::temp_dir(), "cases.in");
  Glib::file_set_contents(path, contents);
  // The input path goes last, after the options. spawn_sync with the default flags does not search
  // PATH, so program has to be a path itself.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(path);
  Glib::spawn_sync("", argv, Glib::SPAWN_DEFAULT, {}, &out, &err, &status);
  g_unlink(path.c_str());
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < out.size(); ++i) {
    // A backslash directly before a newline is a wrapped line: "123\", newline, "456" is collected
    // as "123456". Other backslashes are kept.
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n') {
      ++i;
      continue;
    }
    // A line counts only when its newline arrives, so text after the last newline is dropped.
    if (out[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += out[i];
    }
  }
  // Anything on the error stream fails the test, but the lines are still returned so that the
  // caller can compare what there is.
  if (!err.empty()) ADD_FAILURE() << program << ": " << err;
  return lines;
}

// Against an independent evaluator: bc with enough scale, where `pi` and `e` are set up as variables
// and its own function names stand for ours.
struct BcCase {
  // When bc is null, ours is sent to bc unchanged; it is filled in where bc needs another
  // spelling, such as s(1) for sin(1).
  const char* ours;
  const char* bc = nullptr;  // the same text
};

TEST(EvaluateAgainstBc, ArithmeticSignsConstantsAndFunctionsAgree) {
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(Glib::file_test(BC_PROGRAM, Glib::FILE_TEST_IS_EXECUTABLE)) << "bc is not installed";
  // -2^2 is 4 here, because in bc the sign binds tighter than the power. Python would say -4, so
  // that row is absent from the Python table below.
  const std::vector<BcCase> cases = {
      {"1+2*3"},
      {"(1+2)*3"},
      {"10/4"},
      {"2^10"},
      {"2^3^2"},
      {"7-2-1"},
      {"1/3+1/3"},
      {"123456789*987"},
      {"(4+5)*(6-7)/8"},
      {"3.5*2.25"},
      {"100/7"},
      {"-3*-3"},
      {"2*(3+(4-1))^2"},
      {"0.1+0.2"},
      {"1-0.9"},
      {"((2))*((3))"},
      {"99999*99999"},
      {"5/2/2"},
      {"-2^2"},
      {"2^-1"},
      {"12.75-0.125"},
      {"1000000/3"},
      {"(1-2)*(3-4)"},
      {"81^2/3"},
      // A sign before a bracket, a constant or a function negates that operand.
      {"\u2212(2+3)", "-(2+3)"},
      {"-(2+3)"},
      {"\u2212pi", "-pi"},
      {"-\u03C0", "-pi"},
      {"\u2212sqrt4", "-sqrt(4)"},
      {"-\u221A(9)", "-sqrt(9)"},
      {"2*-(1+1)"},
      {"2\u00D7\u22123", "2*-3"},
      {"2\u00D7\u2212(1+2)", "2*-(1+2)"},
      {"-(1)-(2)"},
      {"-pi+1"},
      {"-pi*2"},
      {"1-pi"},
      {"2^-(1)", "2^-1"},
      {"-e", "-e"},
      {"3-(-(2))"},
      {"-(-(4))"},
      {"-(2)^2"},
      {"-2\u03C0", "-2*pi"},
      {"10\u2212(\u22125)", "10-(-5)"},
      {"-sin(1)+1", "-s(1)+1"},
      {"cos-(1)", "c(-1)"},
      {"(\u2212(3))\u00D72", "(-(3))*2"},
      {"-(50)%", "-50/100"},
      // Constants and functions.
      {"2\u03C0", "2*pi"},
      {"sin(1)", "s(1)"},
      {"cos(2)+1", "c(2)+1"},
      {"tan(1)", "s(1)/c(1)"},
      {"log(10)", "l(10)"},
      {"exp(2)", "e(2)"},
      {"e^2", "e(2)"},
      {"\u221A2", "sqrt(2)"},
      {"2\u221A9", "2*sqrt(9)"},
      {"sin30+1", "s(31)"},
  };
  // a(1) is the arctangent of 1, a quarter of pi. Assignments print nothing in bc, so the output
  // holds lines for the cases alone; the variable e and the function e() do not clash.
  std::string input = "scale=30\npi=4*a(1)\ne=e(1)\n";
  for (const auto& c : cases) input += std::string(c.bc ? c.bc : c.ours) + "\n";
  const auto lines = output_lines(BC_PROGRAM, {"-lq"}, input + "quit\n");
  // Lines and cases are matched by index, so a different count would compare the wrong pairs.
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // g_ascii_strtod reads "." as the radix in any locale. The tolerance below is half a unit of
    // the fifth place plus a relative part for large values: for 99999*99999, about 1e10, that
    // part is 1e-5.
    const double expected = g_ascii_strtod(lines[i].c_str(), nullptr);
    const std::string ours = Evaluation::evaluate(cases[i].ours, 5);
    const double got = g_ascii_strtod(ours.c_str(), nullptr);
    // Ours is rounded to five places.
    EXPECT_NEAR(got, expected, 0.5e-5 + std::fabs(expected) * 1e-15)
        << cases[i].ours << " = " << ours << ", bc says " << lines[i];
  }
}

// Against python3, where an exception or not-a-number is no result: each row either has a value both
// agree on or is refused by both. Python spells some operators apart (** for ^, fmod for mod).
struct PythonCase {
  // When python is null, ours is valid Python as it stands or is meant to be refused by Python
  // too.
  const char* ours;
  const char* python = nullptr;  // the same text
};

TEST(EvaluateAgainstPython, ValuesAndRefusalsAgree) {
  std::setlocale(LC_ALL, "C");
  const std::vector<PythonCase> cases = {
      {"1+2*3"},
      {"2^3^2", "2**3**2"},
      {"2\u22123\u22124", "2-3-4"},
      {"7mod3", "fmod(7,3)"},
      {"-7mod3", "fmod(-7,3)"},
      {"200\u00D75%", "200*5/100"},
      {"50%-3", "50/100-3"},
      {"2\u03C0", "2*pi"},
      {"3(4)", "3*(4)"},
      {"\u221A(9)+1", "sqrt(9)+1"},
      {"sin30+1", "sin(31)"},
      {"log(e)"},
      {"6.02E23", "6.02e23"},
      {"6.02*10^23", "6.02*10**23"},
      {"1.5E-3", "1.5e-3"},
      // Each sign of a run counts.
      {"--3"},
      {"\u2212\u22123", "--3"},
      {"-\u2212-3", "---3"},
      {"2---3"},
      {"3\u2212\u2212\u22123", "3---3"},
      {"2*--3"},
      {"2--3"},
      {"--(2+3)"},
      {"---pi"},
      {"-(-(4))"},
      {"--sqrt(4)"},
      // Refused by both: an operand without an operator, an operator without an operand, no number.
      {"pi2", "pi 2"},
      {"pi(2)"},
      {"*2"},
      {"5+"},
      {"2+%3"},
      {"sqrt"},
      {"sqrt()"},
      {"()"},
      {"(2+)"},
      {"-"},
      {"0/0"},
      {"sqrt(-1)"},
      {"log(-1)"},
      {"5mod0", "fmod(5,0)"},
      {"1/0-1/0", "inf-inf"},
  };
  // Evaluates the file line by line and prints one line for each: repr, which keeps the full
  // precision of the double, or "error" for an exception or not-a-number. The star import supplies
  // names such as pi, sqrt and fmod to eval.
  const std::string program =
      "import math, sys\n"
      "from math import *\n"
      "for text in open(sys.argv[1], encoding='utf-8').read().splitlines():\n"
      "    try:\n"
      "        v = float(eval(text))\n"
      "        print('error' if math.isnan(v) else repr(v))\n"
      "    except Exception:\n"
      "        print('error')\n";
  std::string input;
  for (const auto& c : cases) input += std::string(c.python ? c.python : c.ours) + "\n";
  const auto lines = output_lines(Halcyra::Test::system_python(), {"-c", program}, input);
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string ours;
    try {
      ours = Evaluation::evaluate(cases[i].ours, 5);
    } catch (const Glib::Error& e) {
      // A refusal counts only as an output error with the expected code; an exception of another
      // type would end the test.
      EXPECT_TRUE(Evaluation::out_error_domain().matches(e, 3));
      ours = "error";
    }
    // If either side refuses, both must: the strings are then compared directly, so a value
    // against "error" fails and shows both.
    if (lines[i] == "error" || ours == "error") {
      EXPECT_EQ(ours, lines[i]) << cases[i].ours;
      continue;
    }
    // Both sides gave a number, compared with the same tolerance as against bc.
    const double expected = g_ascii_strtod(lines[i].c_str(), nullptr);
    EXPECT_NEAR(g_ascii_strtod(ours.c_str(), nullptr), expected, 0.5e-5 + std::fabs(expected) * 1e-15)
        << cases[i].ours << " = " << ours << ", python3 says " << lines[i];
  }
}

}  // namespace
