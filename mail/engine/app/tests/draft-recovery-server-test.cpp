// Drafts left on the server by a program that died: at the next start the versions the draft manager
// had already given up (replaced by a newer one, or discarded after a send) are removed, the newest
// version of what the user wrote stays, and neither a draft the user has open again nor one another
// client made is touched.
//
// The parent runs Dovecot and runs this program again as a child (the disabled cases below): the first
// child writes and dies at the case's point, the second opens the account again as the program does.
#include <glib-unix.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "common/printf.h"
#include "mail/engine/app/draft-manager.h"
#include "mail/engine/app/tests/server-account-fixture.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap-engine/replay-journal.h"
#include "mail/engine/imap-engine/tests/crash-test-support.h"
#include "mail/engine/imap/api/imap-folder.h"
#include "mail/engine/imap/transport/client-connection.h"
#include "mail/engine/imap/transport/client-session.h"
#include "mail/engine/memory/string-buffer.h"
#include "mail/engine/rfc822/rfc822-message.h"

namespace Mirel::AppTest {
namespace {

using App::DraftManager;
using Halcyra::Test::run_until;
using ImapEngine::Test::env;

// Version `n` of the draft, dated a minute after the one before.
std::shared_ptr<RFC822::Message> version(const std::string& subject, int n) {
  return RFC822::Message::create_from_buffer(Memory::StringBuffer::create(Halcyra::format(
      "Subject: %s\r\nFrom: tester@example.com\r\nTo: ada@example.org\r\nDate: Mon, 7 Dec 2026 10:%02d:00 +0000\r\n"
      "\r\nbody of %s\r\n",
      subject.c_str(), n, subject.c_str())));
}

std::shared_ptr<ImapEngine::OtherAccount> child_account() {
  auto account = ImapEngine::Test::make_account<ImapEngine::OtherAccount>(ImapEngine::Test::child_information());
  ImapEngine::Test::open_and_refresh(*account);
  return account;
}

void wait(const DraftManager::SemaphorePtr& semaphore) { run(semaphore->wait_async()); }

std::shared_ptr<EmailFlags> draft_flags() { return EmailFlags::create_with(EmailFlags::get_DRAFT()); }

// A manager of `account` open, with the version "one" stored.
std::shared_ptr<DraftManager> writing(const std::shared_ptr<Account>& account) {
  auto manager = DraftManager::create(account);
  run(manager->open_async(nullptr));
  wait(manager->update(version("one", 1), draft_flags()));
  return manager;
}

// Stores "one", then dies as "two" has been stored, before "one" is removed.
TEST(DraftRecoveryChild, DISABLED_KilledAfterANewerVersion) {
  auto account = child_account();
  auto manager = writing(account);
  Halcyra::ScopedConnection kill{manager->signal_stored().connect([](const auto&) { raise(SIGKILL); })};
  manager->update(version("two", 2), draft_flags());
  EXPECT_TRUE(run_until([] { return false; }, 60000));
}

// Stores "one", then dies when the server has answered the append of "two", before the manager learnt
// of it.
TEST(DraftRecoveryChild, DISABLED_KilledDuringTheAppend) {
  auto account = child_account();
  auto manager = writing(account);
  ImapEngine::Test::kill_at_log_line("APPENDUID", 1);
  Logging::enable_flags(LoggingFlag::DESERIALIZER);
  manager->update(version("two", 2), draft_flags());
  EXPECT_TRUE(run_until([] { return false; }, 60000));
}

// Stores "one", then the message is sent: the discard is asked for, and the program dies at once.
TEST(DraftRecoveryChild, DISABLED_KilledAfterTheSend) {
  auto account = child_account();
  auto manager = writing(account);
  manager->discard();
  raise(SIGKILL);
}

// Waits until the parent has frozen the server (SIGUSR1), and cuts the drafts folder's connection: the
// folder learns the server is gone when its keepalive or next command goes unanswered.
void go_offline(const std::shared_ptr<Account>& account) {
  ImapEngine::Test::tell_and_wait_for_go("READY");
  auto drafts = std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(
      account->get_special_folder(SpecialFolderType::DRAFTS));
  ASSERT_TRUE(drafts && drafts->get_remote_folder());
  auto session = drafts->get_remote_folder()->get_session();
  if (auto& connection = session->get_connection()) connection->drop_graceful_disconnect();
  run(session->disconnect_async());
  ASSERT_TRUE(run_until([&] { return drafts->get_open_state() != FolderOpenState::BOTH; }, 30000));
}

// The journal holds one new message and nothing else.
bool journal_holds_one_draft(const std::shared_ptr<ImapEngine::OtherAccount>& account) {
  const auto& entries = account->get_replay_journal()->get_entries();
  return entries.size() == 1 && entries.front().kind == ImapEngine::ReplayJournal::Kind::CREATE;
}

// With JOURNAL_END=quit the manager and the account close as the program's quit closes them, each
// within a few seconds although the server is away (the manager waits a second for its loop, the
// account a second for its folders' flush and then up to three for its sessions to let go, about
// four in all: the bound leaves room for a busy machine); otherwise the program dies.
void end_offline(const std::shared_ptr<DraftManager>& manager, const std::shared_ptr<Account>& account) {
  if (std::string(env("JOURNAL_END")) != "quit") raise(SIGKILL);
  auto started = g_get_monotonic_time();
  run(manager->close_async(), 10000);
  EXPECT_LT(g_get_monotonic_time() - started, 2 * G_USEC_PER_SEC);
  started = g_get_monotonic_time();
  run(account->close_async(), 10000);
  EXPECT_LT(g_get_monotonic_time() - started, 8 * G_USEC_PER_SEC);
}

// Stores "one"; while the server is away "two" and "three" are saved, and the program ends once "three"
// is in the journal.
TEST(DraftRecoveryChild, DISABLED_SavedOffline) {
  auto account = child_account();
  auto manager = writing(account);
  manager->set_supersede_after_msec(0);
  go_offline(account);
  manager->update(version("two", 2), draft_flags());
  ASSERT_TRUE(run_until([&] { return manager->get_draft_state() == DraftManager::DraftState::STORING; }, 30000));
  manager->update(version("three", 3), draft_flags());
  ASSERT_TRUE(
      run_until([&] { return manager->get_versions_dropped() == 1 && journal_holds_one_draft(account); }, 30000));
  end_offline(manager, account);
}

// Stores "one"; while the server is away "two" is saved and the message is sent at once (the composer's
// Send discards its draft): the program ends before or after the discard took "two" out of the journal.
TEST(DraftRecoveryChild, DISABLED_SentSoonAfterAnOfflineSave) {
  auto account = child_account();
  auto manager = writing(account);
  go_offline(account);
  manager->update(version("two", 2), draft_flags());
  ASSERT_TRUE(run_until([&] { return journal_holds_one_draft(account); }, 30000));
  manager->discard();
  if (std::string(env("JOURNAL_END")) == "kill") raise(SIGKILL);
  ASSERT_TRUE(run_until([&] { return manager->get_versions_dropped() == 1; }, 30000));
  end_offline(manager, account);
}

// Opens the account again, as the program does, and removes what the dead managers left; with
// JOURNAL_END=reopen the user has the draft "one" open again first.
TEST(DraftRecoveryChild, DISABLED_StartAgain) {
  auto account = child_account();
  std::shared_ptr<DraftManager> reopened;
  if (std::string(env("JOURNAL_END")) == "reopen") {
    auto drafts = std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(
        run(account->get_required_special_folder_async(SpecialFolderType::DRAFTS)));
    run(drafts->open_async(FolderOpenFlags::NO_DELAY));
    auto listed = run(drafts->list_email_by_id_async(nullptr, 10, EmailField::SUBJECT, FolderListFlags::NONE));
    ASSERT_TRUE(listed);
    for (auto& email : *listed)
      if (email->get_subject() && email->get_subject()->get_value() == "one") {
        reopened = DraftManager::create(account);
        run(reopened->open_async(email->get_id()));
      }
    run(drafts->close_async());
    ASSERT_TRUE(reopened) << "no draft \"one\" on the server";
  }
  // A version that reached the server is found as soon as the folder is open (or as it arrives),
  // never by waiting out the bound for one still on its way: that bound is longer than the run's.
  run(DraftManager::remove_orphans_async(account, 600000), 90000);
  EXPECT_FALSE(Glib::file_test(account->get_information()->get_settings_dir()->get_child("drafts")->get_path(),
                               Glib::FILE_TEST_EXISTS) &&
               !reopened);
  if (reopened) run(reopened->close_async());
  run(account->close_async());
}

struct Case {
  const char* name;
  // The child case that writes, and how it ends (JOURNAL_END).
  const char* child;
  const char* end;
  std::vector<std::string> left;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DraftRecovery : public ::testing::TestWithParam<Case> {};

TEST_P(DraftRecovery, WhatTheManagerGaveUpIsRemovedAtTheNextStart) {
  const auto& c = GetParam();
  ImapEngine::Test::CrashWorld w("DraftRecoveryChild", {});
  w.server.deliver("Drafts", "Subject: elsewhere\r\nFrom: tester@example.com\r\n\r\nanother client's\r\n", {"\\Draft"});
  const std::string name = c.child;
  const bool reopen = std::string(c.end) == "reopen";
  {
    auto child = w.child(name, true, 0, reopen ? "kill" : c.end);
    if (name == "SavedOffline" || name == "SentSoonAfterAnOfflineSave") {
      auto early = ImapEngine::Test::CrashWorld::wait_for_line(*child, "READY");
      ASSERT_FALSE(early) << "the child ended before it was ready:\n" << *early;
      w.server.pause();
      child->signal_group(SIGUSR1);
    }
    ASSERT_TRUE(child->wait_for_exit(std::chrono::seconds(120)));
    std::string said;
    while (auto line = child->read_line(std::chrono::seconds(1))) said += *line + "\n";
    EXPECT_EQ(child->exit_status().value_or(-1), std::string(c.end) == "quit" ? 0 : 128 + SIGKILL) << said << Glib::file_get_contents(w.dir + "/" + name + ".log");
  }
  if (w.server.paused()) {
    w.server.stop();
    w.server.start();
  }
  {
    auto again = w.child("StartAgain", false, 0, reopen ? "reopen" : "");
    ASSERT_TRUE(again->wait_for_exit(std::chrono::seconds(120)));
    EXPECT_EQ(again->exit_status().value_or(-1), 0);
  }
  auto subjects = w.server.doveadm({"fetch", "-u", w.server.user(), "hdr.subject", "mailbox", "Drafts"});
  std::vector<std::string> left;
  for (const char* subject : {"one", "two", "three", "elsewhere"})
    if (subjects.find(std::string("hdr.subject: ") + subject + "\n") != std::string::npos) left.push_back(subject);
  EXPECT_EQ(left, c.left) << subjects;
  EXPECT_EQ(w.server.uids("Drafts").size(), c.left.size()) << subjects;
}

INSTANTIATE_TEST_SUITE_P(
    EachCrash, DraftRecovery,
    ::testing::Values(
        Case{"KilledAfterANewerVersion", "KilledAfterANewerVersion", "kill", {"two", "elsewhere"}},
        Case{"KilledDuringTheAppend", "KilledDuringTheAppend", "kill", {"two", "elsewhere"}},
        Case{"KilledAfterTheSend", "KilledAfterTheSend", "kill", {"elsewhere"}},
        Case{"KilledOffline", "SavedOffline", "kill", {"three", "elsewhere"}},
        Case{"QuitOffline", "SavedOffline", "quit", {"three", "elsewhere"}},
        Case{"KilledAsTheSendDiscardsAnOfflineSave", "SentSoonAfterAnOfflineSave", "kill", {"elsewhere"}},
        Case{"KilledAfterTheSendDiscardedAnOfflineSave", "SentSoonAfterAnOfflineSave", "settled", {"elsewhere"}},
        Case{"QuitAfterTheSendDiscardedAnOfflineSave", "SentSoonAfterAnOfflineSave", "quit", {"elsewhere"}},
        Case{"UserReopened", "KilledAfterANewerVersion", "reopen", {"one", "two", "elsewhere"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Mirel::AppTest
