// Killing the engine while folder operations wait for the server: what the user did is shown at once
// and, after a restart, reaches the server once, before anything the user does later; a move killed
// half way never leaves a message in both folders; a draft saved offline is appended once; an Empty
// made offline stays done.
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "mail/engine/api/credentials.h"
#include "mail/engine/api/email-flags.h"
#include "mail/engine/api/revokable.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"
#include "mail/engine/imap-engine/tests/crash-test-support.h"
#include "mail/engine/imap-engine/tests/server-folder-test-support.h"
#include "mail/engine/imap/transport/client-session-manager.h"
#include "mail/engine/imap/transport/tests/scripted-server.h"

namespace Mirel::ImapEngine::Test {
namespace {

using Halcyra::Test::run_until;

// The child's account over the parent's server, opened and refreshed.
std::shared_ptr<OtherAccount> child_account() {
  auto account = make_account<OtherAccount>(child_information());
  open_and_refresh(*account);
  return account;
}

// The folder opened at once, without waiting for its server side unless `wait`.
std::shared_ptr<MinimalFolder> open_folder(GenericAccount& account, const std::string& mailbox, bool wait = true) {
  auto f = std::dynamic_pointer_cast<MinimalFolder>(run(account.fetch_folder_async(path(mailbox))));
  f->get_local_folder()->set_chunk_pause_ms(0);
  f->get_email_prefetcher()->set_start_delay_sec(3600);
  run(f->open_async(FolderOpenFlags::NO_DELAY));
  if (wait) run(f->wait_for_open_async());
  return f;
}

// The child's account opened without waiting for its first folder refresh; one that starts with the
// server away retries it every second.
std::shared_ptr<OtherAccount> opened_account() {
  auto account = make_account<OtherAccount>(child_information());
  account->get_remote()->get_session_manager()->set_max_retry_delay_sec(1);
  run(account->open_async());
  return account;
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

// Marks the first message read, removes the second, moves the third to Archive and flags the fourth
// once the parent has frozen the server (SIGUSR1), and dies when all four are shown.
TEST(ReplayJournalChild, DISABLED_ActWhileTheServerIsAway) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  ASSERT_EQ(ids.size(), 4u);
  tell_and_wait_for_go("READY");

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
  kill_at_log_line("COPYUID", std::atoi(env("JOURNAL_KILL_COUNT")));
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

// As the program opens an account: the inbox is opened at once, beside the first folder refresh.
TEST(ReplayJournalChild, DISABLED_OpenInboxAtOnce) {
  auto account = opened_account();
  auto inbox = open_folder(*account, "INBOX");
  EXPECT_TRUE(run_until([&] { return account->get_replay_journal()->get_entries().empty(); }, 60000));
  run(inbox->close_async());
  run(account->close_async());
}

// Starts with the server stopped and opens the inbox at once; the parent brings the server back once it
// is open ("OPEN"). Ends when the journal is carried out and the inbox has come up.
TEST(ReplayJournalChild, DISABLED_OpenInboxWhileTheServerIsAway) {
  auto account = opened_account();
  auto inbox = open_folder(*account, "INBOX", false);
  tell("OPEN");
  EXPECT_TRUE(run_until(
      [&] { return account->get_replay_journal()->get_entries().empty() && inbox->get_remote_folder(); }, 60000));
  run(inbox->close_async());
  run(account->close_async());
}

// Flags the first message once the parent has frozen the server (SIGUSR1), then is killed, or quits
// (JOURNAL_END=quit) with the flag still unsent.
TEST(ReplayJournalChild, DISABLED_FlagWhileTheServerIsAway) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  ASSERT_FALSE(ids.empty());
  tell_and_wait_for_go("READY");
  int flag_changes = 0;
  Halcyra::ScopedConnection c{
      inbox->signal_email_flags_changed().connect([&](const Folder::FlagMap&) { ++flag_changes; })};
  auto flagging =
      start(inbox->mark_email_async({ids[0]}, EmailFlags::create_with(EmailFlags::get_FLAGGED()), nullptr));
  ASSERT_TRUE(run_until([&] { return flag_changes == 1; }, 60000));
  if (std::string(env("JOURNAL_END")) != "quit") raise(SIGKILL);
  c.disconnect();
  inbox->set_flush_stall_msec(200);
  run(inbox->close_async());
  run(account->close_async());
  EXPECT_FALSE(account->get_replay_journal()->get_entries().empty());
}

// Empties the inbox once the parent has frozen the server (SIGUSR1); once the store shows it empty, is
// killed or quits (JOURNAL_END=quit) with the expunge unsent.
TEST(ReplayJournalChild, DISABLED_EmptyWhileTheServerIsAway) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  ASSERT_FALSE(ids.empty());
  tell_and_wait_for_go("READY");
  size_t removed = 0;
  Halcyra::ScopedConnection c{
      inbox->signal_email_removed().connect([&](const Folder::IdList& gone) { removed += gone.size(); })};
  auto emptying = start(inbox->expunge_all_async());
  ASSERT_TRUE(run_until([&] { return removed == ids.size(); }, 60000));
  EXPECT_FALSE(emptying->done && emptying->error) << emptying->error->what();
  if (std::string(env("JOURNAL_END")) != "quit") raise(SIGKILL);
  c.disconnect();
  inbox->set_flush_stall_msec(200);
  run(inbox->close_async());
  run(account->close_async());
  EXPECT_FALSE(account->get_replay_journal()->get_entries().empty());
}

// Copies the first two messages to Archive once the parent has frozen the server (SIGUSR1); once the
// copy is in the journal (or after a while), is killed or quits (JOURNAL_END=quit) with the copy unsent.
TEST(ReplayJournalChild, DISABLED_CopyWhileTheServerIsAway) {
  auto account = child_account();
  auto inbox = open_folder(*account, "INBOX");
  auto ids = store_all(inbox);
  ASSERT_GE(ids.size(), 2u);
  tell_and_wait_for_go("READY");
  auto journal = account->get_replay_journal();
  auto copying = start(inbox->copy_email_async({ids[0], ids[1]}, path("Archive")));
  run_until([&] { return !journal->get_entries().empty(); }, 5000);
  EXPECT_FALSE(copying->done);
  if (std::string(env("JOURNAL_END")) != "quit") raise(SIGKILL);
  inbox->set_flush_stall_msec(200);
  run(inbox->close_async());
  run(account->close_async());
  // Its caller learns that the copy did not reach the server in this run.
  ASSERT_TRUE(run_until([&] { return copying->done; }, 10000));
  EXPECT_TRUE(copying->error);
}

// From now on `act` runs at the log line that says the account's replay of the journal starts (debug
// lines are on); the other lines go nowhere but criticals.
void when_the_replay_starts(std::function<void()> act) {
  static std::function<void()> pending;
  pending = std::move(act);
  Halcyra::Log::set_level_filter([](const char*, GLogLevelFlags) { return true; });
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
        for (gsize i = 0; i < n; ++i) {
          if (std::string(fields[i].key) != "MESSAGE" || fields[i].length >= 0) continue;
          std::string message(static_cast<const char*>(fields[i].value));
          if (pending && message.find("journalled operations") != std::string::npos)
            std::exchange(pending, nullptr)();
        }
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
          return g_log_writer_standard_streams(level, fields, n, nullptr);
        return G_LOG_WRITER_HANDLED;
      },
      nullptr, nullptr);
}

// Opens the account again, and as the replay of what the journal kept starts, the server refuses the
// logins that follow (the password changed meanwhile): the replay cannot get the folder's session.
TEST(ReplayJournalChild, DISABLED_LoginRefusedAsTheReplayStarts) {
  bool replaying = false;
  auto information = child_information();
  auto credentials = information->get_imap_credentials();
  when_the_replay_starts([&] {
    replaying = true;
    credentials->set_pass(std::string("no-longer-the-password"));
  });
  auto account = make_account<OtherAccount>(information);
  // No spare session: the replay's folder needs a login of its own.
  account->get_remote()->get_session_manager()->set_min_pool_size(0);
  open_and_refresh(*account);
  EXPECT_TRUE(replaying) << "no replay started";
  run(account->close_async());
}

// Sessions that do not come up, each its own way, as a peer plays it to every new connection; whether
// the account asks for STARTTLS.
struct SetUpFailure {
  const char* name;
  std::vector<std::string> script;
  bool starttls;
};
const std::vector<SetUpFailure>& set_up_failures() {
  static const std::vector<SetUpFailure> failures = {
      {"ByeGreeting", {"S: * BYE Too many connections, try again later", "CLOSE"}, false},
      {"RefusingGreeting", {"S: * NO Not now", "CLOSE"}, false},
      {"LoginDisabled", {"S: * OK [CAPABILITY IMAP4rev1 LOGINDISABLED] ready"}, false},
      {"StarttlsRefused",
       {"S: * OK [CAPABILITY IMAP4rev1 STARTTLS] ready", "C: a001 starttls", "S: a001 NO Not now"},
       true},
      {"StarttlsNotOffered", {"S: * OK [CAPABILITY IMAP4rev1] ready"}, true},
  };
  return failures;
}
void PrintTo(const SetUpFailure& failure, std::ostream* out) { *out << failure.name; }

// Opens the account again through a relay to the server; as the replay of what the journal kept
// starts, every new connection meets the set-up failure named by JOURNAL_END instead: the replay
// cannot get the folder's session.
TEST(ReplayJournalChild, DISABLED_SessionSetUpFailsAsTheReplayStarts) {
  auto failure = std::find_if(set_up_failures().begin(), set_up_failures().end(),
                              [](const SetUpFailure& f) { return f.name == std::string(env("JOURNAL_END")); });
  ASSERT_NE(failure, set_up_failures().end());
  auto relay = Imap::ImapTest::ScriptedServer::start({std::string("FORWARD ") + env("JOURNAL_PORT")});
  auto information = account_information_in(env("JOURNAL_DIR"), relay->port(), env("JOURNAL_USER"),
                                            std::string(env("JOURNAL_PASSWORD")));
  if (failure->starttls) {
    information->set_default_imap_server_starttls(true);
    information->get_imap_endpoint()->set_tls_validation_flags(
        GTlsCertificateFlags(G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_UNKNOWN_CA));
  }
  bool replaying = false;
  when_the_replay_starts([&] {
    replaying = true;
    relay->set_script(failure->script);
  });
  auto account = make_account<OtherAccount>(information);
  account->get_remote()->get_session_manager()->set_min_pool_size(0);
  open_and_refresh(*account);
  EXPECT_TRUE(replaying) << "no replay started";
  EXPECT_GT(relay->connections(), 1) << "the replay made no session of its own";
  EXPECT_EQ(relay->failure(), "");
  EXPECT_FALSE(account->get_replay_journal()->get_entries().empty());
  run(account->close_async());
  relay->stop();
  EXPECT_TRUE(run_until([&] { return relay->forwarding() == 0; }, 30000));
}

// Starts with the server stopped and unflags the first message at once; the parent brings the server
// back once the store shows it unflagged ("UNFLAGGED"). Ends when the server has everything.
TEST(ReplayJournalChild, DISABLED_UnflagBeforeTheServerIsBack) {
  auto account = opened_account();
  auto inbox = open_folder(*account, "INBOX", false);
  auto emails = run(inbox->list_email_by_id_async(nullptr, 10, EmailField::FLAGS,
                                                  FolderListFlags::LOCAL_ONLY | FolderListFlags::OLDEST_TO_NEWEST));
  ASSERT_TRUE(emails && !emails->empty());
  auto first = emails->front();
  ASSERT_TRUE(first->get_email_flags()->is_flagged()) << "the journalled flag is not shown";
  auto unflagging = start(
      inbox->mark_email_async({first->get_id()}, nullptr, EmailFlags::create_with(EmailFlags::get_FLAGGED())));
  ASSERT_TRUE(run_until([&] { return unflagging->done || account->get_replay_journal()->get_entries().size() == 2; },
                        60000));
  tell("UNFLAGGED");
  EXPECT_TRUE(run_until([&] { return unflagging->done && account->get_replay_journal()->get_entries().empty(); },
                        60000));
  EXPECT_FALSE(unflagging->error) << unflagging->error->what();
  auto after = run(inbox->list_email_by_sparse_id_async({first->get_id()}, EmailField::FLAGS,
                                                        FolderListFlags::LOCAL_ONLY));
  ASSERT_TRUE(after && after->size() == 1u);
  EXPECT_FALSE(after->front()->get_email_flags()->is_flagged());
  run(inbox->close_async());
  run(account->close_async());
}

// The draft the children save, under `message_id`; another device's draft differs from it by its
// Message-ID alone, and is of the same size.
std::string draft_text(const std::string& message_id = "<draft@example.com>") {
  return "From: tester@example.com\r\nTo: someone@example.com\r\nSubject: Written offline\r\n"
         "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\nMessage-ID: " +
         message_id + "\r\n\r\nNot sent yet.\r\n";
}

std::shared_ptr<MinimalFolder> open_drafts(GenericAccount& account) {
  auto drafts = std::dynamic_pointer_cast<MinimalFolder>(
      run(account.get_required_special_folder_async(SpecialFolderType::DRAFTS)));
  if (!drafts) return nullptr;
  drafts->get_email_prefetcher()->set_start_delay_sec(3600);
  run(drafts->open_async(FolderOpenFlags::NO_DELAY));
  run(drafts->wait_for_open_async());
  return drafts;
}

std::shared_ptr<Outcome> save_draft(const std::shared_ptr<MinimalFolder>& drafts) {
  auto message = RFC822::Message::create_from_buffer(Memory::StringBuffer::create(draft_text()));
  return start([](std::shared_ptr<MinimalFolder> f, std::shared_ptr<RFC822::Message> m) -> Halcyra::Task<void> {
    auto flags = EmailFlags::create_with(EmailFlags::get_DRAFT());
    co_await f->create_email_async(m, flags, std::nullopt, nullptr);
  }(drafts, message));
}

// Saves a draft to Drafts once the parent has frozen the server (SIGUSR1); once the journal holds it
// and its append has gone out, is killed or quits (JOURNAL_END=quit) with the append unanswered.
TEST(ReplayJournalChild, DISABLED_SaveADraftWhileTheServerIsAway) {
  auto account = child_account();
  auto drafts = open_drafts(*account);
  ASSERT_TRUE(drafts);
  tell_and_wait_for_go("READY");
  auto journal = account->get_replay_journal();
  auto saving = save_draft(drafts);
  ASSERT_TRUE(run_until(
      [&] { return !journal->get_entries().empty() && journal->get_entries().front().attempted_from > 0; }, 60000));
  EXPECT_EQ(journal->get_entries().front().kind, ReplayJournal::Kind::CREATE);
  if (std::string(env("JOURNAL_END")) != "quit") raise(SIGKILL);
  drafts->set_flush_stall_msec(200);
  run(drafts->close_async());
  run(account->close_async());
  EXPECT_FALSE(journal->get_entries().empty());
}

// Saves a draft to Drafts and dies as the server answers its append, before the journal learns of it.
TEST(ReplayJournalChild, DISABLED_SaveADraftKilledAtTheAnswer) {
  auto account = child_account();
  auto drafts = open_drafts(*account);
  ASSERT_TRUE(drafts);
  kill_at_log_line("APPENDUID", 1);
  Logging::enable_flags(LoggingFlag::DESERIALIZER);
  auto saving = save_draft(drafts);
  EXPECT_TRUE(run_until([&] { return saving->done; }, 60000));
  ADD_FAILURE() << "the draft was saved before the kill";
}

TEST(ReplayJournalChild, DISABLED_OpenDraftsAtOnce) {
  auto account = opened_account();
  auto drafts = open_folder(*account, "Drafts");
  EXPECT_TRUE(run_until([&] { return account->get_replay_journal()->get_entries().empty(); }, 60000));
  run(drafts->close_async());
  run(account->close_async());
}

struct World : CrashWorld {
  explicit World(Halcyra::Test::DovecotFixture::Options options = {})
      : CrashWorld("ReplayJournalChild", std::move(options)) {}
  // Runs the child case `name`, freezes the server once the child is ready and lets it act; the child
  // is killed, or quits with `end` "quit". What the frozen server had received is then lost with it.
  void act_offline(const std::string& name, const std::string& end) {
    {
      auto acting = child(name, true, 0, end);
      auto early = CrashWorld::wait_for_line(*acting, "READY");
      ASSERT_FALSE(early) << "the child ended before it was ready:\n" << *early;
      server.pause();
      acting->signal_group(SIGUSR1);
      ASSERT_TRUE(acting->wait_for_exit(std::chrono::seconds(90)));
      EXPECT_EQ(acting->exit_status().value_or(-1), end == "quit" ? 0 : 128 + SIGKILL);
    }
    server.stop();
    server.start();
  }
};

std::vector<std::string> texts(const std::vector<uint32_t>& values) {
  std::vector<std::string> out;
  for (auto value : values) out.push_back(std::to_string(value));
  return out;
}

// Restarted, the account opens its inbox at once (as the program does), or only after the first folder
// refresh, or before the server is back: each way the journal is carried out once, and the inbox's store
// holds exactly what the server has, the removed and moved messages gone for good.
struct Restart {
  const char* name;
  bool server_away;
};
void PrintTo(const Restart& restart, std::ostream* out) { *out << restart.name; }

class ReplayJournalRestart : public ::testing::TestWithParam<Restart> {};

TEST_P(ReplayJournalRestart, ActionsShownBeforeAKillReachTheServerAfterTheRestart) {
  World w;
  std::vector<uint32_t> uids;
  for (int n = 1; n <= 4; ++n) uids.push_back(w.server.deliver("INBOX", message_text(n)));
  {
    auto acting = w.child("ActWhileTheServerIsAway", true);
    auto early = CrashWorld::wait_for_line(*acting, "READY");
    ASSERT_FALSE(early) << "the child ended before it was ready:\n" << *early;
    w.server.pause();
    acting->signal_group(SIGUSR1);
    ASSERT_TRUE(acting->wait_for_exit(std::chrono::seconds(90)));
    w.server.resume();
    EXPECT_EQ(acting->exit_status().value_or(-1), 128 + SIGKILL);
  }
  EXPECT_EQ(w.server.uids("INBOX").size(), 4u);
  if (GetParam().server_away) {
    // The server comes back after the inbox has opened without it.
    w.server.stop();
    auto opening = w.child(GetParam().name, true);
    auto early = CrashWorld::wait_for_line(*opening, "OPEN");
    ASSERT_FALSE(early) << "the child ended before the inbox opened:\n" << *early;
    w.server.start();
    ASSERT_TRUE(opening->wait_for_exit(std::chrono::seconds(90)));
    EXPECT_EQ(opening->exit_status().value_or(-1), 0);
  } else {
    EXPECT_EQ(w.run_child(GetParam().name), 0);
  }

  EXPECT_TRUE(w.has_flag("INBOX", uids[0], "\\Seen"));
  EXPECT_EQ(w.server.uids("INBOX"), (std::vector<uint32_t>{uids[0], uids[3]}));
  EXPECT_TRUE(w.has_flag("INBOX", uids[3], "\\Flagged"));
  EXPECT_EQ(w.message_ids("Archive"), (std::multiset<std::string>{"<m3@example.com>"}));
  EXPECT_EQ(w.stored_uids("INBOX"), texts(w.server.uids("INBOX")));
  EXPECT_EQ(w.stored("SELECT COUNT(*) FROM MessageLocationTable WHERE remove_marker <> 0"),
            std::vector<std::string>{"0"});
  // Replayed once: a second restart has nothing left to do, and the inbox stays as the server has it.
  EXPECT_EQ(w.run_child("OpenInboxAtOnce"), 0);
  EXPECT_EQ(w.message_ids("Archive").size(), 1u);
  EXPECT_EQ(w.stored_uids("INBOX"), texts(w.server.uids("INBOX")));
}

INSTANTIATE_TEST_SUITE_P(EachOpening, ReplayJournalRestart,
                         ::testing::Values(Restart{"OpenInboxAtOnce", false}, Restart{"OpenAgain", false},
                                           Restart{"OpenInboxWhileTheServerIsAway", true}),
                         [](const ::testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

// An action the user took after the restart, while the server was still away, is newer than the one
// the journal kept from before it: the server gets the journalled one first, within a few seconds of
// coming back, and ends as the user left it.
class ReplayJournalOrder : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplayJournalOrder, TheJournalGoesFirstAndTheLaterOppositeActionWins) {
  World w(rawlog_options());
  const uint32_t uid = w.server.deliver("INBOX", message_text(1));
  w.server.deliver("INBOX", message_text(2));
  {
    auto acting = w.child("FlagWhileTheServerIsAway", true, 0, GetParam());
    auto early = CrashWorld::wait_for_line(*acting, "READY");
    ASSERT_FALSE(early) << "the child ended before it was ready:\n" << *early;
    w.server.pause();
    acting->signal_group(SIGUSR1);
    ASSERT_TRUE(acting->wait_for_exit(std::chrono::seconds(90)));
    EXPECT_EQ(acting->exit_status().value_or(-1), std::string(GetParam()) == "quit" ? 0 : 128 + SIGKILL);
  }
  // Nothing the frozen server received is ever carried out.
  w.server.stop();
  auto acting = w.child("UnflagBeforeTheServerIsBack", true);
  auto early = CrashWorld::wait_for_line(*acting, "UNFLAGGED");
  ASSERT_FALSE(early) << "the child ended before it unflagged:\n" << *early;
  const double back = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  w.server.start();
  ASSERT_TRUE(acting->wait_for_exit(std::chrono::seconds(90)));
  EXPECT_EQ(acting->exit_status().value_or(-1), 0);
  EXPECT_FALSE(w.has_flag("INBOX", uid, "\\Flagged"));

  // In the server's record of what the client sent: the journal's flag, then the user's unflag.
  double flagged = 0, unflagged = 0;
  std::string stores;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(w.server.rawlog_dir())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".in") continue;
    std::ifstream in(entry.path());
    std::string text;
    while (std::getline(in, text)) {
      auto stamp = std::atof(text.c_str());
      auto upper = text;
      for (auto& c : upper) c = char(g_ascii_toupper(c));
      if (upper.find("UID STORE " + std::to_string(uid) + " ") == std::string::npos) continue;
      stores += text + "\n";
      if (upper.find("+FLAGS") != std::string::npos) flagged = stamp;
      if (upper.find("-FLAGS") != std::string::npos) unflagged = stamp;
    }
  }
  ASSERT_GT(flagged, 0) << "the journalled flag never reached the server:\n" << stores;
  ASSERT_GT(unflagged, 0) << "the unflag never reached the server:\n" << stores;
  EXPECT_LE(flagged, unflagged);
  EXPECT_LT(flagged - back, 5.0);
}

// A replay that cannot get a session (the server refuses the login as it starts) keeps what the journal
// holds: once the server takes the login again, the flag reaches it and the journal is empty.
TEST(ReplayJournalLoginRefused, AnEntryWhoseReplayMeetsARefusedLoginIsKeptForTheNextOne) {
  World w;
  const uint32_t uid = w.server.deliver("INBOX", message_text(1));
  ASSERT_NO_FATAL_FAILURE(w.act_offline("FlagWhileTheServerIsAway", "kill"));
  EXPECT_EQ(w.run_child("LoginRefusedAsTheReplayStarts"), 0);
  EXPECT_FALSE(w.has_flag("INBOX", uid, "\\Flagged"));
  EXPECT_TRUE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal")) << "the entry was dropped";
  EXPECT_EQ(w.run_child("OpenAgain"), 0);
  EXPECT_TRUE(w.has_flag("INBOX", uid, "\\Flagged"));
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
}

// A replay whose session does not come up (the greeting refused, LOGIN disabled, STARTTLS refused or
// not offered) never sent the action: the entry is kept, and the next replay with a good server carries
// it out.
class ReplayJournalSetUp : public ::testing::TestWithParam<SetUpFailure> {};

TEST_P(ReplayJournalSetUp, AnEntryWhoseReplayGetsNoSessionIsKeptForTheNextOne) {
  World w;
  const uint32_t uid = w.server.deliver("INBOX", message_text(1));
  ASSERT_NO_FATAL_FAILURE(w.act_offline("FlagWhileTheServerIsAway", "kill"));
  {
    auto replaying = w.child("SessionSetUpFailsAsTheReplayStarts", false, 0, GetParam().name);
    ASSERT_TRUE(replaying->wait_for_exit(std::chrono::seconds(150)));
    EXPECT_EQ(replaying->exit_status().value_or(-1), 0);
  }
  EXPECT_FALSE(w.has_flag("INBOX", uid, "\\Flagged"));
  EXPECT_TRUE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal")) << "the entry was dropped";
  EXPECT_EQ(w.run_child("OpenAgain"), 0);
  EXPECT_TRUE(w.has_flag("INBOX", uid, "\\Flagged"));
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ReplayJournalSetUp, ::testing::ValuesIn(set_up_failures()),
                         [](const ::testing::TestParamInfo<SetUpFailure>& info) { return std::string(info.param.name); });

// An Empty shown done while the server was away stays done: after a kill or a quit and a restart the
// folder is empty on the server and in the store, and the journal has nothing left.
struct EmptyRun {
  const char* name;
  const char* end;
  const char* restart;
};
void PrintTo(const EmptyRun& run, std::ostream* out) { *out << run.name; }

class ReplayJournalEmpty : public ::testing::TestWithParam<EmptyRun> {};

TEST_P(ReplayJournalEmpty, AnEmptyMadeWhileTheServerIsAwayStaysDone) {
  World w;
  for (int n = 1; n <= 4; ++n) w.server.deliver("INBOX", message_text(n));
  ASSERT_NO_FATAL_FAILURE(w.act_offline("EmptyWhileTheServerIsAway", GetParam().end));
  ASSERT_EQ(w.server.uids("INBOX").size(), 4u);
  EXPECT_EQ(w.run_child(GetParam().restart), 0);
  EXPECT_TRUE(w.server.uids("INBOX").empty());
  EXPECT_TRUE(w.stored_uids("INBOX").empty());
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
  // Mail that arrives later is kept.
  w.server.deliver("INBOX", message_text(5));
  EXPECT_EQ(w.run_child("OpenInboxAtOnce"), 0);
  EXPECT_EQ(w.message_ids("INBOX"), (std::multiset<std::string>{"<m5@example.com>"}));
}

// A copy made with the server away reaches it after a kill or a quit and a restart, once: the
// messages are in Archive on the server and still in the inbox, and the journal has nothing left.
class ReplayJournalCopy : public ::testing::TestWithParam<EmptyRun> {};

TEST_P(ReplayJournalCopy, ACopyMadeWhileTheServerIsAwayIsMadeAfterTheRestart) {
  World w;
  for (int n = 1; n <= 3; ++n) w.server.deliver("INBOX", message_text(n));
  ASSERT_NO_FATAL_FAILURE(w.act_offline("CopyWhileTheServerIsAway", GetParam().end));
  ASSERT_TRUE(w.server.uids("Archive").empty());
  EXPECT_EQ(w.run_child(GetParam().restart), 0);
  EXPECT_EQ(w.message_ids("Archive"), (std::multiset<std::string>{"<m1@example.com>", "<m2@example.com>"}));
  EXPECT_EQ(w.server.uids("INBOX").size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
  // Carried out once: another start copies nothing more.
  EXPECT_EQ(w.run_child("OpenInboxAtOnce"), 0);
  EXPECT_EQ(w.server.uids("Archive").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(KillOrQuit, ReplayJournalCopy,
                         ::testing::Values(EmptyRun{"KilledThenRefreshed", "kill", "OpenAgain"},
                                           EmptyRun{"QuitThenOpened", "quit", "OpenInboxAtOnce"}),
                         [](const ::testing::TestParamInfo<EmptyRun>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(KillOrQuit, ReplayJournalEmpty,
                         ::testing::Values(EmptyRun{"KilledThenRefreshed", "kill", "OpenAgain"},
                                           EmptyRun{"QuitThenOpened", "quit", "OpenInboxAtOnce"}),
                         [](const ::testing::TestParamInfo<EmptyRun>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(KillOrQuit, ReplayJournalOrder, ::testing::Values("kill", "quit"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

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

// A draft saved while the server was away is on the server once after it is back, whether the program
// was killed or quit meanwhile, and whichever way the restart reaches the drafts folder; a draft of the
// same size that another device saved meanwhile is not taken for it.
struct DraftRun {
  const char* name;
  const char* end;
  const char* restart;
  bool other_device = false;
};
void PrintTo(const DraftRun& run, std::ostream* out) { *out << run.name; }

class ReplayJournalDraft : public ::testing::TestWithParam<DraftRun> {};

TEST_P(ReplayJournalDraft, ADraftSavedOfflineReachesTheServerOnce) {
  World w;
  ASSERT_NO_FATAL_FAILURE(w.act_offline("SaveADraftWhileTheServerIsAway", GetParam().end));
  EXPECT_TRUE(w.message_ids("Drafts").empty());
  std::multiset<std::string> expected{"<draft@example.com>"};
  if (GetParam().other_device) {
    w.server.deliver("Drafts", draft_text("<draft@example.net>"), {"\\Draft"});
    expected.insert("<draft@example.net>");
  }
  EXPECT_EQ(w.run_child(GetParam().restart), 0);
  EXPECT_EQ(w.message_ids("Drafts"), expected);
  EXPECT_EQ(w.run_child("OpenAgain"), 0);
  EXPECT_EQ(w.message_ids("Drafts"), expected);
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
}

INSTANTIATE_TEST_SUITE_P(EachWay, ReplayJournalDraft,
                         ::testing::Values(DraftRun{"KilledThenRefreshed", "kill", "OpenAgain"},
                                           DraftRun{"QuitThenOpened", "quit", "OpenDraftsAtOnce"},
                                           DraftRun{"AnotherDeviceSavedOneOfTheSameSize", "kill", "OpenAgain", true},
                                           DraftRun{"AnotherDeviceSavedOneThenOpened", "quit", "OpenDraftsAtOnce",
                                                    true}),
                         [](const ::testing::TestParamInfo<DraftRun>& info) { return std::string(info.param.name); });

// An append the server answered just before a kill is found there by its Message-ID at the restart:
// the draft is not appended a second time.
TEST(ReplayJournalDraftAnswered, ADraftWhoseAppendWasAnsweredIsNotAppendedAgain) {
  World w;
  EXPECT_EQ(w.run_child("SaveADraftKilledAtTheAnswer"), 128 + SIGKILL);
  EXPECT_EQ(w.message_ids("Drafts"), (std::multiset<std::string>{"<draft@example.com>"}));
  EXPECT_EQ(w.run_child("OpenAgain"), 0);
  EXPECT_EQ(w.run_child("OpenDraftsAtOnce"), 0);
  EXPECT_EQ(w.message_ids("Drafts"), (std::multiset<std::string>{"<draft@example.com>"}));
  EXPECT_FALSE(std::filesystem::exists(w.dir + "/" + EMAIL + "/replay-journal"));
}

}  // namespace
}  // namespace Mirel::ImapEngine::Test
