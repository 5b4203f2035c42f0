// The account's operations on its local store, over mail fetched from Dovecot: full-text search and
// the words it matched, the search results folder following mail as it is stored, fetching one
// stored email, and the folders that hold an email.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/search-folder.h"
#include "mail/engine/api/search-query.h"
#include "mail/engine/imap-db/search/search-email-identifier.h"
#include "mail/engine/imap-db/search/search-folder.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

std::string mail(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\r\nTo: tester@example.com\r\nSubject: " + subject +
         "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject.substr(0, 4) +
         std::to_string(body.size()) + "@example.com>\r\n\r\n" + body + "\r\n";
}

class ForeignId : public EmailIdentifier {
 public:
  ForeignId() : EmailIdentifier("foreign") {}
  int natural_sort_comparator(const EmailIdentifier&) const override { return 0; }
};

struct LocalTest : ServerFolderTest {
  // The folder's messages fetched whole from the server into the store; their row ids by subject.
  std::map<std::string, int64_t> fetch_all(const std::string& mailbox) {
    auto f = open(mailbox);
    auto listed = run(f->list_email_by_id_async(nullptr, 50, EmailField::ALL, FolderListFlags::NONE));
    std::map<std::string, int64_t> rows;
    if (listed)
      for (const auto& email : *listed)
        rows[email->get_subject()->get_value()] = local_id(email)->get_message_id();
    return rows;
  }
  std::set<int64_t> search(const std::string& text,
                           SearchQueryStrategy strategy = SearchQueryStrategy::EXACT) {
    auto found = run(
        account->local_search_async(account->open_search(text, strategy), 0, 0, std::nullopt, std::nullopt));
    std::set<int64_t> rows;
    if (found)
      for (const auto& id : *found)
        rows.insert(std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)->get_message_id());
    return rows;
  }
};

TEST_F(LocalTest, SearchFindsFetchedMailByFieldAndGivesTheMatchedWords) {
  server.deliver("INBOX", mail("Ann <ann@example.org>", "Invoice for March", "amounts due"));
  server.deliver("INBOX", mail("Bob <bob@example.org>", "Meeting notes", "the invoice is late"));
  server.deliver("INBOX", mail("Carl <carl@example.org>", "Invoice reminder", "second notice"));
  auto rows = fetch_all("INBOX");
  ASSERT_EQ(rows.size(), 3u);
  const int64_t march = rows["Invoice for March"], notes = rows["Meeting notes"],
                reminder = rows["Invoice reminder"];

  EXPECT_EQ(search("subject:invoice"), (std::set<int64_t>{march, reminder}));
  EXPECT_EQ(search("invoice"), (std::set<int64_t>{march, notes, reminder}));
  EXPECT_EQ(search("ann subject:invoice"), (std::set<int64_t>{march}));
  EXPECT_EQ(search("from:bob late"), (std::set<int64_t>{notes}));
  // A stem finds the word it was cut from.
  EXPECT_EQ(search("subject:invoices", SearchQueryStrategy::CONSERVATIVE),
            (std::set<int64_t>{march, reminder}));
  EXPECT_TRUE(search("nowhere").empty());

  auto query = account->open_search("subject:invoice", SearchQueryStrategy::EXACT);
  auto found = run(account->local_search_async(query, 0, 0, std::nullopt, std::nullopt));
  ASSERT_TRUE(found);
  auto words = run(account->get_search_matches_async(query, *found));
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (std::vector<std::string>{"invoice"}));

  // One stored email by its identifier, as stored.
  auto email =
      run(account->local_fetch_email_async(ImapDB::EmailIdentifier::create(notes, nullptr), EmailField::ALL));
  EXPECT_EQ(email->get_subject()->get_value(), "Meeting notes");

  // What the account checks before the store is asked.
  auto foreign = std::make_shared<ForeignId>();
  struct Refusal {
    std::optional<Glib::Error> error;
    const char* message;
  } refusals[] = {
      {error_of(account->local_search_async(query, 10, -1, std::nullopt, std::nullopt)),
       "Offset must not be negative"},
      {error_of(account->get_search_matches_async(query, {found->front(), foreign})),
       "EmailIdentifier [foreign] not from ImapDB folder"},
      {error_of(account->local_fetch_email_async(foreign, EmailField::ALL)),
       "EmailIdentifier [foreign] not from ImapDB folder"},
  };
  for (const auto& refusal : refusals) {
    ASSERT_TRUE(refusal.error) << refusal.message;
    EXPECT_TRUE(is_engine_error(*refusal.error, EngineError::INVALID_ARGUMENT)) << refusal.error->what();
    EXPECT_EQ(std::string(refusal.error->what()), refusal.message);
  }
}

TEST_F(LocalTest, TheSearchFolderFollowsMailAsItIsStored) {
  auto folder = std::dynamic_pointer_cast<ImapDB::SearchFolder>(account->get_search_folder());
  ASSERT_TRUE(folder);
  EXPECT_EQ(run(account->fetch_folder_async(folder->get_path())), folder);
  run(folder->set_search_query_async("invoice", SearchQueryStrategy::EXACT));
  EXPECT_TRUE(folder->get_results().empty());

  auto invoice_uid =
      server.deliver("INBOX", mail("Ann <ann@example.org>", "Invoice for March", "amounts due"));
  server.deliver("INBOX", mail("Bob <bob@example.org>", "Meeting notes", "nothing to pay"));
  auto rows = fetch_all("INBOX");
  // Stored complete, the matching one reaches the results through the account.
  ASSERT_TRUE(run_until([&] { return !folder->get_results().empty() && !folder->is_updating(); }));
  ASSERT_EQ(folder->get_results().size(), 1u);
  EXPECT_EQ((*folder->get_results().begin())->get_message_id(), rows["Invoice for March"]);

  // Expunged on the server while the folder is open, it leaves the results: it is in no folder now.
  server.expunge("INBOX", invoice_uid);
  ASSERT_TRUE(run_until([&] { return folder->get_results().empty() && !folder->is_updating(); }, 20000));

  // Closing drops it; the next open makes a new one.
  run(account->close_async());
  EXPECT_FALSE(account->get_search_folder());
  run(account->open_async());
  EXPECT_TRUE(account->get_search_folder());
  EXPECT_NE(account->get_search_folder(), folder);
}

TEST_F(LocalTest, AnEmailInTwoFoldersIsHeldByBoth) {
  server.deliver("INBOX", mail("Ann <ann@example.org>", "Shared plans", "for both folders"));
  server.deliver("Archive", mail("Bob <bob@example.org>", "Archived only", "just here, and longer"));
  // A server copy keeps the internal date, so the store takes both for one message.
  server.doveadm({"copy", "-u", server.user(), "Archive", "mailbox", "INBOX", "ALL"});
  auto inbox_rows = fetch_all("INBOX");
  auto archive_rows = fetch_all("Archive");
  ASSERT_EQ(archive_rows.size(), 2u);
  const int64_t shared = inbox_rows.at("Shared plans");
  ASSERT_EQ(archive_rows.at("Shared plans"), shared);

  auto shared_id = ImapDB::EmailIdentifier::create(shared, nullptr);
  auto only_id = ImapDB::EmailIdentifier::create(archive_rows.at("Archived only"), nullptr);
  auto held = run(account->get_containing_folders_async({shared_id, only_id, std::make_shared<ForeignId>()}));
  ASSERT_TRUE(held);
  std::multiset<std::string> shared_paths, only_paths;
  for (const auto& [id, path] : *held) {
    if (id->equal_to(*shared_id)) shared_paths.insert(path->to_string());
    if (id->equal_to(*only_id)) only_paths.insert(path->to_string());
  }
  EXPECT_EQ(held->size(), 3u);
  EXPECT_EQ(shared_paths, (std::multiset<std::string>{"Archive", "INBOX"}));
  EXPECT_EQ(only_paths, (std::multiset<std::string>{"Archive"}));
  EXPECT_FALSE(run(account->get_containing_folders_async({std::make_shared<ForeignId>()})));
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
