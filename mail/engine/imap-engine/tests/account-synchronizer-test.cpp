// The account synchronizer against Dovecot: which folders it opens and in what order, how far back it
// widens a folder's local copy for the account's download period, that it follows a change of that
// period, and that it goes on after the account closes and opens again.
#include "mail/engine/imap-engine/account-synchronizer.h"

#include <glibmm/datetime.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "common/printf.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/imap-engine/tests/sync-test-support.h"
#include "mail/engine/imap/api/imap-folder-properties.h"

namespace Mirel::ImapEngine::Test {
namespace {

constexpr int64_t DAY = 24 * 3600;

TEST(AccountSynchronizerEpochTest, APeriodBelowZeroReachesTheMaxEpochElseThatManyCalendarDays) {
  auto now = Glib::DateTime::create_local(2026, 3, 29, 12, 30, 0);
  auto max = AccountSynchronizer::max_epoch();
  EXPECT_EQ(max.get_year(), 2000);
  EXPECT_EQ(max.get_month(), 1);
  EXPECT_EQ(max.get_day_of_month(), 1);
  EXPECT_EQ(max.get_hour(), 0);
  EXPECT_EQ(max.get_utc_offset(), Glib::DateTime::create_local(2000, 1, 1, 0, 0, 0).get_utc_offset());
  EXPECT_EQ(AccountSynchronizer::epoch_for(-1, now).compare(max), 0);
  EXPECT_EQ(AccountSynchronizer::epoch_for(0, now).compare(now), 0);
  auto back = AccountSynchronizer::epoch_for(90, now);
  EXPECT_EQ(back.format("%F %H:%M").raw(), "2025-12-29 12:30");
}

// Inbox first, spam last, equal scores by path; folders without mail on either side are left alone.
TEST_F(SyncTest, FoldersAreTakenByScoreThenPathAndEmptyOnesAreNotOpened) {
  info->set_prefetch_period_days(-1);
  int n = 0;
  for (const char* mailbox : {"Junk", "Zeta", "Alpha", "Sent", "Trash", "INBOX"}) {
    if (std::string(mailbox) == "Zeta" || std::string(mailbox) == "Alpha") server.create_mailbox(mailbox);
    for (int i = 0; i < 2; ++i, ++n) server.deliver(mailbox, message_text(n + 1));
  }
  open_and_refresh(*account);
  wait_synced(n);
  EXPECT_EQ(opened, (std::vector<std::string>{"INBOX", "Trash", "Sent", "Alpha", "Zeta", "Junk"}));

  auto folders = account->list_folders();
  auto by_name = [&](const std::string& name) {
    for (auto& f : folders)
      if (f->get_path()->to_string() == name) return std::dynamic_pointer_cast<MinimalFolder>(f);
    return std::shared_ptr<MinimalFolder>();
  };
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  for (auto& c : std::vector<Case>{{"INBOX", "Trash", -1},
                                   {"Junk", "Zeta", 1},
                                   {"Alpha", "Zeta", -1},
                                   {"Archive", "Drafts", 1},
                                   {"Sent", "Sent", 0}}) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = by_name(c.a), b = by_name(c.b);
    ASSERT_TRUE(a && b);
    int cmp = AccountSynchronizer::bg_queue_comparator(a, b);
    EXPECT_EQ((cmp > 0) - (cmp < 0), c.sign);
  }
}

// Closing and opening the account again in one run: the new mail of the second open is synchronized
// in the background too, and only the folders whose local copy is short are opened.
TEST_F(SyncTest, BackgroundSyncGoesOnAfterTheAccountClosesAndOpensAgain) {
  info->set_prefetch_period_days(-1);
  server.create_mailbox("Alpha");
  for (int i = 1; i <= 3; ++i) server.deliver("INBOX", message_text(i));
  for (int i = 4; i <= 5; ++i) server.deliver("Alpha", message_text(i));
  server.deliver("Sent", message_text(6));
  open_and_refresh(*account);
  wait_synced(6);
  EXPECT_EQ(opened, (std::vector<std::string>{"INBOX", "Sent", "Alpha"}));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    run(account->close_async());
    EXPECT_FALSE(synchronizer->get_current_folder());
    server.deliver("INBOX", message_text(10 + round));
    server.deliver("Alpha", message_text(20 + round));
    opened.clear();
    open_and_refresh(*account);
    wait_synced(8 + 2 * round);
    EXPECT_EQ(opened, (std::vector<std::string>{"INBOX", "Alpha"}));
    EXPECT_TRUE(synchronizer->is_running());
  }
}

// With a 90-day period the window widens a month at a time down to the epoch itself and no further;
// a longer period then widens it again, down to the oldest mail.
TEST_F(SyncTest, TheWindowWidensMonthByMonthToTheEpochAndFollowsAPeriodChange) {
  info->set_prefetch_period_days(90);
  const int ages[] = {400, 120, 80, 50, 20, 0};
  for (int i = 0; i < 6; ++i)
    put_message(server, "INBOX", Halcyra::format("m%02d", i), ages[i] * DAY + 3600, true,
                message_text(i + 1));
  ASSERT_EQ(server.uids("INBOX").size(), 6u);
  open_and_refresh(*account);
  wait_synced(4);
  EXPECT_EQ(stored_uids("INBOX"), (std::vector<std::string>{"3", "4", "5", "6"}));
  for (auto* step : {"Background sync'ing Test:tester@example.com:INBOX", "to "})
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains(step)) << step;

  opened.clear();
  info->set_prefetch_period_days(-1);
  wait_synced(6);
  EXPECT_EQ(stored_uids("INBOX"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"INBOX"}));
}

// A first sync killed after the listing stored the rows' properties: the local count matches the
// server's, yet the next start completes every row in the background, with nobody opening the folder;
// also when the newest row is complete, as a first sync completes the newest first.
class IncompleteRowsTest : public SyncTest, public ::testing::WithParamInterface<int> {};

TEST_P(IncompleteRowsTest, AFolderWithIncompleteRowsIsNotInStep) {
  const int complete_newest = GetParam();
  info->set_prefetch_period_days(-1);
  for (int i = 1; i <= 5; ++i) server.deliver("INBOX", message_text(i));
  run(synchronizer->stop_async());
  open_and_refresh(*account);
  {
    auto inbox = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path("INBOX"))));
    run(inbox->open_async(FolderOpenFlags::NO_DELAY));
    run(inbox->wait_for_open_async());
    auto emails = run(inbox->get_remote_folder()->list_email_async(
        Imap::MessageSet::create_uid_range_to_highest(Imap::UID(1)), EmailField::PROPERTIES));
    run(inbox->get_local_folder()->create_or_merge_email_async(emails));
    if (complete_newest > 0) {
      auto newest = run(inbox->get_remote_folder()->list_email_async(
          Imap::MessageSet::create_uid_range_to_highest(Imap::UID(6 - complete_newest)), EmailField::ALL));
      run(inbox->get_local_folder()->create_or_merge_email_async(newest));
    }
    run(inbox->close_async());
    run(inbox->wait_for_close_async());
  }
  run(account->close_async());
  ASSERT_EQ(rows(), 5);
  ASSERT_EQ(complete_rows(), complete_newest);

  synchronizer = AccountSynchronizer::create(account);
  synchronizer->set_queue_delay_msec(0);
  synchronizer->set_step_pause_msec(0);
  opened.clear();
  open_and_refresh(*account);
  wait_synced(5);
  EXPECT_EQ(opened, (std::vector<std::string>{"INBOX"}));
}

INSTANTIATE_TEST_SUITE_P(NewestComplete, IncompleteRowsTest, ::testing::Values(0, 1, 4));

// At the first run the window opens the inbox at once and lists its newest mail: the synchronizer still
// widens it to the download period, and widens it again when the period grows, until the store holds
// every message the server has with its search text.
TEST_F(SyncTest, TheOpenInboxIsSynchronizedToTheDownloadPeriodAndAgainWhenItChanges) {
  constexpr int TOTAL = 300;
  info->set_prefetch_period_days(30);
  // Spread over 180 days, each 0.6 day older than the next; every seventh carries the word searched for.
  auto age = [](int k) { return int64_t(TOTAL - k) * 3 * DAY / 5 + 3600; };
  int64_t in_period = 0;
  for (int k = 0; k < TOTAL; ++k) {
    put_message(server, "INBOX", Halcyra::format("m%03d", k), age(k), true,
                message_text(k + 1) + (k % 7 == 3 ? "the quarterly zephyrine figures\r\n" : "nothing here\r\n"));
    in_period += age(k) < 30 * DAY;
  }
  ASSERT_EQ(server.uids("INBOX").size(), size_t(TOTAL));
  open_and_refresh(*account);
  auto inbox = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path("INBOX"))));
  run(inbox->open_async(FolderOpenFlags::NO_DELAY));
  run(inbox->wait_for_open_async());
  // The first screen of the conversation list.
  run(inbox->list_email_by_id_async(nullptr, 20, EmailField::ENVELOPE, FolderListFlags::NONE));
  // The inbox stays open all along, as the window holds it. The server searches by day, in its own
  // time zone: the day the period begins comes whole (a few more messages).
  auto synced = [&](int64_t count, int64_t more) {
    return Halcyra::Test::run_until(
        [&] {
          return synchronizer->is_idle() && rows() >= count && rows() <= count + more && complete_rows() == rows();
        },
        120000);
  };
  ASSERT_TRUE(synced(in_period, 4)) << "stored " << rows() << ", complete " << complete_rows() << " of " << in_period;
  EXPECT_EQ(inbox->get_open_state(), FolderOpenState::BOTH);

  info->set_prefetch_period_days(-1);
  ASSERT_TRUE(synced(TOTAL, 0)) << "stored " << rows() << ", complete " << complete_rows() << " of " << TOTAL;
  auto found = run(account->local_search_async(account->open_search("zephyrine", SearchQueryStrategy::EXACT), 0, 0,
                                               std::nullopt, std::nullopt));
  // What the server itself finds in the bodies.
  auto on_server = server.doveadm({"search", "-u", server.user(), "mailbox", "INBOX", "body", "zephyrine"});
  const auto server_hits = size_t(std::count(on_server.begin(), on_server.end(), '\n'));
  EXPECT_EQ(server_hits, size_t((TOTAL + 3) / 7));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), server_hits);
  run(inbox->close_async());
}

// The mailbox is deleted and made again: the open's normalization empties the stored folder, and the
// same pass fills it with the new mailbox's messages (no retry, which would come only much later).
TEST_F(SyncTest, ANewUidValidityRefillsTheFolderInOnePass) {
  info->set_prefetch_period_days(-1);
  synchronizer->set_retry_delay_msec(3600000);
  server.create_mailbox("Alpha");
  for (int i = 1; i <= 3; ++i) server.deliver("Alpha", message_text(i));
  open_and_refresh(*account);
  wait_synced(3);
  EXPECT_EQ(stored_uids("Alpha"), (std::vector<std::string>{"1", "2", "3"}));
  run(account->close_async());

  server.delete_mailbox("Alpha");
  server.create_mailbox("Alpha");
  for (int i = 11; i <= 14; ++i) server.deliver("Alpha", message_text(i));
  opened.clear();
  open_and_refresh(*account);
  bool done = Halcyra::Test::run_until(
      [&] {
        return idle() && stored_uids("Alpha") == std::vector<std::string>{"1", "2", "3", "4"};
      },
      30000);
  EXPECT_TRUE(done) << "stored " << stored_uids("Alpha").size();
  EXPECT_EQ(opened, (std::vector<std::string>{"Alpha"}));
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("not found"));
}

// Another client renames a folder: the refresh that finds the new name counts its unseen mail once,
// also after the synchronizer has stored the folder's messages under it.
TEST_F(SyncTest, ARenamedFoldersUnreadCountIsTheServers) {
  info->set_prefetch_period_days(-1);
  server.create_mailbox("Alpha");
  for (int i = 1; i <= 3; ++i) server.deliver("Alpha", message_text(i));
  server.deliver("Alpha", message_text(4), {"\\Seen"});
  open_and_refresh(*account);
  wait_synced(4);
  run(account->close_async());

  server.doveadm({"mailbox", "rename", "-u", server.user(), "Alpha", "Beta"});
  opened.clear();
  open_and_refresh(*account);
  auto beta = std::dynamic_pointer_cast<MinimalFolder>(run(account->fetch_folder_async(path("Beta"))));
  ASSERT_TRUE(beta);
  bool done = Halcyra::Test::run_until([&] { return idle() && stored_uids("Beta").size() == 4; }, 30000);
  EXPECT_TRUE(done) << "stored " << stored_uids("Beta").size();
  EXPECT_EQ(beta->get_local_folder()->get_properties()->get_email_unread(), 3);
  EXPECT_EQ(store_value(info, "SELECT unread_count FROM FolderTable WHERE name = 'Beta'"), 3);
}

// Unseen mail in INBOX, `per_month` messages a month (a day apart) for `months` months back from now.
// Month m's messages are on the days just before the bound of the synchronizer's m-th step, a calendar
// month back from the one before, as it steps: months counted as 31 days put a message in the step
// before its own wherever a month back is less than that (from the 31st of December, the 30th of
// November; from any day of a month after a 31-day one, 31 days back on the same day).
void put_monthly(const Halcyra::Test::DovecotFixture& server, int months, int per_month) {
  const auto now = Glib::DateTime::create_now_local();
  auto bound = now;
  for (int m = 0; m < months; ++m, bound = bound.add_months(-1))
    for (int i = 0; i < per_month; ++i) {
      int n = m * per_month + i;
      const int64_t age = now.to_unix() - bound.add_days(-(i + 1)).to_unix();
      put_message(server, "INBOX", Halcyra::format("m%03d", 999 - n), age, false, message_text(n + 1));
    }
}

// Mail spread over three years: the synchronizer lists it a month at a time, and the prefetcher, armed
// by the first listing, fetches the newest mail while the older months are still being listed.
TEST_F(SyncTest, PrefetchStartsAtTheFirstListingOfALongDiscovery) {
  info->set_prefetch_period_days(-1);
  // Each step waits long enough that a start timer re-armed by every listing would never fire.
  synchronizer->set_step_pause_msec(300);
  const int months = 36, per_month = 3;
  put_monthly(server, months, per_month);
  const int total = months * per_month;
  open_and_refresh(*account);
  bool early = Halcyra::Test::run_until([&] { return complete_rows() >= 20 || rows() == total; }, 60000);
  ASSERT_TRUE(early);
  EXPECT_LT(rows(), total) << "nothing was fetched before the whole folder was listed";
  wait_synced(total, 120000);
}

// The newest month's mail is the first screen: it is complete before the next month is listed, since
// the listings of the months behind it would otherwise take turns with its fetches in the folder's queue.
TEST_F(SyncTest, TheNewestMonthIsCompleteBeforeTheNextIsListed) {
  info->set_prefetch_period_days(-1);
  const int months = 4, per_month = 5;
  put_monthly(server, months, per_month);
  // The rows and the complete ones at each listing that stored new rows, once the first has.
  std::vector<std::pair<int64_t, int64_t>> at_listing;
  connections += account->signal_folders_available_unavailable().connect(
      [&](const std::optional<Account::FolderList>& available, const std::optional<Account::FolderList>&) {
        if (!available) return;
        for (auto& folder : *available)
          if (folder->get_special_folder_type() == SpecialFolderType::INBOX)
            connections += folder->signal_email_inserted().connect(
                [&](const Folder::IdList&) { at_listing.emplace_back(rows(), complete_rows()); });
      });
  open_and_refresh(*account);
  wait_synced(months * per_month);
  ASSERT_GE(at_listing.size(), 2u);
  EXPECT_EQ(at_listing[0].first, per_month);
  auto second = std::find_if(at_listing.begin(), at_listing.end(),
                             [&](const auto& counts) { return counts.first > per_month; });
  ASSERT_NE(second, at_listing.end());
  EXPECT_GE(second->second, per_month) << "listed " << second->first << " rows";
}

TEST_F(SyncTest, StopCompletesWithoutAnOpenAndEndsTheSynchronizerForGood) {
  run(synchronizer->stop_async());
  EXPECT_FALSE(synchronizer->is_running());
  server.deliver("INBOX", message_text(1));
  open_and_refresh(*account);
  EXPECT_FALSE(synchronizer->is_running());

  // A running one ends with its stop, and nothing it spawned is left.
  auto second = AccountSynchronizer::create(account);
  run(account->close_async());
  run(account->open_async());
  EXPECT_TRUE(second->is_running());
  run(second->stop_async());
  EXPECT_FALSE(second->is_running());
  for (auto& name : Halcyra::spawned_task_names()) EXPECT_NE(name, "AccountSynchronizer.process_queue_async");
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
