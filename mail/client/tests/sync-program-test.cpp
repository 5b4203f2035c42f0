// The built program keeping an account's mail in step with the server, under the case's display and
// bus: the first run downloads the whole inbox the window holds open, and an archive still inside its
// undo window, or a draft saved while the server is away, reaches the server at the next start after a
// kill.
#include <giomm/dbusconnection.h>
#include <giomm/file.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/printf.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/program-case.h"
#include "mail/client/tests/secret-service.h"
#include "mail/client/tests/window-map-watch.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/imap-engine/tests/sync-test-support.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using namespace std::chrono_literals;

class MailProgramSync : public MailClientTest::ProgramCase {
 protected:
  void SetUp() override {
    ProgramCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    account_dir = MailClientTest::prepare_account(server);
    MailClientTest::SecretService::store(
        SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
    info = Mirel::AccountInformation::create_from_file(Gio::File::create_for_path(account_dir));
  }

  // The rows of the conversation list once their number holds still; -1 when there is no list.
  int shown_rows() {
    auto r = Halcyra::Test::run_command({SYSTEM_PYTHON, COUNT_ROWS_SCRIPT, std::to_string(program->pid())});
    EXPECT_EQ(r.exit_status, 0) << r.err << printed();
    return r.exit_status == 0 ? std::atoi(r.out.c_str()) : -1;
  }
  int64_t stored(const std::string& sql) {
    return Glib::file_test(account_dir + "/mirel.db", Glib::FILE_TEST_EXISTS)
               ? Mirel::ImapEngine::Test::store_value(info, sql)
               : -1;
  }
  int64_t stored_in(const std::string& mailbox) {
    return stored(
        "SELECT COUNT(*) FROM MessageLocationTable WHERE remove_marker = 0 AND folder_id = (SELECT id FROM "
        "FolderTable WHERE name = '" +
        mailbox + "' AND parent_id IS NULL)");
  }
  std::multiset<std::string> message_ids(const std::string& mailbox) { return server.message_ids(mailbox); }
  static std::string file_text(const std::string& path) {
    try {
      return Glib::file_get_contents(path);
    } catch (const Glib::Error& e) {
      return e.what();
    }
  }
  // How many of the server's drafts hold `word` in their text.
  int drafts_holding(const std::string& word) {
    auto found = server.doveadm({"search", "-u", server.user(), "mailbox", "Drafts", "body", word});
    return int(std::count(found.begin(), found.end(), '\n'));
  }
  // The program with a new message's composer, titled "Plans", opened as a link asks for one.
  void start_composing() {
    start();
    ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
    auto second = Halcyra::Test::run_command({MAIL_PROGRAM, "mailto:bob@example.org?subject=Plans"});
    ASSERT_EQ(second.exit_status, 0) << second.err;
    ASSERT_TRUE(windows.wait_for_mapped("Plans", 60s)) << "no composer came up\n" << printed();
  }
  void type_in_composer(const std::string& text) {
    EXPECT_EQ(MailClientTest::type_into_window("Plans", {"type", "--delay", "20", text}), "");
  }
  // Whether the account's journal of offline actions keeps a message that holds `word`.
  bool journal_holds(const std::string& word) {
    return Halcyra::Test::run_command({"grep", "-rqF", word, account_dir + "/replay-journal.messages"}).exit_status == 0;
  }

  Halcyra::Test::DovecotFixture server;
  MailClientTest::SecretService secrets;
  std::string account_dir;
  std::shared_ptr<Mirel::AccountInformation> info;
};

// The inbox the window opens at once is downloaded to the account's whole download period like any
// other folder: with "Everything", every folder's store holds what the server holds, and a search finds
// the messages the server's own body search finds.
TEST_F(MailProgramSync, TheFirstRunStoresTheWholeOpenInboxAndSearchFindsWhatTheServerFinds) {
  constexpr int INBOX_TOTAL = 1489;
  for (int k = 0; k < INBOX_TOTAL; ++k)
    Mirel::ImapEngine::Test::put_message(
        server, "INBOX", Halcyra::format("m%04d", k), int64_t(INBOX_TOTAL - k) * 5000, k % 3 != 0,
        Halcyra::format("From: Sender %d <s%d@example.org>\r\nTo: tester@example.com\r\nSubject: Note %d\r\n"
                        "Message-ID: <n%d@example.org>\r\n\r\n",
                        k % 40, k % 40, k, k) +
            (k % 149 == 7 ? "the quarterly zephyrine figures\r\n" : "nothing to see\r\n") +
            std::string(size_t(k % 50) * 10, 'x') + "\r\n");
  for (int k = 0; k < 40; ++k)
    Mirel::ImapEngine::Test::put_message(server, "Archive", Halcyra::format("a%02d", k), int64_t(40 - k) * 86400 * 9,
                                         true, Halcyra::format("Subject: Old %d\r\nMessage-ID: <a%d@example.org>\r\n\r\nold\r\n", k, k));
  ASSERT_EQ(server.uids("INBOX").size(), size_t(INBOX_TOTAL));
  info->set_prefetch_period_days(-1);
  Halcyra::Test::run_task(info->store_async());

  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  for (const char* mailbox : {"INBOX", "Archive"}) {
    const auto on_server = int64_t(server.uids(mailbox).size());
    EXPECT_TRUE(MailClientTest::eventually([&] { return stored_in(mailbox) == on_server; }, 200s))
        << mailbox << ": stored " << stored_in(mailbox) << " of " << on_server;
  }
  EXPECT_TRUE(MailClientTest::eventually(
      [&] {
        return stored("SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL") == INBOX_TOTAL + 40;
      },
      120s))
      << "search text of " << stored("SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL");

  auto found = server.doveadm({"search", "-u", server.user(), "mailbox", "INBOX", "body", "zephyrine"});
  const int server_hits = int(std::count(found.begin(), found.end(), '\n'));
  ASSERT_EQ(server_hits, 10);
  // The search entry as a person reaches it; each hit is a conversation of its own.
  keys({"key", "--clearmodifiers", "ctrl+s"});
  keys({"type", "--delay", "20", "zephyrine"});
  EXPECT_TRUE(MailClientTest::eventually([&] { return shown_rows() == server_hits; }, 60s)) << printed();
  quit();
}

// A search looks through the mail kept on this computer, and its results say how far back that is
// whenever the account keeps only a period of its mail: when they are empty (the archive holds only
// older mail, which the server's search would find), and when they hold what the period brings in.
// An account that keeps everything searches all its mail and says nothing of a period.
struct SearchNoticeCase {
  const char* name;
  int period_days;  // the account's download period; -1 is "Everything"
  int recent, older;  // messages in the archive holding the searched word, a day and two months old
  bool notice;
};

void PrintTo(const SearchNoticeCase& c, std::ostream* out) { *out << c.name; }

class MailProgramSearch : public MailProgramSync, public ::testing::WithParamInterface<SearchNoticeCase> {};

TEST_P(MailProgramSearch, TheResultsSayHowFarBackTheSearchLooked) {
  const SearchNoticeCase& c = GetParam();
  for (int k = 0; k < c.recent + c.older; ++k)
    Mirel::ImapEngine::Test::put_message(
        server, "Archive", Halcyra::format("o%d", k), int64_t(k < c.recent ? 1 : 60 + k) * 86400, true,
        Halcyra::format("From: ada@example.org\r\nSubject: Figures %d\r\n"
                        "Message-ID: <o%d@example.org>\r\n\r\nthe zephyrine figures\r\n",
                        k, k));
  ASSERT_EQ(info->get_prefetch_period_days(), 14);
  if (c.period_days != 14) {
    info->set_prefetch_period_days(c.period_days);
    Halcyra::Test::run_task(info->store_async());
  }
  auto found = server.doveadm({"search", "-u", server.user(), "mailbox", "Archive", "body", "zephyrine"});
  ASSERT_EQ(std::count(found.begin(), found.end(), '\n'), c.recent + c.older);
  const int hits = c.period_days < 0 ? c.recent + c.older : c.recent;
  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  if (c.period_days < 0) {
    // Everything in the archive is downloaded before the search, which finds it all.
    ASSERT_TRUE(MailClientTest::eventually([&] { return stored_in("Archive") == c.recent + c.older; }, 120s));
  }
  keys({"key", "--clearmodifiers", "ctrl+s"});
  keys({"type", "--delay", "20", "zephyrine"});
  const std::string pid = std::to_string(program->pid());
  std::string said;
  if (hits == 0) {
    auto r =
        Halcyra::Test::run_command({SYSTEM_PYTHON, READ_WINDOW_SCRIPT, pid, "label:No search results found."});
    ASSERT_EQ(r.exit_status, 0) << r.err << printed();
    said = r.out;
  } else {
    ASSERT_TRUE(MailClientTest::eventually([&] { return shown_rows() == hits; }, 60s)) << printed();
    auto r = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_WINDOW_SCRIPT, pid, "labels"});
    ASSERT_EQ(r.exit_status, 0) << r.err << printed();
    said = r.out;
  }
  if (c.notice) {
    EXPECT_NE(said.find("Searching mail from the last 2 weeks"), std::string::npos) << said;
    EXPECT_NE(said.find("Download mail"), std::string::npos) << said;
  } else {
    EXPECT_EQ(said.find("Searching mail from the last"), std::string::npos) << said;
  }
  quit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailProgramSearch,
    ::testing::Values(SearchNoticeCase{"NothingFoundInTheLastTwoWeeks", 14, 0, 5, true},
                      SearchNoticeCase{"FoundInTheLastTwoWeeks", 14, 3, 5, true},
                      SearchNoticeCase{"FoundInEverything", -1, 0, 5, false}),
    [](const ::testing::TestParamInfo<SearchNoticeCase>& info) { return std::string(info.param.name); });

// A new account's first search, made while its folders are still being downloaded, finds a message of
// yesterday in the archive as soon as the archive's recent mail is in, or says the download goes on;
// it never says there are no results for a period whose mail it has not yet looked at.
TEST_F(MailProgramSync, AFirstSearchDuringTheFirstDownloadFindsWhatComesOrSaysItIsStillComing) {
  for (int k = 0; k < 1200; ++k)
    Mirel::ImapEngine::Test::put_message(
        server, "INBOX", Halcyra::format("m%04d", k), int64_t(1200 - k) * 600, true,
        Halcyra::format("From: Sender %d <s%d@example.org>\r\nSubject: Note %d\r\nMessage-ID: <n%d@example.org>\r\n\r\n"
                        "nothing to see\r\n%s\r\n",
                        k % 40, k % 40, k, k, std::string(size_t(k % 50) * 20, 'x').c_str()));
  for (int k = 0; k < 300; ++k)
    Mirel::ImapEngine::Test::put_message(
        server, "Archive", Halcyra::format("a%03d", k), int64_t(300 - k) * 3600 + 86400, true,
        Halcyra::format("From: ada@example.org\r\nSubject: Old %d\r\nMessage-ID: <a%d@example.org>\r\n\r\n%s\r\n",
                        k, k, k == 299 ? "the zephyrine figures" : "old news"));
  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // As soon as the inbox shows its first rows.
  auto first = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), "1"});
  ASSERT_EQ(first.exit_status, 0) << first.err << printed();
  ASSERT_LT(stored_in("Archive"), 300) << "the archive was in before the search";
  keys({"key", "--clearmodifiers", "ctrl+s"});
  keys({"type", "--delay", "20", "zephyrine"});
  const auto searched = std::chrono::steady_clock::now();
  const std::string pid = std::to_string(program->pid());
  // Found, or said to be still coming; never "no results" while the archive is still on its way.
  bool found = false, coming = false;
  std::string said;
  while (!found && !coming && std::chrono::steady_clock::now() - searched < 60s) {
    auto r = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_WINDOW_SCRIPT, pid, "labels"});
    said = r.out;
    coming = said.find("is being brought up to date") != std::string::npos;
    found = shown_rows() == 1;
    if (!found && !coming && stored_in("Archive") < 300) {
      EXPECT_EQ(said.find("No search results found"), std::string::npos) << said;
    }
  }
  EXPECT_TRUE(found || coming) << said << printed();
  EXPECT_LE(std::chrono::steady_clock::now() - searched, 15s) << said;
  // Once the archive is in, the search has found the message.
  EXPECT_TRUE(MailClientTest::eventually([&] { return shown_rows() == 1; }, 120s)) << printed();
  quit();
}

// Archive five conversations and kill the program half a second later, well inside the undo window:
// at the next start the five are carried out on the server, and the inbox shows the server's state.
TEST_F(MailProgramSync, AnArchiveInsideItsUndoWindowSurvivesAKill) {
  std::multiset<std::string> archived;
  for (int k = 0; k < 5; ++k) {
    server.deliver("INBOX", Halcyra::format("From: ada@example.org\r\nSubject: Topic %d\r\nMessage-ID: <t%d@example.org>\r\n"
                                            "\r\nabout topic %d\r\n",
                                            k, k, k));
    archived.insert(Halcyra::format("<t%d@example.org>", k));
  }
  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // A busy machine can hold the list empty for longer than the row counter waits for it to settle.
  ASSERT_TRUE(MailClientTest::eventually([&] { return shown_rows() == 5; }, 60s)) << printed();
  ASSERT_TRUE(MailClientTest::eventually([&] { return stored_in("INBOX") == 5; }, 60s));
  keys({"key", "--clearmodifiers", "ctrl+b"});
  // Typed ahead, as on a busy machine: the archive acts on what Select All selected.
  keys({"key", "--clearmodifiers", "--delay", "0", "ctrl+a", "a"});
  ASSERT_TRUE(MailClientTest::eventually([&] { return shown_rows() == 0; }, 30s)) << printed();
  g_usleep(500000);
  program->kill_now();
  // The server has none of it yet: the move waits out its undo window.
  EXPECT_EQ(message_ids("INBOX"), archived);
  EXPECT_TRUE(message_ids("Archive").empty());

  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  EXPECT_TRUE(MailClientTest::eventually([&] { return message_ids("Archive") == archived; }, 60s)) << printed();
  EXPECT_TRUE(message_ids("INBOX").empty());
  EXPECT_TRUE(MailClientTest::eventually([&] { return stored_in("INBOX") == 0; }, 30s));
  EXPECT_EQ(shown_rows(), 0);
  quit();
}

// An archive left alone is carried out once at the end of its undo window (shortened here by the
// time seam): nothing tries to commit it a second time while it commits.
TEST_F(MailProgramSync, AnArchiveLeftAloneCommitsOnce) {
  server.deliver("INBOX", "From: ada@example.org\r\nSubject: Topic\r\nMessage-ID: <t@example.org>\r\n\r\nabout it\r\n");
  setenv("HALCYRA_TIME_SCALE", "0.5", 1);
  start();
  unsetenv("HALCYRA_TIME_SCALE");
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // The window maps before its list has filled.
  ASSERT_TRUE(MailClientTest::eventually([&] { return shown_rows() == 1; }, 30s)) << printed();
  ASSERT_TRUE(MailClientTest::eventually([&] { return stored_in("INBOX") == 1; }, 60s));
  keys({"key", "--clearmodifiers", "ctrl+b"});
  keys({"key", "--clearmodifiers", "ctrl+a"});
  keys({"key", "--clearmodifiers", "a"});
  ASSERT_TRUE(MailClientTest::eventually([&] { return shown_rows() == 0; }, 30s)) << printed();
  EXPECT_TRUE(MailClientTest::eventually(
      [&] { return message_ids("Archive") == std::multiset<std::string>{"<t@example.org>"}; }, 90s))
      << printed();
  // Once the move is through: the stored copy has left the inbox.
  EXPECT_TRUE(MailClientTest::eventually([&] { return stored_in("INBOX") == 0; }, 30s));
  quit();
  EXPECT_EQ(printed().find("Already revoking or committing operation"), std::string::npos) << printed();
  EXPECT_EQ(printed().find("Revokable not valid"), std::string::npos) << printed();
}

// A draft written on while the server is away, and the program killed before it is back: at the next
// start the server's Drafts folder holds the newest version once, and not the one it replaced.
TEST_F(MailProgramSync, ADraftWrittenOfflineBeforeAKillReplacesTheOlderOneOnTheServer) {
  start_composing();
  // The body: the composer with its recipient and subject filled starts in it, and keeps what is
  // typed at once, before its editor is ready.
  type_in_composer("firstversion ");
  ASSERT_TRUE(MailClientTest::eventually([&] { return drafts_holding("firstversion") == 1; }, 30s))
      << printed();

  server.stop();
  type_in_composer("secondversion");
  // Saved while the server is away: the version waits in the account's journal.
  ASSERT_TRUE(MailClientTest::eventually([&] { return journal_holds("secondversion"); }, 60s)) << printed();
  program->kill_now();
  const auto record = file_text(account_dir + "/drafts");
  server.start();
  ASSERT_EQ(drafts_holding("firstversion"), 1);

  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // Once the drafts folder is open: well inside the 30 s the start waits for a version still on its way.
  EXPECT_TRUE(MailClientTest::eventually(
      [&] { return drafts_holding("secondversion") == 1 && server.uids("Drafts").size() == 1; }, 25s))
      << server.uids("Drafts").size() << " drafts on the server; the drafts record was:\n"
      << record << printed();
  EXPECT_EQ(drafts_holding("firstversion"), 1) << "the newest version holds the older text too";
  quit();
}

// A draft saved while the server is away says it could not be saved, within a second of the try, rather
// than "Saving" for as long as the server stays away; a quit then ends the program within seconds, the
// draft kept in the account's journal, and the next start with the server back stores it on the server.
TEST_F(MailProgramSync, AFailedDraftSaveSaysSoAndAQuitEndsPromptlyKeepingTheDraft) {
  start_composing();
  const std::string pid = std::to_string(program->pid());
  auto label = [&](const std::string& text) {
    return Halcyra::Test::run_command({SYSTEM_PYTHON, READ_WINDOW_SCRIPT, pid, "label:" + text}).exit_status == 0;
  };
  type_in_composer("firstversion ");
  ASSERT_TRUE(MailClientTest::eventually([&] { return drafts_holding("firstversion") == 1; }, 30s)) << printed();
  ASSERT_TRUE(label("Saved")) << printed();

  server.stop();
  type_in_composer("secondversion");
  // The try: the version goes to the account, which has no server to store it on.
  ASSERT_TRUE(MailClientTest::eventually([&] { return journal_holds("secondversion"); }, 60s)) << printed();
  const auto tried = std::chrono::steady_clock::now();
  ASSERT_TRUE(label("Error saving")) << printed();
  const auto said = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tried);
  EXPECT_LE(said.count(), 3000) << "\"Error saving\" came " << said.count() << " ms after the try";

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(MailClientTest::type_into_main_window({"key", "--clearmodifiers", "ctrl+q"}), "");
  ASSERT_TRUE(program->wait_for_exit(20s)) << "the program still runs 20 s after Ctrl+Q\n" << printed();
  const auto ended = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  EXPECT_LE(ended.count(), 8000) << "the program ended " << ended.count() << " ms after Ctrl+Q";
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_TRUE(journal_holds("secondversion"));

  server.start();
  start();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  EXPECT_TRUE(MailClientTest::eventually(
      [&] { return drafts_holding("secondversion") == 1 && server.uids("Drafts").size() == 1; }, 60s))
      << server.uids("Drafts").size() << " drafts on the server\n" << printed();
  quit();
}

}  // namespace
