/*
 * Pins down how mailbox addresses and address lists are split, written as header text, parsed
 * back, compared and hashed. Most tests build an address with addr() or a list from header text
 * and compare the getters with literals; several write a value and parse it again to show that
 * nothing is lost. The lists that parse when first read are held against lists parsed at once,
 * also with several threads reading together.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>
#include <vector>

#include "mail/engine/rfc822/rfc822-mailbox-addresses.h"

using namespace Mirel::RFC822;

namespace {
std::shared_ptr<MailboxAddress> addr(std::optional<std::string> name, std::string address) {
  return MailboxAddress::create(std::move(name), std::move(address));
}
}  // namespace

TEST(MailboxAddressTest, Forms) {
  auto a = addr("Ann Other", "ann@example.org");
  EXPECT_EQ(a->get_mailbox(), "ann");
  EXPECT_EQ(a->get_domain(), "example.org");
  EXPECT_EQ(a->get_full_address(), "Ann Other <ann@example.org>");
  EXPECT_EQ(a->to_rfc822_string(), "Ann Other <ann@example.org>");
  EXPECT_EQ(a->get_simple_address(), "<ann@example.org>");
  EXPECT_EQ(a->get_short_address(), "Ann Other");
  EXPECT_FALSE(a->get_source_route());

  // A comma separates addresses in a header, so to_rfc822_string() quotes the name;
  // get_full_address() is meant for display and leaves it bare.
  auto comma = addr("Doe, John", "john@example.org");
  EXPECT_EQ(comma->to_rfc822_string(), "\"Doe, John\" <john@example.org>");
  EXPECT_EQ(comma->get_full_address(), "Doe, John <john@example.org>");

  // A display name with control characters still writes a header that reads back.
  auto control = addr("J\x13rg\r\nBcc: x", "j@example.org");
  auto reread = MailboxAddresses::create_from_rfc822_string(control->to_rfc822_string());
  ASSERT_EQ(reread->get_size(), 1);
  EXPECT_EQ(reread->get(0)->get_address(), "j@example.org");
  EXPECT_EQ(control->to_rfc822_string().find('\n'), std::string::npos);
  // Nothing is left of this name once its control characters are gone, so the address is written
  // alone, without angle brackets.
  EXPECT_EQ(addr("\x01\x02", "k@example.org")->to_rfc822_string(), "k@example.org");

  // An empty name is left out of the written forms, yet get_short_address() still returns it,
  // whereas a missing name falls back to the local part, as "ann" does in the no-reply test.
  auto empty = addr("", "e@example.org");
  EXPECT_EQ(empty->get_full_address(), "e@example.org");
  EXPECT_EQ(empty->to_rfc822_string(), "e@example.org");
  EXPECT_EQ(empty->get_short_address(), "");

  // The split is at the first "@", so the second one stays in the domain.
  auto two_at = addr(std::nullopt, "a@b@c.org");
  EXPECT_EQ(two_at->get_mailbox(), "a");
  EXPECT_EQ(two_at->get_domain(), "b@c.org");
  // Without a local part or without any "@" both halves are empty, while the address text itself
  // is kept unchanged.
  for (const char* bad : {"@example.org", "nobody"}) {
    auto b = addr(std::nullopt, bad);
    EXPECT_EQ(b->get_mailbox(), "") << bad;
    EXPECT_EQ(b->get_domain(), "") << bad;
    EXPECT_EQ(b->get_address(), bad);
  }
}

// The header form of a mailbox is what the account settings and the database keep: it must read
// back as the same name and write again as the same text.
TEST(MailboxAddressTest, HeaderFormsReadBack) {
  // A local part that already is a complete quoted string passes through untouched. The one with
  // "broken" opens with a quote but ends in an escaped one, so it is no complete quoted string and
  // is quoted as a whole, with its own quotes and backslash escaped.
  struct Case {
    std::optional<std::string> name;
    std::string address, written;
  } cases[] = {
      {"Help \\ Desk", "help@x.org", "\"Help \\\\ Desk\" <help@x.org>"},
      {"Say \"hi\"", "say@x.org", "\"Say \\\"hi\\\"\" <say@x.org>"},
      {"J. Doe", "j@x.org", "\"J. Doe\" <j@x.org>"},
      {"Ägost", "a@x.org", "Ägost <a@x.org>"},
      {"Ann", "weird local@x.org", "Ann <\"weird local\"@x.org>"},
      {std::nullopt, "a\"b@x.org", "\"a\\\"b\"@x.org"},
      {"Ann", "\"kept as it is\"@x.org", "Ann <\"kept as it is\"@x.org>"},
      {"Ann", "\"broken\\\"@x.org", "Ann <\"\\\"broken\\\\\\\"\"@x.org>"},
      {"Ann", "dot.atom+tag@x.org", "Ann <dot.atom+tag@x.org>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto a = addr(c.name, c.address);
    EXPECT_EQ(a->to_rfc822_string(), c.written);
    auto reread = MailboxAddresses::create_from_rfc822_string(a->to_rfc822_string());
    ASSERT_EQ(reread->get_size(), 1);
    // Header text cannot tell a missing name from an empty one, so both count as equal here.
    EXPECT_EQ(reread->get(0)->get_name().value_or(""), c.name.value_or(""));
    EXPECT_EQ(reread->get(0)->to_rfc822_string(), c.written);
  }
  // A line break in an address cannot start a header of its own.
  EXPECT_EQ(addr(std::nullopt, "a\r\nBcc: b@x.org")->to_rfc822_string(), "\"aBcc: b\"@x.org");
}

TEST(MailboxAddressTest, NoReplyAndValidity) {
  auto noreply = addr(std::nullopt, "noreply-alerts@service.example.com");
  EXPECT_TRUE(noreply->is_noreply());
  // With no display name, a no-reply address is shown by its domain, since its local part names
  // nobody.
  EXPECT_EQ(noreply->get_short_address(), "service.example.com");
  // The word is found anywhere in the local part and in any letter case; the next check shows that
  // the display name is not looked at.
  EXPECT_TRUE(addr(std::nullopt, "bounceNOREPLYbox@x.org")->is_noreply());
  EXPECT_FALSE(addr("noreply", "ann@x.org")->is_noreply());
  EXPECT_EQ(addr(std::nullopt, "ann@x.org")->get_short_address(), "ann");

  // The check looks for an address within the text, so words around it do no harm. The domain
  // needs a dot and more than one letter after the last one, which rules out "localhost" and
  // "example.x".
  EXPECT_TRUE(MailboxAddress::is_valid_address("write to ann@example.org today"));
  EXPECT_TRUE(MailboxAddress::is_valid_address("ANN@EXAMPLE.MUSEUM"));
  EXPECT_FALSE(MailboxAddress::is_valid_address("ann@localhost"));
  EXPECT_FALSE(MailboxAddress::is_valid_address("ann@example.x"));
  EXPECT_TRUE(addr(std::nullopt, "a.b+c@d-e.co.uk")->is_valid());
}

TEST(MailboxAddressTest, ImapNames) {
  struct Case {
    std::optional<std::string> name, expected;
  } cases[] = {
      {"=?utf-8?q?J=C3=B6rg M=C3=BCller?=", "Jörg Müller"},
      {"\"Doe, \\\"JD\\\" John\"", "Doe, \"JD\" John"},
      // An unterminated word runs to the end: its blanks become "_" and it stays undecoded.
      {"=?iso-8859-1?q?caf=E9 noir", "=?iso-8859-1?q?caf=E9_noir"},
      {std::string("Caf\xe9"), "Café"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto a = MailboxAddress::create_imap(c.name, "@route", "box", "example.org");
    EXPECT_EQ(a->get_address(), "box@example.org");
    EXPECT_EQ(a->get_source_route().value_or(""), "@route");
    // The optionals themselves are compared, so a missing name must stay missing and not turn into
    // an empty one.
    EXPECT_EQ(a->get_name(), c.expected) << c.name.value_or("(null)");
  }
}

TEST(MailboxAddressesTest, Parsing) {
  auto list = MailboxAddresses::create_from_rfc822_string(
      "=?utf-8?b?w4Rnb3N0?= <a@x.org>, team: b@y.org, c@z.org;, \"Doe, J\" <d@w.org>");
  // The text holds four mailboxes, but the two inside the group "team: ...;" are not taken into
  // the list.
  ASSERT_EQ(list->get_size(), 2);
  EXPECT_EQ(list->get(0)->get_name().value_or(""), "Ägost");
  EXPECT_EQ(list->get(1)->get_address(), "d@w.org");
  EXPECT_EQ(list->get(1)->get_name().value_or(""), "Doe, J");
  EXPECT_EQ(list->to_rfc822_string(), "Ägost <a@x.org>, \"Doe, J\" <d@w.org>");
  // Unencoded 8-bit names from careless senders still come out as UTF-8.
  auto latin1 = MailboxAddresses::create_from_rfc822_string("Ren\xe9 Caf\xe9 <rene@x.org>");
  ASSERT_EQ(latin1->get_size(), 1);
  EXPECT_EQ(latin1->get(0)->get_name().value_or(""), "René Café");
  EXPECT_EQ(MailboxAddresses::create_from_rfc822_string("")->get_size(), 0);
  // Text without a usable address gives an empty list and no error.
  EXPECT_EQ(MailboxAddresses::create_from_rfc822_string("<<<@@@,,,")->get_size(), 0);
  EXPECT_EQ(MailboxAddresses::create()->to_string(), "(no addresses)");
  // The placeholder is for display; the searchable form stays empty, so a search for its words
  // does not match.
  EXPECT_EQ(MailboxAddresses::create()->to_searchable_string(), "");
}

// A list parsed when first read answers as the list parsed at once, whichever of its readers comes
// first, and threads that read it first together see one list.
TEST(MailboxAddressesTest, ParsedWhenRead) {
  const char* const texts[] = {
      "=?utf-8?b?w4Rnb3N0?= <a@x.org>, team: b@y.org, c@z.org;, \"Doe, J\" <d@w.org>",
      "Ren\xe9 Caf\xe9 <rene@x.org>", "", "<<<@@@,,,", "a@x.org, A@X.org"};
  // Each reader gets a list of its own, because the first read parses it and a second reader on
  // the same list would find the work done.
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto eager = MailboxAddresses::create_from_rfc822_string(text);
    auto by_size = MailboxAddresses::create_from_rfc822_string_when_read(text);
    EXPECT_EQ(by_size->get_size(), eager->get_size());
    auto by_text = MailboxAddresses::create_from_rfc822_string_when_read(text);
    EXPECT_EQ(by_text->to_rfc822_string(), eager->to_rfc822_string());
    EXPECT_EQ(MailboxAddresses::create_from_rfc822_string_when_read(text)->to_searchable_string(),
              eager->to_searchable_string());
    EXPECT_EQ(MailboxAddresses::create_from_rfc822_string_when_read(text)->hash(), eager->hash());
    EXPECT_TRUE(MailboxAddresses::create_from_rfc822_string_when_read(text)->equal_to(*eager));
    EXPECT_TRUE(eager->equal_to(*MailboxAddresses::create_from_rfc822_string_when_read(text)));
    auto iterated = MailboxAddresses::create_from_rfc822_string_when_read(text);
    // begin() and end() may be evaluated in either order, so whichever runs first has to parse,
    // and both must point into the same list.
    EXPECT_EQ(std::distance(iterated->begin(), iterated->end()), eager->get_size());
  }

  auto shared = MailboxAddresses::create_from_rfc822_string_when_read("Ann <ann@x.org>, Bo <bo@y.org>");
  // The vector has its full size before the threads start, so its slots do not move, and each
  // thread writes to its own slot without a lock.
  std::vector<const MailboxAddresses::List*> seen(8);
  std::vector<std::thread> readers;
  for (auto& slot : seen) readers.emplace_back([&shared, &slot] { slot = &shared->get_all(); });
  for (auto& reader : readers) reader.join();
  for (const auto* list : seen) {
    // Addresses of the lists are compared, not contents: a second parse with equal results would
    // still fail here.
    EXPECT_EQ(list, seen.front());
    EXPECT_EQ(list->size(), 2u);
  }
  EXPECT_EQ(shared->get(1)->get_address(), "bo@y.org");
}

TEST(MailboxAddressesTest, EqualityHashAndContains) {
  auto lower = MailboxAddresses::create_single(addr("A", "ann@example.org"));
  auto upper = MailboxAddresses::create_single(addr("Other name", "ANN@Example.org"));
  // Names and letter case play no part in equality, and the hash has to follow the same rule or
  // hashed containers would miss equal lists.
  EXPECT_TRUE(lower->equal_to(*upper));
  EXPECT_EQ(lower->hash(), upper->hash());

  auto ab = MailboxAddresses::create({addr(std::nullopt, "a@x.org"), addr(std::nullopt, "b@x.org")});
  auto ba = MailboxAddresses::create({addr(std::nullopt, "b@x.org"), addr(std::nullopt, "a@x.org")});
  EXPECT_TRUE(ab->equal_to(*ba));
  EXPECT_EQ(ab->hash(), ba->hash());
  // Order is ignored but repeats are not: a, a, b differs from a, b although both hold the same
  // distinct addresses.
  auto aab = MailboxAddresses::create(
      {addr(std::nullopt, "a@x.org"), addr(std::nullopt, "a@x.org"), addr(std::nullopt, "b@x.org")});
  EXPECT_FALSE(aab->equal_to(*ab));
  EXPECT_EQ(MailboxAddresses::create()->hash(), 0u);

  EXPECT_TRUE(lower->contains("ann@example.org"));
  EXPECT_FALSE(lower->contains("ANN@example.org"));
  EXPECT_TRUE(lower->contains_normalized("ANN@EXAMPLE.ORG"));
  EXPECT_FALSE(MailboxAddresses::create()->contains_normalized("a@x.org"));

  std::unordered_set<std::shared_ptr<MailboxAddress>, Mirel::MessageData::DataHash,
                     Mirel::MessageData::DataEqual>
      set;
  // The set holds pointers but hashes and compares the addresses behind them, so a separate object
  // with other letter case and no name is found.
  set.insert(addr("x", "Q@x.org"));
  EXPECT_TRUE(set.contains(addr(std::nullopt, "q@X.org")));
}

TEST(MailboxAddressesTest, ListToString) {
  auto first_empty = MailboxAddresses::create({addr(std::nullopt, "a@x.org"), addr(std::nullopt, "b@x.org")});
  // The first address yields an empty string, and the result must not begin with a separator on
  // its account.
  auto text = MailboxAddress::list_to_string(first_empty->get_all(), "none", [](const MailboxAddress& a) {
    return a.get_address() == "a@x.org" ? std::string() : a.get_address();
  });
  EXPECT_EQ(text, "b@x.org");
  EXPECT_EQ(MailboxAddress::list_to_string({}, "none", [](const MailboxAddress&) { return "x"; }), "none");
  auto named = MailboxAddresses::create({addr("Ann", "a@x.org"), addr(std::nullopt, "b@x.org")});
  EXPECT_EQ(named->to_string(), "Ann <a@x.org>, b@x.org");
  EXPECT_EQ(named->to_searchable_string(), "Ann <a@x.org>, b@x.org");
}
