// Message rows against a real store file: what a stored email reads back as, group by group; the
// stored text forms of address lists; the importance of harvested contacts and how stored contacts
// are updated.
#include "mail/engine/imap-db/message-row.h"

#include <gtest/gtest.h>

#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/imap-db/message-addresses.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-email-flags.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/message/message-flags.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message-id.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

// Runs `body` on the database's main connection in one transaction.
template <class F>
void in_transaction(StoreHarness& h, F body) {
  // The body runs before this call returns, so callers can capture locals by reference and read
  // the results right after. An error thrown in the body reaches the caller, which the check for a
  // missing row depends on.
  h.account->get_db()->exec_transaction(Db::TransactionType::RW, [&](Db::Connection& cx, const auto& c) {
    body(cx, c);
    return Db::TransactionOutcome::COMMIT;
  });
}

// The id is the database's message id, not a UID. The row comes back as a plain object that is
// used after its transaction has ended.
std::shared_ptr<MessageRow> fetch(StoreHarness& h, int64_t id, EmailField requested) {
  std::shared_ptr<MessageRow> row;
  in_transaction(h, [&](Db::Connection& cx, const auto& c) {
    row = Folder::do_fetch_message_row(cx, id, requested, nullptr, c);
  });
  return row;
}

TEST(MessageRow, StoredEmailReadsBackGroupByGroup) {
  StoreHarness h;
  auto inbox = h.folder("INBOX");
  auto email =
      make_email(5, plain_message(1,
                                  "In-Reply-To: <parent@example.org>\r\nReferences: <root@example.org> "
                                  "<parent@example.org>\r\nBcc: hidden@example.org\r\n"));
  run(inbox->create_or_merge_email_async({email}));
  auto id = std::dynamic_pointer_cast<EmailIdentifier>(email->get_id());
  ASSERT_TRUE(id);
  // Storing replaces the email's identifier with one that knows its row; -1 would mean that no row
  // was assigned.
  ASSERT_NE(id->get_message_id(), -1);

  // Asks for every group at once, so a group that was lost on the way in or out shows up as a
  // missing field bit here.
  auto back = fetch(h, id->get_message_id(), EmailField::ALL)->to_email(id);
  EXPECT_EQ(back->get_fields(), EmailField::ALL);
  // Dates are compared as points in time, not by their text.
  EXPECT_EQ(back->get_date()->get_as_time_t(), email->get_date()->get_as_time_t());
  EXPECT_EQ(back->get_from()->to_rfc822_string(), email->get_from()->to_rfc822_string());
  EXPECT_EQ(back->get_to()->to_rfc822_string(), "owner@example.com");
  EXPECT_EQ(back->get_bcc()->to_rfc822_string(), "hidden@example.org");
  EXPECT_EQ(back->get_message_id()->get_value(), email->get_message_id()->get_value());
  EXPECT_EQ(back->get_in_reply_to()->to_rfc822_string(), "<parent@example.org>");
  EXPECT_EQ(back->get_references()->get_list().size(), 2u);
  EXPECT_EQ(back->get_subject()->get_value(), "message 1");
  EXPECT_EQ(back->get_body()->get_buffer()->to_string(), email->get_body()->get_buffer()->to_string());
  EXPECT_EQ(back->get_header()->get_header("Subject"), std::optional<std::string>("message 1"));
  EXPECT_EQ(back->get_preview_as_string(), email->get_preview_as_string());
  EXPECT_EQ(back->is_unread(), Trillian::TRUE_);
  auto props = std::dynamic_pointer_cast<Imap::EmailProperties>(back->get_properties());
  ASSERT_TRUE(props);
  // The cast is asserted first because properties of another type would give a null pointer here.
  EXPECT_TRUE(props->equal_to(*std::dynamic_pointer_cast<Imap::EmailProperties>(email->get_properties())));
}

TEST(MessageRow, ClaimsOnlyGroupsBothAskedForAndStored) {
  StoreHarness h;
  auto inbox = h.folder("INBOX");
  auto email = make_email(5, plain_message(1));
  run(inbox->create_or_merge_email_async({email}));
  auto id = std::dynamic_pointer_cast<EmailIdentifier>(email->get_id())->get_message_id();
  // Only the two groups in the bit mask (1 for date, 16 for subject) count as stored from here on.
  // Other columns may still hold their old values, but the mask decides what a row can claim.
  h.exec("UPDATE MessageTable SET fields=17, from_field=NULL, body=NULL");  // date | subject
  struct Case {
    EmailField requested, claimed;
  } cases[] = {
      {EmailField::ALL, EmailField::DATE | EmailField::SUBJECT},
      {EmailField::SUBJECT, EmailField::SUBJECT},
      {EmailField::BODY | EmailField::FLAGS, EmailField::NONE},
  };
  for (const auto& c : cases) {
    auto row = fetch(h, id, c.requested);
    EXPECT_EQ(row->fields, c.claimed) << unsigned(c.requested);
    // The email must carry over the row's claim unchanged, or readers would take a group that was
    // never loaded for an empty one.
    EXPECT_EQ(row->to_email(EmailIdentifier::create(id, nullptr))->get_fields(), c.claimed);
  }
  // A missing row is an engine error, not an empty row.
  EXPECT_THROW(fetch(h, 999, EmailField::SUBJECT), Glib::Error);
}

TEST(MessageRow, GroupsWithoutValuesStayClaimed) {
  StoreHarness h;
  auto inbox = h.folder("INBOX");
  auto email = Email::create(EmailIdentifier::create_no_message_id(Imap::UID::create(9)));
  // Setting a group to null still marks it as present. The three calls thus claim flags,
  // properties and date without giving any of them a value.
  email->set_flags(nullptr);
  email->set_email_properties(nullptr);
  email->set_send_date(nullptr);
  run(inbox->create_or_merge_email_async({email}));
  auto id = std::dynamic_pointer_cast<EmailIdentifier>(email->get_id());
  // 641 is 512 + 128 + 1: flags, properties and date. Missing properties are stored as a NULL date
  // and a size of -1.
  EXPECT_EQ(h.rows("SELECT flags, internaldate, rfc822_size, fields FROM MessageTable"),
            std::vector<std::string>{"NULL|NULL|-1|641"});
  auto back = fetch(h, id->get_message_id(), EmailField::ALL)->to_email(id);
  // Flags without a flags object read back as the group with no flags; properties without an
  // internal date drop the group.
  EXPECT_EQ(back->get_fields(), EmailField::FLAGS | EmailField::DATE);
  // The group is claimed but has no object, so code that has checked the field bit must still
  // check the pointer.
  EXPECT_FALSE(back->get_email_flags());
  EXPECT_FALSE(back->get_date());

  // An empty stored date is no date, not a parse error.
  h.exec("UPDATE MessageTable SET date_field=''");
  // The same row is read with an empty text in place of NULL, and both forms must give a null
  // date.
  EXPECT_FALSE(fetch(h, id->get_message_id(), EmailField::DATE)->to_email(id)->get_date());
}

TEST(MessageRow, MergeReplacesOnlyTheGroupsTheEmailCarries) {
  auto full = make_email(1, plain_message(1), true);
  auto row = MessageRow::create_from_email(*full);
  // Copied before the merge, so the comparison below is with the old value and not with the row
  // itself.
  auto subject = row->subject;
  // This email carries flags only. The row's mask therefore stays at ALL, the subject is left
  // alone, and just the flags column takes the new value. Replacing the mask or the other columns
  // would wipe out groups already fetched.
  row->merge_from_remote(*flags_email(1, false));
  EXPECT_EQ(row->fields, EmailField::ALL);
  EXPECT_EQ(row->subject, subject);
  EXPECT_EQ(row->email_flags, std::optional<std::string>(""));
  EXPECT_TRUE(row->get_generic_email_flags()->is_unread());
}

TEST(MessageRow, AddressListsInTheirStoredForm) {
  auto two = RFC822::MailboxAddresses::create_from_rfc822_string("A <a@example.org>, b@example.org");
  auto one = RFC822::MailboxAddresses::create_from_rfc822_string("b@example.org");
  // A single address without a name is stored as the bare address.
  EXPECT_EQ(MessageRow::flatten_addresses(one), std::optional<std::string>("b@example.org"));
  auto flat = MessageRow::flatten_addresses(two);
  ASSERT_TRUE(flat);
  // The stored text of two addresses must split into two again when read.
  EXPECT_EQ(MessageRow::unflatten_addresses(flat)->get_size(), 2);
  // An empty list has no stored form and becomes NULL. Reading NULL gives no list, so an empty
  // list does not survive the round trip as an empty list.
  EXPECT_EQ(MessageRow::flatten_addresses(RFC822::MailboxAddresses::create()), std::nullopt);
  EXPECT_FALSE(MessageRow::unflatten_addresses(std::string("")));
  EXPECT_FALSE(MessageRow::unflatten_addresses(std::nullopt));
}

TEST(MessageAddresses, ImportanceFollowsWhereTheOwnerIs) {
  // Empty text stands for a header the message does not have, and is passed on as a null list.
  auto list = [](const char* text) {
    return *text ? RFC822::MailboxAddresses::create_from_rfc822_string(text) : nullptr;
  };
  struct Case {
    const char *from, *to, *cc, *bcc;
    int f, t, c;
  } cases[] = {
      {"Owner <OWNER@example.com>", "x@example.org", "", "", 100, 90, 80},
      {"x@example.org", "owner@example.com", "owner@example.com", "", 70, 60, 50},
      {"x@example.org", "y@example.org", "", "", 40, 30, 20},
      {"x@example.org", "y@example.org", "", "owner@example.com", 40, 30, 20},
  };
  for (const auto& c : cases) {
    MessageAddresses a(OWNER, nullptr, list(c.from), list(c.to), list(c.cc), list(c.bcc));
    EXPECT_EQ(a.get_from_importance(), c.f) << c.from << " / " << c.to;
    EXPECT_EQ(a.get_to_importance(), c.t);
    EXPECT_EQ(a.get_cc_importance(), c.c);
  }
}

TEST(MessageAddresses, OneContactPerAddressAtItsHighestImportance) {
  auto from = RFC822::MailboxAddresses::create_from_rfc822_string("Pat <pat@example.org>");
  auto cc = RFC822::MailboxAddresses::create_from_rfc822_string("PAT@example.org, other@example.org");
  auto to = RFC822::MailboxAddresses::create_from_rfc822_string("owner@example.com");
  // The invalid address goes in as the Bcc list and must yield no contact, so the expected map has
  // three entries.
  auto bad =
      RFC822::MailboxAddresses::create({RFC822::MailboxAddress::create(std::nullopt, "not an address")});
  MessageAddresses a(OWNER, nullptr, from, to, cc, bad);
  std::map<std::string, int> got;
  for (const auto& contact : a.get_contacts())
    got[contact->get_normalized_email()] = contact->get_highest_importance();
  // The owner is in To, so the levels are 70, 60 and 50. Pat appears in From at 70 and, in
  // capitals, in Cc at 50; both have one normalized address, and the higher value wins.
  EXPECT_EQ(got, (std::map<std::string, int>{
                     {"pat@example.org", 70}, {"owner@example.com", 60}, {"other@example.org", 50}}));
}

TEST(MessageAddresses, StoredContactKeepsNameGainsFlagsNeverLosesImportance) {
  StoreHarness h;
  auto flags = ContactFlags::create();
  flags->add(ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
  in_transaction(h, [&](Db::Connection& cx, const auto& c) {
    // The first call creates the row with a name, importance 80 and a flag. The second brings an
    // empty name, importance 20 and no flags, and must take none of these away.
    do_update_contact(cx, *Contact::create("pat@example.org", std::string("Pat"), 80, std::nullopt, flags),
                      c);
    do_update_contact(cx, *Contact::create("pat@example.org", std::string(""), 20), c);
    // A contact without a name or flags is stored with NULL in both columns, which the harness
    // prints as the word NULL.
    do_update_contact(cx, *Contact::create("new@example.org", std::nullopt, 30), c);
  });
  EXPECT_EQ(h.rows("SELECT email, real_name, highest_importance, flags FROM ContactTable ORDER BY email"),
            (std::vector<std::string>{"new@example.org|NULL|30|NULL",
                                      "pat@example.org|Pat|80|" + flags->serialize()}));
  std::shared_ptr<Contact> pat;
  // Reads in a transaction of its own after the first has committed, so the contact comes from the
  // stored row, with the flag parsed back from its text form.
  in_transaction(
      h, [&](Db::Connection& cx, const auto& c) { pat = do_fetch_contact(cx, "pat@example.org", c); });
  ASSERT_TRUE(pat);
  EXPECT_TRUE(pat->always_load_remote_images());
  EXPECT_EQ(pat->get_real_name(), std::optional<std::string>("Pat"));
}

}  // namespace
}  // namespace Mirel::ImapDB
