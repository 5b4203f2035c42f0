// A first sync killed part way: the rows listed but not yet completed (no envelope, body or search
// text) are completed at the next start, though the folder's row count already matches the server's
// and its newest rows are complete.
//
// The parent runs Dovecot and runs this program again as a child (the disabled cases below): the first
// child synchronizes the account from nothing and is killed at the given prefetch step, the second
// starts again and runs until every row of every folder is complete.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "common/printf.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/tests/crash-test-support.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

constexpr int PER_FOLDER = 120;
const char* const MAILBOXES[] = {"INBOX", "Archive"};

// The account with its synchronizer, paced without pauses, over the whole download period.
struct Syncing {
  std::shared_ptr<AccountInformation> info = child_information();
  std::shared_ptr<OtherAccount> account = make_account<OtherAccount>(info);
  std::shared_ptr<AccountSynchronizer> synchronizer = AccountSynchronizer::create(account);
  Halcyra::Connections connections;

  Syncing() {
    info->set_prefetch_period_days(-1);
    synchronizer->set_queue_delay_msec(0);
    synchronizer->set_retry_delay_msec(100);
    synchronizer->set_step_pause_msec(0);
    connections += account->signal_folders_available_unavailable().connect(
        [](const std::optional<Account::FolderList>& available, const std::optional<Account::FolderList>&) {
          if (!available) return;
          for (auto& folder : *available)
            if (auto minimal = std::dynamic_pointer_cast<MinimalFolder>(folder)) {
              minimal->get_email_prefetcher()->set_pause_ms(0);
              minimal->get_local_folder()->set_chunk_pause_ms(0);
            }
        });
  }
  int64_t count(const std::string& sql) { return store_value(info, sql); }
};

// Dies at the JOURNAL_KILL_COUNT-th prefetch of a chunk of bodies.
TEST(FirstSyncChild, DISABLED_SyncUntilKilled) {
  Syncing s;
  kill_at_log_line("do_prefetch_email_async:", std::atoi(env("JOURNAL_KILL_COUNT")));
  open_and_refresh(*s.account);
  EXPECT_TRUE(run_until([] { return false; }, 120000));
  ADD_FAILURE() << "the sync ended before the kill";
}

// Runs until every stored row is complete and the synchronizer has nothing left to do.
TEST(FirstSyncChild, DISABLED_StartAgain) {
  Syncing s;
  open_and_refresh(*s.account);
  const int64_t expected = PER_FOLDER * int64_t(std::size(MAILBOXES));
  EXPECT_TRUE(run_until(
      [&] {
        return s.synchronizer->is_idle() && s.count("SELECT COUNT(*) FROM MessageTable") == expected &&
               s.count("SELECT COUNT(*) FROM MessageTable WHERE fields = 1023") == expected &&
               s.count("SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL") == expected;
      },
      120000));
  run(s.synchronizer->stop_async());
  run(s.account->close_async());
}

struct FirstSyncWorld : CrashWorld {
  FirstSyncWorld() : CrashWorld("FirstSyncChild", {}) {}
};

// The step of the first sync at which it is killed: early in the inbox's bodies (its newest rows
// complete), late in them, and early in the second folder's (the inbox done).
class FirstSyncCrash : public ::testing::TestWithParam<int> {};

TEST_P(FirstSyncCrash, TheNextStartCompletesEveryRowOfEveryFolder) {
  FirstSyncWorld w;
  for (size_t m = 0; m < std::size(MAILBOXES); ++m)
    for (int k = 0; k < PER_FOLDER; ++k)
      // Within the newest month, so the first listing stores every row before any body comes; each
      // message its own (equal ones in two folders would be one row).
      put_message(w.server, MAILBOXES[m], Halcyra::format("m%03d", k), int64_t(PER_FOLDER - k) * 600, true,
                  message_text(int(m) * PER_FOLDER + k + 1) + std::string(size_t(k % 7) * 900, 'y') + "\r\n");
  EXPECT_EQ(w.run_child("SyncUntilKilled", GetParam()), 128 + SIGKILL);
  const auto incomplete = w.stored("SELECT COUNT(*) FROM MessageTable WHERE fields <> 1023");
  ASSERT_EQ(incomplete.size(), 1u);
  EXPECT_NE(incomplete.front(), "0") << "the kill came after the sync had completed every row";

  EXPECT_EQ(w.run_child("StartAgain"), 0);
  for (const char* mailbox : MAILBOXES) {
    SCOPED_TRACE(mailbox);
    std::vector<std::string> on_server;
    for (auto uid : w.server.uids(mailbox)) on_server.push_back(std::to_string(uid));
    EXPECT_EQ(w.stored_uids(mailbox), on_server);
  }
  EXPECT_EQ(w.stored("SELECT COUNT(*) FROM MessageTable WHERE fields <> 1023"), std::vector<std::string>{"0"});
  // Every row has its search text.
  EXPECT_EQ(w.stored("SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL"),
            std::vector<std::string>{std::to_string(PER_FOLDER * std::size(MAILBOXES))});
}

INSTANTIATE_TEST_SUITE_P(EachStep, FirstSyncCrash, ::testing::Values(2, 9, 14));

}  // namespace
}  // namespace Mirel::ImapEngine::Test
