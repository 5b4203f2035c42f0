#pragma once
// An account on the Dovecot fixture with its background synchronizer, paced to run without pauses,
// the order in which its folders were opened with the server, and helpers to read the local store and
// to put mail of a given age straight into the server's Maildir.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/connections.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/email-prefetcher.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {

// One value of a query on the account's store (-1 when it fails).
inline int64_t store_value(const std::shared_ptr<AccountInformation>& info, const std::string& sql) {
  auto file = info->get_settings_dir()->get_child("mirel.db")->get_path();
  sqlite3* db = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      value = sqlite3_column_int64(stmt, 0);
    else
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

// Every row of a query, its columns joined by '|'.
inline std::vector<std::string> store_rows(const std::shared_ptr<AccountInformation>& info,
                                           const std::string& sql) {
  auto file = info->get_settings_dir()->get_child("mirel.db")->get_path();
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          auto text = sqlite3_column_text(stmt, i);
          row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
      }
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// Writes `text` as a message of `mailbox` (Maildir++ under the fixture's user) received `age_sec`
// seconds ago: the server takes a Maildir file's time as the message's INTERNALDATE. `name` makes the
// file name unique and orders the messages (the server gives UIDs in file name order at its first look).
inline void put_message(const Halcyra::Test::DovecotFixture& server, const std::string& mailbox,
                        const std::string& name, int64_t age_sec, bool seen, const std::string& text) {
  namespace fs = std::filesystem;
  struct stat owner {};
  const fs::path home = fs::path(server.dir()) / "home" / server.user();
  ASSERT_EQ(stat(home.c_str(), &owner), 0);
  auto own = [&](const fs::path& path) {
    ASSERT_EQ(chown(path.c_str(), owner.st_uid, owner.st_gid), 0) << path;
  };
  fs::path dir = server.maildir();
  if (mailbox != "INBOX") {
    std::string sub = "." + mailbox;
    for (auto& c : sub)
      if (c == '/') c = '.';
    dir /= sub;
  }
  for (auto& folder : {fs::path(server.maildir()), dir, dir / "cur", dir / "new", dir / "tmp"}) {
    if (!fs::exists(folder)) {
      fs::create_directories(folder);
      own(folder);
    }
  }
  const int64_t when = int64_t(time(nullptr)) - age_sec;
  const fs::path file = dir / "cur" / (std::to_string(when) + "." + name + ".sync:2," + (seen ? "S" : ""));
  std::ofstream(file, std::ios::binary) << text;
  own(file);
  struct utimbuf times {
    time_t(when), time_t(when)
  };
  ASSERT_EQ(utime(file.c_str(), &times), 0);
}

struct SyncTest : ::testing::Test {
  Halcyra::Test::DovecotFixture server;
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  std::shared_ptr<OtherAccount> account = make_account<OtherAccount>(info);
  std::shared_ptr<AccountSynchronizer> synchronizer;
  // The paths of the folders as they opened with the server, in order.
  std::vector<std::string> opened;
  Halcyra::Connections connections;
  std::vector<std::unique_ptr<Halcyra::Connections>> folder_connections;

  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    synchronizer = AccountSynchronizer::create(account);
    synchronizer->set_queue_delay_msec(0);
    synchronizer->set_retry_delay_msec(100);
    synchronizer->set_step_pause_msec(0);
    connections += account->signal_folders_available_unavailable().connect(
        [this](const std::optional<Account::FolderList>& available,
               const std::optional<Account::FolderList>&) {
          if (!available) return;
          for (auto& folder : *available) follow(folder);
        });
  }
  void TearDown() override {
    run(synchronizer->stop_async());
    if (account->is_open()) run(account->close_async());
    connections.clear();
    folder_connections.clear();
  }

  void follow(const std::shared_ptr<Folder>& folder) {
    auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
    if (!minimal) return;
    minimal->get_email_prefetcher()->set_pause_ms(0);
    minimal->get_local_folder()->set_chunk_pause_ms(0);
    auto c = std::make_unique<Halcyra::Connections>();
    std::string path = minimal->get_path()->to_string();
    *c += minimal->signal_opened().connect([this, path](FolderOpenState state, int) {
      if (state == FolderOpenState::BOTH) opened.push_back(path);
    });
    folder_connections.push_back(std::move(c));
  }

  // Until the synchronizer has nothing queued and no folder of the account is open.
  bool idle() const {
    if (!synchronizer->is_idle()) return false;
    for (auto& folder : account->list_folders())
      if (auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder);
          minimal && minimal->get_open_state() != FolderOpenState::CLOSED)
        return false;
    return true;
  }
  int64_t complete_rows() const {
    return store_value(info, "SELECT COUNT(*) FROM MessageTable WHERE fields = 1023");
  }
  int64_t rows() const { return store_value(info, "SELECT COUNT(*) FROM MessageTable"); }
  // Waits until every one of `count` stored emails is complete and the synchronizer is done.
  void wait_synced(int64_t count, unsigned timeout_ms = 60000) {
    bool done = Halcyra::Test::run_until(
        [&] { return idle() && rows() == count && complete_rows() == count; }, timeout_ms);
    ASSERT_TRUE(done) << "stored " << rows() << ", complete " << complete_rows() << " of " << count;
  }
  // The UIDs stored for `mailbox`, ascending.
  std::vector<std::string> stored_uids(const std::string& mailbox) const {
    return store_rows(
        info,
        "SELECT ordering FROM MessageLocationTable WHERE folder_id = (SELECT id FROM FolderTable "
        "WHERE name = '" +
            mailbox + "') ORDER BY ordering");
  }
};

}  // namespace Mirel::ImapEngine::Test
