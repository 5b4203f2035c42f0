// Mailbox names: the INBOX rules, splitting at the delimiter, modified UTF-7 on the wire.
#include <glib.h>
#include <gtest/gtest.h>

#include <iterator>
#include <unordered_set>

#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/parameter/mailbox-parameter.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"

namespace Mirel::Imap::Test {
namespace {

using Pieces = std::vector<std::string>;

TEST(MailboxSpecifier, InboxInAnyCase) {
  for (const char* name : {"INBOX", "Inbox", "inbox"}) EXPECT_TRUE(MailboxSpecifier::is_inbox_name(name));
  EXPECT_FALSE(MailboxSpecifier::is_inbox_name("INBOX.Drafts"));
  EXPECT_TRUE(MailboxSpecifier::is_canonical_inbox_name("INBOX"));
  EXPECT_FALSE(MailboxSpecifier::is_canonical_inbox_name("Inbox"));

  MailboxSpecifier upper("INBOX"), mixed("Inbox");
  EXPECT_TRUE(mixed.get_is_inbox());
  EXPECT_EQ(mixed.get_name(), "Inbox");
  EXPECT_TRUE(upper == mixed);
  EXPECT_TRUE(mixed == upper);
  EXPECT_EQ(upper.hash(), mixed.hash());
  EXPECT_EQ(upper.compare_to(mixed), 0);
  EXPECT_FALSE(MailboxSpecifier("Archive") == MailboxSpecifier("archive"));
  EXPECT_FALSE(MailboxSpecifier("Inbox2") == mixed);
  EXPECT_LT(MailboxSpecifier("A").compare_to(MailboxSpecifier("B")), 0);
  EXPECT_EQ(MailboxSpecifier::get_inbox(), MailboxSpecifier::get_inbox());

  std::unordered_set<MailboxSpecifier> set{upper};
  EXPECT_EQ(set.count(MailboxSpecifier("inbox")), 1u);
}

TEST(MailboxSpecifier, SplitsAtTheDelimiter) {
  std::optional<std::string> slash = "/", dot = ".", none;
  EXPECT_EQ(MailboxSpecifier("a/b/c").to_list(slash), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(MailboxSpecifier("/a//b/").to_list(slash), (Pieces{"a", "b"}));
  EXPECT_EQ(MailboxSpecifier("/").to_list(slash), (Pieces{"/"}));
  EXPECT_EQ(MailboxSpecifier("a/b").to_list(none), (Pieces{"a/b"}));
  EXPECT_EQ(MailboxSpecifier("a/b").to_list(std::string()), (Pieces{"a/b"}));

  EXPECT_EQ(MailboxSpecifier("INBOX.Drafts").get_basename(dot), "Drafts");
  EXPECT_EQ(MailboxSpecifier("Drafts").get_basename(dot), "Drafts");
  EXPECT_EQ(MailboxSpecifier("Trailing.").get_basename(dot), "Trailing.");
  EXPECT_EQ(MailboxSpecifier("a.b").get_basename(none), "a.b");
}

TEST(MailboxParameter, ModifiedUtf7BothWays) {
  const std::string name =
      "Entw\xC3\xBC"
      "rfe/\xE6\x97\xA5\xE6\x9C\xAC";
  auto param = MailboxSpecifier(name).to_parameter();
  EXPECT_EQ(param->get_ascii(), "Entw&APw-rfe/&ZeVnLA-");
  EXPECT_EQ(param->decode(), name);
  EXPECT_EQ(MailboxSpecifier::create_from_parameter(*param)->get_name(), name);
  EXPECT_EQ(wire_of(*param), "Entw&APw-rfe/&ZeVnLA-");
  EXPECT_EQ(wire_of(*MailboxParameter::create("My Folder")), "\"My Folder\"");

  // Raw 8-bit bytes from a server go back as a literal, never as a broken atom.
  auto raw = MailboxParameter::create_from_string_parameter(UnquotedStringParameter("R\xC3\xA9sum\xC3\xA9"));
  EXPECT_EQ(wire_of(*raw), "{8}\r\nR\xC3\xA9sum\xC3\xA9");
}

// A wire name that is not modified UTF-7 is shown with the bytes that do not decode escaped, and the
// name sends those very bytes back: re-encoding the shown text would name another mailbox.
TEST(MailboxParameter, ANameThatDoesNotDecodeKeepsTheServersBytes) {
  struct Case {
    const char* wire;
    const char* name;
  };
  const Case cases[] = {
      {"&AGE", "\\x26AGE"},
      {"&-&", "&\\x26"},
      {"&&&&", "\\x26\\x26\\x26\\x26"},
      {"&Jjo!-", "\\x26Jjo!-"},
      // Valid base64 of nothing, and of a plain letter: neither is the empty name or "A".
      {"&AAA-", "\\x26AAA-"},
      {"&AEE-", "\\x26AEE-"},
      // Raw UTF-8 from a server that does not encode.
      {"R\xC3\xA9sum\xC3\xA9", "R\\xC3\\xA9sum\\xC3\\xA9"},
      // What decodes stays decoded, next to what does not.
      {"Entw&APw-rfe/&AGE", "Entw\xC3\xBCrfe/\\x26AGE"},
      // Two runs that touch: the second would merge into the first once encoded again.
      {"&AOk-&AOk-", "\xC3\xA9\\x26AOk-"},
      // A backslash that would read as an escape is one itself; any other stays as it is.
      {"a\\x41", "a\\x5Cx41"},
      {"a\\b", "a\\b"},
  };
  for (const auto& c : cases) {
    auto listed = MailboxParameter::create_from_string_parameter(UnquotedStringParameter(c.wire));
    auto mailbox = MailboxSpecifier::create_from_parameter(*listed);
    EXPECT_EQ(mailbox->get_name(), c.name) << c.wire;
    EXPECT_EQ(mailbox->to_parameter()->get_ascii(), c.wire) << c.name;
  }
  // Names that differ on the wire differ once decoded.
  EXPECT_NE(MailboxParameter::decode_name("&AGE"), MailboxParameter::decode_name("&-AGE"));
  EXPECT_EQ(MailboxParameter::decode_name("&-AGE"), "&AGE");
  EXPECT_EQ(wire_of(*MailboxSpecifier("\\x26AGE").to_parameter()), "&AGE");
}

// Every byte string a server can send comes back unchanged from the name it decodes to, and every
// name made here decodes to itself.
TEST(MailboxParameter, EveryWireNameRoundTrips) {
  // Pieces that make valid runs, broken runs, escapes and raw bytes when strung together.
  const char* const pieces[] = {"&", "-",    "&-",   "&AOk-", "&ZeVnLA-", "&AAA-", "&AEE", "A",
                                "k", ",",    "!",    "\\",    "x",        "4",     "C",    "/",
                                " ", "\x01", "\x7F", "\xC3",  "\xA9",     "\xFF"};
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int n = 0; n < 20000; ++n) {
    std::string wire;
    for (size_t length = next() % 8; length > 0; --length) wire += pieces[next() % std::size(pieces)];
    std::string name = MailboxParameter::decode_name(wire);
    ASSERT_EQ(MailboxParameter::encode_name(name), wire) << name;
    ASSERT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << wire;
  }
  for (const char* name : {"Entw\xC3\xBCrfe", "&", "a&b", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x93\xA7 Mail",
                           "back\\slash", "\\xab"})
    EXPECT_EQ(MailboxParameter::decode_name(MailboxParameter::encode_name(name)), name);
}

}  // namespace
}  // namespace Mirel::Imap::Test
