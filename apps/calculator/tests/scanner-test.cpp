/*
 * Runs Scanner::scan over two tables, one of inputs with their tokens and one of inputs it must
 * refuse, and adds cases for a German locale and for the token type names. Token lists are
 * flattened to one string, so a row is a plain text comparison. Both table fixtures set the "C"
 * locale, because the accepted radix depends on it: "12,5" is an error there and 12.5 in the
 * German case.
 */
#include "apps/calculator/core/scanner.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <ostream>

#include <clocale>
#include <string>

namespace {

// Case labels for test names: the input with everything but letters and digits as "_".
std::string label(const char* text) {
  std::string out;
  // Works byte by byte, so a character of several bytes gives several underscores: pi becomes
  // "__". Labels need not be unique, as "." and "-" both give "_".
  for (const char* p = text; *p; ++p) out += g_ascii_isalnum(*p) ? *p : '_';
  return out.empty() ? "empty" : out;
}

using Halcyra::Calculator::Core::Scanner;
using Halcyra::Calculator::Core::TokenType;

// The tokens as "nick:content" words, for tables that read like the input.
std::string scanned(const char* input) {
  std::string out;
  for (const auto& t : Scanner::scan(input)) {
    // The space goes before each token but the first, so an empty token list gives "", as the
    // first two rows expect.
    if (!out.empty()) out += ' ';
    out += std::string(to_string(t->get_token_type())) + ":" + t->get_content();
  }
  return out;
}

struct ScanCase {
  const char* input;
  const char* tokens;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScanCase. Without it the raw bytes of the struct would be printed, pointers included.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << label(c.input); }

class ScannerInC : public ::testing::TestWithParam<ScanCase> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(ScannerInC, Tokens) { EXPECT_EQ(scanned(GetParam().input), GetParam().tokens) << GetParam().input; }

// A second radix starts a new number, so "1.2.3" is 1.2 times 0.3. A "*" is put in where a number
// meets a following constant, function or bracket, and after a closing bracket, but not after a
// constant: pi followed by 2 stays two bare tokens. Signs cancel in pairs: in "2---3" the first
// minus subtracts and the other two drop out. A negated number is written with 17 significant
// digits, hence -0.10000000000000001, while "12." keeps its text.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerInC,
    ::testing::Values(
        ScanCase{"", ""}, ScanCase{"   ", ""},
        // Spaces join what they separate.
        ScanCase{"2 3", "number:23"}, ScanCase{"sin 30", "function:sin number:30"},
        ScanCase{"12.5", "number:12.5"}, ScanCase{"1.2.3", "number:1.2 operator:* number:0.3"},
        ScanCase{".5", "number:0.5"}, ScanCase{".", "number:0."}, ScanCase{"12.", "number:12."},
        ScanCase{"2E3", "number:2 operator:E number:3"},
        ScanCase{"2e3", "number:2 operator:* constant:e number:3"}, ScanCase{"-3", "number:-3"},
        ScanCase{"--3", "number:3"}, ScanCase{"2-3", "number:2 operator:- number:3"},
        ScanCase{"2*-3", "number:2 operator:* number:-3"}, ScanCase{"(-2)", "p-left:( number:-2 p-right:)"},
        ScanCase{"(2)-3", "p-left:( number:2 p-right:) operator:- number:3"},
        ScanCase{"-0.1", "number:-0.10000000000000001"},
        // The keypad's minus sign is a sign wherever the hyphen is one.
        ScanCase{"\u22123", "number:-3"}, ScanCase{"2\u00D7\u22123", "number:2 operator:\u00D7 number:-3"},
        ScanCase{"2\u22123", "number:2 operator:\u2212 number:3"},
        // After a constant or a percentage the minus subtracts.
        ScanCase{"\u03C0-1", "constant:\u03C0 operator:- number:1"},
        ScanCase{"\u03C0\u22121", "constant:\u03C0 operator:\u2212 number:1"},
        ScanCase{"50%-3", "number:50 operator:% operator:- number:3"},
        // A leading radix takes a pending sign too.
        ScanCase{"-.5", "number:-0.5"}, ScanCase{"2\u03C0", "number:2 operator:* constant:\u03C0"},
        ScanCase{"\u03C02", "constant:\u03C0 number:2"},
        ScanCase{"2sin(1)", "number:2 operator:* function:sin p-left:( number:1 p-right:)"},
        ScanCase{"3(4)", "number:3 operator:* p-left:( number:4 p-right:)"},
        ScanCase{"2(3)", "number:2 operator:* p-left:( number:3 p-right:)"},
        ScanCase{"(1)(2)", "p-left:( number:1 p-right:) operator:* p-left:( number:2 p-right:)"},
        ScanCase{"(2)3", "p-left:( number:2 p-right:) operator:* number:3"},
        ScanCase{"sqrt4", "function:sqrt number:4"}, ScanCase{"\u221A4", "function:\u221A number:4"},
        ScanCase{"2\u221A4", "number:2 operator:* function:\u221A number:4"},
        ScanCase{"7mod3", "number:7 operator:mod number:3"}, ScanCase{"pi", "constant:pi"},
        ScanCase{"1\u00F72", "number:1 operator:\u00F7 number:2"},
        // A sign before a bracket, a function or a constant is a negation of that operand.
        ScanCase{"-(2)", "operator:(-) p-left:( number:2 p-right:)"},
        ScanCase{"\u2212pi", "operator:(-) constant:pi"},
        ScanCase{"2*-sqrt4", "number:2 operator:* operator:(-) function:sqrt number:4"},
        // Each sign of a run counts; one that no operand follows stays, for the evaluator to refuse.
        ScanCase{"--\u03C0", "constant:\u03C0"}, ScanCase{"---\u03C0", "operator:(-) constant:\u03C0"},
        ScanCase{"\u2212\u22123", "number:3"}, ScanCase{"2---3", "number:2 operator:- number:3"},
        ScanCase{"-", "operator:(-)"}, ScanCase{"2*-", "number:2 operator:* operator:(-)"}));

// In the table below code 0 goes with a character the scanner does not know and code 1 with a word
// that is no known name.
struct ErrorCase {
  const char* input;
  int code;
  const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << label(c.input); }

class ScannerErrors : public ::testing::TestWithParam<ErrorCase> {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(ScannerErrors, FailWithCodeAndMessage) {
  const auto& c = GetParam();
  try {
    Scanner::scan(c.input);
    // Reached only if scan() did not throw; without it an accepted input would pass unnoticed.
    FAIL() << c.input << " scanned";
  } catch (const Glib::Error& e) {
    // Compares the name of the domain, since the number behind a quark is assigned at run time.
    EXPECT_EQ(g_quark_to_string(e.domain()), std::string("halcyra_calculator_core_scanner_error-quark"));
    EXPECT_EQ(e.code(), c.code) << c.input;
    EXPECT_EQ(e.what(), c.message) << c.input;
  }
}

// Spaces are skipped but a tab is refused. Words are matched whole and by case: "mod" is known and
// "Mod" is not, and "sinpi" is not split into sin and pi. A digit ends a word, so "Mod3" reports
// only "Mod". A byte that is not valid UTF-8 is reported as U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerErrors,
    ::testing::Values(ErrorCase{"2 + #", 0, "'#' is unknown."}, ErrorCase{"12,5", 0, "',' is unknown."},
                      ErrorCase{"2\t3", 0, "'\\t' is unknown."},
                      // Pasted control and invisible characters are shown escaped.
                      ErrorCase{"1\n2", 0, "'\\n' is unknown."}, ErrorCase{"1\r", 0, "'\\r' is unknown."},
                      ErrorCase{"\x01", 0, "'\\u0001' is unknown."},
                      ErrorCase{"2\u202E3", 0, "'\\u202E' is unknown."},
                      ErrorCase{"2\u20AC", 0, "'\u20AC' is unknown."},
                      ErrorCase{"2+abc", 1, "'abc' is invalid."}, ErrorCase{"Mod3", 1, "'Mod' is invalid."},
                      ErrorCase{"sinpi", 1, "'sinpi' is invalid."},
                      ErrorCase{"2\xff", 0, "'\uFFFD' is unknown."}));

// The contents keep the point whichever radix was typed, so later steps need not know the locale.
// The two characters count as the same radix: "1,2.3" splits just as "1.2.3" does.
TEST(ScannerInGermanLocale, ReadsBothRadixCharactersAsOneNumberInCNotation) {
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
  EXPECT_EQ(scanned("12.5"), "number:12.5");
  EXPECT_EQ(scanned("12,5"), "number:12.5");
  EXPECT_EQ(scanned(",5"), "number:0.5");
  EXPECT_EQ(scanned("1,2.3"), "number:1.2 operator:* number:0.3");
  EXPECT_EQ(scanned("-1,5"), "number:-1.5");
}

TEST(TokenType, NicksRoundTrip) {
  // The bound is written out by hand, so a type added after value 9 is checked only once the bound
  // is raised.
  for (int i = 0; i <= 9; ++i) {
    auto type = static_cast<TokenType>(i);
    EXPECT_EQ(Halcyra::Calculator::Core::token_type_from_string(to_string(type)), type);
  }
  // The round trip would pass with any distinct names, so two spellings are pinned here, with a
  // hyphen for the underscore.
  EXPECT_STREQ(to_string(TokenType::P_LEFT), "p-left");
  EXPECT_STREQ(to_string(TokenType::NULL_NUMBER), "null-number");
}

}  // namespace
