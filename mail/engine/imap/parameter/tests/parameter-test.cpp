// Leaf parameters: the choice of kind, the quoting decision and the wire forms, numbers.
#include <gtest/gtest.h>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/data-format.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap::Test {
namespace {

// One row of the table below: the text, the class it must be given and the exact bytes it must put
// on the wire.
struct KindCase {
  std::string value;
  const char* kind;  // class name, or "literal"
  std::string wire;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the row in a failure. It
// prints the text with control characters escaped, where the default would dump the raw bytes of
// the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.value); }

class BestKind : public ::testing::TestWithParam<KindCase> {};

// Checks three routes to the same decision: Parameter::get_for_string, which may answer with a
// literal, and the two StringParameter factories, which cannot.
TEST_P(BestKind, ChoosesKindAndWire) {
  const auto& c = GetParam();
  auto param = Parameter::get_for_string(c.value);
  EXPECT_STREQ(param->get_type_name(), c.kind);
  EXPECT_EQ(wire_of(*param), c.wire);
  // Wrapping one side in std::string makes this compare characters; two const char* would compare
  // addresses.
  bool is_literal = std::string(c.kind) == LiteralParameter::TYPE_NAME;
  // Null is expected for the literal rows and for no others, so a text wrongly refused fails here
  // just as one wrongly accepted does.
  EXPECT_EQ(StringParameter::try_get_best_for(c.value) == nullptr, is_literal);
  if (is_literal) {
    try {
      StringParameter::get_best_for(c.value);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure, so a silent success
      // cannot pass.
      ADD_FAILURE() << "no error";
    } catch (const Glib::Error& e) {
      EXPECT_TRUE(is_error(e, Error::NOT_SUPPORTED));
      EXPECT_EQ(e.what(), "String must be a literal parameter");
    }
  }
}

constexpr const char* NUMBER = NumberParameter::TYPE_NAME;
constexpr const char* UNQUOTED = UnquotedStringParameter::TYPE_NAME;
constexpr const char* QUOTED = QuotedStringParameter::TYPE_NAME;
constexpr const char* LITERAL = LiteralParameter::TYPE_NAME;

// A literal's count is in bytes and includes line ends: "42\r\n" is 2 + 2 = 4, and the last row is
// 2 + 2 + 2 + 1 = 7 because its two accented letters take two bytes each. That row's final "e" is
// a separate string piece, since a hex escape would otherwise swallow it as another digit. "007"
// shows that a number keeps its leading zeros on the wire.
INSTANTIATE_TEST_SUITE_P(
    Parameters, BestKind,
    ::testing::Values(KindCase{"", QUOTED, "\"\""}, KindCase{"INBOX", UNQUOTED, "INBOX"},
                      KindCase{"BODY[TEXT]", UNQUOTED, "BODY[TEXT]"}, KindCase{"a b", QUOTED, "\"a b\""},
                      KindCase{"(x)", QUOTED, "\"(x)\""}, KindCase{"50%", QUOTED, "\"50%\""},
                      KindCase{"a\tb", QUOTED, "\"a\tb\""},
                      KindCase{"say \"hi\"", QUOTED, "\"say \\\"hi\\\"\""}, KindCase{"123", NUMBER, "123"},
                      KindCase{"-5", NUMBER, "-5"}, KindCase{"007", NUMBER, "007"},
                      KindCase{"12a", UNQUOTED, "12a"}, KindCase{"+5", UNQUOTED, "+5"},
                      // Only a plain run of digits is a number: white space or line ends never go out bare.
                      KindCase{" 42", QUOTED, "\" 42\""}, KindCase{"42 ", QUOTED, "\"42 \""},
                      KindCase{"42\r\n", LITERAL, "{4}\r\n42\r\n"},
                      KindCase{"pass\nword", LITERAL, "{9}\r\npass\nword"},
                      KindCase{"x\r", LITERAL, "{2}\r\nx\r"},
                      // RFC 3501: a backslash must be quoted, 8-bit text needs a literal.
                      KindCase{"a\\b", QUOTED, "\"a\\\\b\""},
                      KindCase{"Gr\xC3\xBC\xC3\x9F"
                               "e",
                               LITERAL,
                               "{7}\r\nGr\xC3\xBC\xC3\x9F"
                               "e"}));

TEST(DataFormat, QuotingDecisionAndQuotedForm) {
  using DataFormat::Quoting;
  EXPECT_EQ(DataFormat::is_quoting_required(""), Quoting::REQUIRED);
  EXPECT_EQ(DataFormat::is_quoting_required("abc"), Quoting::OPTIONAL);
  EXPECT_EQ(DataFormat::is_quoting_required("a b"), Quoting::REQUIRED);
  EXPECT_EQ(DataFormat::is_quoting_required("a\\b"), Quoting::REQUIRED);
  // The space asks for quotes and the later line feed forbids them; the ban has to win, so the
  // scan may not stop at the first special character.
  EXPECT_EQ(DataFormat::is_quoting_required("a b\nc"), Quoting::UNALLOWED);
  EXPECT_EQ(DataFormat::is_quoting_required("\xE2\x82\xAC"), Quoting::UNALLOWED);
  std::string quoted;
  EXPECT_EQ(DataFormat::convert_to_quoted("abc", quoted), Quoting::OPTIONAL);
  EXPECT_EQ(quoted, "\"abc\"");
  // The same output string is reused on purpose: each call must replace what the previous one left
  // there.
  EXPECT_EQ(DataFormat::convert_to_quoted("", quoted), Quoting::REQUIRED);
  EXPECT_EQ(quoted, "\"\"");
  EXPECT_EQ(DataFormat::convert_to_quoted("a\r", quoted), Quoting::UNALLOWED);
  // A text that cannot be quoted leaves an empty output, not a half-built one, so the return value
  // is what tells this from success.
  EXPECT_EQ(quoted, "");
  EXPECT_TRUE(DataFormat::is_atom_special('\x01'));
  EXPECT_TRUE(DataFormat::is_atom_special(' '));
  // The second argument lists characters to let through. It works for the space here, but the next
  // line shows that it cannot excuse a control character such as DEL.
  EXPECT_FALSE(DataFormat::is_atom_special(' ', " "));
  EXPECT_TRUE(DataFormat::is_atom_special('\x7F', "\x7F"));
  // A backslash is not atom-special, yet is_quoting_required still demands quotes for it, so the
  // two checks are not interchangeable.
  EXPECT_FALSE(DataFormat::is_atom_special('\\'));
  EXPECT_FALSE(DataFormat::is_atom_special(']'));
  // Where char is signed this byte is negative, so a plain "less than space" test would mistake it
  // for a control character.
  EXPECT_FALSE(DataFormat::is_atom_special('\xC3'));
  EXPECT_TRUE(DataFormat::is_tag_special('+'));
}

TEST(NumberParameter, NumericTest) {
  struct Case {
    const char* text;
    bool numeric;
    bool negative;
  };
  // The sign is reported apart from the verdict: "-" and "--5" are not numeric but still set
  // negative, while "-0" and "-000" are numeric and not negative. The 40-digit row shows that only
  // the characters are judged, not whether the value fits an integer type.
  for (const Case& c :
       {Case{"123", true, false}, Case{"-5", true, true}, Case{"-0", true, false}, Case{"-000", true, false},
        Case{"007", true, false}, Case{"", false, false}, Case{"-", false, true}, Case{"--5", false, true},
        Case{"+5", false, false}, Case{" 42", false, false}, Case{"42\r\n", false, false},
        Case{"1234567890123456789012345678901234567890", true, false}}) {
    // Starts as the opposite of the expected value, so a call that forgets to write the flag
    // fails.
    bool negative = !c.negative;
    EXPECT_EQ(NumberParameter::is_ascii_numeric(c.text, &negative), c.numeric) << c.text;
    EXPECT_EQ(negative, c.negative) << c.text;
  }
  EXPECT_EQ(NumberParameter::create_int32(-17)->get_ascii(), "-17");
  // This is 2^64 - 1, which a detour through a signed 64-bit integer would turn into -1.
  EXPECT_EQ(NumberParameter::create_uint64(18446744073709551615ull)->get_ascii(), "18446744073709551615");
}

// Out-of-range numbers are pulled to the nearest bound, while texts that are not numbers raise.
TEST(StringParameter, IntegerReadersClampAndRefuse) {
  EXPECT_EQ(UnquotedStringParameter("99999999999").as_int32(), INT32_MAX);
  // The bounds are the caller's: with 0 as the lowest value, -7 becomes 0.
  EXPECT_EQ(UnquotedStringParameter("-7").as_int32(0, INT32_MAX), 0);
  // Leading zeros do not mean octal, which would give 8.
  EXPECT_EQ(UnquotedStringParameter("010").as_int32(), 10);
  EXPECT_EQ(UnquotedStringParameter("99999999999999999999999").as_int64(), INT64_MAX);
  EXPECT_EQ(UnquotedStringParameter("-99999999999999999999999").as_int64(), INT64_MIN);
  // The lowest value itself must survive: its magnitude is one more than INT64_MAX, so reading the
  // digits first and negating afterwards would overflow.
  EXPECT_EQ(UnquotedStringParameter("-9223372036854775808").as_int64(), INT64_MIN);
  try {
    UnquotedStringParameter("abc").as_int32();
    ADD_FAILURE() << "no error";
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_error(e, Error::INVALID));
    EXPECT_EQ(e.what(), "Cannot convert \"abc\" to int32: not numeric");
  }
  EXPECT_THROW(UnquotedStringParameter(" 5").as_int64(), Glib::Error);
}

TEST(StringParameter, CoercionsAndComparisons) {
  auto number = NumberParameter::create_from_ascii("5");
  // Shared pointers compare by address, so this demands the very same object, not an equal one.
  EXPECT_EQ(StringParameter::coerce_to_number_parameter(number), number);
  auto text = UnquotedStringParameter::create("42");
  auto coerced = StringParameter::coerce_to_number_parameter(text);
  ASSERT_TRUE(coerced);
  EXPECT_EQ(coerced->get_ascii(), "42");
  // Coercion answers null for a text that is not numeric, where the integer readers raise.
  EXPECT_EQ(StringParameter::coerce_to_number_parameter(UnquotedStringParameter::create("4x")), nullptr);
  EXPECT_TRUE(text->equals_cs("42"));
  EXPECT_TRUE(UnquotedStringParameter::create("FeTcH")->equals_ci("fetch"));
  EXPECT_FALSE(UnquotedStringParameter::create("FeTcH")->equals_cs("fetch"));
  EXPECT_EQ(UnquotedStringParameter::create("")->get_nullable_ascii(), std::nullopt);
  // to_string adds the quotes but does not escape the inner one, so it is for display and must not
  // be used as the wire form.
  EXPECT_EQ(QuotedStringParameter::create("a\"b")->to_string(), "\"a\"b\"");
}

// The fallback happens while serializing: the object stays a QuotedStringParameter, but its é is
// 8-bit text, so it goes out as a literal of 3 + 2 = 5 bytes.
TEST(QuotedStringParameter, UnquotableTextBecomesALiteral) {
  QuotedStringParameter server_text("caf\xC3\xA9");
  EXPECT_EQ(wire_of(server_text), "{5}\r\ncaf\xC3\xA9");
  QuotedStringParameter plain("a b");
  EXPECT_EQ(wire_of(plain), "\"a b\"");
}

TEST(LiteralParameter, WireAndTextForms) {
  LiteralParameter empty(Memory::StringBuffer::create(""));
  EXPECT_EQ(wire_of(empty), "{0}\r\n");
  // The display form gives only the size, never the content.
  EXPECT_EQ(empty.to_string(), "{literal/0b}");
  LiteralParameter bytes(Memory::StringBuffer::create("caf\xC3\xA9"));
  EXPECT_EQ(bytes.coerce_to_string_parameter()->get_ascii(), "caf\xC3\xA9");
  LiteralParameter broken(Memory::StringBuffer::create("\xFF\xFE"));
  // These bytes are not valid UTF-8, and the coercion yields an empty text instead of raising.
  EXPECT_EQ(broken.coerce_to_string_parameter()->get_ascii(), "");
}

TEST(NilParameter, SharedAndRecognisedInAnyCase) {
  EXPECT_EQ(NilParameter::get_instance(), NilParameter::get_instance());
  EXPECT_EQ(wire_of(*NilParameter::get_instance()), "NIL");
  EXPECT_TRUE(NilParameter::is_nil(UnquotedStringParameter("nil")));
  // Quotes make no difference to is_nil; a caller that must tell the word NIL from a quoted "NIL"
  // has to check the parameter's class itself.
  EXPECT_TRUE(NilParameter::is_nil(QuotedStringParameter("Nil")));
  EXPECT_FALSE(NilParameter::is_nil(UnquotedStringParameter("NILS")));
}

}  // namespace
}  // namespace Mirel::Imap::Test
