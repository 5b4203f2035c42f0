// The email prefetcher: how emails are grouped into chunks by size, and, against Dovecot, an open
// folder's incomplete emails fetched whole, including a row that lost its properties.
#include "mail/engine/imap-engine/email-prefetcher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

TEST(EmailPrefetcherTest, ChunksCloseOnceTheyPassTheLimitAndBigEmailsTravelAlone) {
  using Chunks = std::vector<std::vector<size_t>>;
  struct Case {
    std::vector<int64_t> sizes;
    Chunks chunks;
  };
  for (auto& c : std::vector<Case>{
           {{10000, 40000, 10000}, {{0}, {1}, {2}}},
           {{20000, 20000}, {{0, 1}}},
           {{32767, 1}, {{0, 1}}},
           {{32767, 1, 5}, {{0, 1}, {2}}},
           {{40000}, {{0}}},
           {{40000, 40000, 1, 1}, {{0}, {1}, {2, 3}}},
           {{0, 0, 0}, {{0, 1, 2}}},
           {{}, {}},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.sizes));
    EXPECT_EQ(EmailPrefetcher::plan_chunks(c.sizes), c.chunks);
  }
}

// Each stored message's field groups.
std::vector<int> stored_fields(const std::shared_ptr<AccountInformation>& info,
                               const char* extra_sql = nullptr) {
  auto file = info->get_settings_dir()->get_child("mirel.db")->get_path();
  sqlite3* db = nullptr;
  std::vector<int> fields;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  if (extra_sql) {
    EXPECT_EQ(sqlite3_exec(db, extra_sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT fields FROM MessageTable ORDER BY id", -1, &stmt, nullptr),
            SQLITE_OK);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) fields.push_back(sqlite3_column_int(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return fields;
}

struct PrefetchTest : ServerFolderTest {
  PrefetchTest() { prefetch_start_delay_sec = 1; }
};

TEST_F(PrefetchTest, AnOpenFolderHasItsIncompleteEmailsFetchedWhole) {
  for (int n = 1; n <= 5; ++n) server.deliver("INBOX", message_text(n));
  auto inbox = open("INBOX");
  store_all(inbox);
  close(inbox);
  // A row without its properties, as an upgrade can leave one, is fetched again too.
  auto before = stored_fields(
      info, "UPDATE MessageTable SET fields = fields & ~128 WHERE id = (SELECT MIN(id) FROM MessageTable)");
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(before[0] & 128, 0);
  for (int f : before) EXPECT_NE(f, 1023);

  auto& prefetcher = inbox->get_email_prefetcher();
  bool finished = false;
  Halcyra::ScopedConnection done{prefetcher->get_active_sem()->signal_count_changed().connect([&](int count) {
    if (count == 0 && Halcyra::Test::LogCapture::contains("finished do_prefetch_batch_async"))
      finished = true;
  })};
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return finished; }, 60000));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("scheduling 5 emails for prefetching"));
  EXPECT_EQ(stored_fields(info), std::vector<int>(5, 1023));

  // Closed, the folder stops the prefetcher's work; the count is back at zero.
  close(inbox);
  EXPECT_EQ(prefetcher->get_active_sem()->get_count(), 0);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
