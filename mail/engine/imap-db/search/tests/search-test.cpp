// Search over a real local store: parsing and stemming of typed text, the one MATCH expression,
// results newest first, excluded folders, the greedy stem filter, matched words, and filling the index.
#include <gtest/gtest.h>

#include <glibmm/base64.h>
#include <glibmm/fileutils.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include "common/connections.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/imap-db/search/search-store.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/rfc822/rfc822.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapDB {
namespace {

using StoreTest::run;

// The local account store as its search sees it.
class TestStore : public SearchStore {
 public:
  explicit TestStore(std::shared_ptr<Account> account) : account_(std::move(account)) {}
  std::shared_ptr<Database> get_search_db() const override { return account_->get_db(); }
  std::string get_search_label() const override { return account_->to_string(); }
  // This address replaces a typed "me" in an address field: to:me becomes the words owner, example
  // and com, each kept to the receivers column.
  std::string get_search_account_email() const override { return StoreTest::OWNER; }
  std::shared_ptr<IntervalProgressMonitor> get_search_index_monitor() const override {
    return account_->get_search_index_monitor();
  }
  // Messages whose indexing fails.
  std::set<int64_t> failing;

 protected:
  // Lets a test make the indexing of chosen rows fail. It applies only to a job run on this
  // object, not to the filling that the account starts itself.
  std::shared_ptr<Email> do_add_search_attachments(Db::Connection& cx,
                                                   const Glib::RefPtr<Gio::File>& data_dir,
                                                   std::shared_ptr<Email> email, int64_t id,
                                                   const Glib::RefPtr<Gio::Cancellable>& c) const override {
    // Thrown before the base class adds anything. The text turns up in the job's warning, where
    // the test counts it.
    if (failing.count(id)) throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "attachment file gone");
    return SearchStore::do_add_search_attachments(cx, data_dir, std::move(email), id, c);
  }

 private:
  std::shared_ptr<Account> account_;
};

// The number goes only into the Message-ID, by which store() finds the row. All messages share one
// Date header, so the order of results has to come from the received date.
std::string message(int n, const std::string& from, const std::string& subject, const std::string& body) {
  return Halcyra::format(
      "From: %s\r\nTo: owner@example.com\r\nSubject: %s\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
      "Message-ID: <s%d@example.org>\r\nContent-Type: text/plain\r\n\r\n%s\r\n",
      from.c_str(), subject.c_str(), n, body.c_str());
}

// An identifier that does not belong to the local store, used to check that a search restricted to
// such an id is refused.
class ForeignId : public Mirel::EmailIdentifier {
 public:
  ForeignId() : Mirel::EmailIdentifier("foreign") {}
  int natural_sort_comparator(const Mirel::EmailIdentifier&) const override { return 0; }
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RFC822::init();
    Halcyra::Test::LogCapture::install(true);
    // The store's own filling of the open is over before the case writes anything.
    run(harness.account->wait_for_search_population());
  }

  // Stores the message as UID `n` of `mailbox`, received on day `n` of December; its row id.
  int64_t store(const std::string& mailbox, int n, const std::string& raw) {
    // The day is put straight into a December date, so n must lie between 1 and 31; a larger n is
    // a newer message.
    auto folder = harness.folder(mailbox);
    run(folder->create_or_merge_email_async(
        {StoreTest::make_email(n, raw, false, Halcyra::format("%02d-Dec-2026 10:00:00 +0000", n))}));
    // The row id is looked up by Message-ID since it need not equal n; at(0) throws if the message
    // was not stored.
    return std::stoll(
        harness.rows(Halcyra::format("SELECT id FROM MessageTable WHERE message_id = '<s%d@example.org>'", n))
            .at(0));
  }

  // Row ids of the results, newest first.
  std::vector<int64_t> search(const std::string& text,
                              SearchQueryStrategy strategy = SearchQueryStrategy::EXACT,
                              std::optional<SearchStore::PathList> blacklist = std::nullopt) {
    // A limit of 0 asks for all hits.
    auto found = run(
        store_.search_async(store_.open_search(text, strategy), 0, 0, std::move(blacklist), std::nullopt));
    return ids_of(found);
  }
  // The order comes from the identifiers' own comparison and not from the order in which the store
  // lists them. No result and an empty result both give an empty vector, so tests that must tell
  // them apart call search_async themselves.
  static std::vector<int64_t> ids_of(const std::optional<SearchStore::ResultList>& found) {
    std::vector<int64_t> ids;
    if (!found) return ids;
    auto sorted = *found;
    std::sort(sorted.begin(), sorted.end(), SearchEmailIdentifier::Descending());
    for (const auto& id : sorted) ids.push_back(id->get_message_id());
    return ids;
  }
  // Shows the text handed to MATCH without running a search. "(none)" stands for a query with no
  // usable word left.
  std::string expression(const std::string& text, SearchQueryStrategy strategy) {
    auto query = store_.open_search(text, strategy);
    return store_.get_match_expression(*query).value_or("(none)");
  }

  // Timers at once: the store's own index filling starts as soon as it opens.
  struct ImmediateTimers {
    // Declared ahead of the harness because members are built in that order. Placed after it, the
    // store would open with its timers at full length and SetUp would wait seconds for the index
    // filling.
    ImmediateTimers() { Halcyra::set_time_scale(0); }
  } immediate_timers_;
  // Must come before store_, which is built from the harness's account.
  StoreTest::StoreHarness harness;
  TestStore store_{harness.account};
};

// A word that stands alone gets a star, the full-text mark for a prefix. Text that splits into
// several words, such as ann-marie, gives each word without one. Where both kinds occur, free
// words stand before field words, however they were typed: subject:"Two Words" ann begins with
// ann*. Each pattern ends with a space.
TEST_F(SearchTest, TypedTextBecomesOneMatchExpression) {
  struct Case {
    const char* text;
    const char* expression;
  } cases[] = {
      // Quoted words are one phrase; a field word filters its column.
      {"ann \"big cat\" subject:hello", "ann* \"big cat\" subject:hello* "},
      {"and or not near near/3 - ", "(none)"},
      {"", "(none)"},
      // An odd quote is dropped: the quotation ends with the text.
      {"\"open quote", "open* quote* "},
      {"-neg", "neg* "},
      // A field name without a value searches the name; an unknown name keeps the whole word.
      {"subject:", "subject* "},
      {"colour:red", "colour:red* "},
      {"FROM:Ann to:bob", "from_field:ann* receivers:bob* "},
      // "me" in an address field is the account's address; every word of a field's text keeps to
      // the column (the search holds the phrase to it as well).
      {"to:me", "receivers:owner receivers:example receivers:com "},
      {"cc:ann-marie", "cc:ann cc:marie "},
      {"subject:\"Two Words\" ann", "ann* subject:two subject:words "},
      {"colour:\"red car\"", "colour \"red car\" "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expression(c.text, SearchQueryStrategy::CONSERVATIVE), c.expression) << c.text;
}

// A stem that begins the typed word can replace it, because invoic* already finds whatever
// invoices* would. The stem happi does not begin happy, so both patterns are kept, joined by OR
// with the stem first, in the order in which SearchTerm stores them.
TEST_F(SearchTest, StemmingFollowsTheLimitsOfEachStrategy) {
  struct Case {
    SearchQueryStrategy strategy;
    const char* word;
    const char* expression;
  } cases[] = {
      {SearchQueryStrategy::EXACT, "invoices", "invoices* "},
      // Long enough, two bytes off its stem, and begins with it: the stem alone.
      {SearchQueryStrategy::CONSERVATIVE, "invoices", "invoic* "},
      // Too short for the conservative strategy, not for the aggressive one; a word that does not
      // begin with its stem keeps both patterns.
      {SearchQueryStrategy::CONSERVATIVE, "happy", "happy* "},
      {SearchQueryStrategy::AGGRESSIVE, "happy", "happi* OR happy* "},
      // Four bytes from its stem: too far for the conservative strategy.
      {SearchQueryStrategy::CONSERVATIVE, "happiness", "happiness* "},
      {SearchQueryStrategy::AGGRESSIVE, "happiness", "happi* "},
      {SearchQueryStrategy::HORIZON, "cats", "cat* "},
      {SearchQueryStrategy::CONSERVATIVE, "cats", "cats* "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expression(c.word, c.strategy), c.expression) << c.word << " " << to_string(c.strategy);
}

TEST_F(SearchTest, KnownWordsFindTheirMessagesNewestFirstAlsoAcrossFields) {
  // The received days are 3, 5, 9 and 7, so newest first the messages stand c, d, b, a, which
  // differs from the order of storing.
  auto a = store("INBOX", 3, message(3, "Ann Lee <ann@example.org>", "invoice for march", "please pay"));
  auto b =
      store("INBOX", 5, message(5, "Bob <bob@example.org>", "hello there", "ann says the invoice is late"));
  auto c = store("Archive", 9, message(9, "Ann Lee <ann@example.org>", "hello again", "nothing to see"));
  auto d = store("INBOX", 7, message(7, "Carl <carl@example.org>", "lunch", "big cat spotted"));

  // The word is in the subject of a and only in the body of b; a free word looks in both.
  EXPECT_EQ(search("invoice"), (std::vector<int64_t>{b, a}));
  EXPECT_EQ(search("subject:invoice"), (std::vector<int64_t>{a}));
  // The body of b also says ann, but its sender is Bob, so the field word leaves it out.
  EXPECT_EQ(search("from:ann"), (std::vector<int64_t>{c, a}));
  // An address is one phrase kept to its column.
  EXPECT_EQ(search("from:ann@example.org"), (std::vector<int64_t>{c, a}));
  // Three senders share example.org, so a search that accepted any one word of the address would
  // find more than Bob.
  EXPECT_EQ(search("from:bob@example.org"), (std::vector<int64_t>{b}));
  EXPECT_EQ(search("to:me"), (std::vector<int64_t>{c, d, b, a}));
  // A free word and a field word together, and two fields: one expression, no second MATCH.
  EXPECT_EQ(search("ann subject:hello"), (std::vector<int64_t>{c, b}));
  // The subject of b says hello too, but its ann is in the body, so here only c meets both
  // conditions.
  EXPECT_EQ(search("from:ann subject:hello"), (std::vector<int64_t>{c}));
  EXPECT_EQ(search("\"big cat\""), (std::vector<int64_t>{d}));
  // Both words are in d, but in the other order, and a quoted phrase keeps the order.
  EXPECT_EQ(search("\"cat big\""), (std::vector<int64_t>{}));
  // A plain word is searched as a prefix, so inv* finds invoice.
  EXPECT_EQ(search("inv"), (std::vector<int64_t>{b, a}));

  // Limit and offset count from the newest.
  EXPECT_EQ(search("ann"), (std::vector<int64_t>{c, b, a}));
  // The hits are c, b, a. The offset of 1 skips c, and the limit of 2 then takes b and a.
  auto page = run(store_.search_async(store_.open_search("ann", SearchQueryStrategy::EXACT), 2, 1,
                                      std::nullopt, std::nullopt));
  EXPECT_EQ(ids_of(page), (std::vector<int64_t>{b, a}));
  // No limit: the offset is ignored.
  auto unlimited = run(store_.search_async(store_.open_search("ann", SearchQueryStrategy::EXACT), 0, 2,
                                           std::nullopt, std::nullopt));
  EXPECT_EQ(ids_of(unlimited), (std::vector<int64_t>{c, b, a}));

  // Restricted to given messages; an empty restriction restricts nothing.
  auto only =
      run(store_.search_async(store_.open_search("invoice", SearchQueryStrategy::EXACT), 0, 0, std::nullopt,
                              SearchStore::IdList{EmailIdentifier::create(a, nullptr)}));
  EXPECT_EQ(ids_of(only), (std::vector<int64_t>{a}));
  auto all = run(store_.search_async(store_.open_search("invoice", SearchQueryStrategy::EXACT), 0, 0,
                                     std::nullopt, SearchStore::IdList{}));
  EXPECT_EQ(ids_of(all), (std::vector<int64_t>{b, a}));

  // The words each message matched.
  auto words =
      run(store_.get_search_matches_async(store_.open_search("ann subject:hello", SearchQueryStrategy::EXACT),
                                          {EmailIdentifier::create(b, nullptr)}));
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (SearchStore::WordSet{"ann", "hello"}));
}

TEST_F(SearchTest, DroppedWordsGiveNothingWithoutTouchingTheDatabase) {
  store("INBOX", 1, message(1, "Ann <ann@example.org>", "and or not", "near"));
  // With the table gone, a query that reached it would fail, so the empty answers below prove that
  // it was not asked.
  harness.exec("DROP TABLE MessageSearchTable");
  auto query = store_.open_search("and or not", SearchQueryStrategy::CONSERVATIVE);
  // The three words are operators of the full-text language and are dropped when typed bare. With
  // no word left the answer is nullopt and not an empty list.
  EXPECT_FALSE(run(store_.search_async(query, 10, 0, std::nullopt, std::nullopt)));
  EXPECT_FALSE(run(store_.get_search_matches_async(query, {EmailIdentifier::create(1, nullptr)})));
  // A real word does reach the (now missing) table.
  EXPECT_NE(StoreTest::error_of(store_.search_async(store_.open_search("ann", SearchQueryStrategy::EXACT), 0,
                                                    0, std::nullopt, std::nullopt)),
            "");
}

// Whatever is typed gives results or none, never a failed search.
TEST_F(SearchTest, OddTypedTextNeverFailsTheSearch) {
  // The stored message contains several of the odd spellings below, so some of them can find a row
  // as well as merely parse.
  store("INBOX", 1, message(1, "Ann <ann@example.org>", "re: odd-text x_y", "a.b@c ^caret"));
  const char* texts[] = {"a:b:c",    "x-",         "\"a\" \"b", "*",           "-",           "foo\"bar\"baz",
                         "NEAR/2 x", "subject:-x", "from:@",    "\"",          "'",           "a'b",
                         "colour:",  "^caret",     "re:",       "subject:re:", "\"re: odd\"", "x_y",
                         "a.b@c",    "(x OR y)",   "{x}",       "x NOT",       "-\"quoted\"", "+plus",
                         "a|b",      "\"\"",       ":",         "::x",
                         // Broken UTF-8 in a field's word and in a plain one.
                         "from:ne\xdc\x92n@\xc5\x0e\xf0\xff\xff", "\xf0\xff@\xaf\xfa"};
  // Only the absence of an error is checked, not the hits. EXACT and HORIZON are both run so that
  // each text passes once without stemming and once with it.
  for (const char* text : texts)
    for (auto strategy : {SearchQueryStrategy::EXACT, SearchQueryStrategy::HORIZON}) {
      auto query = store_.open_search(text, strategy);
      EXPECT_EQ(StoreTest::error_of(store_.search_async(query, 10, 0, std::nullopt, std::nullopt)), "")
          << text;
    }
}

TEST_F(SearchTest, ExcludedFoldersAndOrphansAreLeftOut) {
  // All three match "report"; they differ only in the folder that holds them.
  auto inbox = store("INBOX", 1, message(1, "Ann <ann@example.org>", "report", "x"));
  auto trash = store("Trash", 2, message(2, "Ann <ann@example.org>", "report", "x"));
  auto orphan = store("Junk", 3, message(3, "Ann <ann@example.org>", "report", "x"));
  // Takes away the only location, so the message and its index row remain but no folder holds it.
  harness.exec(
      Halcyra::format("DELETE FROM MessageLocationTable WHERE message_id = %lld", (long long)orphan));
  EXPECT_EQ(search("report"), (std::vector<int64_t>{orphan, trash, inbox}));
  // The null path stands for messages that no folder holds. Together with Trash it leaves only the
  // message in INBOX.
  EXPECT_EQ(
      search("report", SearchQueryStrategy::EXACT, SearchStore::PathList{StoreTest::path("Trash"), nullptr}),
      (std::vector<int64_t>{inbox}));
  // A path without a row leaves nothing out and makes no row.
  const auto folders = harness.rows("SELECT * FROM FolderTable ORDER BY id");
  // The list has no null path, so the message without a folder counts again and all three are
  // found.
  EXPECT_EQ(search("report", SearchQueryStrategy::EXACT,
                   SearchStore::PathList{StoreTest::path("Nowhere"), StoreTest::path("INBOX/Deep")})
                .size(),
            3u);
  // Looking up a path for a search may only read: had either lookup made the missing folder, a new
  // row would show here.
  EXPECT_EQ(harness.rows("SELECT * FROM FolderTable ORDER BY id"), folders);
}

// Every word a field's text makes stays in the field's column, and a quoted phrase of a field is
// found there alone, in its order.
TEST_F(SearchTest, FieldTermsKeepEveryWordToTheirColumn) {
  // The same words are spread over sender, subject and body on purpose, so that a word leaking out
  // of its column or a phrase losing its order changes the hits.
  auto a = store("INBOX", 1, message(1, "Ann <ann@example.org>", "two words here", "x"));
  auto b = store("INBOX", 2, message(2, "Ann <ann@other.net>", "words two", "example.org two words"));
  auto c = store("INBOX", 3, message(3, "Org Example <ann@example.org.uk>", "x", "y"));
  auto d = store("INBOX", 4, message(4, "Bob <bob@example.org>", "about ann", "ann example org"));
  EXPECT_EQ(search("from:ann@example.org"), (std::vector<int64_t>{c, a}));
  EXPECT_EQ(search("from:ann@example.org subject:two"), (std::vector<int64_t>{a}));
  EXPECT_EQ(search("to:owner@example.com"), (std::vector<int64_t>{d, c, b, a}));
  // The subject of b is "words two", which satisfies subject:two subject:words. Only the added
  // check of the phrase keeps it out, and its body, which does say "two words", must not count.
  EXPECT_EQ(search("subject:\"two words\""), (std::vector<int64_t>{a}));
  // The capitals do not matter, but the order does: now b is the hit and not a.
  EXPECT_EQ(search("subject:\"Words Two\""), (std::vector<int64_t>{b}));
  EXPECT_EQ(search("subject:\"two words\" from:ann"), (std::vector<int64_t>{a}));
  EXPECT_EQ(search("body:\"two words\""), (std::vector<int64_t>{b}));
  // The phrase is in the body of d, while its subject has only ann.
  EXPECT_EQ(search("subject:\"ann example\""), (std::vector<int64_t>{}));
  // Matched words come from the field's column.
  auto words = run(
      store_.get_search_matches_async(store_.open_search("subject:\"two words\"", SearchQueryStrategy::EXACT),
                                      {EmailIdentifier::create(a, nullptr)}));
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, (SearchStore::WordSet{"two", "words"}));
}

// Case folds the same way in the index and in the typed text, whatever the script: each spelling
// finds what a case-blind grep of the decoded messages finds.
TEST_F(SearchTest, CapitalsOfEveryScriptFindTheirLowerCase) {
  // Each pair is a subject and a body. Each word searched below occurs in three messages, in
  // differing case and place. "Lodz" is there to show that folding case does not also drop
  // accents.
  const std::vector<std::pair<std::string, std::string>> mail = {{"Spotkanie w Łódź", "jutro"},
                                                                 {"ŁÓDŹ Kaliska", "pociąg"},
                                                                 {"list", "wracam do łódź"},
                                                                 {"Lodz", "without its accents"},
                                                                 {"Überprüfung läuft", "bitte"},
                                                                 {"die ÜBERPRÜFUNG", "morgen"},
                                                                 {"Grüße", "ihre überprüfung"},
                                                                 {"Дмитрий пишет", "привет"},
                                                                 {"ДМИТРИЙ", "ответ"},
                                                                 {"дмитрий", "ещё"},
                                                                 {"nothing", "here"}};
  std::vector<std::pair<int64_t, std::string>> decoded;
  for (size_t i = 0; i < mail.size(); i++) {
    const int n = int(i) + 1;
    // A header has to be ASCII, so the subject travels as a Base64 encoded word. The body is sent
    // as plain 8-bit UTF-8, so the test covers both ways of decoding.
    const std::string subject = "=?UTF-8?B?" + Glib::Base64::encode(mail[i].first) + "?=";
    auto id =
        store("INBOX", n,
              "From: Ann <ann@example.org>\r\nTo: owner@example.com\r\nSubject: " + subject +
                  Halcyra::format(
                      "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMessage-ID: <s%d@example.org>\r\n", n) +
                  "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\n\r\n" +
                  mail[i].second + "\r\n");
    // The line break keeps a match from running from the end of the subject into the body.
    decoded.emplace_back(id, mail[i].first + "\n" + mail[i].second);
  }
  // g_utf8_casefold returns a new string that the caller owns, so it is copied and then freed.
  auto fold = [](const std::string& text) {
    gchar* folded = g_utf8_casefold(text.c_str(), -1);
    std::string out = folded;
    g_free(folded);
    return out;
  };
  for (const char* word : {"Łódź", "ŁÓDŹ", "łódź", "Überprüfung", "ÜBERPRÜFUNG", "überprüfung", "Дмитрий",
                           "ДМИТРИЙ", "дмитрий"}) {
    // The expected hits are worked out from the decoded text without the index. The comparison
    // finds a word anywhere, while the index matches from the start of a word; the two agree
    // because the messages contain these words only as whole words.
    std::vector<int64_t> grep;
    for (const auto& [id, text] : decoded)
      if (fold(text).find(fold(word)) != std::string::npos) grep.push_back(id);
    // Both lists are sorted by row id, so the comparison is about which messages are found and not
    // about their order.
    std::sort(grep.rbegin(), grep.rend());
    auto found = search(word);
    std::sort(found.rbegin(), found.rend());
    EXPECT_EQ(found, grep) << word;
    // Without this, a word that neither side finds would pass as equal.
    EXPECT_FALSE(grep.empty()) << word;
  }
}

TEST_F(SearchTest, GreedyStemMatchesTooFarFromTheStemAreStripped) {
  // The stem of invoices is invoic, six letters. "invoice" is one letter longer and within the
  // limit; "invoicing" is three longer.
  auto close = store("INBOX", 1, message(1, "Ann <ann@example.org>", "invoice", "x"));
  auto far = store("INBOX", 2, message(2, "Ann <ann@example.org>", "invoicing", "x"));
  // Both match "invoic*"; "invoicing" is three bytes past the stem, one more than allowed.
  EXPECT_EQ(search("invoices", SearchQueryStrategy::CONSERVATIVE), (std::vector<int64_t>{close}));
  // The horizon strategy never strips.
  EXPECT_EQ(search("invoices", SearchQueryStrategy::HORIZON), (std::vector<int64_t>{far, close}));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Stripped 1 emails from search for [invoices] due to greedy stem matching"));
}

TEST_F(SearchTest, MessagesWithoutADateComeLastNewestFirst) {
  auto dated = store("INBOX", 4, message(4, "Ann <ann@example.org>", "memo", "x"));
  auto undated = store("INBOX", 6, message(6, "Ann <ann@example.org>", "memo", "x"));
  // A stored time of -1 reads back as no date. By its received day this message was the newer one,
  // so only the missing date can put it last.
  harness.exec(Halcyra::format("UPDATE MessageTable SET internaldate_time_t = -1 WHERE id = %lld",
                               (long long)undated));
  auto found = run(store_.search_async(store_.open_search("memo", SearchQueryStrategy::EXACT), 0, 0,
                                       std::nullopt, std::nullopt));
  EXPECT_EQ(ids_of(found), (std::vector<int64_t>{dated, undated}));
  for (const auto& id : *found)
    if (id->get_message_id() == undated) {
      EXPECT_FALSE(id->get_date_received());
      EXPECT_EQ(id->to_string(), Halcyra::format("[%lld/null/null]", (long long)undated));
    }
}

TEST_F(SearchTest, QueriesOfAnotherStoreAndAClosedStoreAreRefused) {
  // Works on the same account as store_, which shows that a query belongs to the store object that
  // opened it and not to the account.
  TestStore other(harness.account);
  auto foreign = other.open_search("ann", SearchQueryStrategy::EXACT);
  EXPECT_EQ(StoreTest::error_of(store_.search_async(foreign, 0, 0, std::nullopt, std::nullopt)),
            "Mirel.SearchQuery not associated with " + harness.account->to_string());
  // The query is now the store's own, so the refusal can come only from the foreign identifier.
  auto query = store_.open_search("ann", SearchQueryStrategy::EXACT);
  EXPECT_EQ(StoreTest::error_of(store_.search_async(query, 0, 0, std::nullopt,
                                                    SearchStore::IdList{std::make_shared<ForeignId>()})),
            "search_ids must contain only Mirel.ImapDB.EmailIdentifiers");
  // The query was opened before the close, so the error comes from running it and not from making
  // it.
  harness.close();
  // Caught by hand because the kind of the error is checked as well as its text; ADD_FAILURE marks
  // the case where nothing is thrown.
  try {
    Halcyra::Test::run_task(store_.search_async(query, 0, 0, std::nullopt, std::nullopt));
    ADD_FAILURE();
  } catch (const Glib::Error& e) {
    EXPECT_TRUE(is_engine_error(e, EngineError::NOT_OPEN));
    EXPECT_EQ(std::string(e.what()), "Database not open");
  }
}

TEST(SearchEmailIdentifier, OrderIsByDateThenRowWithUndatedFirst) {
  // The earlier date has the higher row id, 5 against 3, so a comparison by row would give the
  // opposite result.
  auto early = SearchEmailIdentifier::create(5, Glib::DateTime::create_utc(2026, 12, 1, 10, 0, 0));
  auto late = SearchEmailIdentifier::create(3, Glib::DateTime::create_utc(2026, 12, 2, 10, 0, 0));
  auto undated = SearchEmailIdentifier::create(9, std::nullopt);
  EXPECT_LT(early->compare_to(*late), 0);
  EXPECT_GT(early->compare_to(*undated), 0);
  EXPECT_LT(undated->compare_to(*early), 0);
  // The later message sorts first, hence a negative result.
  EXPECT_LT(SearchEmailIdentifier::compare_descending(*late, *early), 0);
  // Both stand for row 5, but a plain identifier is of another kind and is not taken as equal.
  EXPECT_EQ(early->natural_sort_comparator(*EmailIdentifier::create(5, nullptr)), 1);
}

// Adds bulk storing and a view of the job's log lines for the tests of filling the index.
class PopulateTest : public SearchTest {
 protected:
  // Gives no received date, so the count may go past the 31 days that bind store(). Every message
  // has the word batch, and each has one word of its own, such as word77.
  void store_many(int count) {
    std::vector<std::shared_ptr<Email>> emails;
    for (int n = 1; n <= count; ++n)
      emails.push_back(
          StoreTest::make_email(n, message(n, "Ann <ann@example.org>", "batch", "word" + std::to_string(n))));
    auto folder = harness.folder("INBOX");
    folder->set_chunk_pause_ms(0);
    run(folder->create_or_merge_email_async(emails));
    // Index rows still waiting are written now; left until later, they could fill the table again
    // after a test has emptied it.
    harness.flush_index();
  }
  static std::vector<std::string> found_lines() {
    std::vector<std::string> found;
    for (const auto& line : Halcyra::Test::LogCapture::lines()) {
      // Cuts off whatever stands in front of the message proper, so the comparison does not depend
      // on the label of the store.
      auto at = line.message.find("Found ");
      if (at != std::string::npos) found.push_back(line.message.substr(at));
    }
    return found;
  }
};

TEST_F(PopulateTest, MissingRowsAreWrittenInBatchesAndTheMonitorFollows) {
  store_many(120);
  // Only the index is emptied; the messages stay, so all 120 count as missing.
  harness.exec("DELETE FROM MessageSearchTable");
  auto monitor = harness.account->get_search_index_monitor();
  std::vector<double> changes;
  int starts = 0, finishes = 0;
  // Declared after the counters that the handlers hold by reference, so it is destroyed before
  // them.
  Halcyra::Connections c;
  c += monitor->signal_update().connect(
      [&](double, double change, ProgressMonitor&) { changes.push_back(change); });
  c += monitor->signal_start().connect([&] { ++starts; });
  c += monitor->signal_finish().connect([&] { ++finishes; });
  // Drops the lines written so far, so only those of the run below are compared.
  Halcyra::Test::LogCapture::clear();
  run(store_.populate_search_table_async());
  EXPECT_EQ(harness.count("SELECT COUNT(*) FROM MessageSearchTable"), 120);
  // 120 missing rows make batches of 50, 50 and 20, and each line gives the number still missing
  // before its batch.
  EXPECT_EQ(found_lines(),
            (std::vector<std::string>{"Found 50/50 missing indexed messages, 120 remaining...",
                                      "Found 50/50 missing indexed messages, 70 remaining...",
                                      "Found 20/50 missing indexed messages, 20 remaining..."}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(finishes, 1);
  ASSERT_EQ(changes.size(), 3u);
  // A step is the batch's share of the whole, so the three steps of 50, 50 and 20 out of 120 add
  // up to 1.
  EXPECT_DOUBLE_EQ(changes[0], 50.0 / 120);
  EXPECT_DOUBLE_EQ(changes[2], 20.0 / 120);
  EXPECT_EQ(search("word77").size(), 1u);
  EXPECT_EQ(search("batch").size(), 120u);

  // With everything indexed the job only starts and ends.
  Halcyra::Test::LogCapture::clear();
  run(store_.populate_search_table_async());
  EXPECT_TRUE(found_lines().empty());
  // Still 1: with nothing to write the monitor is not started a second time.
  EXPECT_EQ(starts, 1);
}

TEST_F(PopulateTest, MessagesThatCannotBeIndexedDoNotHoldTheJob) {
  store_many(70);
  harness.exec("DELETE FROM MessageSearchTable");
  // The failing rows, 60 of 70, are more than one batch of 50. A job that kept asking for missing
  // rows without setting aside those it had tried could be given the same ones again and again.
  for (const auto& row : harness.rows("SELECT id FROM MessageTable ORDER BY id LIMIT 60"))
    store_.failing.insert(std::stoll(row));
  Halcyra::Test::LogCapture::clear();
  run(store_.populate_search_table_async());
  EXPECT_EQ(harness.count("SELECT COUNT(*) FROM MessageSearchTable"), 10);
  int warnings = 0;
  for (const auto& line : Halcyra::Test::LogCapture::lines())
    if (line.message.find("to the search table: attachment file gone") != std::string::npos) ++warnings;
  // One warning for each failing row shows that each was tried once and then left; the other 10
  // were indexed.
  EXPECT_EQ(warnings, 60);
  // The monitor has to finish even when most of the work failed, or it would show progress for
  // ever.
  EXPECT_FALSE(harness.account->get_search_index_monitor()->get_is_in_progress());
}

// The store's own job: an index emptied by hand is filled again soon after the next open, in batches,
// with the names of the stored attachments.
TEST_F(PopulateTest, AnEmptiedIndexIsRefilledInBatchesAfterTheNextOpen) {
  store_many(119);
  // Written out by hand because message() makes only plain text, and this test needs an attachment
  // with a file name. It brings the total to 120.
  const std::string with_attachment =
      "From: Bea <bea@example.org>\r\nTo: owner@example.com\r\nSubject: papers\r\n"
      "Message-ID: <papers@example.org>\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nsee "
      "file\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
      "filename=\"invoice.pdf\"\r\n\r\n%PDF-1.4\r\n--b--\r\n";
  run(harness.folder("Archive")->create_or_merge_email_async({StoreTest::make_email(1, with_attachment)}));
  harness.flush_index();
  harness.exec("DELETE FROM MessageSearchTable");
  harness.close();
  // Cleared between the close and the open, so the lines checked below can only come from the job
  // that the open starts.
  Halcyra::Test::LogCapture::clear();
  harness.open();
  run(harness.account->wait_for_search_population());
  EXPECT_EQ(harness.count("SELECT COUNT(*) FROM MessageSearchTable"), 120);
  EXPECT_EQ(found_lines(),
            (std::vector<std::string>{"Found 50/50 missing indexed messages, 120 remaining...",
                                      "Found 50/50 missing indexed messages, 70 remaining...",
                                      "Found 20/50 missing indexed messages, 20 remaining..."}));
  // Searches through the account itself, since its own job, and not store_, has filled the index.
  Account& store = *harness.account;
  auto hits = [&](const char* text) {
    return ids_of(run(store.search_async(store.open_search(text, SearchQueryStrategy::EXACT), 0, 0,
                                         std::nullopt, std::nullopt)));
  };
  EXPECT_EQ(hits("batch").size(), 119u);
  // The word is neither in the subject nor in the text of a message, only in the file name
  // invoice.pdf, so the job must have read the stored attachments again.
  EXPECT_EQ(hits("attachment:invoice").size(), 1u);
}

// The default file layer of SQLite as it was, counting what reaches the store's files (the database
// and its logs; the index of the write-ahead log lives in shared memory and is not the store).
class WriteCountingFiles {
 public:
  // Starts from a copy of the default layer and changes only the name, the file size, the owner
  // pointer and the open call. Registering it as the default makes every later open that names no
  // layer go through it; files already open are not counted.
  WriteCountingFiles() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "write-counting";
    // SQLite allocates this many bytes for each file it opens. Our File comes first and the real
    // layer's file follows it, so both sizes are needed.
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  // The former default is put back before this one is withdrawn. Files opened through this layer
  // must be closed by then, since their methods use the counters here.
  ~WriteCountingFiles() {
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  // Atomic, so that files used from several threads are counted correctly.
  std::atomic<int> writes{0}, syncs{0}, truncates{0};

 private:
  // The base has to be the first member, because SQLite hands back a pointer to it and of() casts
  // that to File. The real file begins right after the struct: with two 8-byte pointers, at byte
  // 16.
  struct File {
    sqlite3_file base;
    WriteCountingFiles* owner;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static File& of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* self = static_cast<WriteCountingFiles*>(vfs->pAppData);
    File& file = of(f);
    file.owner = self;
    // Called with the real layer and not with the copy, whose pAppData now points to this object.
    int rc = self->real_->xOpen(self->real_, name, file.real(), flags, out_flags);
    // Null methods tell SQLite that there is no open file, so it will not call xClose on this one.
    if (rc != SQLITE_OK || !file.real()->pMethods) {
      file.base.pMethods = nullptr;
      return rc;
    }
    file.base.pMethods = &methods();
    return rc;
  }
  // One table serves all files and is built at the first open. Each entry finds the real file
  // behind the one it is given and passes the call on; xWrite, xTruncate and xSync count first, so
  // a call that fails counts too.
  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = [] {
      sqlite3_io_methods io{};
      // Version 3 tells SQLite that the shared memory and the memory-mapping calls are present.
      // They are passed on as well, so the default layer has to offer them.
      io.iVersion = 3;
      io.xClose = [](sqlite3_file* f) { return of(f).real()->pMethods->xClose(of(f).real()); };
      io.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
        return of(f).real()->pMethods->xRead(of(f).real(), b, n, at);
      };
      io.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
        ++of(f).owner->writes;
        return of(f).real()->pMethods->xWrite(of(f).real(), b, n, at);
      };
      io.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        ++of(f).owner->truncates;
        return of(f).real()->pMethods->xTruncate(of(f).real(), size);
      };
      io.xSync = [](sqlite3_file* f, int flags) {
        ++of(f).owner->syncs;
        return of(f).real()->pMethods->xSync(of(f).real(), flags);
      };
      io.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return of(f).real()->pMethods->xFileSize(of(f).real(), size);
      };
      io.xLock = [](sqlite3_file* f, int l) { return of(f).real()->pMethods->xLock(of(f).real(), l); };
      io.xUnlock = [](sqlite3_file* f, int l) { return of(f).real()->pMethods->xUnlock(of(f).real(), l); };
      io.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return of(f).real()->pMethods->xCheckReservedLock(of(f).real(), out);
      };
      io.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return of(f).real()->pMethods->xFileControl(of(f).real(), op, arg);
      };
      io.xSectorSize = [](sqlite3_file* f) { return of(f).real()->pMethods->xSectorSize(of(f).real()); };
      io.xDeviceCharacteristics = [](sqlite3_file* f) {
        return of(f).real()->pMethods->xDeviceCharacteristics(of(f).real());
      };
      // The shared memory calls are passed on uncounted, so a reader taking its locks there does
      // not show up as a write.
      io.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return of(f).real()->pMethods->xShmMap(of(f).real(), page, size, extend, out);
      };
      io.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return of(f).real()->pMethods->xShmLock(of(f).real(), offset, n, flags);
      };
      io.xShmBarrier = [](sqlite3_file* f) { of(f).real()->pMethods->xShmBarrier(of(f).real()); };
      io.xShmUnmap = [](sqlite3_file* f, int remove) {
        return of(f).real()->pMethods->xShmUnmap(of(f).real(), remove);
      };
      io.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return of(f).real()->pMethods->xFetch(of(f).real(), at, n, out);
      };
      io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return of(f).real()->pMethods->xUnfetch(of(f).real(), at, p);
      };
      return io;
    }();
    return m;
  }

  sqlite3_vfs* real_;
  // SQLite keeps the address of this structure while it is registered, so the object must not be
  // copied or moved.
  sqlite3_vfs vfs_;
};

// A search over a filled store, from the open to the close, is a reader's: nothing reaches the disk,
// so a search run as a process of its own waits for no flush and changes no file of the user's.
TEST_F(PopulateTest, ASearchFromTheOpenToTheCloseWritesNothing) {
  store_many(120);
  // Closing first lets everything the filling wrote reach the file before its time is noted.
  harness.close();
  const std::string file = harness.dir + "/mirel.db";
  // Includes the nanoseconds, so a change within the same second would still show.
  const auto modified = [&] {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto before = modified();
  {
    // Set up before the open, as only files opened from now on are counted.
    WriteCountingFiles counted;
    harness.open();
    // The index is complete, so the job that starts with the open has nothing to add; the wait
    // makes sure that its look at the store is part of what is counted.
    run(harness.account->wait_for_search_population());
    EXPECT_EQ(search("word77").size(), 1u);
    EXPECT_EQ(search("batch").size(), 120u);
    // Closed inside the block for two reasons: what a close writes is counted too, and no file may
    // still be using the counting layer when it is withdrawn.
    harness.close();
    EXPECT_EQ(counted.writes, 0);
    EXPECT_EQ(counted.syncs, 0);
    EXPECT_EQ(counted.truncates, 0);
  }
  EXPECT_EQ(modified(), before);
  // A log left beside the database would also be a file changed by a mere search.
  EXPECT_FALSE(Glib::file_test(file + "-wal", Glib::FILE_TEST_EXISTS));
  // The store still takes writes after such an open.
  harness.open();
  store("Archive", 7, message(7, "Bea <bea@example.org>", "later", "afterwards"));
  harness.flush_index();
  EXPECT_EQ(search("afterwards").size(), 1u);
}

TEST(PopulateDelay, FollowsTheOrdinalWithinFiveToFifteenSeconds) {
  // The delay is five seconds plus the ordinal, held between 5 and 15: 3 gives 8, -4 would give 1
  // and is raised to 5, and 11 would give 16 and is cut to 15.
  EXPECT_EQ(SearchStore::populate_delay_sec(3), 8u);
  EXPECT_EQ(SearchStore::populate_delay_sec(-4), 5u);
  EXPECT_EQ(SearchStore::populate_delay_sec(11), 15u);
}

TEST_F(PopulateTest, AClosedStoreEndsTheJobWithoutDatabaseWork) {
  harness.close();
  Halcyra::Test::LogCapture::clear();
  // The job logs the closed database and ends normally. An error thrown from here would fail the
  // test, and the closing line must appear in this case too.
  run(store_.populate_search_table_async());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("search table: Database not open"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Done populating search table"));
}

}  // namespace
}  // namespace Mirel::ImapDB
