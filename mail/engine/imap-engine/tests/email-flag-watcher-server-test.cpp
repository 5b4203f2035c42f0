// The flag watcher of a folder on Dovecot: a change another client makes on the server is reported;
// one made while the connection was down is read at the reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/imap-engine/email-flag-watcher.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/imap/transport/client-session-manager.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;
struct FlagWatcherServerTest : ServerFolderTest {};

TEST_F(FlagWatcherServerTest, ReportsAFlagSetOnTheServer) {
  uint32_t first = server.deliver("INBOX", message_text(1));
  server.deliver("INBOX", message_text(2));
  auto inbox = folder("INBOX");
  auto watcher = EmailFlagWatcher::create(inbox, 1);
  std::vector<Folder::FlagMap> reports;
  connections += watcher->signal_email_flags_changed().connect(
      [&](const Folder::FlagMap& changed) { reports.push_back(changed); });
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  // The server also pushes the change to the open folder, which would store it before the watcher
  // looks: held back here, so the watcher's own comparison is what finds it.
  inbox->get_replay_queue()->set_notification_hold_ms(3600000);
  auto emails = store_all(inbox);
  ASSERT_EQ(local_id(emails[0])->get_uid()->get_value(), first);
  server.add_flags("INBOX", first, {"\\Flagged"});
  ASSERT_TRUE(run_until([&] { return !reports.empty(); }));
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_EQ(reports[0].size(), 1u);
  EXPECT_TRUE(reports[0].begin()->first->equal_to(*emails[0]->get_id()));
  EXPECT_TRUE(reports[0].begin()->second->is_flagged());
  close(inbox);
}

// After a night away: flags the server changed between two runs reach the folder's unread count at the
// first open of the second run together, not one batch of the flag watch at a time over the seconds
// its walk through a large folder takes, and a count of the server's taken meanwhile stands.
TEST_F(FlagWatcherServerTest, FlagsChangedWhileClosedReachTheUnreadCountTogether) {
  namespace fs = std::filesystem;
  constexpr int kMessages = 600, kRead = 12;
  const fs::path fresh = fs::path(server.maildir()) / "new";
  fs::create_directories(fresh);
  for (int n = 1; n <= kMessages; ++n)
    std::ofstream(fresh / Halcyra::format("%d.M%dP1.night", 1780000000 + n, n), std::ios::binary) << message_text(n);
  auto inbox = open("INBOX");
  auto properties = inbox->get_properties();
  // Listed as a window fills its list: through the store, from the server.
  auto listed = run(inbox->list_email_by_id_async(nullptr, kMessages, EmailField::PROPERTIES | EmailField::FLAGS,
                                                  FolderListFlags::NONE));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), size_t(kMessages));
  ASSERT_TRUE(run_until([&] { return properties->get_email_unread() == kMessages; }, 30000))
      << properties->get_email_unread();
  close(inbox);
  run(account->close_async());
  // Read elsewhere, spread over the folder: one in each batch the flag watch asks for.
  const auto uids = server.uids("INBOX");
  std::string read;
  for (int k = 0; k < kRead; ++k)
    read += (k ? "," : "") + std::to_string(uids[size_t(k * kMessages / kRead + 7)]);
  server.doveadm({"flags", "add", "-u", server.user(), "\\Seen", "mailbox", "INBOX", "uid", read});
  // The next run, over the same store: what a count beside the folder shows from its start, each
  // value it moves to.
  account = make_account<OtherAccount>(info);
  std::vector<int> shown;
  connections += account->signal_folders_available_unavailable().connect(
      [&](const std::optional<Account::FolderList>& available, const std::optional<Account::FolderList>&) {
        for (const auto& f : available.value_or(Account::FolderList{}))
          if (f->get_path()->to_string() == path("INBOX")->to_string()) {
            auto p = f->get_properties();
            shown.push_back(p->get_email_unread());
            connections += p->signal_email_unread_changed().connect([&shown, p] {
              if (shown.back() != p->get_email_unread()) shown.push_back(p->get_email_unread());
            });
          }
      });
  open_and_refresh(*account);
  inbox = folder("INBOX");
  properties = inbox->get_properties();
  auto watcher = inbox->get_email_flag_watcher();
  const unsigned passes = watcher->get_passes();
  const uint64_t asked_at = account->get_flag_changes(inbox->get_path());
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  ASSERT_TRUE(run_until([&] { return properties->get_email_unread() == kMessages - kRead; }, 30000))
      << properties->get_email_unread();
  // A count the server gave while they were read, as the folder list's refresh at the start asks for
  // one, is taken: they are in it already, and were not done here.
  EXPECT_FALSE(account->is_server_unseen_stale(inbox, asked_at));
  // The flag watch's walk through the rest of the folder, and the server's count after it, change
  // nothing more.
  ASSERT_TRUE(run_until([&] { return watcher->get_passes() > passes; }, 30000));
  run_until([] { return false; }, 2 * account->get_unseen_update_delay_msec());
  EXPECT_EQ(properties->get_email_unread(), kMessages - kRead);
  std::string steps;
  for (int count : shown) steps += " " + std::to_string(count);
  // From the store's count to the server's.
  EXPECT_LE(shown.size(), 3u) << "the count went" << steps;
  close(inbox);
}

// The first open of each run reads the flags that changed since the store's were last in step, by the
// mod-sequence kept from the run before (CHANGEDSINCE), not every stored message's: in a large folder
// that answer was parsed and compared on the main loop at every start another client had touched the
// folder. What changed between the runs still arrives; a mod-sequence the server no longer knows (it
// went back) is not trusted, and nothing is asked when nothing changed.
TEST_F(FlagWatcherServerTest, ALaterRunAsksOnlyForTheFlagsChangedSinceTheStoreWasInStep) {
  namespace fs = std::filesystem;
  constexpr int kMessages = 300;
  const fs::path fresh = fs::path(server.maildir()) / "new";
  fs::create_directories(fresh);
  for (int n = 1; n <= kMessages; ++n)
    std::ofstream(fresh / Halcyra::format("%d.M%dP1.runs", 1780000000 + n, n), std::ios::binary) << message_text(n);
  auto inbox = open("INBOX");
  auto listed = run(inbox->list_email_by_id_async(nullptr, kMessages, EmailField::PROPERTIES | EmailField::FLAGS,
                                                  FolderListFlags::NONE));
  ASSERT_TRUE(listed && listed->size() == size_t(kMessages));
  close(inbox);
  run(account->close_async());
  const auto uids = server.uids("INBOX");

  // The open's reads of the flags in one run, as its sessions sent them: the whole stored range, or
  // what changed since a mod-sequence (the flag watch's batches are neither).
  const std::string whole = Halcyra::format("UID FETCH %u:%u ", uids.front(), uids.back());
  std::set<fs::path> seen_logs;
  const auto flag_reads_of_the_run = [&] {
    std::vector<std::string> reads;
    for (const auto& entry : fs::recursive_directory_iterator(server.rawlog_dir())) {
      if (!entry.is_regular_file() || entry.path().extension() != ".in" || !seen_logs.insert(entry.path()).second)
        continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::string upper = line;
        for (auto& c : upper) c = char(g_ascii_toupper(c));
        if (upper.find("FLAGS") != std::string::npos &&
            (upper.find("CHANGEDSINCE") != std::string::npos || upper.find(whole) != std::string::npos))
          reads.push_back(upper);
      }
    }
    return reads;
  };
  flag_reads_of_the_run();
  const auto next_run = [&](const std::function<void()>& meanwhile) {
    meanwhile();
    account = make_account<OtherAccount>(info);
    open_and_refresh(*account);
    inbox = folder("INBOX");
    run(inbox->open_async(FolderOpenFlags::NO_DELAY));
    run(inbox->wait_for_open_async());
    const int unread = inbox->get_properties()->get_email_unread();
    close(inbox);
    run(account->close_async());
    return std::pair(flag_reads_of_the_run(), unread);
  };
  const auto read_elsewhere = [&](std::initializer_list<size_t> at) {
    return [&, at] {
      std::string set;
      for (size_t i : at) set += (set.empty() ? "" : ",") + std::to_string(uids[i]);
      server.doveadm({"flags", "add", "-u", server.user(), "\\Seen", "mailbox", "INBOX", "uid", set});
    };
  };
  const auto changed_since = [](const std::vector<std::string>& reads) {
    return reads.size() == 1 && reads[0].find("CHANGEDSINCE") != std::string::npos;
  };

  auto [reads, unread] = next_run(read_elsewhere({3, 150, 299}));
  EXPECT_TRUE(changed_since(reads)) << ::testing::PrintToString(reads);
  EXPECT_EQ(unread, kMessages - 3);

  std::tie(reads, unread) = next_run([] {});
  EXPECT_TRUE(reads.empty()) << ::testing::PrintToString(reads);
  EXPECT_EQ(unread, kMessages - 3);

  std::tie(reads, unread) = next_run(read_elsewhere({10}));
  EXPECT_TRUE(changed_since(reads)) << ::testing::PrintToString(reads);
  EXPECT_EQ(unread, kMessages - 4);

  // A mod-sequence beyond the server's: its state was lost, every stored message's flags are read.
  std::tie(reads, unread) = next_run([&] {
    auto store = ImapDB::Account::create(info);
    run(store->open_async(info->get_settings_dir(), info->get_settings_dir()->get_child("schema")));
    store->get_db()->exec("UPDATE FolderTable SET highest_modseq = 9000000000000");
    run(store->close_async());
    read_elsewhere({20})();
  });
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].find("CHANGEDSINCE"), std::string::npos) << reads[0];
  EXPECT_EQ(unread, kMessages - 5);
}

// Adds `letter` to the Maildir flags of every message of INBOX, as another client would while the
// server is down.
void flag_in_maildir(const Halcyra::Test::DovecotFixture& server, char letter) {
  namespace fs = std::filesystem;
  for (const char* sub : {"cur", "new"}) {
    const fs::path dir = fs::path(server.maildir()) / sub;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      auto info = name.find(":2,");
      if (info == std::string::npos) name += ":2,";
      std::string flags = name.substr(name.find(":2,") + 3);
      if (flags.find(letter) != std::string::npos) continue;
      flags += letter;
      std::sort(flags.begin(), flags.end());
      name = name.substr(0, name.find(":2,") + 3) + flags;
      fs::rename(entry.path(), fs::path(server.maildir()) / "cur" / name);
    }
  }
}

// A flag set elsewhere while the server could not be reached is in the store within seconds of the
// reconnect, not at the next flag watch: with CONDSTORE the folder asks only for what changed since its
// last selection, else for the flags of every stored message.
class FlagsAtReconnectTest : public ::testing::TestWithParam<bool> {};

TEST_P(FlagsAtReconnectTest, AFlagSetWhileTheServerWasAwayIsStoredSoonAfterTheReconnect) {
  const bool condstore = GetParam();
  Halcyra::Test::LogCapture::install(true);
  auto options = rawlog_options();
  if (!condstore) options.hidden_capabilities = {"CONDSTORE", "QRESYNC"};
  Halcyra::Test::DovecotFixture server(options);
  uint32_t first = server.deliver("INBOX", message_text(1));
  server.deliver("INBOX", message_text(2));
  auto info = account_information(server.imap_port(), server.user(), server.password());
  auto account = make_account<OtherAccount>(info);
  account->get_remote()->get_session_manager()->set_max_retry_delay_sec(1);
  open_and_refresh(*account);
  auto inbox = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path("INBOX"))));
  inbox->get_email_prefetcher()->set_start_delay_sec(3600);
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  auto emails = ServerFolderTest::store_all(inbox);
  ASSERT_EQ(emails.size(), 2u);
  auto id = ServerFolderTest::local_id(emails[0]);
  ASSERT_EQ(id->get_uid()->get_value(), first);
  auto stored_flagged = [&] {
    auto listed = run(inbox->get_local_folder()->get_email_flags_async({id}));
    return listed && !listed->empty() && listed->begin()->second && listed->begin()->second->is_flagged();
  };
  ASSERT_FALSE(stored_flagged());

  server.stop();
  // The folder notices the loss and tries again, in vain, while the flag is set.
  ASSERT_TRUE(run_until([&] { return !inbox->get_remote_folder(); }, 30000));
  flag_in_maildir(server, 'F');
  server.start();
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_until(stored_flagged, 20000));
  EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(5));
  // Read once, by the way the server offers.
  std::string fetched;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server.rawlog_dir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".in") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      for (auto& c : line) c = char(g_ascii_toupper(c));
      if (line.find("UID FETCH") != std::string::npos && line.find("FLAGS") != std::string::npos) fetched += line + "\n";
    }
  }
  EXPECT_EQ(fetched.find("CHANGEDSINCE") != std::string::npos, condstore) << fetched;
  run(inbox->close_async());
  run(account->close_async());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCondstore, FlagsAtReconnectTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Condstore" : "UidFetchFlags");
                         });

}  // namespace
}  // namespace Mirel::ImapEngine::Test
