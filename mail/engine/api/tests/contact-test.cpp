/*
 * Checks how contacts get their lookup key from an email address and how a contact store merges
 * entries that share a key. The key drives the rest: the store keeps one contact per normalized
 * address, raises its importance when a higher one arrives, and finds it again from an address in
 * any letter case. A small store class fills in the flag marking that the base class leaves to its
 * subclasses.
 */
#include <gtest/gtest.h>

#include "common/connections.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/main-loop.h"

namespace Mirel {
namespace {

class MemoryContactStore : public ContactStore {
 public:
  // Changes the passed contact objects themselves and doesn't look them up in the store. Flags are
  // added before they are removed, so a flag in both sets ends up cleared. The list is taken by
  // value, so the coroutine owns it for as long as it runs.
  Halcyra::Task<void> mark_contacts_async(ContactList contacts, std::shared_ptr<ContactFlags> add,
                                          std::shared_ptr<ContactFlags> remove) override {
    for (auto& c : contacts) {
      // A contact starts without a flag set, so one must exist before the two calls below use it.
      if (!c->get_contact_flags()) c->set_contact_flags(ContactFlags::create());
      if (add) c->get_contact_flags()->add_all(*add);
      if (remove) c->get_contact_flags()->remove_all(*remove);
    }
    co_return;
  }
};

TEST(Contact, Normalization) {
  struct Case {
    std::string email, normalized;
  } cases[] = {
      {"Ada@Example.ORG", "ada@example.org"},
      {" ada@x.org ", " ada@x.org "},         // nothing trimmed
      {"J\u00D6RG@x.de", "jo\u0308rg@x.de"},  // decomposed, then folded
      {"jo\u0308rg@x.de", "jo\u0308rg@x.de"},
      {"STRASSE@x.de", "strasse@x.de"},
      {"stra\u00DFe@x.de", "strasse@x.de"},                      // full case folding
      {"\xff\xfe@x.org", Contact::normalize("\xff\xfe@x.org")},  // broken bytes still give a key
  };
  // The row with broken bytes is compared with another call on the same input, so it checks that
  // the key is repeatable; the line after this loop checks that such a key isn't empty.
  for (const auto& c : cases) EXPECT_EQ(Contact::normalize(c.email), c.normalized) << c.email;
  EXPECT_FALSE(Contact::normalize("\xff@x.org").empty());

  // A key passed in is kept as it stands: "KEEP-ME" isn't folded to lower case.
  auto explicit_key = Contact::create("Ada@x.org", std::string("Ada"), 3, std::string("KEEP-ME"));
  EXPECT_EQ(explicit_key->get_normalized_email(), "KEEP-ME");
  EXPECT_EQ(explicit_key->get_email(), "Ada@x.org");

  EXPECT_FALSE(explicit_key->always_load_remote_images()) << "no flags";
  // An empty flag set must answer like a missing one; only the added flag turns the answer to
  // true.
  explicit_key->set_contact_flags(ContactFlags::create());
  EXPECT_FALSE(explicit_key->always_load_remote_images());
  explicit_key->get_contact_flags()->add(ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
  EXPECT_TRUE(explicit_key->always_load_remote_images());

  RFC822::init();
  auto from = Contact::create_from_rfc822_address(
      *RFC822::MailboxAddress::create(std::string("Bob B"), "Bob@X.org"), 9);
  EXPECT_EQ(from->get_normalized_email(), "bob@x.org");
  EXPECT_EQ(from->get_real_name(), "Bob B");
  EXPECT_EQ(from->get_highest_importance(), 9);
  EXPECT_FALSE(from->get_contact_flags());
  auto back = from->get_rfc822_address();
  EXPECT_EQ(back->get_address(), "Bob@X.org");
  EXPECT_EQ(back->get_name(), "Bob B");
}

TEST(ContactStore, MergesByNormalizedAddress) {
  RFC822::init();
  MemoryContactStore store;
  std::vector<std::string> log;
  Halcyra::Connections c;
  c += store.signal_contact_added().connect(
      [&](const std::shared_ptr<Contact>& x) { log.push_back("added " + x->get_email()); });
  c += store.signal_contact_updated().connect([&](const std::shared_ptr<Contact>& x) {
    log.push_back("updated " + x->get_email() + " " + std::to_string(x->get_highest_importance()));
  });

  auto first = Contact::create("Ada@Example.org", std::string("Ada"), 5);
  // Three spellings share one key. Importance 3 is below 5 and is ignored, 8 raises the stored
  // contact and is announced, the null entry is skipped and bob is new: five entries, three log
  // lines.
  store.update_contacts({first, Contact::create("ada@example.org", std::string("Someone else"), 3),
                         Contact::create("ADA@EXAMPLE.ORG", std::string("Countess"), 8), nullptr,
                         Contact::create("bob@x.org", std::nullopt, 1)});
  EXPECT_EQ(log, (std::vector<std::string>{"added Ada@Example.org", "updated Ada@Example.org 8",
                                           "added bob@x.org"}));
  EXPECT_EQ(store.get_contacts().size(), 2u);
  EXPECT_EQ(store.get_contacts().at("ada@example.org"), first) << "the stored object stays";
  EXPECT_EQ(first->get_real_name(), "Ada") << "a higher importance leaves the name alone";
  EXPECT_EQ(first->get_highest_importance(), 8);

  log.clear();
  store.update_contacts({Contact::create("ada@example.org", std::nullopt, 8)});
  EXPECT_TRUE(log.empty()) << "equal importance changes nothing";

  EXPECT_EQ(store.get_by_rfc822(*RFC822::MailboxAddress::create(std::nullopt, "aDa@example.ORG")), first);
  EXPECT_FALSE(store.get_by_rfc822(*RFC822::MailboxAddress::create(std::nullopt, "carol@x.org")));

  auto images = ContactFlags::create();
  images->add(ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
  // The store holds this same object, so marking it here shows up in the lookup below. The null
  // last argument means nothing is removed.
  Halcyra::Test::run_task(store.mark_contacts_async({first}, images, nullptr));
  EXPECT_TRUE(store.get_by_rfc822(*first->get_rfc822_address())->always_load_remote_images());
}

}  // namespace
}  // namespace Mirel
