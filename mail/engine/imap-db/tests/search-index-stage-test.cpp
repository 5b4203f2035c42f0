// The index rows of stored emails wait on the database and reach the index in transactions of their
// own: a message's rows made one, written when asked (a search asks), by the background flush (by
// count or after a pause) and by the close; after a kill, the next open's population job writes what
// was lost, rows left behind their message included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "common/awaiters.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/result.h"
#include "mail/engine/imap-db/tests/store-db-test-support.h"
#include "mail/engine/imap-db/tests/store-test-support.h"
#include "mail/engine/imap/api/imap-email-properties.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

int64_t row_of(const std::shared_ptr<Email>& email) {
  return std::dynamic_pointer_cast<EmailIdentifier>(email->get_id())->get_message_id();
}

// What a listing stores before the message is fetched: its properties, flags and subject.
std::shared_ptr<Email> listed(const std::shared_ptr<Email>& whole, int64_t uid) {
  auto email = Email::create(EmailIdentifier::create_no_message_id(Imap::UID::create(uid)));
  email->set_email_properties(whole->get_properties());
  email->set_flags(whole->get_email_flags());
  email->set_message_subject(whole->get_subject());
  return email;
}

std::vector<std::shared_ptr<Email>> whole_emails(int from, int to) {
  std::vector<std::shared_ptr<Email>> emails;
  for (int n = from; n <= to; n++)
    emails.push_back(make_email(n, plain_message(n), n % 2 == 0, Halcyra::format("01-Dec-2026 10:%02d:00 +0000", n)));
  return emails;
}

// The messages stored with a body whose index row lacks it.
constexpr const char* BODY_NOT_INDEXED =
    "SELECT COUNT(*) FROM MessageTable m JOIN MessageSearchTable_content s ON s.docid = m.id "
    "WHERE s.c0body IS NULL AND m.fields & 96 = 96";

struct StageCase : ::testing::Test {
  StoreHarness h;
  std::shared_ptr<Folder> inbox = h.folder("INBOX");
  std::shared_ptr<Database> db = h.account->get_db();
  StageCase() { inbox->set_chunk_pause_ms(0); }
  ~StageCase() override { Halcyra::set_time_scale(1.0); }
  int indexed() { return h.count("SELECT COUNT(*) FROM MessageSearchTable"); }
};

TEST_F(StageCase, RowsWaitApartFromTheChunksAndAMessagesRowsBecomeOne) {
  // Nothing is written unless asked during the case.
  db->set_search_flush_limits(100000, 3600 * 1000);
  auto emails = whole_emails(1, 40);
  run(inbox->create_or_merge_email_async({listed(emails[0], 1)}));
  run(inbox->create_or_merge_email_async(emails));
  EXPECT_EQ(indexed(), 0);
  EXPECT_EQ(db->get_staged_search_row_count(), 40u);
  h.flush_index();
  EXPECT_EQ(db->get_staged_search_row_count(), 0u);
  EXPECT_EQ(indexed(), 40);
  // The listed row and the whole one of message 1 were laid over each other.
  EXPECT_EQ(h.rows(Halcyra::format("SELECT subject, body, from_field FROM MessageSearchTable WHERE docid=%lld",
                                   static_cast<long long>(row_of(emails[0])))),
            std::vector<std::string>{"message 1|body 1 text\r\n|Sender 1 <sender1@example.org>"});

  // A row written from the listing gets the body's columns over it later, its subject kept.
  auto late = listed(whole_emails(41, 41)[0], 41);
  run(inbox->create_or_merge_email_async({late}));
  h.flush_index();
  const std::string row = Halcyra::format("SELECT subject, body FROM MessageSearchTable WHERE docid=%lld",
                                          static_cast<long long>(row_of(late)));
  EXPECT_EQ(h.rows(row), std::vector<std::string>{"message 41|NULL"});
  run(inbox->create_or_merge_email_async({whole_emails(41, 41)[0]}));
  EXPECT_EQ(h.rows(row), std::vector<std::string>{"message 41|NULL"});
  h.flush_index();
  EXPECT_EQ(h.rows(row), std::vector<std::string>{"message 41|body 41 text\r\n"});

  // A message removed while its row waits gets none.
  auto gone = whole_emails(42, 42)[0];
  run(inbox->create_or_merge_email_async({gone}));
  h.exec(Halcyra::format("DELETE FROM MessageLocationTable WHERE message_id=%lld; DELETE FROM MessageTable "
                         "WHERE id=%lld",
                         static_cast<long long>(row_of(gone)), static_cast<long long>(row_of(gone))));
  h.flush_index();
  EXPECT_EQ(indexed(), 41);
}

TEST_F(StageCase, RowsAreWrittenByCountAndAfterAPauseWithoutBeingAsked) {
  Halcyra::set_time_scale(1.0);
  db->set_search_flush_limits(30, 3600 * 1000);
  // Each chunk on its own, not mail stored chunk after chunk.
  db->set_search_quiet_msec(0);
  run(inbox->create_or_merge_email_async(whole_emails(1, 25)));
  EXPECT_EQ(db->get_staged_search_row_count(), 25u);
  run(inbox->create_or_merge_email_async(whole_emails(26, 50)));
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return indexed() == 50; }, 20000));
  EXPECT_EQ(db->get_staged_search_row_count(), 0u);

  // The pause runs on the time seam.
  Halcyra::set_time_scale(0.0);
  run(inbox->create_or_merge_email_async(whole_emails(51, 55)));
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return indexed() == 55; }, 20000));
}

// While mail is stored chunk after chunk, the rows wait, past their count and their pause, for the
// storing to pause; a search's flush, or their memory limit, writes them all the same.
TEST_F(StageCase, RowsWaitWhileMailIsStoredChunkAfterChunk) {
  Halcyra::set_time_scale(1.0);
  db->set_search_flush_limits(30, 0);
  db->set_search_quiet_msec(3600 * 1000);
  run(inbox->create_or_merge_email_async(whole_emails(1, 20)));
  run(inbox->create_or_merge_email_async(whole_emails(21, 40)));
  // The count and the pause are past: a write they started would be done well within this.
  Halcyra::Test::run_until([] { return false; }, 300);
  EXPECT_EQ(indexed(), 0);
  EXPECT_EQ(db->get_staged_search_row_count(), 40u);
  h.flush_index();
  EXPECT_EQ(indexed(), 40);

  // Over the memory limit, the rows are written while storing goes on.
  db->set_search_flush_bytes(1);
  run(inbox->create_or_merge_email_async(whole_emails(41, 45)));
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return indexed() == 45; }, 20000));
  db->set_search_flush_bytes(size_t(1) << 30);

  // Once storing pauses, the timed write goes ahead.
  run(inbox->create_or_merge_email_async(whole_emails(46, 50)));
  Halcyra::Test::run_until([] { return false; }, 100);
  EXPECT_EQ(indexed(), 45);
  Halcyra::set_time_scale(0.0);
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return indexed() == 50; }, 20000));
}

// A writer that comes while the staged rows are written gets the store after the row under way, not
// after all of them; the rest follow.
TEST_F(StageCase, AWriterWaitingForTheStoreGoesBeforeTheRestOfTheRows) {
  db->set_search_flush_limits(100000, 3600 * 1000);
  run(inbox->create_or_merge_email_async(whole_emails(1, 40)));
  auto& writers = db->get_writer_queue();
  bool flushed = false, wrote = false;
  int64_t seen = -1;
  // Coroutine lambdas live as long as the case, so their captures outlive the frames that use them.
  auto flush = [&]() -> Halcyra::Task<void> {
    co_await db->flush_search_index_async();
    flushed = true;
  };
  auto write = [&]() -> Halcyra::Task<void> {
    co_await db->exec_transaction_async(
        Db::TransactionType::IMMEDIATE, [&](Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
          seen = cx.query("SELECT COUNT(*) FROM MessageSearchTable", c)->int64_at(0);
          return Db::TransactionOutcome::COMMIT;
        });
    wrote = true;
  };
  // The queue changes on the workers, which do not wake the main loop.
  const guint poll = g_timeout_add(2, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  {
    // Held here, so the flush and the writer line up behind it in that order.
    Halcyra::Sqlite::WriterQueue::Turn holder(writers);
    Halcyra::spawn(flush());
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return writers.waiting() == 1; }, 20000));
    Halcyra::spawn(write());
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return writers.waiting() == 2; }, 20000));
  }
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return flushed && wrote; }, 20000));
  g_source_remove(poll);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(indexed(), 40);
  EXPECT_EQ(db->get_staged_search_row_count(), 0u);
}

TEST(StageClose, TheCloseWritesWhatIsStaged) {
  const std::string dir = Halcyra::Test::make_temp_subdir("staged");
  std::vector<int64_t> ids;
  {
    StoreHarness h(dir);
    h.account->get_db()->set_search_flush_limits(100000, 3600 * 1000);
    auto inbox = h.folder("INBOX");
    inbox->set_chunk_pause_ms(0);
    run(inbox->create_or_merge_email_async(whole_emails(1, 30)));
    ASSERT_EQ(h.count("SELECT COUNT(*) FROM MessageSearchTable"), 0);
    h.close();
  }
  auto raw = raw_open(dir + "/mirel.db", true);
  EXPECT_EQ(raw_int(raw.get(), "SELECT COUNT(*) FROM MessageSearchTable"), 30);

  // The database alone writes them at its close, too.
  Monitors monitors;
  auto db = make_database(dir, monitors);
  open_database(db);
  db->set_search_flush_limits(100000, 3600 * 1000);
  SearchIndexRow row;
  row.docid = raw_int(raw.get(), "SELECT MIN(id) FROM MessageTable");
  row.columns[SearchIndexRow::SUBJECT] = "renamed";
  row.update_columns = 1u << SearchIndexRow::SUBJECT;
  db->stage_search_rows({row});
  db->close();
  EXPECT_EQ(raw_rows(raw.get(), Halcyra::format("SELECT subject, body FROM MessageSearchTable WHERE docid=%lld",
                                                static_cast<long long>(row.docid))),
            std::vector<std::string>{"renamed|body 1 text\r\n"});
}

// The killed half of StageKill.TheNextOpenIndexesWhatAKillLost: lists 40 messages (their rows written),
// then stores them whole and dies by SIGKILL right after the first chunk committed, its index rows
// staged.
TEST(StageKill, Killed) {
  const char* dir = g_getenv("STAGE_KILL_DIR");
  if (!dir) GTEST_SKIP() << "the killed half of StageKill.TheNextOpenIndexesWhatAKillLost";
  StoreHarness h(dir);
  h.account->get_db()->set_search_flush_limits(100000, 3600 * 1000);
  auto inbox = h.folder("INBOX");
  inbox->set_chunk_pause_ms(0);
  auto emails = whole_emails(1, 40);
  std::vector<std::shared_ptr<Email>> listing;
  for (size_t i = 0; i < emails.size(); i++) listing.push_back(listed(emails[i], int64_t(i) + 1));
  run(inbox->create_or_merge_email_async(listing));
  h.flush_index();
  // And new messages, whose rows are staged whole.
  run(inbox->create_or_merge_email_async(whole_emails(41, 45)));
  inbox->signal_email_complete().connect([](const Folder::IdList&) { raise(SIGKILL); });
  run(inbox->create_or_merge_email_async(emails));
  FAIL() << "not killed";
}

TEST(StageKill, TheNextOpenIndexesWhatAKillLost) {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  self[len] = '\0';
  const std::string dir = Halcyra::Test::make_temp_subdir("killed");
  auto result = Halcyra::Test::run_command(
      {"env", "STAGE_KILL_DIR=" + dir, self, "--gtest_filter=StageKill.Killed"});
  ASSERT_EQ(result.exit_status, 128 + SIGKILL) << result.out << result.err;
  {
    auto raw = raw_open(dir + "/mirel.db", true);
    ASSERT_EQ(raw_int(raw.get(), "SELECT COUNT(*) FROM MessageTable"), 45);
    // The kill left 5 messages without a row and 25 rows behind their message.
    EXPECT_EQ(raw_int(raw.get(), "SELECT COUNT(*) FROM MessageSearchTable"), 40);
    EXPECT_EQ(raw_int(raw.get(), BODY_NOT_INDEXED), 25);
  }
  Halcyra::set_time_scale(0.0);
  StoreHarness after(dir);
  run(after.account->wait_for_search_population());
  Halcyra::set_time_scale(1.0);
  EXPECT_EQ(after.count("SELECT COUNT(*) FROM MessageTable WHERE id NOT IN (SELECT docid FROM "
                        "MessageSearchTable)"),
            0);
  EXPECT_EQ(after.count(BODY_NOT_INDEXED), 0);
  // Found by their bodies: the 25 stored whole before the kill and the 5 new ones.
  EXPECT_EQ(after.count("SELECT COUNT(*) FROM MessageSearchTable WHERE body MATCH 'text'"), 30);
}

}  // namespace
}  // namespace Mirel::ImapDB
