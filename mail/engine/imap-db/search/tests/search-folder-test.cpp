// The search results folder over an account whose search runs on a real local store: the 1000
// newest hits, differences between searches, following stored and removed mail, excluded folders,
// listing by position and removing through the holding folders.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "common/connections.h"
#include "common/printf.h"
#include "mail/engine/api/email.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/tests/object-model-fixtures.h"
#include "mail/engine/imap-db/search/search-folder.h"
#include "mail/engine/imap-db/search/search-store.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/log-capture.h"

namespace Mirel::SearchFolderTest {
namespace {

using ImapDB::Database;
using ImapDB::SearchFolder;
using ImapDB::SearchStore;
namespace StoreTest = ImapDB::StoreTest;
using StoreTest::run;

// Keeps no database of its own: database, label and monitor are asked of the account at each call,
// so a search looks at the same data that the tests store through the harness.
class Store : public ImapDB::SearchStore {
 public:
  explicit Store(std::shared_ptr<ImapDB::Account> account) : account_(std::move(account)) {}
  std::shared_ptr<Database> get_search_db() const override { return account_->get_db(); }
  std::string get_search_label() const override { return account_->to_string(); }
  std::string get_search_account_email() const override { return StoreTest::OWNER; }
  std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const override {
    return account_->get_search_index_monitor();
  }

 private:
  std::shared_ptr<ImapDB::Account> account_;
};

// A folder of the account that can delete: it drops the message's location in the store and
// announces the removal through the account, as the real folders do.
class RemovingFolder : public Fixture::LocalFolder, public FolderSupportRemove {
 public:
  RemovingFolder(std::function<void(const IdList&)> on_remove, std::shared_ptr<FolderPath> path)
      : Fixture::LocalFolder(nullptr, std::move(path)), on_remove_(std::move(on_remove)) {}
  // The callback runs to its end inside the task, so when the caller's co_await returns, the
  // location row is deleted and the removal announced. The cancellable is ignored.
  Halcyra::Task<void> remove_email_async(IdList ids, Glib::RefPtr<Gio::Cancellable>) override {
    on_remove_(ids);
    co_return;
  }

 private:
  std::function<void(const IdList&)> on_remove_;
};

// The account's search operations forwarded to the local store, as the account engine does.
class SearchAccount : public Fixture::Account {
 public:
  // Both are kept as bare references, so the harness and the store must outlive the account; the
  // member order of the fixture takes care of that.
  SearchAccount(StoreTest::StoreHarness& harness, Store& store) : harness_(harness), store_(store) {}

  std::shared_ptr<SearchQuery> open_search(const std::string& text, SearchQueryStrategy strategy) override {
    return store_.open_search(text, strategy);
  }
  Halcyra::Task<std::optional<IdList>> local_search_async(std::shared_ptr<SearchQuery> query, int limit,
                                                          int offset, std::optional<PathList> blacklist,
                                                          std::optional<IdList> ids,
                                                          Glib::RefPtr<Gio::Cancellable> c) override {
    ++searches;
    auto found = co_await store_.search_async(query, limit, offset, blacklist, ids, c);
    // No answer and an empty answer differ for the caller, so nullopt is passed on as it is and
    // not turned into an empty list.
    if (!found) co_return std::nullopt;
    co_return IdList(found->begin(), found->end());
  }
  Halcyra::Task<std::optional<std::vector<std::string>>> get_search_matches_async(
      std::shared_ptr<SearchQuery> query, IdList ids, Glib::RefPtr<Gio::Cancellable> c) override {
    auto words = co_await store_.get_search_matches_async(query, ids, c);
    if (!words) co_return std::nullopt;
    co_return std::vector<std::string>(words->begin(), words->end());
  }
  // Returns an Email made from the id alone, whatever fields were asked for, so the tests can
  // check which messages are listed but not what they contain.
  Halcyra::Task<std::shared_ptr<Email>> local_fetch_email_async(std::shared_ptr<EmailIdentifier> id,
                                                                EmailField,
                                                                Glib::RefPtr<Gio::Cancellable>) override {
    co_await Halcyra::idle();
    auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
    // An identifier of another kind has no row here and is reported like a message that has gone.
    if (!local || missing.count(local->get_message_id())) raise_engine_error(EngineError::NOT_FOUND, "gone");
    co_return Email::create(id);
  }
  // Reads the location table afresh at each call. A message held by INBOX and Archive gives two
  // rows and so two entries under one id, which the removal test needs to reach both folders.
  Halcyra::Task<std::optional<IdPaths>> get_containing_folders_async(
      IdList ids, Glib::RefPtr<Gio::Cancellable>) override {
    co_await Halcyra::idle();
    IdPaths paths;
    for (const auto& id : ids) {
      auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
      for (const auto& row : harness_.rows(Halcyra::format(
               "SELECT f.name FROM MessageLocationTable l JOIN FolderTable f ON f.id = l.folder_id "
               "WHERE l.message_id = %lld",
               (long long)local->get_message_id())))
        paths.emplace(id, StoreTest::path(row));
    }
    // Messages that no folder holds give nullopt, not an empty map.
    if (paths.empty()) co_return std::nullopt;
    co_return paths;
  }
  Halcyra::Task<std::shared_ptr<Folder>> fetch_folder_async(std::shared_ptr<FolderPath> path,
                                                            Glib::RefPtr<Gio::Cancellable>) override {
    co_await Halcyra::idle();
    const std::string name = path->get_basename();
    // The folder keeps this callback after the coroutine has ended, so the name is copied into it.
    // The account is held by bare pointer and must outlive the folder. Only the last part of the
    // path is used, as remove_from looks the folder up by name.
    co_return std::make_shared<RemovingFolder>([this, name](const IdList& ids) { remove_from(name, ids); },
                                               path);
  }

  // The message leaves `mailbox`, and the account says so.
  void remove_from(const std::string& mailbox, const IdList& ids) {
    for (const auto& id : ids) {
      auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
      harness_.exec(
          Halcyra::format("DELETE FROM MessageLocationTable WHERE message_id = %lld AND folder_id = "
                          "(SELECT id FROM FolderTable WHERE name = '%s')",
                          (long long)local->get_message_id(), mailbox.c_str()));
      // One entry for each id, written whether or not the DELETE found a row.
      removed_from.push_back(mailbox);
    }
    // Announced once for the whole list and only after the rows are gone. A listener that now asks
    // which folders hold the message sees those that remain; announced earlier, the folder just
    // left would still count.
    notify_email_removed(nullptr, ids);
  }
  // Only sends the signal: the message must already be stored and indexed for the folder to find
  // it.
  void announce_complete(const IdList& ids) { notify_email_locally_complete(nullptr, ids); }
  void announce_available(const FolderList& folders) {
    notify_folders_available_unavailable(folders, std::nullopt);
  }

  int searches = 0;
  // Row ids that local_fetch_email_async reports as gone although their rows are still in the
  // store.
  std::set<int64_t> missing;
  std::vector<std::string> removed_from;

 private:
  StoreTest::StoreHarness& harness_;
  Store& store_;
};

// The number goes into the Message-ID alone, by which store() finds the row again, so it has to be
// distinct for each message of a test. The Date header is the same in all of them, so order can
// come only from the received date.
std::string message(int n, const std::string& subject) {
  return Halcyra::format(
      "From: Ann <ann@example.org>\r\nTo: owner@example.com\r\nSubject: %s\r\nDate: Tue, 1 Dec 2026 10:00:00 "
      "+0000\r\n"
      "Message-ID: <f%d@example.org>\r\nContent-Type: text/plain\r\n\r\nbody\r\n",
      subject.c_str(), n);
}

// Writes the folder's signals as lines of text in the order they arrive, so that one comparison
// checks the order, the ids and the counts together. The handlers hold a bare pointer to the
// object, so it must stay where it was built.
struct Events {
  std::vector<std::string> log;
  Halcyra::Connections connections;
  explicit Events(SearchFolder& folder) {
    // Ids are sorted upwards and each gets a leading space: rows 5 and 3 become " 3 5". An empty
    // list adds nothing, which leaves a plain "removed" in the log.
    auto ids = [](const Folder::IdList& list) {
      std::vector<int64_t> rows;
      for (const auto& id : list)
        rows.push_back(std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id)->get_message_id());
      std::sort(rows.begin(), rows.end());
      std::string out;
      for (auto r : rows) out += " " + std::to_string(r);
      return out;
    };
    connections += folder.signal_email_inserted().connect(
        [this, ids](const Folder::IdList& l) { log.push_back("inserted" + ids(l)); });
    connections += folder.signal_email_removed().connect(
        [this, ids](const Folder::IdList& l) { log.push_back("removed" + ids(l)); });
    // The reason is written as its number. The tests below expect 2 after an insertion, 4 after a
    // removal and 6 when one search brings both.
    connections += folder.signal_email_count_changed().connect([this](int n, FolderCountChangeReason r) {
      log.push_back("count " + std::to_string(n) + " " + std::to_string(int(r)));
    });
    connections +=
        folder.signal_search_query_changed().connect([this](const std::shared_ptr<SearchQuery>& q) {
          log.push_back("query " + (q ? q->get_raw() : "null"));
        });
  }
};

class SearchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RFC822::init();
    Halcyra::Test::LogCapture::install(true);
    folder = SearchFolder::create(account);
  }
  void TearDown() override {
    // Tasks started by signals or by search() still use the folder and the store, so they have to
    // finish before the members are destroyed.
    ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }

  // Stores messages `from`..`to` in `mailbox` (message n received on day n of a month counted from
  // 2020) and returns their row ids by n.
  std::map<int, int64_t> store(const std::string& mailbox, int from, int to, const std::string& subject) {
    std::vector<std::shared_ptr<Email>> emails;
    for (int n = from; n <= to; ++n) {
      // A larger n is a newer message: n = 1 is received on 2 January 2020 and n = 1500 on 9
      // February 2024. The expected orders below rest on this.
      auto date = Glib::DateTime::create_utc(2020, 1, 1, 0, 0, 0).add_days(n);
      emails.push_back(
          StoreTest::make_email(n, message(n, subject), false, date.format("%d-%b-%Y %H:%M:%S +0000").raw()));
    }
    auto f = harness.folder(mailbox);
    f->set_chunk_pause_ms(0);
    run(f->create_or_merge_email_async(emails));
    std::map<int, int64_t> rows;
    // The row ids are read back by Message-ID because they need not equal n. Storing the same n in
    // a second mailbox finds the same message again, and at(0) throws if nothing was stored.
    for (int n = from; n <= to; ++n)
      rows[n] = std::stoll(
          harness
              .rows(Halcyra::format("SELECT id FROM MessageTable WHERE message_id = '<f%d@example.org>'", n))
              .at(0));
    return rows;
  }
  std::vector<int64_t> result_rows() {
    std::vector<int64_t> rows;
    for (const auto& id : folder->get_results()) rows.push_back(id->get_message_id());
    return rows;
  }
  // The assertion fails the test but leaves only this helper, so the caller goes on with its next
  // line.
  void wait_idle() {
    ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }));
  }

  // Members are built in this order and destroyed in reverse: the store needs the harness's
  // account, and the search account refers to both.
  StoreTest::StoreHarness harness;
  Store store_{harness.account};
  std::shared_ptr<SearchAccount> account = std::make_shared<SearchAccount>(harness, store_);
  std::shared_ptr<SearchFolder> folder;
};

TEST_F(SearchFolderTest, HoldsTheNewestThousandHits) {
  auto rows = store("INBOX", 1, 1500, "weekly report");
  run(folder->set_search_query_async("report", SearchQueryStrategy::EXACT));
  EXPECT_EQ(folder->get_results().size(), 1000u);
  EXPECT_EQ(folder->get_properties()->get_email_total(), 1000);
  // With 1500 matches and room for 1000, messages 1500 down to 501 remain, since 1500 - 1000 + 1 =
  // 501.
  EXPECT_EQ(result_rows().front(), rows[1500]);
  EXPECT_EQ(result_rows().back(), rows[501]);
}

TEST_F(SearchFolderTest, ANewSearchReportsOnlyTheDifference) {
  auto a = store("INBOX", 1, 3, "alpha");
  auto b = store("INBOX", 4, 5, "alpha beta");
  run(folder->set_search_query_async("alpha", SearchQueryStrategy::EXACT));
  // Connected after the first search, so the log holds only what the second one changes.
  Events events(*folder);
  auto c = store("INBOX", 6, 6, "beta");
  run(folder->set_search_query_async("beta", SearchQueryStrategy::EXACT));
  // The results go from messages 1 to 5 to messages 4 to 6. Message 6 is inserted and 1 to 3 are
  // removed; 4 and 5 match both searches and are not mentioned. The new query is announced last,
  // once the results are in place.
  EXPECT_EQ(events.log, (std::vector<std::string>{"inserted " + std::to_string(c[6]),
                                                  "removed " + std::to_string(a[1]) + " " +
                                                      std::to_string(a[2]) + " " + std::to_string(a[3]),
                                                  "count 3 6", "query beta"}));
  EXPECT_EQ(result_rows(), (std::vector<int64_t>{c[6], b[5], b[4]}));

  // Through search(), which returns at once; a failure is logged and the query still announced.
  events.log.clear();
  // Without its table the next search is bound to fail.
  harness.exec("DROP TABLE MessageSearchTable");
  folder->search("gamma", SearchQueryStrategy::EXACT);
  wait_idle();
  EXPECT_EQ(events.log, std::vector<std::string>{"query gamma"});
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Search error: "));
  // The failed search leaves the three hits of "beta" in place, although the query is now "gamma".
  EXPECT_EQ(folder->get_results().size(), 3u);
}

TEST_F(SearchFolderTest, FollowsMailThatArrivesAndLeaves) {
  auto first = store("INBOX", 1, 1, "invoice");
  run(folder->set_search_query_async("invoice", SearchQueryStrategy::EXACT));
  Events events(*folder);

  auto match = store("INBOX", 2, 2, "invoice");
  auto other = store("INBOX", 3, 3, "lunch");
  // The folder looks at new mail only when the account announces it. This one does not match the
  // query, so no signal may follow, not even an unchanged count.
  account->announce_complete({ImapDB::EmailIdentifier::create(other[3], nullptr)});
  wait_idle();
  EXPECT_TRUE(events.log.empty());
  account->announce_complete({ImapDB::EmailIdentifier::create(match[2], nullptr)});
  wait_idle();
  EXPECT_EQ(events.log, (std::vector<std::string>{"inserted " + std::to_string(match[2]), "count 2 2"}));

  // Held by a second folder too: leaving one of them keeps it.
  events.log.clear();
  store("Archive", 2, 2, "invoice");
  // The message leaves INBOX while Archive still has a location row for it, so it stays a result.
  // Only the second removal, from Archive, takes it out.
  account->remove_from("INBOX", {ImapDB::EmailIdentifier::create(match[2], nullptr)});
  wait_idle();
  EXPECT_TRUE(events.log.empty());
  EXPECT_EQ(folder->get_results().size(), 2u);
  account->remove_from("Archive", {ImapDB::EmailIdentifier::create(match[2], nullptr)});
  wait_idle();
  EXPECT_EQ(events.log, (std::vector<std::string>{"removed " + std::to_string(match[2]), "count 1 4"}));
  EXPECT_EQ(result_rows(), std::vector<int64_t>{first[1]});
}

TEST_F(SearchFolderTest, TrashAnnouncedAvailableIsLeftOutOfLaterSearches) {
  auto inbox = store("INBOX", 1, 1, "memo");
  auto trash = store("Trash", 2, 2, "memo");
  run(folder->set_search_query_async("memo", SearchQueryStrategy::EXACT));
  // Trash is still an ordinary folder here, and its message comes first because it is a day newer.
  EXPECT_EQ(result_rows(), (std::vector<int64_t>{trash[2], inbox[1]}));
  account->announce_available(
      {std::make_shared<Fixture::LocalFolder>(nullptr, StoreTest::path("Trash"), SpecialFolderType::TRASH)});
  EXPECT_EQ(folder->get_results().size(), 2u);  // earlier results stay
  // The text is the same as before, so the folder must run an equal query again and not treat it
  // as unchanged.
  run(folder->set_search_query_async("memo", SearchQueryStrategy::EXACT));
  EXPECT_EQ(result_rows(), std::vector<int64_t>{inbox[1]});
}

TEST_F(SearchFolderTest, ClearEmptiesAndAnnouncesEvenWhenEmpty) {
  Events events(*folder);
  folder->clear();
  // No query was set, so there is no "query null" line here; the second clear, after a search,
  // does have one.
  EXPECT_EQ(events.log, (std::vector<std::string>{"removed", "count 0 4"}));
  auto rows = store("INBOX", 1, 2, "note");
  run(folder->set_search_query_async("note", SearchQueryStrategy::EXACT));
  events.log.clear();
  folder->clear();
  EXPECT_EQ(events.log,
            (std::vector<std::string>{"removed " + std::to_string(rows[1]) + " " + std::to_string(rows[2]),
                                      "count 0 4", "query null"}));
  EXPECT_FALSE(folder->get_search_query());
  // Once the query is cleared, asking for matched words gives no answer, even for a message that
  // was a result a moment ago.
  EXPECT_FALSE(run(folder->get_search_matches_async({ImapDB::EmailIdentifier::create(rows[1], nullptr)})));
}

TEST_F(SearchFolderTest, ListingByPositionWalksTheResults) {
  auto rows = store("INBOX", 1, 4, "page");
  run(folder->set_search_query_async("page", SearchQueryStrategy::EXACT));
  // A missing list and an empty one both come out as an empty vector.
  auto listed = [&](std::shared_ptr<Mirel::EmailIdentifier> from, int count, FolderListFlags flags) {
    std::vector<int64_t> out;
    if (auto list = run(folder->list_email_by_id_async(from, count, EmailField::ALL, flags)))
      for (const auto& e : *list)
        out.push_back(std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(e->get_id())->get_message_id());
    return out;
  };
  std::shared_ptr<Mirel::EmailIdentifier> third;
  for (const auto& id : folder->get_results())
    if (id->get_message_id() == rows[3]) third = id;
  // The results stand as 4, 3, 2, 1. From message 3 the plain direction goes on to 2 and 1, and
  // OLDEST_TO_NEWEST turns the other way to 4. The starting message is left out unless
  // INCLUDING_ID is given, and with a null start the walk begins at the end that the direction
  // calls for.
  struct Case {
    std::shared_ptr<Mirel::EmailIdentifier> from;
    int count;
    FolderListFlags flags;
    std::vector<int64_t> want;
  } cases[] = {
      {nullptr, 10, FolderListFlags::NONE, {rows[4], rows[3], rows[2], rows[1]}},
      {nullptr, 2, FolderListFlags::OLDEST_TO_NEWEST, {rows[1], rows[2]}},
      {third, 10, FolderListFlags::NONE, {rows[2], rows[1]}},
      {third, 10, FolderListFlags::INCLUDING_ID, {rows[3], rows[2], rows[1]}},
      {third, 10, FolderListFlags::OLDEST_TO_NEWEST, {rows[4]}},
      // Not in the results: as if it stood first.
      {ImapDB::EmailIdentifier::create(999, nullptr), 2, FolderListFlags::INCLUDING_ID, {rows[4], rows[3]}},
      {nullptr, 0, FolderListFlags::NONE, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.from, c.count, c.flags), c.want);

  // A message that has gone is skipped.
  account->missing.insert(rows[4]);
  // A count of 2 covers messages 4 and 3. The missing 4 is not made up for by 2, so one message
  // comes back.
  EXPECT_EQ(listed(nullptr, 2, FolderListFlags::NONE), (std::vector<int64_t>{rows[3]}));

  // Message 1 is among the results, but is passed here as a plain identifier and not as the one
  // the folder holds. Both bounds are expected to be message 3, so the plain one has no part in
  // them.
  auto bounds =
      run(folder->find_boundaries_async({third, ImapDB::EmailIdentifier::create(rows[1], nullptr)}));
  ASSERT_TRUE(bounds.lowest);
  EXPECT_TRUE(bounds.lowest->equal_to(*third));
  EXPECT_TRUE(bounds.highest->equal_to(*third));
  EXPECT_EQ(StoreTest::error_of(folder->list_local_email_fields_async({third})),
            "Search folder does not implement list_local_email_fields_async");
}

// The folder finds the holding folders through the account and deletes in each. Its own results
// change only through the removals the account then announces, which is why the test waits before
// looking at them.
TEST_F(SearchFolderTest, RemovingRemovesFromTheHoldingFoldersAndTheResultsFollow) {
  auto rows = store("INBOX", 1, 2, "drop");
  store("Archive", 2, 2, "drop");
  run(folder->set_search_query_async("drop", SearchQueryStrategy::EXACT));
  std::shared_ptr<Mirel::EmailIdentifier> second;
  for (const auto& id : folder->get_results())
    if (id->get_message_id() == rows[2]) second = id;
  run(folder->remove_email_async({second}));
  wait_idle();
  // The order in which the two folders are visited is not fixed, so the names are sorted before
  // comparing.
  std::sort(account->removed_from.begin(), account->removed_from.end());
  EXPECT_EQ(account->removed_from, (std::vector<std::string>{"Archive", "INBOX"}));
  EXPECT_EQ(result_rows(), std::vector<int64_t>{rows[1]});
}

}  // namespace
}  // namespace Mirel::SearchFolderTest
