// Lookups across an account's folders on a real store file: Message-ID search with its folder and
// flag blacklists and partial rows, fetch by identifier, containing folders and the email count; and
// the contacts, loaded into the contact store at open and flagged through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "common/printf.h"
#include "mail/engine/api/contact-flags.h"
#include "mail/engine/api/contact-store.h"
#include "mail/engine/api/contact.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/rfc822/rfc822-message-id.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

// Three messages: m1 in A and B, its reply m2 (In-Reply-To m1) in A, m3 unrelated in B.
struct ThreadFixture {
  StoreHarness h;
  std::shared_ptr<Folder> a = h.folder("A"), b = h.folder("B");
  ThreadFixture() {
    run(a->create_or_merge_email_async(
        {make_email(1, plain_message(1)),
         make_email(2, plain_message(2, "In-Reply-To: <m1@example.org>\r\n"))}));
    run(b->create_or_merge_email_async({make_email(7, plain_message(1)), make_email(8, plain_message(3))}));
  }
  int64_t row_of(int n) {
    return std::stoll(
        h.rows(Halcyra::format("SELECT id FROM MessageTable WHERE message_id='<m%d@example.org>'", n)).at(0));
  }
};

// "m1 in A" lines, sorted; "none" for an email without a folder.
std::vector<std::string> entries(const std::optional<Account::EmailPaths>& found) {
  std::vector<std::string> out;
  if (!found) return out;
  for (const auto& [email, path] : *found)
    out.push_back(email->get_message_id()->get_value() + " in " + (path ? path->to_string() : "none"));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(AccountLookups, MessageIdSearchFindsTheMessageAndItsRepliesWithTheirFolders) {
  ThreadFixture f;
  auto search = [&](std::optional<Account::PathList> folders, std::shared_ptr<EmailFlags> flags,
                    const std::string& id = "<m1@example.org>") {
    return run(f.h.account->search_message_id_async(RFC822::MessageID::create(id), EmailField::ENVELOPE,
                                                    false, std::move(folders), std::move(flags)));
  };
  EXPECT_EQ(
      entries(search(std::nullopt, nullptr)),
      (std::vector<std::string>{"<m1@example.org> in A", "<m1@example.org> in B", "<m2@example.org> in A"}));
  // One blacklisted folder drops the email from every folder.
  EXPECT_EQ(entries(search(Account::PathList{path("B")}, nullptr)),
            (std::vector<std::string>{"<m2@example.org> in A"}));
  EXPECT_EQ(entries(search(Account::PathList{}, nullptr)).size(), 3u);
  EXPECT_FALSE(search(std::nullopt, nullptr, "<nobody@example.org>"));

  // A stored draft answering the Message-ID is dropped by the flag blacklist, although the flags group
  // was not asked for.
  f.h.exec(Halcyra::format("UPDATE MessageTable SET flags='\\Draft' WHERE id=%lld", (long long)f.row_of(2)));
  EXPECT_EQ(entries(search(std::nullopt, EmailFlags::create_with(EmailFlags::get_DRAFT()))),
            (std::vector<std::string>{"<m1@example.org> in A", "<m1@example.org> in B"}));

  // A message in no folder is listed with no path, unless no-folder is blacklisted.
  f.h.exec(Halcyra::format("DELETE FROM MessageLocationTable WHERE message_id=%lld", (long long)f.row_of(2)));
  EXPECT_EQ(entries(search(Account::PathList{path("B")}, nullptr)),
            (std::vector<std::string>{"<m2@example.org> in none"}));
  EXPECT_EQ(entries(search(Account::PathList{nullptr}, nullptr)),
            (std::vector<std::string>{"<m1@example.org> in A", "<m1@example.org> in B"}));

  // A removal-marked location still counts here.
  f.h.exec(Halcyra::format("UPDATE MessageLocationTable SET remove_marker=1 WHERE message_id=%lld",
                           (long long)f.row_of(1)));
  EXPECT_EQ(entries(search(Account::PathList{nullptr}, nullptr)).size(), 2u);
}

TEST(AccountLookups, SearchOfSeveralMessageIdsAnswersEachAsItsOwnSearchWould) {
  ThreadFixture f;
  // m4 answers m2 and lies in B alone; a Message-ID asked twice, and one that finds nothing.
  run(f.b->create_or_merge_email_async(
      {make_email(9, plain_message(4, "In-Reply-To: <m2@example.org>\r\n"))}));
  std::vector<std::shared_ptr<RFC822::MessageID>> ids;
  for (const char* id : {"<m1@example.org>", "<m2@example.org>", "<m4@example.org>", "<nobody@example.org>",
                         "<m1@example.org>"})
    ids.push_back(RFC822::MessageID::create(id));
  struct Case {
    const char* what;
    std::optional<Account::PathList> folders;
    std::shared_ptr<EmailFlags> flags;
    const char* sql;  // run before the case
    size_t answered;  // Message-IDs that find anything
  };
  const Case cases[] = {
      {"no blacklist", std::nullopt, nullptr, nullptr, 3},
      // m4 is in B alone.
      {"B blacklisted", Account::PathList{path("B")}, nullptr, nullptr, 2},
      {"m2 a draft", std::nullopt, EmailFlags::create_with(EmailFlags::get_DRAFT()),
       "UPDATE MessageTable SET flags='\\Draft' WHERE message_id='<m2@example.org>'", 3},
      {"m1 in no folder, no-folder blacklisted", Account::PathList{nullptr}, nullptr,
       "DELETE FROM MessageLocationTable WHERE message_id=(SELECT id FROM MessageTable WHERE "
       "message_id='<m1@example.org>')",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sql) f.h.exec(c.sql);
    auto all =
        run(f.h.account->search_message_ids_async(ids, EmailField::ENVELOPE, false, c.folders, c.flags));
    for (const auto& id : ids) {
      SCOPED_TRACE(id->get_value());
      auto alone =
          run(f.h.account->search_message_id_async(id, EmailField::ENVELOPE, false, c.folders, c.flags));
      auto it = all.find(id);
      ASSERT_EQ(it != all.end(), alone.has_value());
      if (alone) {
        EXPECT_EQ(entries(it->second), entries(alone));
      }
    }
    EXPECT_EQ(all.size(), c.answered);
  }

  // The reply found under its own Message-ID and under its parent's is one email.
  auto all =
      run(f.h.account->search_message_ids_async(ids, EmailField::ENVELOPE, false, std::nullopt, nullptr));
  auto reply_under = [&](const char* id) {
    for (const auto& [email, folder] : all.at(RFC822::MessageID::create(id)))
      if (email->get_message_id()->get_value() == "<m2@example.org>") return email;
    return std::shared_ptr<Email>();
  };
  ASSERT_TRUE(reply_under("<m1@example.org>"));
  EXPECT_EQ(reply_under("<m1@example.org>"), reply_under("<m2@example.org>"));
  EXPECT_TRUE(
      run(f.h.account->search_message_ids_async({}, EmailField::ENVELOPE, false, std::nullopt, nullptr))
          .empty());
}

// A search long enough to be split into parts answers each Message-ID as a search of it alone does,
// wherever in the list it stands, and a Message-ID that comes twice (in two parts) once.
TEST(AccountLookups, LongSearchAnswersEachMessageIdAsAlone) {
  ThreadFixture f;
  std::vector<std::shared_ptr<RFC822::MessageID>> ids;
  for (int n = 0; n < 1100; n++) ids.push_back(RFC822::MessageID::create(Halcyra::format("<none-%d@example.org>", n)));
  const char* known[] = {"<m1@example.org>", "<m2@example.org>", "<m3@example.org>", "<m1@example.org>"};
  const size_t at[] = {0, 550, 1099, 1100};
  for (size_t i = 0; i < 4; i++) ids.insert(ids.begin() + at[i], RFC822::MessageID::create(known[i]));
  auto all = run(f.h.account->search_message_ids_async(ids, EmailField::ENVELOPE, false, std::nullopt, nullptr));
  EXPECT_EQ(all.size(), 3u);
  for (const char* id : known) {
    SCOPED_TRACE(id);
    auto alone = run(f.h.account->search_message_id_async(RFC822::MessageID::create(id), EmailField::ENVELOPE,
                                                          false, std::nullopt, nullptr));
    auto it = all.find(RFC822::MessageID::create(id));
    ASSERT_TRUE(alone);
    ASSERT_NE(it, all.end());
    EXPECT_EQ(entries(it->second), entries(alone));
  }
}

// Message-IDs are looked up many to a statement: each still finds exactly the rows whose Message-ID or
// In-Reply-To is its value, byte for byte, wherever it stands in the list.
std::string hex(const std::string& bytes) {
  std::string out;
  for (unsigned char byte : bytes) out += Halcyra::format("%02X", byte);
  return out;
}

TEST(AccountLookups, SearchMatchesEachMessageIdExactlyWhereverItStands) {
  ThreadFixture f;
  // m5 answers itself; m6 and m7 carry Message-IDs that no quoting of a text would survive, and m7
  // answers m6; m8 answers a Message-ID with a NUL byte in it.
  run(f.b->create_or_merge_email_async({make_email(10, plain_message(5, "In-Reply-To: <m5@example.org>\r\n")),
                                        make_email(11, plain_message(6)), make_email(12, plain_message(7)),
                                        make_email(13, plain_message(8))}));
  const std::string odd = "<q'\"\\,)(?1 %\xff@example.org>", odd_reply = "<\x01[\"]\xc3@example.org>";
  using namespace std::string_literals;
  const std::string with_nul = "<n\0l\\u0000@example.org>"s;
  f.h.exec("UPDATE MessageTable SET in_reply_to=CAST(X'" + hex(with_nul) +
           "' AS TEXT) WHERE message_id='<m8@example.org>'");
  f.h.exec("UPDATE MessageTable SET message_id=CAST(X'" + hex(odd) +
           "' AS TEXT) WHERE message_id='<m6@example.org>'");
  f.h.exec("UPDATE MessageTable SET message_id=CAST(X'" + hex(odd_reply) + "' AS TEXT), in_reply_to=CAST(X'" +
           hex(odd) + "' AS TEXT) WHERE message_id='<m7@example.org>'");

  std::vector<std::shared_ptr<RFC822::MessageID>> ids;
  for (int n = 0; n < 600; n++)
    ids.push_back(RFC822::MessageID::create(Halcyra::format("<none-%d@example.org>", n)));
  struct Case {
    std::string id;
    size_t at;
    std::vector<std::string> found;
  };
  const std::string m1_b = "<m1@example.org> in B";
  const Case cases[] = {
      {"<m1@example.org>", 0, {"<m1@example.org> in A", m1_b, "<m2@example.org> in A"}},
      {"<m2@example.org>", 127, {"<m2@example.org> in A"}},
      {"<m5@example.org>", 128, {"<m5@example.org> in B"}},
      {odd, 255, {odd_reply + " in B", odd + " in B"}},
      {odd_reply, 256, {odd_reply + " in B"}},
      {with_nul, 257, {"<m8@example.org> in B"}},
      {with_nul.substr(0, 2), 258, {}},
      // Case and trailing bytes count.
      {"<M1@example.org>", 300, {}},
      {"<m1@example.org> ", 301, {}},
      {"<m1@example.org>", 599, {"<m1@example.org> in A", m1_b, "<m2@example.org> in A"}},
  };
  for (const auto& c : cases) ids.insert(ids.begin() + std::ptrdiff_t(c.at), RFC822::MessageID::create(c.id));
  auto all =
      run(f.h.account->search_message_ids_async(ids, EmailField::ENVELOPE, false, std::nullopt, nullptr));
  EXPECT_EQ(all.size(), 6u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    auto it = all.find(RFC822::MessageID::create(c.id));
    EXPECT_EQ(it == all.end() ? std::vector<std::string>{} : entries(it->second), c.found);
  }
}

TEST(AccountLookups, SearchOfSeveralMessageIdsLeavesOutTheEmailsTheCallerHolds) {
  ThreadFixture f;
  std::vector<std::shared_ptr<RFC822::MessageID>> ids{RFC822::MessageID::create("<m1@example.org>"),
                                                     RFC822::MessageID::create("<m2@example.org>")};
  auto search = [&](std::unordered_set<int64_t> leave_out) {
    auto found = run(f.h.account->search_message_ids_async(ids, EmailField::ENVELOPE, false, std::nullopt,
                                                           nullptr, {}, std::move(leave_out)));
    std::vector<std::string> out;
    for (const auto& [message_id, emails] : found)
      for (const auto& line : entries(emails)) out.push_back(message_id->get_value() + ": " + line);
    std::sort(out.begin(), out.end());
    return out;
  };
  // m1's row left out: it answers neither its own Message-ID nor anything else; a Message-ID left with
  // nothing has no answer at all.
  EXPECT_EQ(search({f.row_of(1)}), (std::vector<std::string>{"<m1@example.org>: <m2@example.org> in A",
                                                              "<m2@example.org>: <m2@example.org> in A"}));
  EXPECT_EQ(search({f.row_of(1), f.row_of(2)}), std::vector<std::string>{});
  EXPECT_EQ(search({}).size(), 4u);
}

TEST(AccountLookups, PartialRowsAreSkippedUnlessAllowedAndFetchNamesTheMissingGroups) {
  ThreadFixture f;
  int64_t m1 = f.row_of(1);
  f.h.exec(Halcyra::format("UPDATE MessageTable SET fields=31 WHERE id=%lld", (long long)m1));
  auto run_search = [&](bool partial) {
    return entries(run(f.h.account->search_message_id_async(RFC822::MessageID::create("<m1@example.org>"),
                                                            EmailField::ENVELOPE | EmailField::BODY, partial,
                                                            std::nullopt, nullptr)));
  };
  EXPECT_EQ(run_search(false), (std::vector<std::string>{"<m2@example.org> in A"}));
  EXPECT_EQ(run_search(true).size(), 3u);

  auto id = EmailIdentifier::create(m1, nullptr);
  EXPECT_EQ(error_of(f.h.account->fetch_email_async(id, EmailField::ALL)),
            Halcyra::format("Message [%lld/null] only fulfills 1Fh fields (required: 3FFh)", (long long)m1));
  auto envelope = run(f.h.account->fetch_email_async(id, EmailField::ENVELOPE));
  EXPECT_EQ(envelope->get_subject()->get_value(), "message 1");

  // A whole row comes back with its attachments.
  auto with_attachment = make_email(
      3,
      "From: a@example.org\r\nSubject: file\r\nMessage-ID: <att@example.org>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=x.bin\r\n"
      "\r\ndata\r\n--b--\r\n");
  run(f.a->create_or_merge_email_async({with_attachment}));
  auto full = run(f.h.account->fetch_email_async(
      std::dynamic_pointer_cast<EmailIdentifier>(with_attachment->get_id()), EmailField::ALL));
  ASSERT_EQ(full->get_attachments().size(), 1u);
  EXPECT_TRUE(full->get_attachments()[0]->get_file()->query_exists());

  EXPECT_NE(
      error_of(f.h.account->fetch_email_async(EmailIdentifier::create(9999, nullptr), EmailField::DATE)), "");
  EXPECT_EQ(run(f.h.account->get_email_count_async()), 4);
  f.h.close();
  EXPECT_EQ(error_of(f.h.account->get_email_count_async()), "Database not open");
}

TEST(AccountLookups, ContainingFoldersLeaveOutRemovalMarkedLocationsAndOtherKinds) {
  ThreadFixture f;
  auto m1 = EmailIdentifier::create(f.row_of(1), nullptr);
  auto m2 = EmailIdentifier::create(f.row_of(2), nullptr);
  struct Other : Mirel::EmailIdentifier {
    Other() : Mirel::EmailIdentifier("other") {}
  };
  auto lookup = [&]() {
    std::vector<std::string> out;
    auto map = run(f.h.account->get_containing_folders_async({m1, m2, std::make_shared<Other>()}));
    if (!map) return out;
    for (const auto& [id, p] : *map) out.push_back(id->to_string() + " " + p->to_string());
    std::sort(out.begin(), out.end());
    return out;
  };
  auto line = [](const std::shared_ptr<EmailIdentifier>& id, const char* folder) {
    return id->to_string() + " " + folder;
  };
  std::vector<std::string> all{line(m1, "A"), line(m1, "B"), line(m2, "A")};
  std::sort(all.begin(), all.end());
  EXPECT_EQ(lookup(), all);
  // A long list is looked up in parts: emails at its two ends still get their folders.
  std::vector<std::shared_ptr<Mirel::EmailIdentifier>> long_list{m2};
  for (int64_t row = 1; row < 2000; ++row)
    long_list.push_back(EmailIdentifier::create(1000000 + row, nullptr));
  long_list.push_back(m1);
  auto map = run(f.h.account->get_containing_folders_async(long_list));
  ASSERT_TRUE(map);
  std::vector<std::string> long_lines;
  for (const auto& [id, p] : *map) long_lines.push_back(id->to_string() + " " + p->to_string());
  std::sort(long_lines.begin(), long_lines.end());
  EXPECT_EQ(long_lines, all);
  f.h.exec("UPDATE MessageLocationTable SET remove_marker=1 WHERE message_id=" +
           std::to_string(m1->get_message_id()) +
           " AND folder_id=(SELECT id FROM FolderTable WHERE name='B')");
  EXPECT_EQ(lookup(), (std::vector<std::string>{line(m1, "A"), line(m2, "A")}));
  f.h.exec("DELETE FROM MessageLocationTable");
  EXPECT_EQ(lookup(), std::vector<std::string>{});
}

TEST(AccountContacts, OpenLoadsOneContactPerNormalizedAddressAtItsHighestImportance) {
  StoreHarness h;
  h.exec(
      "INSERT INTO ContactTable (email, real_name, highest_importance, normalized_email, flags) VALUES "
      "('Ann@Example.org', 'Ann', 10, 'ann@example.org', NULL), "
      "('ann@example.org', NULL, 30, 'ann@example.org', ''), "
      "('bob@example.org', 'Bob', 20, 'bob@example.org', 'ALWAYSLOADREMOTEIMAGES')");
  h.close();
  auto store = h.account->get_contact_store();
  ASSERT_TRUE(store);
  std::vector<std::string> added;
  sigc::connection connection = store->signal_contact_added().connect(
      [&](const std::shared_ptr<Contact>& c) { added.push_back(c->get_normalized_email()); });
  h.open();
  connection.disconnect();
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));
  ASSERT_EQ(store->get_contacts().size(), 2u);
  EXPECT_EQ(store->get_contacts().at("ann@example.org")->get_highest_importance(), 30);
  auto bob = store->get_contacts().at("bob@example.org");
  EXPECT_EQ(bob->get_real_name(), std::optional<std::string>("Bob"));
  EXPECT_TRUE(bob->always_load_remote_images());
  // The folders harvest into the same store.
  run(h.folder("INBOX")->create_or_merge_email_async({make_email(1, plain_message(4))}));
  EXPECT_TRUE(store->get_contacts().count("sender4@example.org"));
}

TEST(AccountContacts, MarkingStoresEachContactsFlags) {
  StoreHarness h;
  h.exec(
      "INSERT INTO ContactTable (email, real_name, highest_importance, normalized_email, flags) VALUES "
      "('ann@example.org', 'Ann', 10, 'ann@example.org', NULL), "
      "('bob@example.org', 'Bob', 20, 'bob@example.org', 'ALWAYSLOADREMOTEIMAGES')");
  h.close();
  h.open();
  auto store = h.account->get_contact_store();
  auto ann = store->get_contacts().at("ann@example.org");
  auto bob = store->get_contacts().at("bob@example.org");
  auto stored = [&] {
    return h.rows("SELECT email, ifnull(flags, 'NULL') FROM ContactTable ORDER BY email");
  };
  auto images = [] {
    auto flags = ContactFlags::create();
    flags->add(ContactFlags::get_ALWAYS_LOAD_REMOTE_IMAGES());
    return flags;
  };

  run(store->mark_contacts_async({}, images(), nullptr));
  EXPECT_EQ(stored(),
            (std::vector<std::string>{"ann@example.org|NULL", "bob@example.org|ALWAYSLOADREMOTEIMAGES"}));

  // Neither to add nor to remove: an empty set, stored.
  run(store->mark_contacts_async({ann}, nullptr, nullptr));
  EXPECT_EQ(stored()[0], "ann@example.org|");
  // Adding runs before removing.
  run(store->mark_contacts_async({ann, bob}, images(), images()));
  EXPECT_EQ(stored(), (std::vector<std::string>{"ann@example.org|", "bob@example.org|"}));
  run(store->mark_contacts_async({ann}, images(), nullptr));
  EXPECT_TRUE(ann->always_load_remote_images());
  EXPECT_EQ(stored()[0], "ann@example.org|ALWAYSLOADREMOTEIMAGES");
  // A contact without a row changes nothing.
  run(store->mark_contacts_async({Contact::create("new@example.org", std::nullopt, 0)}, images(), nullptr));
  EXPECT_EQ(h.count("SELECT COUNT(*) FROM ContactTable"), 2);

  // A closed store fails the first contact, which is changed in memory only.
  h.close();
  EXPECT_EQ(error_of(store->mark_contacts_async({bob}, images(), nullptr)), "Database not open");
  EXPECT_TRUE(bob->always_load_remote_images());
  h.open();
  EXPECT_EQ(stored()[1], "bob@example.org|");
}

}  // namespace
}  // namespace Mirel::ImapDB
