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
  std::string out;
  for (const char* p = text; *p; ++p) out += g_ascii_isalnum(*p) ? *p : '_';
  return out.empty() ? "empty" : out;
}

using Halcyra::Calculator::Core::Evaluation;

struct EvalCase {
  const char* expression;
  const char* result;
};
void PrintTo(const EvalCase& c, std::ostream* os) { *os << label(c.expression); }

class EvaluateInC : public ::testing::TestWithParam<EvalCase> {
 protected:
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
        EvalCase{"-.5", "-0.5"}, EvalCase{"1+2)", "3"}, EvalCase{"\u03C02", "2"}, EvalCase{"2e3", "8.15485"},
        EvalCase{"1\u00F70", "inf"}, EvalCase{"-1/0", "-inf"}, EvalCase{"\u221A4", "2"},
        EvalCase{"\u221A(4)", "2"}, EvalCase{"2\u221A4", "4"}, EvalCase{"sin30+1", "-0.40404"},
        EvalCase{"sin(30)+1", "0.01197"}, EvalCase{"()", "0"}, EvalCase{"5+", "5"}, EvalCase{"+", "0"},
        EvalCase{"sin", "0"}, EvalCase{"2.5", "2.5"}, EvalCase{"100", "100"}, EvalCase{"1/3", "0.33333"},
        EvalCase{"2/3", "0.66667"}, EvalCase{"0.000001", "0"}, EvalCase{"-0.000001", "-0"},
        EvalCase{"1E20", "100000000000000000000"},
        EvalCase{
            "2^3E2",
            "2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397376"},
        EvalCase{"log(e)", "1"}, EvalCase{"exp(0)", "1"}, EvalCase{"sqrt(-1)", "-nan"},
        EvalCase{"2\u03C0", "6.28319"}, EvalCase{"3(4)", "12"}, EvalCase{"(1)(2)", "2"},
        EvalCase{"1.2.3", "0.36"}, EvalCase{"\u2212(2+3)", "-5"}, EvalCase{"\u2212sqrt4", "-2"},
        EvalCase{"\u2212pi", "-3.14159"}, EvalCase{"2*-(1+1)", "-4"}, EvalCase{"--3", "-3"}));

class EvaluateErrors : public ::testing::TestWithParam<EvalCase> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(EvaluateErrors, ArriveAsOutputErrorWithTheStageMessage) {
  try {
    Evaluation::evaluate(GetParam().expression, 5);
    FAIL() << GetParam().expression << " evaluated";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(Evaluation::out_error_domain().matches(e, 3));
    EXPECT_EQ(g_quark_to_string(e.domain()), std::string("halcyra_calculator_core_out_error-quark"));
    EXPECT_EQ(e.what(), GetParam().result);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluateErrors,
                         ::testing::Values(EvalCase{"(1+2", "Mismatched parenthesis."},
                                           EvalCase{"((1)", "Mismatched parenthesis."},
                                           EvalCase{"2 + #", "'#' is unknown."},
                                           EvalCase{"2+abc", "'abc' is invalid."}));

TEST(EvaluateInGermanLocale, ResultUsesTheLocaleRadix) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  EXPECT_EQ(Evaluation::evaluate("12,5+0.5", 5), "13");
  EXPECT_EQ(Evaluation::evaluate("1\u00F74", 5), "0,25");
  EXPECT_EQ(Evaluation::evaluate("2\u00F73", 5), "0,66667");
  EXPECT_EQ(Evaluation::evaluate("-,5", 5), "-0,5");
  EXPECT_EQ(Evaluation::cut(100, 5), "100");
}

TEST(EvaluationCut, FollowsTheDecimalPlaces) {
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Evaluation::evaluate("2/3", 2), "0.67");
  EXPECT_EQ(Evaluation::evaluate("2/3", 0), "1");
  EXPECT_EQ(Evaluation::evaluate("100", 0), "100");
  EXPECT_EQ(Evaluation::evaluate("1/8", 10), "0.125");
  // Out-of-range counts are held to what a double can show.
  EXPECT_EQ(Evaluation::evaluate("1/4", -3), "0");
  EXPECT_EQ(Evaluation::cut(1.0 / 3, 99), "0.333333333333333");
  EXPECT_EQ(Evaluation::cut(INFINITY, 0), "inf");
}

// The display form is printf's "%.*f" with the zeros and the point trimmed, for every value and count
// of places: halfway cases, huge and tiny values, and values that are not finite.
TEST(EvaluationCut, MatchesPrintfForEveryPlaceCount) {
  std::setlocale(LC_ALL, "C");
  std::vector<double> values = {0.125, 2.5,  3.5,      -2.5,      0.5, 1e-300,     -1e-7,     1e22,  2.0 / 3,
                                1e308, -0.0, INFINITY, -INFINITY, NAN, 123456.789, 0.1 + 0.2, 5e-324};
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200; ++i) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    values.push_back(static_cast<double>(bits % 2000001) / 1000.0 *
                     std::pow(10.0, static_cast<int>(bits % 13) - 6));
  }
  for (double v : values)
    for (int places = 0; places <= Evaluation::MAX_DECIMAL_PLACES; ++places) {
      char buf[512];
      std::snprintf(buf, sizeof buf, "%.*f", places, v);
      std::string want = buf;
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
  auto postfix = [&](const char* text) {
    std::string out;
    for (const auto& t : e.shunting_yard(Halcyra::Calculator::Core::Scanner::scan(text))) {
      if (!out.empty()) out += ' ';
      out += t->get_content();
    }
    return out;
  };
  EXPECT_EQ(postfix("2^3^2"), "2 3 2 ^ ^");
  EXPECT_EQ(postfix("2-3-4"), "2 3 - 4 -");
  EXPECT_EQ(postfix("sin(30)+1"), "30 sin 1 +");
  EXPECT_EQ(postfix("sin30+1"), "30 1 + sin");
  EXPECT_EQ(postfix("-(2+3)"), "2 3 + (-)");
  EXPECT_EQ(postfix("-pi+1"), "pi (-) 1 +");
  EXPECT_EQ(postfix("2^-(1)"), "2 1 (-) ^");
}

// Against an independent evaluator: bc with enough scale, where `pi` and `e` are set up as variables
// and its own function names stand for ours.
struct BcCase {
  const char* ours;
  const char* bc = nullptr;  // the same text
};

TEST(EvaluateAgainstBc, ArithmeticSignsConstantsAndFunctionsAgree) {
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(Glib::file_test(BC_PROGRAM, Glib::FILE_TEST_IS_EXECUTABLE)) << "bc is not installed";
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
  std::string input = "scale=30\npi=4*a(1)\ne=e(1)\n";
  for (const auto& c : cases) input += std::string(c.bc ? c.bc : c.ours) + "\n";
  std::string out, err;
  int status = 0;
  // bc reads its program from a file so that no shell is involved.
  const std::string path = Glib::build_filename(Halcyra::Test::temp_dir(), "cases.bc");
  Glib::file_set_contents(path, input + "quit\n");
  Glib::spawn_sync("", std::vector<std::string>{BC_PROGRAM, "-lq", path}, Glib::SPAWN_DEFAULT, {}, &out, &err,
                   &status);
  g_unlink(path.c_str());
  std::vector<std::string> lines;
  std::string line;
  // bc breaks long numbers with a backslash; join them first.
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (out[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += out[i];
    }
  }
  ASSERT_EQ(lines.size(), cases.size()) << out << err;
  for (size_t i = 0; i < cases.size(); ++i) {
    const double expected = g_ascii_strtod(lines[i].c_str(), nullptr);
    const std::string ours = Evaluation::evaluate(cases[i].ours, 5);
    const double got = g_ascii_strtod(ours.c_str(), nullptr);
    // Ours is rounded to five places.
    EXPECT_NEAR(got, expected, 0.5e-5 + std::fabs(expected) * 1e-15)
        << cases[i].ours << " = " << ours << ", bc says " << lines[i];
  }
}

}  // namespace
