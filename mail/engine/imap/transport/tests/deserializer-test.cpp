// The response reader: server lines into parameter trees, over transcripts recorded from Dovecot and
// over hand-written lines for what a real server does not send.
#include <arpa/inet.h>
#include <giomm/memoryinputstream.h>
#include <giomm/unixinputstream.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/response/continuation-response.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/imap/response/status-response.h"
#include "mail/engine/imap/transport/tests/transcript.h"
#include "tests/support/log-capture.h"

namespace Mirel::Imap::Test {
namespace {

using Halcyra::Test::LogCapture;

TEST(Deserializer, DovecotSessionParsesIntoClassifiedResponses) {
  // The transcript's server side is parsed as one stream. The checks by index in this and the next
  // two tests depend on the recording's 41 lines, so a new recording means new indices and counts.
  auto t = load_transcript("dovecot-session.transcript");
  auto r = read_all(t.server);
  EXPECT_EQ(r->deserialize_failures, 0)
      << (r->des->get_parse_error() ? r->des->get_parse_error()->what() : "");
  EXPECT_EQ(r->eos, 1);
  ASSERT_EQ(r->lines.size(), 41u);

  // The greeting: a response code, then the free text.
  EXPECT_EQ(
      r->text(0),
      "* OK [CAPABILITY IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ AUTH=PLAIN AUTH=LOGIN] "
      "Dovecot (Debian) ready.");
  // The four parameters are the tag "*", the status OK, the response code as one list, and the
  // free text as one string, however many words it has.
  EXPECT_EQ(r->lines[0]->get_size(), 4);
  EXPECT_EQ(r->text(5), "* LIST (\\HasNoChildren \\Sent) \"/\" Sent");
  EXPECT_EQ(r->text(11),
            "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.");

  // Classifying takes each line over.
  int status = 0, data = 0, fetch = 0;
  // The text checks stand before this loop because a line no longer holds its parameters once it
  // has been classified.
  for (auto& line : r->lines) {
    auto response = ServerResponse::migrate_from_server(*line);
    if (auto s = std::dynamic_pointer_cast<StatusResponse>(response)) ++status;
    if (auto d = std::dynamic_pointer_cast<ServerData>(response)) {
      ++data;
      if (d->get_server_data_type() == ServerDataType::FETCH) ++fetch;
    }
  }
  // The 22 status responses and 19 data responses add up to the 41 lines, so no line falls through
  // to another kind. The 8 FETCH lines are counted within the 19.
  EXPECT_EQ(status, 22);
  EXPECT_EQ(data, 19);
  EXPECT_EQ(fetch, 8);
}

TEST(Deserializer, FetchWithLiteralsContinuesTheSameLine) {
  auto t = load_transcript("dovecot-session.transcript");
  auto r = read_all(t.server);
  ASSERT_EQ(r->lines.size(), 41u);
  // The third message's sender name comes as a literal in the middle of its envelope.
  auto& envelope_line = r->lines[20];
  EXPECT_EQ(envelope_line->to_string().substr(0, 16), "* 3 FETCH (UID 3");
  // Index 3 follows "*", the message number and FETCH. Inside the list names and values alternate,
  // so the envelope at 9 is the value of the name at 8.
  auto items = envelope_line->get_as_list(3);
  auto envelope = items->get_as_list(9);
  EXPECT_EQ(envelope->get_as_string(1)->get_ascii(), "Ticket #1234 (re: login :-) problem");
  // An envelope holds date, subject and then the From addresses, so index 2 is a list of addresses
  // and its element 0 the first of them. An address starts with the display name, here the
  // literal, followed by the source route, here NIL.
  auto from = envelope->get_as_list(2)->get_as_list(0);
  auto name = from->get_as_literal(0);
  EXPECT_EQ(name->get_buffer()->to_string(), "Support \"Desk\"");
  // get_as_string hands NIL back as a string parameter that is_nil recognises, while
  // get_as_nullable_string, used in LeafKinds, turns it into a null pointer.
  EXPECT_TRUE(NilParameter::is_nil(*from->get_as_string(1)));

  // A body section with its field list stays one atom; the header block is a literal.
  auto& header_line = r->lines[22];
  auto header_items = header_line->get_as_list(3);
  EXPECT_EQ(header_items->get_as_string(2)->get_ascii(),
            "BODY[HEADER.FIELDS (DATE FROM SUBJECT MESSAGE-ID)]");
  EXPECT_EQ(header_items->get_as_literal(3)->get_size(), 148u);

  // A partial body section: BODY[TEXT]<0> and 20 bytes that end in the middle of a wire line.
  auto& partial = r->lines[28];
  auto partial_items = partial->get_as_list(3);
  EXPECT_EQ(partial_items->get_as_string(0)->get_ascii(), "BODY[TEXT]<0>");
  // "Hi Bob," is 7 bytes, the two line ends are 4 and "the figur" is 9, which makes 20. Line ends
  // inside a literal are data and must not end the response line.
  EXPECT_EQ(partial_items->get_as_literal(1)->get_buffer()->to_string(), "Hi Bob,\r\n\r\nthe figur");
}

TEST(Deserializer, StatusTextIsFreeText) {
  auto t = load_transcript("dovecot-session.transcript");
  auto r = read_all(t.server);
  ASSERT_EQ(r->lines.size(), 41u);
  // Migrating takes the parameters out of the line, so each recorded line is turned into a
  // response once. The parentheses and the colon in the text must come back as sent, not as a list
  // or separate atoms.
  auto bad = StatusResponse::create_migrate(*r->lines[36]);
  EXPECT_EQ(bad->get_status(), Status::BAD);
  EXPECT_TRUE(bad->get_is_completion());
  EXPECT_EQ(bad->get_text().value_or(""),
            "Error in IMAP command BOGUS: Unknown command (0.001 + 0.000 secs).");
  auto closed = StatusResponse::create_migrate(*r->lines[37]);
  // A status response need not complete a command: the OK with [CLOSED] and the BYE below are both
  // reported as not being completions, unlike the BAD above.
  EXPECT_FALSE(closed->get_is_completion());
  ASSERT_TRUE(closed->get_response_code());
  EXPECT_EQ(closed->get_response_code()->to_string(), "[CLOSED]");
  EXPECT_EQ(closed->get_text().value_or(""), "Previous mailbox closed.");
  auto bye = StatusResponse::create_migrate(*r->lines[39]);
  EXPECT_EQ(bye->get_status(), Status::BYE);
  EXPECT_FALSE(bye->get_is_completion());
}

TEST(Deserializer, ContinuationsOfALiteralLoginAndIdle) {
  auto t = load_transcript("dovecot-literal-login-idle.transcript");
  auto r = read_all(t.server);
  EXPECT_EQ(r->deserialize_failures, 0);
  std::vector<std::string> kinds;
  for (auto& line : r->lines) {
    auto response = ServerResponse::migrate_from_server(*line);
    // The continuation's own text form already starts with "+", so the added prefix gives "+ +
    // OK". Three continuations are expected, and the middle one is covered by the count alone.
    if (std::dynamic_pointer_cast<ContinuationResponse>(response))
      kinds.push_back("+ " + response->to_string());
  }
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[0], "+ + OK");
  EXPECT_EQ(kinds[2], "+ + idling");
}

// The wire side is a std::string because one case holds a NUL byte, which a plain C string would
// cut short.
struct LineCase {
  std::string wire;
  const char* tree;  // text forms: quoted strings in quotes, literals as {literal/Nb}
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the failing
// case. PrintToString escapes CR, LF and NUL, so the wire text stays readable on one line.
void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.wire); }

class DeserializerLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(DeserializerLines, ParsesToTree) {
  // Each case must give exactly one line. The tree is compared by its text form, so a literal
  // shows its size but not its content; LeafKinds checks the content and the parameter classes.
  auto r = read_all(GetParam().wire);
  EXPECT_EQ(r->deserialize_failures, 0)
      << (r->des->get_parse_error() ? r->des->get_parse_error()->what() : "");
  ASSERT_EQ(r->lines.size(), 1u);
  EXPECT_EQ(r->text(0), GetParam().tree);
}

// Some cases pin down how odd input is read. In a quoted string a backslash keeps a following
// quote or backslash, while before another character both are dropped: a\"b\\c\nd on the wire,
// with a real backslash and n, becomes a"b\cd. A "(" in a tag, a "%" in an atom, a NUL and a
// leading space are skipped without failing the line. The NUL case passes its length, 13, because
// construction from a C string would stop after "* 3 EX". Digits such as 007 keep their spelling.
INSTANTIATE_TEST_SUITE_P(
    Grammar, DeserializerLines,
    ::testing::Values(
        LineCase{"* OK [UIDNEXT 5] Predicted next UID\r\n", "* OK [UIDNEXT 5] Predicted next UID"},
        LineCase{"a003 OK [PERMANENTFLAGS (\\Answered \\*)] Limited\r\n",
                 "a003 OK [PERMANENTFLAGS (\\Answered \\*)] Limited"},
        LineCase{"* 12 FETCH (UID 100 BODY[HEADER.FIELDS (DATE FROM)]<0> {27}\r\n"
                 "Date: today\r\nFrom: someone\r\n)\r\n",
                 "* 12 FETCH (UID 100 BODY[HEADER.FIELDS (DATE FROM)]<0> {literal/27b})"},
        LineCase{"* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n", "* LIST (\\HasNoChildren) \"/\" \"INBOX\""},
        LineCase{"* 1 FETCH (BODY[] {0}\r\n)\r\n", "* 1 FETCH (BODY[] {literal/0b})"},
        LineCase{"* 1 FETCH (X \"a\\\"b\\\\c\\nd\")\r\n", "* 1 FETCH (X \"a\"b\\cd\")"},
        LineCase{"* 1 FETCH (BODY.PEEK[TEXT] x body[1.2]<0.100> y)\r\n",
                 "* 1 FETCH (BODY.PEEK[TEXT] x body[1.2]<0.100> y)"},
        LineCase{"* 1 FETCH (FOO[bar baz])\r\n", "* 1 FETCH (FOO[bar baz])"},
        // A body section name ends its atom at the list's ")", at a space or at the line's end.
        LineCase{"* 3 FETCH (BODY[TEXT])\r\n", "* 3 FETCH (BODY[TEXT])"},
        LineCase{"* 3 FETCH (BODY[])\r\n", "* 3 FETCH (BODY[])"},
        LineCase{"* 3 FETCH (BODY[TEXT]<0>)\r\n", "* 3 FETCH (BODY[TEXT]<0>)"},
        LineCase{"* 3 FETCH (BODY[HEADER.FIELDS (A B)])\r\n", "* 3 FETCH (BODY[HEADER.FIELDS (A B)])"},
        LineCase{"* 3 FETCH (X (BODY.PEEK[1.MIME]) Y)\r\n", "* 3 FETCH (X (BODY.PEEK[1.MIME]) Y)"},
        LineCase{"* 3 FETCH BODY[TEXT]\r\n", "* 3 FETCH BODY[TEXT]"},
        LineCase{"* 3 FETCH BODY[TEXT]<0>\r\n", "* 3 FETCH BODY[TEXT]<0>"},
        LineCase{"* OK [X BODY[TEXT]] done\r\n", "* OK [X BODY[TEXT]] done"},
        LineCase{"a(1 OK done\r\n", "a1 OK done"}, LineCase{" OK no tag\r\n", "OK no tag"},
        LineCase{"* SEARCH 007 -5 5a\r\n", "* SEARCH 007 -5 5a"},
        LineCase{std::string("* 3 EX\0ISTS\r\n", 13), "* 3 EXISTS"},
        LineCase{"* FLAGS (\\Seen %x)\r\n", "* FLAGS (\\Seen x)"},
        // Free text after a status word or "+" is not grammar.
        LineCase{"* OK Hello :-)\r\n", "* OK Hello :-)"},
        LineCase{"* NO [ALERT] unbalanced ( here {5}\r\n", "* NO [ALERT] unbalanced ( here {5}"},
        LineCase{"+ Ready for literal data\r\n", "+ Ready for literal data"},
        LineCase{"* OK [UNSEEN 3]\r\n", "* OK [UNSEEN 3]"}));

TEST(Deserializer, LeafKinds) {
  // One line holds a leaf of each kind. The classes matter beyond the text: 42 has to be a number
  // while X is an unquoted string, and the 3 literal bytes are followed by the list's ")" on the
  // same response line.
  auto r = read_all("* 5 FETCH (X 42 \"q\" NIL {3}\r\nabc)\r\n");
  ASSERT_EQ(r->lines.size(), 1u);
  auto list = r->lines[0]->get_as_list(3);
  EXPECT_TRUE(std::dynamic_pointer_cast<NumberParameter>(r->lines[0]->get(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<UnquotedStringParameter>(list->get(0)));
  EXPECT_TRUE(std::dynamic_pointer_cast<NumberParameter>(list->get(1)));
  EXPECT_TRUE(std::dynamic_pointer_cast<QuotedStringParameter>(list->get(2)));
  EXPECT_EQ(list->get_as_nullable_string(3), nullptr);
  EXPECT_EQ(list->get_as_literal(4)->get_buffer()->to_string(), "abc");
  // A child points back to the list that holds it, and a list on the top level has the line itself
  // as its parent.
  EXPECT_EQ(list->get_parent(), r->lines[0].get());
}

// A read list holds its line's tokens until its children are asked for: changes, walks and moves see
// the children as a built list would, and a list kept alone keeps its line's memory alive.
TEST(Deserializer, ReadListsChangeAndOutliveTheirLineAsBuiltOnes) {
  // The first list holds an atom, a list, a quoted string, a literal and a bracketed group, and
  // these five are its direct children. The bracketed group becomes a ResponseCode even away from
  // a status line.
  auto r = read_all("* 1 FETCH (A (B C) \"q\" {3}\r\nxyz [D 4])\r\n* 2 FETCH ((E) F)\r\n");
  ASSERT_EQ(r->lines.size(), 2u);
  auto first = r->lines[0]->get_as_list(3);
  auto second = r->lines[1]->get_as_list(3);
  EXPECT_EQ(first->get_size(), 5);
  EXPECT_TRUE(std::dynamic_pointer_cast<ResponseCode>(first->get(4)));

  // Adding to a list that was read, not built, must first turn its tokens into children; otherwise
  // the 7 would stand alone or come before the five read ones.
  first->add(NumberParameter::create_uint(7));
  EXPECT_EQ(first->to_string(), "(A (B C) \"q\" {literal/3b} [D 4] 7)");
  // A list moved from one read list to another leaves its first place.
  auto moved = second->get_as_list(0);
  // A parameter has one parent at a time. Adding (E) to the first list takes it out of the second,
  // which is why F is at index 0 for the replace below.
  first->add(moved);
  EXPECT_EQ(second->to_string(), "(F)");
  EXPECT_EQ(moved->get_parent(), first.get());
  // replace hands the old child back to the caller, still whole after it has left the list.
  auto old = second->replace(0, QuotedStringParameter::create("G"));
  EXPECT_EQ(old->to_string(), "F");
  EXPECT_EQ(second->to_string(), "(\"G\")");

  auto other = read_all("* 3 FETCH (H (I) J)\r\n");
  auto third = other->lines[0]->get_as_list(3);
  // append moves the children over and returns how many there were, leaving the source empty. The
  // first list held seven, indices 0 to 6, so H, (I) and J land at 7, 8 and 9, and (I) is found at
  // 8 with its new parent.
  EXPECT_EQ(first->append(*third), 3);
  EXPECT_EQ(third->get_size(), 0);
  EXPECT_EQ(first->get_as_list(8)->get_parent(), first.get());
  EXPECT_EQ(first->to_string(), "(A (B C) \"q\" {literal/3b} [D 4] 7 (E) H (I) J)");

  // Nothing of line 4 is asked for before everything else made of it is gone.
  auto kept_reading = read_all("* 4 FETCH (K (L \"M N\" {2}\r\nop) P)\r\n");
  std::shared_ptr<ListParameter> kept = kept_reading->lines[0]->get_as_list(3);
  std::shared_ptr<ListParameter> inner;
  {
    // A non-null result shows that the list still holds its tokens. Asking for a child first would
    // build the children and the test would no longer cover the unread state.
    uint32_t index = 0;
    ASSERT_NE(kept->get_tokens(index), nullptr);
  }
  // This turns the outer list into children but leaves the inner one unread. Once the reading and
  // the outer list are released, inner alone must keep the bytes of its line alive.
  inner = kept->get_as_list(1);
  kept_reading.reset();
  kept.reset();
  // The parent link does not own the parent, so it has to be cleared when the parent goes, or it
  // would point to freed memory.
  EXPECT_EQ(inner->get_parent(), nullptr);
  // The inner list's tokens are turned into text here for the first time, after its line is gone.
  // The literal's bytes are checked next, as the text form gives just their number.
  EXPECT_EQ(inner->to_string(), "(L \"M N\" {literal/2b})");
  EXPECT_EQ(inner->get_as_literal(2)->get_buffer()->to_string(), "op");
  inner->clear();
  EXPECT_EQ(inner->get_size(), 0);
}

TEST(Deserializer, StatusTextKeepsItsBytes) {
  // The text holds non-ASCII bytes, quotes and parentheses. As free text after the response code
  // they must come back byte for byte, with the quotes kept and no list opened.
  auto r = read_all("a1 NO [TRYCREATE] No such mailbox: \"Ärger\" (tried)\r\n");
  ASSERT_EQ(r->lines.size(), 1u);
  auto response = StatusResponse::create_migrate(*r->lines[0]);
  EXPECT_EQ(response->get_status(), Status::NO);
  EXPECT_TRUE(response->get_is_completion());
  EXPECT_EQ(response->get_text().value_or(""), "No such mailbox: \"Ärger\" (tried)");
}

// reason is a part of the expected message, not the whole of it, since the message also carries
// the position.
struct FailureCase {
  const char* wire;
  const char* reason;
};

// The pointer is wrapped in a std::string so that the escaped text is printed without the
// pointer's address.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.wire)); }

class DeserializerFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DeserializerFailures, FailsWithAClearError) {
  LogCapture::install(true);
  auto r = read_all(GetParam().wire);
  EXPECT_EQ(r->deserialize_failures, 1);
  // A parse failure ends in state FAILED without an end-of-stream signal, unlike a stream that
  // runs out, which ends in CLOSED with one. Code waiting for a reader to finish has to watch for
  // both.
  EXPECT_EQ(r->eos, 0);
  EXPECT_TRUE(r->lines.empty());
  EXPECT_EQ(r->des->get_state(), Deserializer::State::FAILED);
  ASSERT_TRUE(r->des->get_parse_error());
  EXPECT_TRUE(is_error(*r->des->get_parse_error(), Error::PARSE_ERROR));
  EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), GetParam().reason)
      << r->des->get_parse_error()->what();
  EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), "line 1, offset");
}

// The cases fail at different points. An unclosed list shows at the line end, a surplus ")" at
// once. A quoted string or a body section cannot run past the line end, and nothing may stand
// between a literal's "}" and the line end, not even a space. Both oversized literals are refused
// from the announced size, with no data following: 2000000000 is over the bound of 1073741824, and
// the 23-digit number does not fit in 64 bits, so it must not wrap round to a small size.
INSTANTIATE_TEST_SUITE_P(
    Grammar, DeserializerFailures,
    ::testing::Values(
        FailureCase{"* 1 FETCH (FLAGS (\\Seen)\r\n", "Unclosed list in parameters"},
        FailureCase{"* 1 FETCH (UID 4))\r\n", "Attempt to close unopened list/response code"},
        FailureCase{"\r\n",
                    "Bad event MIREL_IMAP_DESERIALIZER_EVENT_EOL at state MIREL_IMAP_DESERIALIZER_STATE_TAG"},
        FailureCase{"+\r\n",
                    "Bad event MIREL_IMAP_DESERIALIZER_EVENT_EOL at state MIREL_IMAP_DESERIALIZER_STATE_TAG"},
        FailureCase{
            "* 1 FETCH (X \"open\r\n",
            "Bad event MIREL_IMAP_DESERIALIZER_EVENT_EOL at state MIREL_IMAP_DESERIALIZER_STATE_QUOTED"},
        FailureCase{"* 1 FETCH (BODY[TEXT\r\n",
                    "Bad event MIREL_IMAP_DESERIALIZER_EVENT_EOL at state "
                    "MIREL_IMAP_DESERIALIZER_STATE_PARTIAL_BODY_ATOM"},
        FailureCase{"* 1 FETCH (BODY[TEXT]))\r\n", "Attempt to close unopened list/response code"},
        FailureCase{"* 1 FETCH (X {}\r\n", "Literal without a size"},
        FailureCase{"* 1 FETCH (X {3} \r\nabc)\r\n",
                    "Bad event MIREL_IMAP_DESERIALIZER_EVENT_CHAR at state "
                    "MIREL_IMAP_DESERIALIZER_STATE_LITERAL_DATA_BEGIN"},
        FailureCase{"* 1 FETCH (BODY[] {99999999999999999999999}\r\n", "Literal larger than"},
        FailureCase{"* 1 FETCH (BODY[] {2000000000}\r\n", "Literal larger than 1073741824 bytes"}));

TEST(Deserializer, LimitsBoundLineLengthAndNesting) {
  LogCapture::install(true);
  Deserializer::Limits limits;
  limits.max_line_length = 100;
  limits.max_nesting_depth = 8;

  // The first line is 205 bytes against a bound of 100. The valid second line must not appear
  // either, because reading stops at the failure.
  auto long_line = read_all("* OK " + std::string(200, 'x') + "\r\n* OK next\r\n", limits);
  EXPECT_EQ(long_line->deserialize_failures, 1);
  EXPECT_TRUE(long_line->lines.empty());
  ASSERT_TRUE(long_line->des->get_parse_error());
  EXPECT_PRED2(mentions, long_line->des->get_parse_error()->what(), "Line longer than 100 bytes");

  // Without a line end at all, the reader gives up once the bound is passed rather than buffering on.
  auto endless = read_all("* OK " + std::string(1000, 'y'), limits);
  EXPECT_EQ(endless->deserialize_failures, 1);

  // Seven nested lists pass and nine fail under a bound of 8. The closing parentheses balance in
  // both inputs, so the depth is the sole reason for the failure.
  auto fits = read_all("* 1 FETCH " + std::string(7, '(') + std::string(7, ')') + "\r\n", limits);
  EXPECT_EQ(fits->deserialize_failures, 0);
  EXPECT_EQ(fits->lines.size(), 1u);

  auto deep = read_all("* 1 FETCH " + std::string(9, '(') + std::string(9, ')') + "\r\n", limits);
  EXPECT_EQ(deep->deserialize_failures, 1);
  EXPECT_PRED2(mentions, deep->des->get_parse_error()->what(), "Lists nested deeper than 8");
}

// Every string, number, list and literal of a line counts, at all levels; past the budget the line
// fails and nothing after it is read.
TEST(Deserializer, ParametersPerLineAreBounded) {
  LogCapture::install(true);
  Deserializer::Limits limits;
  // With a budget of 9, "* SEARCH" and seven numbers just fit and an eighth is one too many. In
  // the first FETCH case the atoms "*", 1 and FETCH make 3, the two lists 5, A, B and C 8 and the
  // literal 9. An empty list or a second literal then makes 10. The ALERT case counts just 5: the
  // tag, the status, the code, its atom and the text.
  limits.max_parameters_per_line = 9;
  struct Case {
    std::string line;
    bool fits;
  } cases[] = {
      {"* SEARCH 1 2 3 4 5 6 7", true},
      {"* SEARCH 1 2 3 4 5 6 7 8", false},
      {"* 1 FETCH (A (B C) {1}\r\nx)", true},
      {"* 1 FETCH (A (B C) {1}\r\nx ())", false},
      {"* 1 FETCH (A (B C) {1}\r\nx {1}\r\ny)", false},
      {"* OK [ALERT] x x x x x x x x x x x x", true},  // free text is one string
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The second line shows two things: after a line that used its whole budget it still parses,
    // so the count starts again with a new line, and after a failed line it is not read.
    auto r = read_all(c.line + "\r\n* OK next\r\n", limits);
    if (c.fits) {
      EXPECT_EQ(r->deserialize_failures, 0);
      EXPECT_EQ(r->lines.size(), 2u);
    } else {
      EXPECT_EQ(r->deserialize_failures, 1);
      EXPECT_TRUE(r->lines.empty());
      ASSERT_TRUE(r->des->get_parse_error());
      EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), ", offset ");
      EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), "Line holds more than 9 parameters");
    }
  }
}

// A line of tiny atoms within the default line length would otherwise cost a hundred times its size.
TEST(Deserializer, ManyTinyAtomsWithDefaultLimitsFailCleanly) {
  LogCapture::install(true);
  std::string line = "* SEARCH";
  // The line is 2200008 bytes long, 8 for "* SEARCH" and 2 per atom. "*" and SEARCH count too, so
  // 1048574 of the atoms fit and the next one exceeds the budget.
  for (int i = 0; i < 1100000; ++i) line += " x";
  auto r = read_all(line + "\r\n");
  EXPECT_EQ(r->deserialize_failures, 1);
  EXPECT_TRUE(r->lines.empty());
  EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), "Line holds more than 1048576 parameters");
}

TEST(Deserializer, DeepNestingWithDefaultLimitsFailsCleanly) {
  LogCapture::install(true);
  auto r = read_all("* 1 FETCH " + std::string(100000, '(') + "\r\n");
  EXPECT_EQ(r->deserialize_failures, 1);
  // The parentheses are not closed either, but the message is about the depth, so the reader gave
  // up at an opening parenthesis and did not build the nesting up to the line end.
  EXPECT_PRED2(mentions, r->des->get_parse_error()->what(), "Lists nested deeper than");
}

TEST(Deserializer, LargeLiteralArrivesInBlocks) {
  std::string body(10000, 'm');
  auto r = read_all("* 1 FETCH (BODY[] {10000}\r\n" + body + ")\r\n");
  ASSERT_EQ(r->lines.size(), 1u);
  EXPECT_EQ(r->lines[0]->get_as_list(3)->get_as_literal(1)->get_buffer()->to_string(), body);
  // The announcing line, then blocks of at most 4096 bytes, then the rest of the line.
  std::vector<unsigned long> expected{25, 4096, 4096, 1808, 1};
  EXPECT_EQ(r->bytes_received, expected);
}

TEST(Deserializer, LinesAcrossReadsAndBareLineFeeds) {
  // The reader takes 64 KiB per read: this line's CR is the last byte of the first read.
  std::string first = "* OK " + std::string(65536 - 5 - 1, 'a');
  std::string stream = first + "\r\n* SEARCH " + std::string(200000, '7') + "\r\n* OK bare\nfeed\rand cr\r\n";
  auto r = read_all(stream);
  EXPECT_EQ(r->deserialize_failures, 0);
  ASSERT_EQ(r->lines.size(), 3u);
  EXPECT_EQ(r->text(0), first);
  // The 200000 digits span several reads and are far too many for an integer, so they are checked
  // as a string, which must have lost none of them.
  EXPECT_EQ(r->lines[1]->get_as_string(2)->get_ascii().size(), 200000u);
  EXPECT_EQ(r->text(2), "* OK bare\nfeed\rand cr");
  // The counts are per line and leave out the line end: 65535 for the first, 9 + 200000 for the
  // second and 21 for the third, where the lone LF and the lone CR count as text.
  EXPECT_EQ(r->bytes_received, (std::vector<unsigned long>{65535, 200009, 21}));
}

TEST(Deserializer, EndOfStreamInsideALiteral) {
  // Of the 100 announced bytes 11 arrive. Running out of data is an end of stream, not a parse
  // failure, and the incomplete line is dropped without being delivered.
  auto r = read_all("* 1 FETCH (BODY[] {100}\r\nonly a part");
  EXPECT_EQ(r->eos, 1);
  EXPECT_EQ(r->deserialize_failures, 0);
  EXPECT_TRUE(r->lines.empty());
  EXPECT_EQ(r->des->get_state(), Deserializer::State::CLOSED);
}

TEST(Deserializer, StartTwiceAndAfterTheEnd) {
  auto r = read_all("* OK fine\r\n");
  EXPECT_EQ(r->eos, 1);
  try {
    // The reader has reached the end of its stream and is closed, yet starting it again still
    // throws. A Deserializer serves one start, so another stream needs a new one.
    Halcyra::Test::run_task(r->des->start_async());
    FAIL() << "second start succeeded";
  } catch (const Glib::Error& e) {
    // The domain is compared by name because quark numbers are given out at run time and differ
    // between processes.
    EXPECT_EQ(Glib::QueryQuark(e.domain()).operator Glib::ustring(), "mirel_engine_error-quark");
    EXPECT_EQ(e.code(), 1);
    EXPECT_EQ(e.what(), "Deserializer already open");
  }
}

// A stream whose reads wait until data comes: a pipe that nobody writes to.
Glib::RefPtr<Gio::InputStream> idle_pipe(int& write_end) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The caller owns the write end and must keep it open while the stream is meant to wait: closing
  // it would end the stream. The stream owns the read end and closes it, as the second argument to
  // create asks.
  write_end = fds[1];
  return Gio::UnixInputStream::create(fds[0], true);
}

TEST(Deserializer, StopWhileReadingEndsWithoutReceiveFailure) {
  Gio::init();
  int write_end = -1;
  auto des = Deserializer::create("0002", idle_pipe(write_end));
  auto r = attach(des);
  Halcyra::Test::run_task(des->start_async());
  ASSERT_EQ(write(write_end, "* OK ready\r\n", 12), 12);
  // Waiting for the line proves that the reader is running before it is stopped. The pipe is empty
  // again by then, so the stop meets a reader that waits for data.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return r->lines.size() == 1; }));
  Halcyra::Test::run_task(des->stop_async());
  // Ending the wait on purpose is reported as an end of stream and must not look like a broken
  // connection.
  EXPECT_EQ(r->eos, 1);
  EXPECT_TRUE(r->receive_failures.empty());
  EXPECT_EQ(des->get_state(), Deserializer::State::CLOSED);
  // Stopping again returns at once.
  Halcyra::Test::run_task(des->stop_async());
  // Closing the write end earlier would let the reader see a real end of stream, and the test
  // would pass without stop_async doing its work.
  close(write_end);
}

TEST(Deserializer, ReadFailureIsReportedThenEos) {
  Gio::init();
  // A peer that resets the connection: the read fails (ECONNRESET).
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one and tests running side by side do not
  // collide. getsockname then reads the chosen port back for connect.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  // The blocking connect returns before accept is called, because the listening socket's queue
  // completes the connection. One thread can therefore play both ends.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  // Lingering switched on with a time of zero makes close send a reset in place of the normal end.
  // An ordinary close would give the reader a clean end of stream and no read failure.
  linger reset{1, 0};
  setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ASSERT_EQ(write(server, "* OK hi\r\n", 9), 9);
  close(server);
  close(listener);
  auto ins = Gio::UnixInputStream::create(client, true);
  auto des = Deserializer::create("0003", ins);
  auto r = attach(des);
  Halcyra::Test::run_task(des->start_async());
  // The end-of-stream signal comes after the failure, so once it has arrived the failure must
  // already be recorded.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return r->eos > 0; }));
  EXPECT_EQ(r->receive_failures.size(), 1u);
  // The reset may throw away the greeting before the client has read it, so both no line and one
  // line are correct.
  EXPECT_LE(r->lines.size(), 1u);
  EXPECT_EQ(des->get_state(), Deserializer::State::CLOSED);
}

}  // namespace
}  // namespace Mirel::Imap::Test
