// The built program's first run as a person goes through it, under the case's display and bus: an
// empty data folder, the login dialog filled through the accessibility layer for the Dovecot fixture
// (the "Other" provider), the servers' self-signed certificate trusted for the run.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/secret-service.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/smtp-fixture.h"
#include "tests/support/test-env.h"

namespace {

using namespace std::chrono_literals;
constexpr const char* kEmail = "tester@example.com";

class FirstRunProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    ASSERT_TRUE(windows.ok()) << "no display";
    // The dialogs are driven, and the rows read, as a screen reader does.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
    server.deliver("INBOX", "From: ada@example.org\r\nSubject: Welcome aboard\r\nMessage-ID: <w@example.org>\r\n\r\nhi\r\n");
  }

  void start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {MAIL_PROGRAM, "-d"};
    argv.insert(argv.end(), args.begin(), args.end());
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    program = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
  }
  void quit() {
    std::vector<Glib::VariantBase> parts = {Glib::Variant<Glib::ustring>::create("MirelQuit"),
                                            Glib::Variant<std::vector<Glib::VariantBase>>::create({}),
                                            Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create({})};
    bus->call_sync("/org/halcyra/mail", "org.gtk.Actions", "Activate",
                   Glib::VariantContainerBase::create_tuple(parts), "org.halcyra.mail");
    ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
    EXPECT_EQ(program->exit_status(), 0) << printed();
  }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  // Runs the dialog driver; its output, or a failure with it.
  std::string drive(const std::string& title, const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, DRIVE_DIALOG_SCRIPT, std::to_string(program->pid()), title};
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto r = Halcyra::Test::run_command(argv);
    EXPECT_EQ(r.exit_status, 0) << title << ": " << r.err << "\n" << printed();
    return r.out;
  }
  // The first conversation rows of the window, as a screen reader reads them.
  std::vector<std::string> rows(int count) {
    std::vector<std::string> read;
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    Halcyra::Test::ChildProcess reader(
        {SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), std::to_string(count)}, options);
    while (auto line = reader.read_line(60s)) read.push_back(*line);
    EXPECT_TRUE(reader.wait_for_exit(10s));
    return read;
  }

  Halcyra::Test::DovecotFixture server;
  Halcyra::Test::SmtpFixture smtp;
  MailClientTest::SecretService secrets;
  MailClientTest::WindowMapWatch windows;
  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::string output;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

TEST_F(FirstRunProgram, TheLoginDialogAddsTheAccountAndItsInboxAppears) {
  const std::string data = Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail");
  ASSERT_FALSE(Glib::file_test(data, Glib::FILE_TEST_EXISTS));
  start();
  drive("", {"combo:#:0=3", "text:Name::0=Tess Tester", "text:Email address::0=" + std::string(kEmail),
             "text:Server::0=127.0.0.1", "text:Port:0=" + std::to_string(server.imap_port()),
             "text:Username::0=" + server.user(), "text:Password::0=" + server.password(), "combo:#:1=2",
             "text:Server::1=127.0.0.1", "text:Port:1=" + std::to_string(smtp.plain_port()), "combo:#:2=2",
             "text:Username::1=" + smtp.user(), "text:Password::1=" + smtp.password(), "click:Add"});
  // Both servers show the fixture's self-signed certificate; the validation asks about each.
  for (const char* service : {"IMAP", "SMTP"}) {
    const std::string text = drive(std::string("Untrusted Connection|") + service + " mail server",
                                   {"print", "click:Trust This Server"});
    EXPECT_NE(text.find("The server's certificate is not signed by a known authority"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("The identity of the ") + service + " mail server at 127.0.0.1:"), std::string::npos)
        << text;
  }
  // The account, its folder and key file, and its inbox in the window.
  auto first = rows(1);
  ASSERT_EQ(first.size(), 1u) << printed();
  EXPECT_EQ(first[0].rfind("ada, Welcome aboard, ", 0), 0u) << first[0];
  EXPECT_TRUE(Glib::file_test(Glib::build_filename(data, kEmail, "mirel.ini"), Glib::FILE_TEST_IS_REGULAR));
  quit();

  // Trusted once, for that run only: the next run asks again, and a refusal on the only account ends it.
  start();
  EXPECT_TRUE(windows.wait_for_mapped("Untrusted Connection", 60s)) << printed();
  const std::string text = drive("Untrusted Connection", {"print", "click:Don't Trust This Server"});
  EXPECT_NE(text.find("Mail will exit if you have no other open email accounts."), std::string::npos) << text;
  ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

}  // namespace
