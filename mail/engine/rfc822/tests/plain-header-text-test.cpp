// Our decoding of common header texts against GMime's general decoder: where no encoded word ends in
// padding before another, GMime gives the same text, and a subject reads the same either way.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/printf.h"
#include "mail/engine/rfc822/detail/plain-header-text.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-mailbox-address.h"
#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/rfc822/rfc822-subject.h"
#include "mail/engine/rfc822/rfc822.h"

namespace Mirel::RFC822 {
namespace {

std::string general(const std::string& raw) {
  init();
  char* decoded = g_mime_utils_header_decode_text(parser_options(), raw.c_str());
  std::string out = decoded ? decoded : "";
  g_free(decoded);
  return out;
}

// The same text with every well-formed B word written as a Q word of the same bytes: GMime joins
// neighbouring Q words correctly, so it gives the text meant by the original.
std::string as_q_words(const std::string& raw) {
  std::string out;
  size_t at = 0;
  while (at < raw.size()) {
    const size_t start = raw.find("=?", at);
    if (start == std::string::npos) break;
    const size_t mark = raw.find('?', start + 2);
    const size_t end = mark == std::string::npos ? mark : raw.find("?=", mark + 3);
    if (end == std::string::npos || (raw[mark + 1] != 'B' && raw[mark + 1] != 'b') || raw[mark + 2] != '?') {
      out += raw.substr(at, start + 2 - at);
      at = start + 2;
      continue;
    }
    gsize size = 0;
    std::string payload = raw.substr(mark + 3, end - mark - 3);
    payload.resize((payload.size() + 3) / 4 * 4, '=');
    guchar* bytes = g_base64_decode(payload.c_str(), &size);
    out += raw.substr(at, mark + 1 - at) + "Q?";
    for (gsize i = 0; i < size; ++i) out += Halcyra::format("=%02X", bytes[i]);
    g_free(bytes);
    out += "?=";
    at = end + 2;
  }
  return out + raw.substr(std::min(at, raw.size()));
}

void expect_agrees(const std::string& raw) {
  SCOPED_TRACE("\"" + raw + "\"");
  EXPECT_EQ(Subject::create_decode(raw)->get_value(), general(raw));
  EXPECT_EQ(Subject::create_decode(raw)->get_original(), raw);
}

TEST(PlainHeaderText, CommonFormsDecodeWithoutGMimeAsGMimeDecodesThem) {
  const char* common[] = {
      "",
      "Hello world",
      "Re: [list] status #42",
      "Grüße aus Köln",
      "日本語の件名",
      "a ?= b",
      "x=y",
      "=?UTF-8?B?R3LDvMOfZQ==?=",
      "=?utf-8?b?R3LDvMOfZQ==?= 12",
      "=?utf-8?q?Gr=C3=BC=C3=9Fe?=",
      "=?UTF-8?Q?caf=c3=a9_au_lait?=",
      "Re: =?UTF-8?B?5pel5pys6Kqe?= #7",
      "=?US-ASCII?Q?plain_text?=",
      "=?UTF-8?B?YQ==?= c =?UTF-8?Q?d?=",
      "=?UTF-8?B?YWJj?=",
      "=?UTF-8?B?YWI=?=",
  };
  for (const char* raw : common) {
    SCOPED_TRACE(raw);
    EXPECT_TRUE(Detail::decode_encoded_words(raw).has_value());
    expect_agrees(raw);
  }
}

TEST(PlainHeaderText, OtherFormsGoToGMimeAndDecodeAsBefore) {
  const char* other[] = {
      // Other charsets, a language tag, encoded words inside a word, folding and control characters.
      "=?ISO-8859-1?Q?caf=E9?=",
      "=?windows-1252?B?Y2Fm6Q==?=",
      "=?UTF-8*en?Q?hi?=",
      "x=?UTF-8?Q?a?=y",
      "(=?UTF-8?Q?a?=)",
      "a\r\n b",
      "a\tb",
      "tab\t=?UTF-8?Q?a?=",
      "bell\x07",
      "del\x7f",
      // Raw bytes that are not UTF-8, and encoded words that decode to them or to control characters.
      "caf\xe9",
      "=?UTF-8?Q?caf=E9?=",
      "=?UTF-8?B?/w==?=",
      "=?UTF-8?Q?a=00b?=",
      "=?UTF-8?Q?a=0Ab?=",
      "=?US-ASCII?Q?caf=C3=A9?=",
      // Broken encodings.
      "=?UTF-8?B?YW=j?=",
      "=?UTF-8?B?YR==?=",
      "=?UTF-8?B?" "?=",
      "=?UTF-8?Q?" "?=",
      "=?UTF-8?Q?a=4?=",
      "=?UTF-8?Q?a=G1?=",
      "=?UTF-8?X?abc?=",
      "=?UTF-8?Q?a?b?=",
      "=?UTF-8?Q?abc",
      "=?",
      "=?" "?=",
      "=?UTF-8?" "?=",
      "=?UTF-8?Q?a?==?UTF-8?Q?b?=",
      // Spacing around encoded words.
      " =?UTF-8?Q?a?=",
      "=?UTF-8?Q?a?= ",
      "=?UTF-8?Q?a?=  =?UTF-8?Q?b?=",
      "a  =?UTF-8?Q?b?=",
  };
  for (const char* raw : other) expect_agrees(raw);
  for (const char* raw : {"caf\xe9", "a\r\n b", "bell\x07", "=?UTF-8*en?Q?hi?=", "x=?UTF-8?Q?a?=y",
                          "=?UTF-8?Q?caf=E9?=", "=?UTF-8?B?YW=j?=", "=?UTF-8?X?abc?="})
    EXPECT_FALSE(Detail::decode_encoded_words(raw).has_value()) << raw;
}

// Each encoded word's bytes are decoded alone, then neighbours in one charset are joined: padding in
// mid-sequence loses nothing, and a character split between words comes out whole.
TEST(PlainHeaderText, EncodedWordsSideBySideDecodeWordByWord) {
  struct Case {
    const char* raw;
    const char* shown;
  } cases[] = {
      {"=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?4oKs?=", "Grüße€"},
      {"=?UTF-8?B?YQ==?=\t=?UTF-8?B?Yg==?= =?UTF-8?B?Yw==?= d", "abc d"},
      {"=?UTF-8?B?4g==?= =?UTF-8?B?gg==?= =?UTF-8?B?rA==?=", "€"},
      {"=?UTF-8?Q?=E2=82?= =?UTF-8?B?rA==?= x", "€ x"},
      {"=?UTF-8?Q?a_b?= =?utf-8?q?_c_?= d", "a b c  d"},
      {"=?ISO-8859-1?Q?caf=E9?= =?UTF-8?B?4oKs?= =?windows-1252?Q?=80?=", "café€€"},
      {"=?X-UNKNOWN?B?YQ==?= =?X-UNKNOWN?B?Yg==?=", "ab"},
      // Padding left out by the sender.
      {"=?UTF-8?B?YWJ?= =?UTF-8?B?4oKs?=", "ab€"},
      {"=?UTF-8?B?YWJ?=", "ab"},
      {"Re: =?UTF-8?B?R3LDvMOfZQ==?=  =?UTF-8?Q?x?= end", "Re: Grüßex end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(Subject::create_decode(c.raw)->get_value(), c.shown);
    EXPECT_EQ(MailboxAddress::create_imap(std::string(c.raw), std::nullopt, "a", "example.org")->get_name(),
              std::optional<std::string>(c.shown));
  }
  // Forms read by the general decoder as before: a charset neither the system nor ASCII reads, broken
  // base64, an encoded word inside a word (which some senders write after "Re:").
  for (const char* raw :
       {"=?X-UNKNOWN?Q?caf=E9?= =?UTF-8?Q?a?=", "=?UTF-8?B?YW=j?= =?UTF-8?B?4oKs?=",
        "=?UTF-8?B?Y?= =?UTF-8?B?4oKs?=", "x=?UTF-8?Q?a?=y =?UTF-8?Q?b?=", "Re:=?UTF-8?Q?a?="}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(Detail::decode_encoded_words(raw).has_value());
    EXPECT_EQ(Subject::create_decode(raw)->get_value(), general(raw));
  }
  // A long run of words is read in one pass.
  std::string raw, shown;
  for (int i = 0; i < 50000; ++i) {
    raw += "=?UTF-8?B?4oKs?= ";
    shown += "€";
  }
  raw += "end";
  EXPECT_EQ(Subject::create_decode(raw)->get_value(), shown + " end");
}

// Display names in address headers keep the text of encoded words side by side, in a stored list and
// in a message's own From, To and Cc; a run whose words are whole groups GMime reads as it is.
TEST(PlainHeaderText, AddressNamesOfEncodedWordsSideBySideKeepTheirText) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?4oKs?=", "Grüße€"},
      {"=?UTF-8?B?YWJ?= =?UTF-8?B?4oKs?=", "ab€"},
      {"=?UTF-8?B?4g==?=\r\n =?UTF-8?B?gg==?= =?utf-8?b?rA==?= Ek", "€ Ek"},
      {"=?UTF-8?B?YQ==?= =?UTF-8?Q?b_?= =?UTF-8?B?Yw==?=", "ab c"},
      {"=?UTF-8?B?QW5u?= =?UTF-8?B?IExlZQ==?=", "Ann Lee"},
      {"Ann =?UTF-8?B?TA==?=", "Ann L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string header = std::string(c.name) + " <ann@example.org>, Bo <bo@example.org>";
    auto stored = MailboxAddresses::create_from_rfc822_string(header);
    auto message = Message::create_from_buffer(Memory::StringBuffer::create(
        "From: " + header + "\r\nTo: " + header + "\r\nCc: Cy <cy@example.org>\r\nCc: " + header +
        "\r\nSubject: s\r\n\r\nbody\r\n"));
    ASSERT_TRUE(message->get_to() && message->get_cc());
    EXPECT_EQ(message->get_cc()->get_size(), 3);
    for (const auto& list : {stored, message->get_from(), message->get_to()}) {
      ASSERT_TRUE(list);
      ASSERT_EQ(list->get_size(), 2);
      EXPECT_EQ(list->get(0)->get_name(), std::optional<std::string>(c.shown));
      EXPECT_EQ(list->get(0)->get_address(), "ann@example.org");
      EXPECT_EQ(list->get(1)->get_name(), std::optional<std::string>("Bo"));
    }
    EXPECT_EQ(message->get_cc()->get(1)->get_name(), std::optional<std::string>(c.shown));
  }
  EXPECT_FALSE(Detail::mend_split_encoded_words("=?UTF-8?B?QW5u?= =?UTF-8?B?IExlZQ==?= <a@example.org>"));
  EXPECT_FALSE(Detail::mend_split_encoded_words("=?UTF-8?B?YQ==?= =?ISO-8859-1?Q?b?="));
  EXPECT_EQ(Detail::mend_split_encoded_words("x =?UTF-8?B?YQ==?= =?UTF-8?B?Yg==?= <a@example.org>"),
            std::optional<std::string>("x =?UTF-8?B?YWI=?= <a@example.org>"));
}

// Texts made of plain, raw UTF-8 and encoded words (well and badly formed) in many orders: both
// decoders agree on each.
TEST(PlainHeaderText, BothDecodersAgreeOnMixedTexts) {
  const char* words[] = {
      "Re:",
      "status",
      "#12",
      "Grüße",
      "件名",
      "?=",
      "=",
      "_",
      "a=b",
      "=?UTF-8?B?R3LDvMOfZQ==?=",
      "=?utf-8?q?caf=C3=A9?=",
      "=?UTF-8?Q?a_b?=",
      "=?UTF-8?Q?=3F=3D?=",
      "=?UTF-8?B?Pz0=?=",
      "=?US-ASCII?Q?x?=",
      "=?UTF-8?B?4oKs?=",
      "=?UTF-8?Q?=E2=82?=",
      "=?UTF-8?B?YWJ?=",
      "=?ISO-8859-1?Q?caf=E9?=",
      "=?UTF-8?Q?=20?=",
      "=?UTF-8?Q?=5F?=",
      "=?UTF-8?B?ICA=?=",
      "=?UTF-8?Q?a?=b",
      "\xc3",
      "(x)",
      "\"q\"",
  };
  const char* spaces[] = {" ", " ", " ", "  ", "\t"};
  uint32_t state = 7;
  auto pick = [&](size_t count) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % count;
  };
  int ours = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string raw;
    for (size_t n = 1 + pick(4); n > 0; --n) {
      if (!raw.empty()) raw += spaces[pick(std::size(spaces))];
      raw += words[pick(std::size(words))];
    }
    if (auto joined = Detail::decode_encoded_words(raw)) {
      SCOPED_TRACE("\"" + raw + "\"");
      EXPECT_EQ(*joined, general(as_q_words(raw)));
      EXPECT_EQ(Subject::create_decode(raw)->get_value(), *joined);
      ++ours;
    } else {
      expect_agrees(raw);
    }
  }
  EXPECT_GT(ours, 300);
}

}  // namespace
}  // namespace Mirel::RFC822
