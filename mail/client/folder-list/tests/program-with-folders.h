#pragma once
// The built program over an account on Dovecot, on the case's private bus and display, read and
// clicked through the accessibility bus as a user with a screen reader does (folder-rows.py).
#include <gio/gio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/printf.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/secret-service.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/main-loop.h"
#include "tests/support/bus-names.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

using namespace std::chrono_literals;

// Without `date` the message has no Date: field and its place in the list is settled only once its
// arrival time is loaded.
inline std::string message(const std::string& id, const std::string& from, const std::string& subject,
                           const std::string& date = {}) {
  const std::string date_field = date.empty() ? "" : "Date: " + date + "\r\n";
  return Halcyra::format("%sFrom: %s\r\nTo: tester@example.com\r\nSubject: %s\r\nMessage-ID: <%s@example.org>\r\n\r\nhi\r\n",
                         date_field.c_str(), from.c_str(), subject.c_str(), id.c_str());
}

class ProgramWithFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // An application an earlier case ran in this process and that still holds the program's name
    // would take the program's start over.
    if (name_held_here())
      GTEST_SKIP() << "needs a process of its own (an earlier case's application holds the program's name)";
    ASSERT_TRUE(windows.ok()) << "no display";
    // Rows are read through the accessibility bus.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
    prepare_account(server);
    SecretService::store(
        SecretMediator::current_key(Mirel::Service::IMAP, kAccountEmail), server.password());
  }
  static bool name_held_here() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    const bool here = Halcyra::Test::bus_name_pid(bus, "org.halcyra.mail") == getpid();
    g_object_unref(bus);
    return here;
  }
  void TearDown() override {
    if (program) MailClientTest::quit_as_a_user(Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION), *program);
  }

  // `env`: "NAME=value" entries added to the program's environment.
  void start(const std::vector<std::string>& env = {}) {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.env = env;
    options.under_test = "the mail program";
    program = std::make_unique<Halcyra::Test::ChildProcess>(std::vector<std::string>{MAIL_PROGRAM, "-d"}, options);
    ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  }
  // Waits until `done()`, which reads the server, holds. Nothing in this process wakes its loop when
  // the program changes the server, so the question is asked again five times a second: the loop
  // alone slept until the bound whenever no other source of the process fired meanwhile.
  static bool server_until(const std::function<bool()>& done, unsigned timeout_ms = 60000) {
    const guint tick = g_timeout_add(200, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const bool held = Halcyra::Test::run_until(done, timeout_ms);
    g_source_remove(tick);
    return held;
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
  // The conversation list's rows, "|selected" after a selected one.
  std::vector<std::string> conversation_rows() { return folders({"wait:Inbox", "conversations"}); }
  std::vector<std::string> conversations(int count) {
    return run_reader({SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), std::to_string(count)});
  }

  WindowMapWatch windows;
  Halcyra::Test::DovecotFixture server;
  SecretService secrets;
  std::string output;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

}  // namespace MailClientTest
