// Mailbox names: the INBOX rules, splitting at the delimiter, modified UTF-7 on the wire.
#include <gtest/gtest.h>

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

  // A wire text that is not modified UTF-7 decodes to itself.
  auto odd = MailboxParameter::create_from_string_parameter(UnquotedStringParameter("Bad&Name"));
  EXPECT_EQ(odd->decode(), "Bad&Name");
  // Raw 8-bit bytes from a server go back as a literal, never as a broken atom.
  auto raw = MailboxParameter::create_from_string_parameter(UnquotedStringParameter("R\xC3\xA9sum\xC3\xA9"));
  EXPECT_EQ(wire_of(*raw), "{8}\r\nR\xC3\xA9sum\xC3\xA9");
}

}  // namespace
}  // namespace Mirel::Imap::Test
