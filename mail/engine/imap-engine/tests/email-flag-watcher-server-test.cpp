// The flag watcher of a folder on Dovecot: a change another client makes on the server is reported.
#include <gtest/gtest.h>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/imap-engine/email-flag-watcher.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"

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

}  // namespace
}  // namespace Mirel::ImapEngine::Test
