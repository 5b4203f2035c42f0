// The text half of the web-document utilities, subjects, avatar addresses and random strings.
#include <gtest/gtest.h>

#include <set>

#include "mail/client/util/util-email.h"
#include "mail/client/util/util-gravatar.h"
#include "mail/client/util/util-random.h"
#include "mail/client/util/util-webkit.h"
#include "mail/engine/api/email.h"
#include "mail/engine/app/tests/memory-account.h"
#include "mail/engine/memory/byte-buffer.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-subject.h"

namespace {

// Placeholders for quotations: U+0091, the index into the list of quotations, then U+0092, written
// out as UTF-8 bytes.
const std::string Q0 = "\xC2\x91" "0" "\xC2\x92", Q1 = "\xC2\x91" "1" "\xC2\x92";

TEST(FlowedText, QuotesNestAndLinesBreakAtSpaces) {
  // Hello / > a / >> b / Bye: the element's text holds the outer placeholder, quotation 0 the inner one.
  EXPECT_EQ(flowed_text_from_parts("Hello\n" + Q0 + "\nBye", {"a\n" + Q1, "b"}), "Hello\n> a\n>> b\nBye\n");

  std::string words;
  while (words.size() < 100) words += "word ";
  words.resize(100);
  const std::string flowed = flowed_text_from_parts(words, {});
  const size_t first_end = flowed.find('\n');
  // The space stays in front of the added newline, which marks the break as a soft one. Taking the
  // newlines out must therefore give back the input, apart from its trailing space.
  EXPECT_LE(first_end, 72u);
  EXPECT_EQ(flowed[first_end - 1], ' ');
  std::string rejoined = flowed;
  rejoined.erase(std::remove(rejoined.begin(), rejoined.end(), '\n'), rejoined.end());
  EXPECT_EQ(rejoined, words.substr(0, words.find_last_not_of(' ') + 1));
}

TEST(FlowedText, EdgeLines) {
  struct Case {
    std::string text, flowed;
  } cases[] = {
      {std::string(2000, 'x'), std::string(998, 'x') + "\n" + std::string(998, 'x') + "\nxxxx\n"},
      {Q0, "> a\n> \n> b\n"},  // a quoted empty line
      {"end\n", "end\n\n"},
      {"From here", " From here\n"},
      {">x", " >x\n"},
      {"-- ", "-- \n"},
      {"--  ", "--\n"},
      {"a\xC2\xA0" "b", "a b\n"},
  };
  // The quotation list is the same for all rows, but only the Q0 row refers to it. The 2000
  // letters come out as 998 + 998 + 4. Lines starting with "From " or ">" gain a leading space so
  // they are not taken for a mailbox separator or a quote, and the signature line "-- " keeps its
  // one trailing space.
  for (const auto& c : cases) EXPECT_EQ(flowed_text_from_parts(c.text, {"a\n\nb"}), c.flowed) << c.text.substr(0, 20);
}

TEST(FlowedText, LongUnbrokenTextIsCutOnCharacterBoundaries) {
  std::string text;
  while (text.size() < 1200) text += "\xC3\xA9";  // é, two bytes
  // The leading "x" shifts the two-byte characters so that byte 998 falls inside one: 997 bytes
  // remain after the "x", an odd number. The cut has to move back to a whole character.
  const std::string flowed = flowed_text_from_parts("x" + text, {});
  EXPECT_TRUE(g_utf8_validate(flowed.c_str(), -1, nullptr));
  EXPECT_LE(flowed.find('\n'), 998u);
}

TEST(FlowedText, PlaceholdersThatAreNotOursExpandToNothing) {
  // Typed by a user: a quotation referring to itself or to an earlier one, and keys out of range; each
  // goes with the character before it.
  EXPECT_EQ(resolve_nesting("x" + Q0, {"loop " + Q0}), "x\n\x7Floop");
  // Quotation 1 expands, but the reference to quotation 0 inside it points backwards and goes,
  // along with the space before it. Allowing only later indexes is what keeps the nesting from
  // looping.
  EXPECT_EQ(resolve_nesting(Q1 + "y", {"a", "b " + Q0}), "\x7F" "b\ny");
  EXPECT_EQ(resolve_nesting("a\xC2\x91" "7\xC2\x92" "b", {"q"}), "b");
  EXPECT_EQ(quote_lines(""), "");
  // Quoted lines are marked with \x7F, which differs from a ">" the user typed. The literals are
  // split because a and b are hex digits and would be read as part of the escape.
  EXPECT_EQ(quote_lines("a\nb"), "\x7F" "a\n\x7F" "b");
}

TEST(Linkify, SplitsOnlyAddressesWithAKnownScheme) {
  using Pieces = std::vector<std::pair<bool, std::string>>;
  // The flag in each piece tells a link from plain text, and joined together the pieces give the
  // input back. A closing full stop or bracket stays outside the link.
  EXPECT_EQ(linkify_split("see ftp://host/x."), (Pieces{{false, "see "}, {true, "ftp://host/x"}, {false, "."}}));
  // An empty result means that no link was found, not that the text was empty.
  EXPECT_TRUE(linkify_split("host.org/x").empty());
  EXPECT_TRUE(linkify_split("www.example.org is here").empty());
  EXPECT_EQ(linkify_split("(https://a.example/b) and https://c.example/"),
            (Pieces{{false, "("}, {true, "https://a.example/b"}, {false, ") and "}, {true, "https://c.example/"}}));

  // Quotes and ampersands are escaped in the href as well as in the visible text, as a raw quote
  // would end the attribute early.
  EXPECT_EQ(linkify_and_escape_plain_text("<https://x.example/a?q=\"1\"&b> & more"),
            "&lt;<a href=\"https://x.example/a?q=&quot;1&quot;&amp;b\">https://x.example/a?q=&quot;1&quot;&amp;b</a>&gt; "
            "&amp; more");
  EXPECT_EQ(linkify_and_escape_plain_text("a < b"), "a &lt; b");
}

TEST(Quotes, DecoratedByLevel) {
  // The input is already escaped HTML, so a quote mark is "&gt;". Going from level 2 straight to 0
  // closes both blocks before "d".
  EXPECT_EQ(decorate_quotes("a\n&gt; b\n&gt;&gt; c\nd"),
            "a<blockquote>b<blockquote>c</blockquote></blockquote>d");
  EXPECT_EQ(decorate_quotes("&gt;&gt; deep"), "<blockquote><blockquote>deep</blockquote></blockquote>");
}

TEST(SmartEscape, MarkupStaysAndTextIsEscaped) {
  EXPECT_EQ(smart_escape("a < b", false), "<div style='white-space: pre;'>a &lt; b</div>");
  EXPECT_EQ(smart_escape("<b>x</b>", false), "<b>x</b>");
  EXPECT_EQ(smart_escape("<b>x</b>", true), "<div style='white-space: pre;'><b>x</b></div>");
  // A line break between the tags makes this count as plain text, so the tags are escaped, unlike
  // in the rows above.
  EXPECT_EQ(smart_escape("<b>x\n</b>", false), "<div style='white-space: pre;'>&lt;b&gt;x\n&lt;/b&gt;</div>");
  EXPECT_EQ(smart_escape(std::nullopt, true), std::nullopt);
}

TEST(DataUri, RoundTripsAndRefusesOtherForms) {
  // The bytes include zero and values above 127. Five bytes make eight characters with one "=": 0,
  // 1, 2 give "AAEC" and 250, 255 give "+v8=".
  const std::vector<uint8_t> bytes = {0, 1, 2, 250, 255};
  const auto buffer = Mirel::Memory::ByteBuffer::create(bytes, bytes.size());
  const std::string uri = assemble_data_uri("image/png", *buffer);
  EXPECT_EQ(uri, "data:image/png;base64,AAEC+v8=");
  const auto back = dissasemble_data_uri(uri);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get_uint8_array(), bytes);
  EXPECT_EQ(assemble_data_uri("text/plain", *Mirel::Memory::StringBuffer::create("hi")), "data:text/plain;base64,aGk=");

  // Decoded zero bytes must survive, so the result cannot be handled as a C string.
  const auto zeros = dissasemble_data_uri("data:image/png;base64,AAAA");
  ASSERT_TRUE(zeros);
  EXPECT_EQ(zeros->get_uint8_array(), (std::vector<uint8_t>{0, 0, 0}));
  // Refused in turn: another scheme, no comma before the data, and a form that is not base64.
  EXPECT_FALSE(dissasemble_data_uri("cid:x"));
  EXPECT_FALSE(dissasemble_data_uri("data:;base64"));
  EXPECT_FALSE(dissasemble_data_uri("data:a;b"));
}

TEST(Subjects, PrefixesAreStrippedAndEmptyOnesNamed) {
  struct Case {
    std::optional<std::string> subject;
    std::string shown;
  } cases[] = {
      {"Re: RE: Fwd: re: text", "text"}, {"Re:  Fwd:", "(no subject)"}, {"   ", "(no subject)"},
      {std::nullopt, "(no subject)"},     {"About Re: this", "About Re: this"},
  };
  for (const auto& c : cases) {
    auto email = Mirel::Email::create(std::make_shared<Mirel::AppTest::TestId>(1));
    // A row without a value leaves the e-mail with no subject at all, a different case from a
    // subject of blanks.
    if (c.subject) email->set_message_subject(Mirel::RFC822::Subject::create(*c.subject));
    EXPECT_EQ(EmailUtil::strip_subject_prefixes(*email), c.shown) << c.subject.value_or("(none)");
  }
}

TEST(Gravatar, OneImageForOneMailbox) {
  const auto plain = Mirel::RFC822::MailboxAddress::create("Ada", "ada@example.org");
  // Differs in name, case and outer spaces, none of which may change the image address.
  const auto shouted = Mirel::RFC822::MailboxAddress::create("Someone Else", "  ADA@Example.ORG ");
  // Nothing leaves the machine unless a host is named.
  EXPECT_EQ(Gravatar::get_image_uri(*plain, Gravatar::Default::NOT_FOUND, 48), "");
  const std::string uri = Gravatar::get_image_uri(*plain, Gravatar::Default::NOT_FOUND, 48, "secure.gravatar.com");
  EXPECT_EQ(uri, Gravatar::get_image_uri(*shouted, Gravatar::Default::NOT_FOUND, 48, "secure.gravatar.com"));
  EXPECT_EQ(uri.rfind("https://secure.gravatar.com/avatar/", 0), 0u);
  EXPECT_NE(uri.find("?d=404&s=48"), std::string::npos);
  EXPECT_STREQ(Gravatar::default_to_param(Gravatar::Default::MONSTER_ID), "monsterid");
}

TEST(RandomString, LettersOnlyAndFresh) {
  EXPECT_EQ(random_string(0), "");
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string s = random_string(10);
    EXPECT_EQ(s.size(), 10u);
    EXPECT_EQ(s.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    seen.insert(s);
  }
  // If letters are drawn evenly there are 26^10, about 1.4e14, strings, so a clash among the 190
  // pairs here has a chance near one in a trillion.
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
