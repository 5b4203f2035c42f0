// The quick decoding of common header texts against GMime's general decoder: wherever the quick one
// answers, GMime gives the same text, and a subject reads the same either way.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mail/engine/rfc822/detail/plain-header-text.h"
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

void expect_agrees(const std::string& raw) {
  SCOPED_TRACE("\"" + raw + "\"");
  if (auto quick = Detail::decode_plain_header_text(raw)) EXPECT_EQ(*quick, general(raw));
  EXPECT_EQ(Subject::create_decode(raw)->get_value(), general(raw));
  EXPECT_EQ(Subject::create_decode(raw)->get_original(), raw);
}

TEST(PlainHeaderText, CommonFormsDecodeQuicklyAsGMimeDecodesThem) {
  const char* quick[] = {
      "", "Hello world", "Re: [list] status #42", "Grüße aus Köln", "日本語の件名", "a ?= b", "x=y",
      "=?UTF-8?B?R3LDvMOfZQ==?=", "=?utf-8?b?R3LDvMOfZQ==?= 12", "=?utf-8?q?Gr=C3=BC=C3=9Fe?=",
      "=?UTF-8?Q?caf=c3=a9_au_lait?=", "Re: =?UTF-8?B?5pel5pys6Kqe?= #7", "=?US-ASCII?Q?plain_text?=",
      "=?UTF-8?B?YQ==?= c =?UTF-8?Q?d?=",
      "=?UTF-8?B?YWJj?=", "=?UTF-8?B?YWI=?=",
  };
  for (const char* raw : quick) {
    SCOPED_TRACE(raw);
    EXPECT_TRUE(Detail::decode_plain_header_text(raw).has_value());
    expect_agrees(raw);
  }
}

TEST(PlainHeaderText, OtherFormsGoToGMimeAndDecodeAsBefore) {
  const char* other[] = {
      // Other charsets, a language tag, encoded words inside a word, folding and control characters.
      "=?ISO-8859-1?Q?caf=E9?=", "=?windows-1252?B?Y2Fm6Q==?=", "=?UTF-8*en?Q?hi?=", "x=?UTF-8?Q?a?=y",
      "(=?UTF-8?Q?a?=)", "a\r\n b", "a\tb", "tab\t=?UTF-8?Q?a?=", "bell\x07", "del\x7f",
      // Raw bytes that are not UTF-8, and encoded words that decode to them or to control characters.
      "caf\xe9", "=?UTF-8?Q?caf=E9?=", "=?UTF-8?B?/w==?=", "=?UTF-8?Q?a=00b?=", "=?UTF-8?Q?a=0Ab?=",
      "=?US-ASCII?Q?caf=C3=A9?=",
      // Broken encodings.
      "=?UTF-8?B?YWJ?=", "=?UTF-8?B?YW=j?=", "=?UTF-8?B?YR==?=", "=?UTF-8?B??=", "=?UTF-8?Q??=",
      "=?UTF-8?Q?a=4?=", "=?UTF-8?Q?a=G1?=", "=?UTF-8?X?abc?=", "=?UTF-8?Q?a?b?=", "=?UTF-8?Q?abc",
      "=?", "=??=", "=?UTF-8??=", "=?UTF-8?Q?a?==?UTF-8?Q?b?=",
      // Encoded words side by side, which the general decoder joins before decoding.
      "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?4oKs?=", "=?UTF-8?B?YQ==?= =?utf-8?q?b?=",
      // Spacing around encoded words.
      " =?UTF-8?Q?a?=", "=?UTF-8?Q?a?= ", "=?UTF-8?Q?a?=  =?UTF-8?Q?b?=", "a  =?UTF-8?Q?b?=",
  };
  for (const char* raw : other) expect_agrees(raw);
  for (const char* raw : {"=?ISO-8859-1?Q?caf=E9?=", "caf\xe9", "a\tb", "=?UTF-8?B?YWJ?=", "=?UTF-8?Q?a?= =?UTF-8?Q?b?="})
    EXPECT_FALSE(Detail::decode_plain_header_text(raw).has_value()) << raw;
}

// Texts made of plain, raw UTF-8 and encoded words (well and badly formed) in many orders: both
// decoders agree on each.
TEST(PlainHeaderText, BothDecodersAgreeOnMixedTexts) {
  const char* words[] = {
      "Re:", "status", "#12", "Grüße", "件名", "?=", "=", "_", "a=b", "=?UTF-8?B?R3LDvMOfZQ==?=",
      "=?utf-8?q?caf=C3=A9?=", "=?UTF-8?Q?a_b?=", "=?UTF-8?Q?=3F=3D?=", "=?UTF-8?B?Pz0=?=", "=?US-ASCII?Q?x?=",
      "=?UTF-8?B?4oKs?=", "=?UTF-8?Q?=E2=82?=", "=?UTF-8?B?YWJ?=", "=?ISO-8859-1?Q?caf=E9?=", "=?UTF-8?Q?=20?=",
      "=?UTF-8?Q?=5F?=", "=?UTF-8?B?ICA=?=", "=?UTF-8?Q?a?=b", "\xc3", "(x)", "\"q\"",
  };
  const char* spaces[] = {" ", " ", " ", "  ", "\t"};
  uint32_t state = 7;
  auto pick = [&](size_t count) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % count;
  };
  int quick = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string raw;
    for (size_t n = 1 + pick(4); n > 0; --n) {
      if (!raw.empty()) raw += spaces[pick(std::size(spaces))];
      raw += words[pick(std::size(words))];
    }
    expect_agrees(raw);
    if (Detail::decode_plain_header_text(raw)) ++quick;
  }
  EXPECT_GT(quick, 300);
}

}  // namespace
}  // namespace Mirel::RFC822
