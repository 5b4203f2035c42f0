// A whole account synchronized into an empty store in the background: four folders of 500 messages
// each, spread over two years, with attachments and unseen mail, downloaded completely (every field of
// every message) with the download period unlimited; then the store is compared with the server and
// its search index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/printf.h"
#include "mail/engine/imap-engine/tests/sync-test-support.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"

namespace Mirel::ImapEngine::Test {
namespace {

constexpr int PER_FOLDER = 500;
constexpr int64_t TWO_YEARS_SEC = 730LL * 24 * 3600;
const std::vector<std::string> MAILBOXES = {"INBOX", "Sent", "Junk", "Projects/2024"};

// One in ten carries an attachment, one in five is unseen.
bool has_attachment(int k) { return k % 10 == 3; }
bool is_unseen(int k) { return k % 5 == 1; }
size_t attachment_bytes(int k) { return 700 + size_t(k) * 13; }

// Message `k` (0 the oldest) of `mailbox`, received `age_sec` ago.
std::string milestone_message(const std::string& mailbox, int k, int64_t age_sec) {
  auto date =
      Glib::DateTime::create_now_utc().add_seconds(-double(age_sec)).format("%a, %d %b %Y %H:%M:%S +0000");
  std::string head = Halcyra::format(
      "From: Sender %d <sender%d@example.com>\r\nTo: tester@example.com\r\nSubject: %s message %d\r\n"
      "Date: %s\r\nMessage-ID: <%s.%d@example.com>\r\nMIME-Version: 1.0\r\n",
      k % 37, k % 37, mailbox.c_str(), k, date.c_str(), mailbox.c_str(), k);
  std::string text = Halcyra::format("Message %d of %s.\r\n", k, mailbox.c_str()) +
                     std::string(size_t(200 + (k * 31) % 1500), 'a' + char(k % 26)) + "\r\n";
  if (!has_attachment(k)) return head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + text;
  std::string bytes;
  for (size_t i = 0; i < attachment_bytes(k); ++i) bytes += char((i * 7 + size_t(k)) & 0xff);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string b64 = encoded;
  g_free(encoded);
  std::string wrapped;
  for (size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\r\n";
  return head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" +
         "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + text + "--b\r\n" +
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n" +
         Halcyra::format("Content-Disposition: attachment; filename=\"part-%d.bin\"\r\n\r\n", k) + wrapped +
         "--b--\r\n";
}

// The number after `key=` in doveadm's status output.
int64_t status_value(const std::string& status, const std::string& key) {
  auto at = status.find(key + "=");
  return at == std::string::npos ? -1 : std::stoll(status.substr(at + key.size() + 1));
}

struct MilestoneTest : SyncTest {
  // Per folder path, the UIDs of each completion report in turn.
  std::map<std::string, std::vector<std::vector<int64_t>>> completed;

  void SetUp() override {
    SyncTest::SetUp();
    connections += account->signal_email_locally_complete().connect(
        [this](const std::shared_ptr<Folder>& folder, const Folder::IdList& ids) {
          std::vector<int64_t> uids;
          for (auto& id : ids)
            if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id);
                local && local->get_uid())
              uids.push_back(local->get_uid()->get_value());
          completed[folder->get_path()->to_string()].push_back(uids);
        });
  }
};

TEST_F(MilestoneTest, AFreshAccountIsSynchronizedWholeInboxFirstAndNewestFirst) {
  for (size_t m = 0; m < MAILBOXES.size(); ++m) {
    auto& mailbox = MAILBOXES[m];
    if (mailbox != "INBOX") server.create_mailbox(mailbox);
    for (int k = 0; k < PER_FOLDER; ++k) {
      // Apart by a minute per folder: the store takes messages of one date and size for copies of one.
      int64_t age = (PER_FOLDER - 1 - k) * (TWO_YEARS_SEC / PER_FOLDER) + 3600 + int64_t(m) * 60;
      put_message(server, mailbox, Halcyra::format("k%04d", k), age, !is_unseen(k),
                  milestone_message(mailbox, k, age));
    }
    ASSERT_EQ(server.uids(mailbox).size(), size_t(PER_FOLDER)) << mailbox;
  }
  const int64_t total = int64_t(MAILBOXES.size()) * PER_FOLDER;

  info->set_prefetch_period_days(-1);
  open_and_refresh(*account);
  wait_synced(total, 120000);
  EXPECT_EQ(store_value(info, "SELECT COUNT(*) FROM MessageTable WHERE fields <> 1023"), 0);
  // Every message is in the search index, its body too, once the rows staged last are written.
  EXPECT_TRUE(Halcyra::Test::run_until(
      [&] { return store_value(info, "SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL") == total; },
      20000));

  // Inbox first; within a folder the newest bodies first.
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front(), "INBOX");
  for (auto& mailbox : MAILBOXES) {
    SCOPED_TRACE(mailbox);
    auto& reports = completed[mailbox];
    ASSERT_FALSE(reports.empty());
    // The first report holds the newest message, and the newest hundred are all complete before any
    // of the oldest hundred. (One fetch of several is stored oldest first, so a finer order is not kept.)
    auto uids_now = server.uids(mailbox);
    EXPECT_EQ(*std::max_element(reports.front().begin(), reports.front().end()), int64_t(uids_now.back()));
    std::vector<int64_t> order;
    for (auto& uids : reports) order.insert(order.end(), uids.begin(), uids.end());
    ASSERT_EQ(order.size(), size_t(PER_FOLDER));
    auto position = [&](int64_t uid) { return std::find(order.begin(), order.end(), uid) - order.begin(); };
    long last_new = 0, first_old = long(order.size());
    for (int i = 0; i < 100; ++i) {
      last_new = std::max(last_new, long(position(uids_now[uids_now.size() - 1 - i])));
      first_old = std::min(first_old, long(position(uids_now[i])));
    }
    EXPECT_LT(last_new, first_old);
  }

  for (auto& mailbox : MAILBOXES) {
    SCOPED_TRACE(mailbox);
    auto status = server.doveadm(
        {"mailbox", "status", "-u", server.user(), "messages uidvalidity uidnext unseen", mailbox});
    auto name = mailbox.substr(mailbox.rfind('/') + 1);
    auto folder_where = " FROM FolderTable WHERE name = '" + name + "'";
    auto folder_id = store_value(info, "SELECT id" + folder_where);
    EXPECT_EQ(
        store_value(info, Halcyra::format("SELECT COUNT(*) FROM MessageLocationTable WHERE folder_id = %lld",
                                          static_cast<long long>(folder_id))),
        status_value(status, "messages"));
    std::vector<std::string> server_uids;
    for (auto uid : server.uids(mailbox)) server_uids.push_back(std::to_string(uid));
    EXPECT_EQ(
        store_rows(info, Halcyra::format("SELECT ordering FROM MessageLocationTable WHERE folder_id = %lld "
                                         "ORDER BY ordering",
                                         static_cast<long long>(folder_id))),
        server_uids);
    EXPECT_EQ(store_value(info, "SELECT uid_validity" + folder_where), status_value(status, "uidvalidity"));
    EXPECT_EQ(store_value(info, "SELECT uid_next" + folder_where), status_value(status, "uidnext"));
    if (mailbox == "INBOX") {
      EXPECT_EQ(store_value(info, "SELECT unread_count" + folder_where), status_value(status, "unseen"));
    }
  }

  // One file per attachment row, of the size recorded.
  auto attachments =
      store_rows(info, "SELECT message_id, id, filename, filesize FROM MessageAttachmentTable");
  EXPECT_EQ(attachments.size(), MAILBOXES.size() * PER_FOLDER / 10);
  const auto dir = std::filesystem::path(info->get_settings_dir()->get_path()) / "attachments";
  size_t files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, attachments.size());
  for (auto& row : attachments) {
    auto a = row.find('|'), b = row.find('|', a + 1), c = row.rfind('|');
    auto file = dir / row.substr(0, a) / row.substr(a + 1, b - a - 1) / row.substr(b + 1, c - b - 1);
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(std::to_string(std::filesystem::file_size(file)), row.substr(c + 1)) << file;
  }
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
