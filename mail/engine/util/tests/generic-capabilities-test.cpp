/*
 * Capability words are parsed with the separators of two protocols and then looked up, listed and
 * printed. In the IMAP form "=" splits name from setting and there is no value separator; in the
 * SMTP form a space does both jobs. A capability without a setting is stored with one null
 * setting, a rule that most of the expected results rest on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/engine/util/generic-capabilities.h"

using namespace Mirel;

namespace {
// Makes the settings comparable: they come in no fixed order, so they are sorted, and a null one
// is shown as "(null)".
std::vector<std::string> sorted_settings(const GenericCapabilities& caps, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& s : caps.get_settings(name)) out.push_back(s ? *s : "(null)");
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

TEST(GenericCapabilitiesTest, ImapStyle) {
  GenericCapabilities caps("=", std::nullopt);
  EXPECT_TRUE(caps.is_empty());
  // Four words make two names, since "auth=plain" repeats "AUTH=PLAIN" when case is ignored.
  for (const char* word : {"AUTH=PLAIN", "AUTH=LOGIN", "IDLE", "auth=plain"}) EXPECT_TRUE(caps.parse_and_add_capability(word));
  EXPECT_FALSE(caps.is_empty());
  EXPECT_TRUE(caps.has_capability("auth"));
  EXPECT_TRUE(caps.has_capability("IDLE"));
  EXPECT_FALSE(caps.has_capability("STARTTLS"));
  EXPECT_TRUE(caps.has_setting("AUTH", std::string("plain")));
  EXPECT_FALSE(caps.has_setting("AUTH", std::string("XOAUTH")));
  EXPECT_TRUE(caps.has_setting("IDLE", std::nullopt));
  // An empty setting is looked up as null, so it matches the bare IDLE.
  EXPECT_TRUE(caps.has_setting("IDLE", std::string("")));
  EXPECT_FALSE(caps.has_setting("IDLE", std::string("x")));
  // An unknown name has no settings at all, not even the null one.
  EXPECT_FALSE(caps.has_setting("NOPE", std::nullopt));
  // The spelling added first is kept: "PLAIN" stays although "auth=plain" came later.
  EXPECT_EQ(sorted_settings(caps, "Auth"), (std::vector<std::string>{"LOGIN", "PLAIN"}));
  EXPECT_EQ(sorted_settings(caps, "IDLE"), (std::vector<std::string>{"(null)"}));
  EXPECT_TRUE(caps.get_settings("NOPE").empty());
  EXPECT_EQ(caps.get_all_names().size(), 2u);
  // Without a value separator the whole setting text is one setting.
  EXPECT_TRUE(caps.parse_and_add_capability("X=a=b c"));
  // Only the first "=" splits, so the second remains part of the setting.
  EXPECT_EQ(sorted_settings(caps, "X"), (std::vector<std::string>{"a=b c"}));
}

TEST(GenericCapabilitiesTest, SmtpStyle) {
  GenericCapabilities caps(" ", std::string(" "));
  // In "X  Y" the first space ends the name, leaving " Y"; splitting that at the space gives an
  // empty piece and "Y".
  for (const char* line : {"AUTH PLAIN LOGIN", "SIZE 1000", "8BITMIME", "X  Y"}) caps.parse_and_add_capability(line);
  EXPECT_EQ(sorted_settings(caps, "AUTH"), (std::vector<std::string>{"LOGIN", "PLAIN"}));
  EXPECT_EQ(sorted_settings(caps, "SIZE"), (std::vector<std::string>{"1000"}));
  EXPECT_EQ(sorted_settings(caps, "8bitmime"), (std::vector<std::string>{"(null)"}));
  // An empty piece between two separators becomes a null setting.
  EXPECT_EQ(sorted_settings(caps, "X"), (std::vector<std::string>{"(null)", "Y"}));
}

TEST(GenericCapabilitiesTest, EmptySettingsAndText) {
  GenericCapabilities caps("=", std::string(""));
  // An empty value separator is taken as none.
  EXPECT_EQ(caps.get_value_separator(), std::nullopt);
  // Empty text is refused and adds no name, whereas "AUTH=" below is accepted with a null setting.
  EXPECT_FALSE(caps.parse_and_add_capability(""));
  EXPECT_TRUE(caps.is_empty());
  EXPECT_TRUE(caps.get_all_names().empty());
  EXPECT_TRUE(caps.parse_and_add_capability("AUTH="));
  EXPECT_FALSE(caps.has_setting("AUTH", std::string("PLAIN")));
  EXPECT_TRUE(caps.has_setting("AUTH", std::nullopt));
  caps.add_capability("AUTH", std::string(""));
  // The empty string becomes null, which "AUTH=" had already stored, so the count stays at one.
  EXPECT_EQ(caps.get_settings("AUTH").size(), 1u);
}

TEST(GenericCapabilitiesTest, ToString) {
  GenericCapabilities imap("=", std::nullopt);
  EXPECT_EQ(imap.to_string(), "");
  imap.parse_and_add_capability("IDLE");
  EXPECT_EQ(imap.to_string(), "IDLE");
  GenericCapabilities auth("=", std::nullopt);
  auth.parse_and_add_capability("AUTH=PLAIN");
  // An entry with a setting is printed in quotes, a bare name without them.
  EXPECT_EQ(auth.to_string(), "\"AUTH=PLAIN\"");
  GenericCapabilities smtp(" ", std::string(","));
  smtp.parse_and_add_capability("SIZE 1000");
  smtp.parse_and_add_capability("PIPELINING");
  std::string text = smtp.to_string();
  // The value separator also joins the entries. Their order is not fixed, so either one passes.
  EXPECT_TRUE(text == "\"SIZE 1000\",PIPELINING" || text == "PIPELINING,\"SIZE 1000\"") << text;
}

TEST(GenericCapabilitiesDeathTest, EmptyNameSeparatorIsABug) {
  // The threadsafe style runs the test binary afresh for the dying child, instead of carrying on
  // in a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The text is matched against what the child writes to stderr before it dies.
  EXPECT_DEATH(GenericCapabilities("", std::nullopt), "name separator");
}
