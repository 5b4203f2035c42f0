// "Always Trust This Server" in a person's session: the built program run as an ordinary user, with the
// keyring's secrets (and its certificate trust store) on that user's own bus, over STARTTLS to Dovecot
// and to the SMTP server, whose certificate is self-signed. The account is added through the first-run
// login, whose check of both servers asks about each certificate; the questions are answered and the
// windows read through the accessibility bus, as a screen reader's user does; what went out is read at
// the servers.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/client/tests/driven-program.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/user-session.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace {

using namespace std::chrono_literals;
using MailClientTest::UserSession;

std::string message(const std::string& id, const std::string& subject) {
  return "From: ada@example.org\r\nTo: tester@example.com\r\nSubject: " + subject + "\r\nMessage-ID: <" + id +
         "@example.org>\r\n\r\nhi\r\n";
}

class SessionTrust : public ::testing::Test, protected MailClientTest::DrivenProgram {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display); ctest runs each case alone";
    ASSERT_TRUE(windows.ok()) << "no display";
    server.deliver("INBOX", message("w", "Welcome"));
  }
  void TearDown() override {
    if (program && program->running()) program->stop();
  }

  void begin_session(bool trust_store) {
    session = std::make_unique<UserSession>(UserSession::Options{trust_store});
  }
  // The first run: the account added through the login dialog.
  void log_in() { drive("", MailClientTest::login_dialog_steps(server, smtp)); }
  std::vector<std::string> as_run(const std::vector<std::string>& argv) override {
    return session->command(argv);
  }
  void quit() {
    const auto asked = session->activate_action("MirelQuit");
    ASSERT_EQ(asked.exit_status, 0) << asked.err << asked.out << printed();
    ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
    EXPECT_EQ(program->exit_status(), 0) << printed();
  }
  // A first run that adds the account and always trusts both its servers, to its end.
  void add_always_trusted_account() {
    begin_session(true);
    start();
    log_in();
    always_trust("IMAP");
    always_trust("SMTP");
    ASSERT_EQ(rows(1).size(), 1u) << printed();
    quit();
  }
  // Answers the question about the server of `service` with "Always Trust This Server".
  void always_trust(const char* service) {
    drive(std::string("Untrusted Connection|") + service + " mail server",
          {"click:Always Trust This Server"});
  }
  // Writes a message as a link from a web page asks for one, and sends it with the keys once its
  // editor shows the text.
  void send(const std::string& subject) {
    auto handed =
        session->run({MAIL_PROGRAM, "mailto:bob@example.org?subject=" + subject + "&body=written" + subject});
    ASSERT_EQ(handed.exit_status, 0) << handed.err;
    ASSERT_TRUE(windows.wait_for_mapped(subject, 60s)) << "no composer came up\n" << printed();
    auto ready = session->run(
        {SYSTEM_PYTHON, READ_WINDOW_SCRIPT, std::to_string(program->pid()), "document:written" + subject});
    ASSERT_EQ(ready.exit_status, 0) << ready.err << printed();
    ASSERT_EQ(MailClientTest::type_into_window(subject, {"key", "--clearmodifiers", "ctrl+Return"}), "");
  }
  bool sent(size_t count) {
    return eventually([&] { return smtp.messages().size() >= count; }, 90s);
  }

  Halcyra::Test::DovecotFixture server;
  Halcyra::Test::SmtpFixture smtp;
  Halcyra::Test::XWindows windows;
  std::unique_ptr<UserSession> session;
};

TEST_F(SessionTrust, AlwaysTrustedServersAreNotAskedAboutAgainAfterARestart) {
  begin_session(true);
  start();
  log_in();
  always_trust("IMAP");
  always_trust("SMTP");
  const auto first = rows(1);
  ASSERT_EQ(first.size(), 1u) << printed();
  EXPECT_EQ(first[0].rfind("ada, Welcome, ", 0), 0u) << first[0];
  quit();

  // The next run connects to both servers without a question: new mail shows, and mail goes out.
  server.deliver("INBOX", message("s", "Second"));
  Halcyra::Test::XWindows questions;
  start();
  const auto shown = rows(2);
  ASSERT_EQ(shown.size(), 2u) << printed();
  EXPECT_EQ(shown[0].rfind("ada, Second, ", 0), 0u) << shown[0];
  send("Hello");
  ASSERT_TRUE(sent(1)) << "the message never left\n" << printed();
  EXPECT_TRUE(smtp.messages()[0].tls);
  EXPECT_FALSE(questions.wait_for_mapped("Untrusted Connection", 0ms)) << printed();
  quit();
}

// The pin is looked up only once the server has shown its certificate, which fails that first
// connection: the folder list the program asks for then is asked for again at once, so a folder made on
// the server while the program was not running is in the sidebar as soon as the program is connected.
TEST_F(SessionTrust, AFolderMadeWhileThePinnedServersProgramWasDownShowsAtTheStart) {
  ASSERT_NO_FATAL_FAILURE(add_always_trusted_account());

  server.create_mailbox("Projects");
  server.deliver("INBOX", message("s", "Second"));
  start();
  ASSERT_EQ(rows(2).size(), 2u) << printed();
  const auto connected = std::chrono::steady_clock::now();
  auto shown = Halcyra::Test::run_command(
      as_run({SYSTEM_PYTHON, FOLDER_ROWS_SCRIPT, std::to_string(program->pid()), "open:Labels", "wait:Projects"}));
  EXPECT_EQ(shown.exit_status, 0) << shown.err << printed();
  EXPECT_LT(std::chrono::steady_clock::now() - connected, 10s) << printed();
  quit();
}

// The special folders are looked for once the server has listed its folders: a start whose first
// connection fails on the pin it has not read yet, over an account as an older version kept it (no
// special folders named in its settings, none known in its store, which lacks the empty drafts
// folder), makes none of them and reports no failure to make them; once connected it finds the
// server's own.
TEST_F(SessionTrust, TheSpecialFoldersAreLookedForOnlyOnceTheServerHasListedItsFolders) {
  ASSERT_NO_FATAL_FAILURE(add_always_trusted_account());
  const std::string settings =
      Glib::build_filename(session->data_dir(), "halcyra-mail", "tester@example.com", "mirel.ini");
  ASSERT_TRUE(Glib::file_test(settings, Glib::FILE_TEST_EXISTS)) << settings;
  auto older = session->run({"sed", "-i", "/^\\(drafts\\|sent_mail\\|spam\\|trash\\|archive\\)_folder=/d", settings});
  ASSERT_EQ(older.exit_status, 0) << older.err;
  // Nor had its store kept the (empty) drafts folder, or what the server said each folder is for.
  older = session->run({"sqlite3", Glib::build_filename(Glib::path_get_dirname(settings), "mirel.db"),
                        "DELETE FROM FolderTable WHERE name = 'Drafts'; UPDATE FolderTable SET attributes = NULL"});
  ASSERT_EQ(older.exit_status, 0) << older.err;
  const auto mailboxes = server.doveadm({"mailbox", "list", "-u", server.user()});

  start();
  ASSERT_EQ(rows(1).size(), 1u) << printed();
  // Connected: the server's folders are listed, its drafts folder among them.
  auto shown = Halcyra::Test::run_command(
      as_run({SYSTEM_PYTHON, FOLDER_ROWS_SCRIPT, std::to_string(program->pid()), "wait:Drafts"}));
  EXPECT_EQ(shown.exit_status, 0) << shown.err << printed();
  const std::string log = printed();
  EXPECT_EQ(log.find("to use as special folder"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unable to ensure special folders"), std::string::npos) << log;
  EXPECT_EQ(server.doveadm({"mailbox", "list", "-u", server.user()}), mailboxes);
  quit();
}

// A keyring without its trust store cannot keep a pin: the program says so, and the answer still holds
// for the rest of the run.
TEST_F(SessionTrust, APinTheTrustStoreRefusesIsSaidAndTheAnswerHoldsForTheRun) {
  begin_session(false);
  start();
  log_in();
  for (const char* service : {"IMAP", "SMTP"}) {
    always_trust(service);
    const std::string refused = drive("-|Unable to store server trust exception", {"print", "click:OK"});
    EXPECT_NE(refused.find("Unable to store server trust exception"), std::string::npos)
        << service << refused;
  }
  const auto first = rows(1);
  ASSERT_EQ(first.size(), 1u) << printed();
  EXPECT_EQ(first[0].rfind("ada, Welcome, ", 0), 0u) << first[0];
  // Asked once in the run: mail goes out without a question.
  Halcyra::Test::XWindows questions;
  send("Hello");
  ASSERT_TRUE(sent(1)) << "the message never left\n" << printed();
  EXPECT_FALSE(questions.wait_for_mapped("Untrusted Connection", 0ms)) << printed();
  quit();
}

}  // namespace
