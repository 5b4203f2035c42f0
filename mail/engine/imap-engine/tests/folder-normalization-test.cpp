// What changed on the server while a folder was closed reaches its local store at the next open,
// against Dovecot.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

struct NormalizationTest : ServerFolderTest {
  int message_rows() {
    auto path = account->get_local()->get_db()->get_path();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MessageTable", -1, &stmt, nullptr);
    int rows = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }
  static void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
};

TEST_F(NormalizationTest, AppendsAndExpungesWhileClosedAreReconciledAtTheNextOpen) {
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 5; ++n) uids.push_back(server.deliver("INBOX", message_text(n)));
  auto inbox = open("INBOX");
  store_all(inbox);
  close(inbox);
  for (int n = 6; n <= 8; ++n) server.deliver("INBOX", message_text(n));
  server.expunge("INBOX", uids[1]);

  events.clear();
  inbox = open("INBOX");
  EXPECT_EQ(kinds(), "removed appended locally-appended count");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].size, 1);
  EXPECT_EQ(events[1].size, 3);
  EXPECT_EQ(events[3].count, 7);
  EXPECT_EQ(events[3].reason, unsigned(FolderCountChangeReason::REMOVED | FolderCountChangeReason::APPENDED));
  EXPECT_EQ(local_count(inbox), 7);
  EXPECT_EQ(message_rows(), 8);  // the expunged message's row stays for other folders; it has no place here
  close(inbox);

  // Nothing changed since: no listing, no signal.
  events.clear();
  auto before = sent("uid fetch").size();
  inbox = open("INBOX");
  EXPECT_TRUE(events.empty()) << kinds();
  EXPECT_EQ(sent("uid fetch").size(), before);
  close(inbox);
}

TEST_F(NormalizationTest, RecreatedMailboxDetachesEverythingAndReassociatesTheRows) {
  server.create_mailbox("Work");
  for (int n = 1; n <= 4; ++n) server.deliver("Work", message_text(n));
  auto work = open("Work");
  store_all(work);
  close(work);
  ASSERT_EQ(message_rows(), 4);

  // The same files in a mailbox made anew: new UIDs under a new UIDVALIDITY, the same dates and sizes.
  auto saved = server.dir() + "/saved";
  auto box = server.maildir() + "/.Work";
  shell("mkdir -p " + saved + " && cp -p " + box + "/cur/* " + saved + "/ 2>/dev/null || cp -p " + box +
        "/new/* " + saved + "/");
  server.delete_mailbox("Work");
  server.create_mailbox("Work");
  shell("cp -p " + saved + "/* " + box + "/cur/ && chown -R --reference=" + box + " " + box + "/cur");
  ASSERT_EQ(server.uids("Work").size(), 4u);

  events.clear();
  work = open("Work");
  EXPECT_EQ(kinds(), "removed count");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].size, 4);
  EXPECT_EQ(events[1].count, 0);
  EXPECT_EQ(events[1].reason, unsigned(FolderCountChangeReason::REMOVED));
  EXPECT_EQ(local_count(work), 0);

  // Fetched again, the messages find their old rows.
  store_all(work);
  EXPECT_EQ(local_count(work), 4);
  EXPECT_EQ(message_rows(), 4);
  close(work);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
