// The generic account's folder refresh against Dovecot: server folders made and deleted between
// refreshes reach the local store's folder rows and the account's signals, and the special folders
// are found by name (case aside) or created, and remembered in the account's key file; a burst of
// email changes gives one unseen-count refresh a moment after its last change.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "common/connections.h"
#include "common/printf.h"
#include "mail/engine/api/engine-error.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap-engine/tests/account-test-support.h"
#include "tests/support/log-capture.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

// Rows of a query on the account's database file, columns joined by "|".
std::vector<std::string> query(const std::shared_ptr<AccountInformation>& info, const std::string& sql) {
  auto file = info->get_settings_dir()->get_child("mirel.db")->get_path();
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      auto text = sqlite3_column_text(stmt, i);
      row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Each folder row as "name<parent's name", or "name<" at the top level.
std::vector<std::string> folder_rows(const std::shared_ptr<AccountInformation>& info) {
  auto rows = query(info,
                    "SELECT f.name || '<' || IFNULL(p.name, '') FROM FolderTable f "
                    "LEFT JOIN FolderTable p ON f.parent_id = p.id ORDER BY f.name");
  return rows;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

struct RefreshTest : ::testing::Test {
  explicit RefreshTest(Halcyra::Test::DovecotFixture::Options options = {}) : server(std::move(options)) {}
  Halcyra::Test::DovecotFixture server;
  std::shared_ptr<AccountInformation> info =
      account_information(server.imap_port(), server.user(), server.password());
  std::shared_ptr<OtherAccount> account = make_account<OtherAccount>(info);
  int refreshes = 0;
  std::vector<std::string> added_removed;
  Halcyra::Connections connections;

  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    connections += account->signal_folder_refresh_completed().connect([this] { ++refreshes; });
    connections += account->signal_folders_added_removed().connect(
        [this](const std::optional<Account::FolderList>& added,
               const std::optional<Account::FolderList>& removed) {
          for (auto& f : added.value_or(Account::FolderList{}))
            added_removed.push_back("+" + f->get_path()->to_string());
          for (auto& f : removed.value_or(Account::FolderList{}))
            added_removed.push_back("-" + f->get_path()->to_string());
        });
  }
  void TearDown() override {
    if (account->is_open()) run(account->close_async());
  }
  // Waits for the refresh after the ones seen so far.
  void next_refresh() {
    int target = refreshes + 1;
    ASSERT_TRUE(run_until([&] { return refreshes >= target; }, 60000));
  }
};

TEST_F(RefreshTest, ServerFoldersMadeAndDeletedReachTheStoreAtTheNextRefresh) {
  account->set_folder_refresh_interval_msec(50);
  run(account->open_async());
  next_refresh();
  auto first = folder_rows(info);
  for (const char* row : {"INBOX<", "Drafts<", "Sent<", "Junk<", "Trash<", "Archive<"})
    EXPECT_TRUE(has(first, row)) << row;
  EXPECT_FALSE(has(first, "Projects<"));
  added_removed.clear();

  server.create_mailbox("Projects/2025");
  next_refresh();
  next_refresh();  // the first may have listed the server before the mailbox was there
  auto rows = folder_rows(info);
  EXPECT_TRUE(has(rows, "Projects<"));
  EXPECT_TRUE(has(rows, "2025<Projects"));
  EXPECT_EQ(added_removed, (std::vector<std::string>{"+Projects", "+Projects/2025"}));
  auto deep = account->list_matching_folders(path("Projects"));
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0]->get_path()->to_string(), "Projects/2025");
  // The folder's object is the one its row gave, and a refresh that finds nothing new keeps it.
  next_refresh();
  EXPECT_EQ(account->list_matching_folders(path("Projects")), deep);
  added_removed.clear();

  server.delete_mailbox("Projects/2025");
  next_refresh();
  next_refresh();
  rows = folder_rows(info);
  EXPECT_FALSE(has(rows, "Projects<"));
  EXPECT_FALSE(has(rows, "2025<Projects"));
  EXPECT_TRUE(has(rows, "INBOX<"));
  EXPECT_EQ(added_removed, (std::vector<std::string>{"-Projects", "-Projects/2025"}));
  EXPECT_TRUE(account->list_matching_folders(path("Projects")).empty());

  // Made again, the folder gets a new object over its new row.
  added_removed.clear();
  server.create_mailbox("Projects/2025");
  ASSERT_TRUE(run_until([&] { return added_removed.size() >= 2; }, 60000));
  auto again = account->list_matching_folders(path("Projects"));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], deep[0]);
  EXPECT_TRUE(has(folder_rows(info), "2025<Projects"));
}

// A folder named with LIST wildcards gets one row, and only its own children under it.
TEST_F(RefreshTest, FoldersNamedWithWildcardsGetOneRowEach) {
  for (const char* name : {"a%b/x", "aXb/y", "a*b/z"}) server.create_mailbox(name);
  account->set_folder_refresh_interval_msec(50);
  run(account->open_async());
  next_refresh();
  next_refresh();
  auto rows = folder_rows(info);
  std::vector<std::string> wild;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(wild),
               [](const std::string& row) { return row.find('<') == 1 || row.rfind("a", 0) == 0; });
  EXPECT_EQ(wild, (std::vector<std::string>{"a%b<", "a*b<", "aXb<", "x<a%b", "y<aXb", "z<a*b"}));
}

// An account whose server has none of the special folders: Dovecot is told not to make them.
Halcyra::Test::DovecotFixture::Options without_special_folders() {
  Halcyra::Test::DovecotFixture::Options o;
  o.extra_config.push_back("namespace inbox {");
  for (const char* name : {"Drafts", "Sent", "Junk", "Trash", "Archive"})
    o.extra_config.push_back(std::string("  mailbox ") + name + " {\n    auto = no\n  }");
  o.extra_config.push_back("}");
  return o;
}

struct EmptyAccountTest : RefreshTest {
  EmptyAccountTest() : RefreshTest(without_special_folders()) {}
};

std::string key_file_text(const std::shared_ptr<AccountInformation>& info) {
  std::ifstream in(info->get_settings_dir()->get_child("mirel.ini")->get_path());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(EmptyAccountTest, SpecialFoldersAreFoundByNameOrCreatedAndRemembered) {
  // Named like candidates but for case, or below INBOX: those are the ones to use.
  server.create_mailbox("junk mail");
  server.create_mailbox("INBOX/Rubbish");
  auto before = server.doveadm({"mailbox", "list", "-u", server.user()});
  ASSERT_EQ(before.find("Drafts"), std::string::npos) << before;

  auto closed = error_of(account->get_required_special_folder_async(SpecialFolderType::INBOX));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(is_engine_error(*closed, EngineError::INVALID_ARGUMENT)) << closed->what();

  run(account->open_async());
  next_refresh();
  auto list = server.doveadm({"mailbox", "list", "-u", server.user()});
  for (const char* name : {"Drafts\n", "Sent\n", "Archive\n"})
    EXPECT_NE(list.find(name), std::string::npos) << list;
  // Nothing was made beside the user's own folders.
  EXPECT_EQ(list.find("Junk\n"), std::string::npos) << list;
  EXPECT_EQ(list.find("Trash\n"), std::string::npos) << list;

  struct Expect {
    SpecialFolderType type;
    const char* path;
    const char* key;
  };
  auto text = key_file_text(info);
  for (auto e : {Expect{SpecialFolderType::DRAFTS, "Drafts", "drafts_folder=Drafts;"},
                 Expect{SpecialFolderType::SENT, "Sent", "sent_mail_folder=Sent;"},
                 Expect{SpecialFolderType::SPAM, "junk mail", "spam_folder=junk mail;"},
                 Expect{SpecialFolderType::TRASH, "INBOX/Rubbish", "trash_folder=INBOX;Rubbish;"},
                 Expect{SpecialFolderType::ARCHIVE, "Archive", "archive_folder=Archive;"}}) {
    SCOPED_TRACE(e.path);
    auto folder = account->get_special_folder(e.type);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->get_path()->to_string(), e.path);
    EXPECT_EQ(info->get_special_folder_path(e.type)->to_string(), e.path);
    EXPECT_NE(text.find(e.key), std::string::npos) << text;
    EXPECT_EQ(run(account->get_required_special_folder_async(e.type)), folder);
  }
  auto rows = folder_rows(info);
  for (const char* row : {"Drafts<", "Sent<", "junk mail<", "Rubbish<INBOX", "Archive<"})
    EXPECT_TRUE(has(rows, row)) << row;

  // A later run uses what was remembered, also when the folder has to be made again.
  run(account->close_async());
  server.delete_mailbox("Sent");
  auto later_info = AccountInformation::create_from_file(info->get_settings_dir());
  ASSERT_TRUE(later_info->get_special_folder_path(SpecialFolderType::SENT));
  later_info->set_default_imap_server_host(std::string("127.0.0.1"));
  later_info->set_default_imap_server_port(server.imap_port());
  later_info->set_default_imap_server_ssl(false);
  later_info->set_default_imap_server_starttls(false);
  later_info->set_imap_credentials(Credentials::create(server.user(), server.password()));
  auto later = make_account<OtherAccount>(later_info);
  run(later->open_async());
  auto sent = run(later->get_required_special_folder_async(SpecialFolderType::SENT));
  EXPECT_EQ(sent->get_path()->to_string(), "Sent");
  EXPECT_EQ(sent->get_special_folder_type(), SpecialFolderType::SENT);
  EXPECT_NE(server.doveadm({"mailbox", "list", "-u", server.user()}).find("Sent\n"), std::string::npos);
  run(later->close_async());
}

int unseen_refreshes() {
  int n = 0;
  for (auto& line : Halcyra::Test::LogCapture::lines())
    if (line.message.find("Refreshing unseen counts for") != std::string::npos) ++n;
  return n;
}

TEST_F(RefreshTest, ABurstOfChangesGivesOneUnseenRefreshAfterItsLastChange) {
  run(account->open_async());
  next_refresh();
  auto inbox = run(account->fetch_folder_async(path("INBOX")));
  auto unread = [&] { return query(info, "SELECT unread_count FROM FolderTable WHERE name='INBOX'"); };
  for (int i = 0; i < 3; ++i) server.deliver("INBOX", Halcyra::format("Subject: %d\r\n\r\nbody\r\n", i));
  server.deliver("INBOX", "Subject: read\r\n\r\nbody\r\n", {"\\Seen"});
  ASSERT_EQ(unread(), (std::vector<std::string>{"0"}));

  auto burst = [&] {
    for (int i = 0; i < 10; ++i) inbox->signal_email_flags_changed().emit(Folder::FlagMap{});
    return std::chrono::steady_clock::now();
  };
  auto last_change = burst();
  ASSERT_TRUE(run_until([&] { return unread() == std::vector<std::string>{"3"}; }, 30000));
  auto waited = std::chrono::steady_clock::now() - last_change;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(unseen_refreshes(), 1);

  // The next burst gives the next refresh, so the first gave exactly one.
  server.deliver("INBOX", "Subject: more\r\n\r\nbody\r\n");
  burst();
  ASSERT_TRUE(run_until([&] { return unread() == std::vector<std::string>{"4"}; }, 30000));
  EXPECT_EQ(unseen_refreshes(), 2);
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
