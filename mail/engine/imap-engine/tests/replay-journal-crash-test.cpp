// Killing the engine while folder operations wait for the server: what the user did is shown at once
// and, after a restart, reaches the server; a move killed half way never leaves a message in both
// folders.
//
// The parent runs Dovecot and runs this program again as a child (the disabled cases below) over one
// account folder: the first child acts and is killed with SIGKILL, the second only opens the account
// again and refreshes its folders.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "tests/support/process.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The child's account over the parent's server, its files in JOURNAL_DIR.
std::shared_ptr<OtherAccount> child_account() {
  auto info = account_information_in(env("JOURNAL_DIR"), uint16_t(std::atoi(env("JOURNAL_PORT"))),
                                     env("JOURNAL_USER"), std::string(env("JOURNAL_PASSWORD")));
  auto account = make_account<OtherAccount>(info);
  open_and_refresh(*account);
  return account;
}

std::shared_ptr<MinimalFolder> open_folder(GenericAccount& account, const std::string& mailbox) {
  auto f = std::dynamic_pointer_cast<MinimalFolder>(run(account.fetch_folder_async(path(mailbox))));
  f->get_local_folder()->set_chunk_pause_ms(0);
  f->get_email_prefetcher()->set_start_delay_sec(3600);
  run(f->open_async(FolderOpenFlags::NO_DELAY));
  run(f->wait_for_open_async());
  return f;
}

// The ids of the folder's messages, stored with properties and flags, by ascending UID.
Folder::IdList store_all(const std::shared_ptr<MinimalFolder>& f) {
  auto emails = run(
      f->get_remote_folder()->list_email_async(Imap::MessageSet::create_uid_range_to_highest(Imap::UID(1)),
                                               EmailField::PROPERTIES | EmailField::FLAGS));
  run(f->get_local_folder()->create_or_merge_email_async(emails));
  std::sort(emails.begin(), emails.end(), [](auto& a, auto& b) {
    return std::static_pointer_cast<ImapDB::EmailIdentifier>(a->get_id())->get_uid()->get_value() <
           std::static_pointer_cast<ImapDB::EmailIdentifier>(b->get_id())->get_uid()->get_value();
  });
  Folder::IdList ids;
  for (auto& e : emails) ids.push_back(e->get_id());
  return ids;
}

// Kills the process at the JOURNAL_KILL_COUNT-th log line holding JOURNAL_KILL_AT.
std::string kill_at;
int kill_count = 0;
GLogWriterOutput crash_writer(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  for (gsize i = 0; i < n && !kill_at.empty(); ++i) {
    if (std::string(fields[i].key) != "MESSAGE") continue;
    std::string message = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                               : std::string(static_cast<const char*>(fields[i].value),
                                                             size_t(fields[i].length));
    if (message.find(kill_at) != std::string::npos && --kill_count <= 0) raise(SIGKILL);
  }
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
    return g_log_writer_standard_streams(level, fields, n, nullptr);
  return G_LOG_WRITER_HANDLED;
}

// Marks the first message read, removes the second, moves the third to Archive and flags the fourth
// once the parent has frozen the server (SIGUSR1), and dies when all four are shown.
TEST(ReplayJournalChild, DISABLED_ActWhileTheServerIsAway) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  ASSERT_EQ(ids.size(), 4u);
  bool go = false;
  g_unix_signal_add(
      SIGUSR1, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &go);
  std::printf("READY\n");
  std::fflush(stdout);
  ASSERT_TRUE(run_until([&] { return go; }, 60000));

  int flag_changes = 0, removals = 0;
  Halcyra::Connections c;
  c += inbox->signal_email_flags_changed().connect([&](const Folder::FlagMap&) { ++flag_changes; });
  c += inbox->signal_email_removed().connect([&](const Folder::IdList&) { ++removals; });
  auto marking =
      start(inbox->mark_email_async({ids[0]}, nullptr, EmailFlags::create_with(EmailFlags::get_UNREAD())));
  auto removing = start(inbox->expunge_email_async({ids[1]}));
  auto move = run(inbox->move_email_async({ids[2]}, path("Archive")));
  ASSERT_TRUE(move);
  auto flagging =
      start(inbox->mark_email_async({ids[3]}, EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr));
  ASSERT_TRUE(run_until([&] { return flag_changes == 2 && removals == 2; }, 60000));
  // All four are shown, none has reached the server.
  EXPECT_FALSE(marking->done || removing->done || flagging->done);
  raise(SIGKILL);
}

// Moves each message to Archive as a move of its own, then commits the moves, and dies at the
// JOURNAL_KILL_COUNT-th COPYUID the server sends.
TEST(ReplayJournalChild, DISABLED_MoveEachMessage) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  kill_at = "COPYUID";
  kill_count = std::atoi(env("JOURNAL_KILL_COUNT"));
  g_log_set_writer_func(crash_writer, nullptr, nullptr);
  Logging::enable_flags(LoggingFlag::DESERIALIZER);
  std::vector<std::shared_ptr<Revokable>> moves;
  for (auto& id : ids) {
    moves.push_back(run(inbox->move_email_async({id}, path("Archive"))));
    ASSERT_TRUE(moves.back());
  }
  std::vector<std::shared_ptr<Outcome>> commits;
  for (auto& move : moves)
    commits.push_back(
        start([](std::shared_ptr<Revokable> m) -> Halcyra::Task<void> { co_await m->commit_async(); }(move)));
  EXPECT_TRUE(run_until(
      [&] { return std::all_of(commits.begin(), commits.end(), [](auto& o) { return o->done; }); }, 120000));
  ADD_FAILURE() << "every move was committed before the kill";
}

TEST(ReplayJournalChild, DISABLED_OpenAgain) {
  auto account = child_account();
  EXPECT_TRUE(account->get_replay_journal()->get_entries().empty());
  run(account->close_async());
}

struct World {
  Halcyra::Test::DovecotFixture server;
  std::string dir = Halcyra::Test::make_temp_subdir("account");

  explicit World(Halcyra::Test::DovecotFixture::Options options = {}) : server(std::move(options)) {}

  std::unique_ptr<Halcyra::Test::ChildProcess> child(const std::string& name, bool pipe = false,
                                                     int kill_count = 0) {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = dir + "/child.log";
    options.stdout_pipe = pipe;
    options.env = {"JOURNAL_DIR=" + dir + "/" + EMAIL, "JOURNAL_PORT=" + std::to_string(server.imap_port()),
                   "JOURNAL_USER=" + server.user(), "JOURNAL_PASSWORD=" + server.password(),
                   "JOURNAL_KILL_COUNT=" + std::to_string(kill_count)};
    return std::make_unique<Halcyra::Test::ChildProcess>(
        std::vector<std::string>{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                 "--gtest_filter=ReplayJournalChild.DISABLED_" + name},
        options);
  }
  int run_child(const std::string& name, int kill_count = 0) {
    auto c = child(name, false, kill_count);
    EXPECT_TRUE(c->wait_for_exit(std::chrono::seconds(150))) << name;
    return c->exit_status().value_or(-1);
  }
  std::multiset<std::string> message_ids(const std::string& mailbox) {
    std::multiset<std::string> found;
    auto out = server.doveadm({"fetch", "-u", server.user(), "hdr.message-id", "mailbox", mailbox});
    size_t at = 0;
    while ((at = out.find('<', at)) != std::string::npos) {
      auto end = out.find('>', at);
      if (end == std::string::npos) break;
      found.insert(out.substr(at, end + 1 - at));
      at = end;
    }
    return found;
  }
  bool has_flag(const std::string& mailbox, uint32_t uid, const std::string& flag) {
    auto flags = server.flags(mailbox, uid);
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
};

TEST(ReplayJournalCrash, ActionsShownBeforeAKillReachTheServerAfterTheRestart) {
  World w;
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 4; ++n) uids.push_back(w.server.deliver("INBOX", message_text(n)));
  {
    auto acting = w.child("ActWhileTheServerIsAway", true);
    std::optional<std::string> line;
    while ((line = acting->read_line(std::chrono::seconds(90))) && *line != "READY") {
    }
    ASSERT_TRUE(line) << "the child ended before it was ready";
    w.server.pause();
    acting->signal_group(SIGUSR1);
    ASSERT_TRUE(acting->wait_for_exit(std::chrono::seconds(90)));
    w.server.resume();
    EXPECT_EQ(acting->exit_status().value_or(-1), 128 + SIGKILL);
  }
  EXPECT_EQ(w.server.uids("INBOX").size(), 4u);
  EXPECT_EQ(w.run_child("OpenAgain"), 0);

  EXPECT_TRUE(w.has_flag("INBOX", uids[0], "\\Seen"));
  EXPECT_EQ(w.server.uids("INBOX"), (std::vector<uint32_t>{uids[0], uids[3]}));
  EXPECT_TRUE(w.has_flag("INBOX", uids[3], "\\Flagged"));
  EXPECT_EQ(w.message_ids("Archive"), (std::multiset<std::string>{"<m3@example.com>"}));
  // Replayed once: a second restart has nothing left to do.
  EXPECT_EQ(w.run_child("OpenAgain"), 0);
  EXPECT_EQ(w.message_ids("Archive").size(), 1u);
}

struct MoveKill {
  const char* name;
  bool move_offered;
  int kill_at_copyuid;
};
void PrintTo(const MoveKill& kill, std::ostream* out) { *out << kill.name; }

class ReplayJournalMoveCrash : public ::testing::TestWithParam<MoveKill> {};

TEST_P(ReplayJournalMoveCrash, NoMessageIsInBothFoldersAfterAKillAndARestart) {
  auto kill = GetParam();
  Halcyra::Test::DovecotFixture::Options options;
  if (!kill.move_offered) options.hidden_capabilities = {"MOVE"};
  World w(options);
  std::set<std::string> all;
  for (int n = 1; n <= 40; ++n) {
    w.server.deliver("INBOX", message_text(n));
    all.insert(Halcyra::format("<m%d@example.com>", n));
  }
  EXPECT_EQ(w.run_child("MoveEachMessage", kill.kill_at_copyuid), 128 + SIGKILL);
  EXPECT_EQ(w.run_child("OpenAgain"), 0);

  auto inbox = w.message_ids("INBOX");
  auto archive = w.message_ids("Archive");
  for (auto& id : inbox) EXPECT_EQ(archive.count(id), 0u) << id << " is in both folders";
  // Every move the user made went through.
  EXPECT_TRUE(inbox.empty());
  EXPECT_EQ(std::set<std::string>(archive.begin(), archive.end()), all);
  // MOVE is one step on the server: nothing is copied twice.
  if (kill.move_offered) {
    EXPECT_EQ(archive.size(), all.size());
  }
}

INSTANTIATE_TEST_SUITE_P(EachWay, ReplayJournalMoveCrash,
                         ::testing::Values(MoveKill{"MoveFirst", true, 1}, MoveKill{"MoveMiddle", true, 17},
                                           MoveKill{"CopyFirst", false, 1}, MoveKill{"CopyMiddle", false, 17},
                                           MoveKill{"CopyLate", false, 33}),
                         [](const ::testing::TestParamInfo<MoveKill>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace Mirel::ImapEngine::Test
