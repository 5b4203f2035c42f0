// The folder list in the built program over an account on Dovecot, read and clicked as a user with a
// screen reader does: every folder with its unread count, and a click showing the folder's mail.
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "common/printf.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/secret-service.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using namespace std::chrono_literals;

std::string message(const std::string& id, const std::string& from, const std::string& subject) {
  return Halcyra::format("From: %s\r\nTo: tester@example.com\r\nSubject: %s\r\nMessage-ID: <%s@example.org>\r\n\r\nhi\r\n",
                         from.c_str(), subject.c_str(), id.c_str());
}

class FolderListProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows.ok()) << "no display";
    // Rows are read through the accessibility bus.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
    MailClientTest::prepare_account(server);
    MailClientTest::SecretService::store(
        SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  }
  void TearDown() override {
    if (program && program->running()) {
      kill(program->pid(), SIGTERM);
      program->wait_for_exit(10s);
    }
  }

  void start() {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    program = std::make_unique<Halcyra::Test::ChildProcess>(std::vector<std::string>{MAIL_PROGRAM, "-d"}, options);
    ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  // Runs one of the two readers to its end and returns what it printed, one entry a line.
  std::vector<std::string> run_reader(std::vector<std::string> argv) {
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "reader-errors.txt");
    Halcyra::Test::ChildProcess reader(argv, options);
    std::vector<std::string> lines;
    while (auto line = reader.read_line(90s)) lines.push_back(*line);
    EXPECT_TRUE(reader.wait_for_exit(10s));
    std::string errors;
    try {
      errors = Glib::file_get_contents(options.output_path);
    } catch (const Glib::Error&) {
    }
    EXPECT_EQ(reader.exit_status(), 0) << errors << printed();
    if (!errors.empty()) std::cerr << errors;
    return lines;
  }
  std::vector<std::string> folders(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, FOLDER_ROWS_SCRIPT, std::to_string(program->pid())};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return run_reader(argv);
  }
  std::vector<std::string> conversations(int count) {
    return run_reader({SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), std::to_string(count)});
  }

  MailClientTest::WindowMapWatch windows;
  Halcyra::Test::DovecotFixture server;
  MailClientTest::SecretService secrets;
  std::string output;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

TEST_F(FolderListProgram, ShowsEveryFolderWithItsCountAndAClickShowsItsConversations) {
  server.create_mailbox("Work");
  server.create_mailbox("Work/Reports");
  server.deliver("INBOX", message("a", "ada@example.org", "Lunch?"));
  server.deliver("INBOX", message("b", "ada@example.org", "Plans"));
  server.deliver("INBOX", message("c", "ada@example.org", "Old news"), {"\\Seen"});
  server.deliver("Work/Reports", message("r", "Bo Ek <bo@example.org>", "Quarterly report"));
  start();

  // The first inbox is selected at start; the other folders are a click away: Labels opens, Work opens
  // and shows its mail.
  auto rows = folders({"wait:Inbox=2", "click:Labels", "click:Work", "wait:Reports=1", "print"});
  const std::vector<std::string> expected = {
      "tester@example.com||bold", "Inbox|2", "Drafts|", "Sent Mail|", "Spam|", "Trash|", "Outbox|", "Archive|",
      "Labels|", "Work||selected", "Reports|1"};
  EXPECT_EQ(rows, expected) << printed();

  folders({"click:Reports"});
  // The list empties and fills from the server.
  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    shown = conversations(1);
    if (shown.size() == 1 && shown[0].rfind("Bo Ek, Quarterly report, ", 0) == 0) break;
  }
  ASSERT_EQ(shown.size(), 1u) << printed();
  EXPECT_EQ(shown[0].rfind("Bo Ek, Quarterly report, ", 0), 0u) << shown[0];
  EXPECT_EQ(folders({"wait:Reports=1", "print"}).back(), "Reports|1|selected");
}

}  // namespace
