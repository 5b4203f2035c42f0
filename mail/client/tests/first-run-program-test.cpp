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

#include "mail/client/tests/driven-program.h"
#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/prepared-account.h"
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

class FirstRunProgram : public ::testing::Test, protected MailClientTest::DrivenProgram {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    ASSERT_TRUE(windows.ok()) << "no display";
    // The dialogs are driven, and the rows read, as a screen reader does.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    server.deliver("INBOX", "From: ada@example.org\r\nSubject: Welcome aboard\r\nMessage-ID: <w@example.org>\r\n\r\nhi\r\n");
  }

  void TearDown() override {
    if (program) MailClientTest::quit_as_a_user(bus, *program);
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
  // The login dialog filled for the fixture's servers with the "Other" provider, as a person fills it.
  void log_in() { drive("", MailClientTest::login_dialog_steps(server, smtp)); }
  // The keys, typed into the focused main window as a person types them.
  void keys(const std::vector<std::string>& args) { EXPECT_EQ(MailClientTest::type_into_main_window(args), ""); }
  bool has_flag(const std::string& mailbox, uint32_t uid, const std::string& flag) {
    auto flags = server.flags(mailbox, uid);
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }

  Halcyra::Test::DovecotFixture server;
  Halcyra::Test::SmtpFixture smtp;
  MailClientTest::SecretService secrets;
  MailClientTest::WindowMapWatch windows;
  Glib::RefPtr<Gio::DBus::Connection> bus;
};

TEST_F(FirstRunProgram, TheLoginDialogAddsTheAccountAndItsInboxAppears) {
  const std::string data = Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail");
  ASSERT_FALSE(Glib::file_test(data, Glib::FILE_TEST_EXISTS));
  start();
  // The login is the one window, and the window's keys do not reach past it: Ctrl+M, typed into its
  // email field ahead of a letter, opens no accounts dialog.
  drive("", {"focus:Email address::0"});
  // Untitled, the dialog goes by the program's name on the display.
  ASSERT_EQ(MailClientTest::type_into_main_window({"key", "--clearmodifiers", "ctrl+m", "x"}), "");
  drive("", {"holds:Email address::0=x"});
  auto shown = Halcyra::Test::run_command(
      {SYSTEM_PYTHON, READ_WINDOW_SCRIPT, std::to_string(program->pid()), "windows"});
  EXPECT_EQ(shown.out, "dialog|\n") << shown.err << printed();
  log_in();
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

// The whole round as a person goes it: a fresh data folder and the login dialog filled for the
// fixture, the inbox in sync, a message read and answered, the answer at the SMTP server and in Sent;
// then the next start comes back to the same account and mail.
TEST_F(FirstRunProgram, LogInReadReplyQuitAndStartAgainWithTheSameState) {
  start();
  log_in();
  // The fixture's self-signed certificate, trusted for the run.
  auto trust = [&](const std::vector<const char*>& services) {
    for (const char* service : services)
      drive(std::string("Untrusted Connection|") + service + " mail server", {"click:Trust This Server"});
  };
  trust({"IMAP", "SMTP"});
  auto first = rows(1);
  ASSERT_EQ(first.size(), 1u) << printed();
  EXPECT_EQ(first[0].rfind("ada, Welcome aboard, ", 0), 0u) << first[0];

  // Read: the viewer shows it, and the server learns that it was read.
  auto shown = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "0", "hi"});
  ASSERT_EQ(shown.exit_status, 0) << shown.err << printed();
  EXPECT_TRUE(eventually([&] { return has_flag("INBOX", 1, "\\Seen"); })) << "never marked read";

  // Reply with the keys: the reply opens under the message with the cursor in its body.
  keys({"key", "--clearmodifiers", "ctrl+r"});
  // Its editor shows the quote once it is ready for typing.
  auto composing = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "0", "wrote:"});
  ASSERT_EQ(composing.exit_status, 0) << composing.err << printed();
  // Lower-case letters only: a capital makes the typist remap keys, which a busy machine can reorder.
  keys({"type", "--delay", "20", "thanks ada"});
  // The editor's process may take the keys later than they were sent: the reply goes once they show.
  auto typed = Halcyra::Test::run_command({SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "0", "thanks ada"});
  ASSERT_EQ(typed.exit_status, 0) << typed.err << printed();
  keys({"key", "--clearmodifiers", "ctrl+Return"});
  ASSERT_TRUE(eventually([&] { return smtp.messages().size() == 1; })) << "the reply never left\n" << printed();
  const auto reply = smtp.messages().front();
  EXPECT_EQ(reply.rcpt_to, std::vector<std::string>{"ada@example.org"});
  for (const char* part : {"In-Reply-To: <w@example.org>", "Subject: Re: Welcome aboard", "thanks ada"})
    EXPECT_NE(reply.data.find(part), std::string::npos) << part << "\n" << reply.data;
  EXPECT_TRUE(eventually([&] { return server.uids("Sent").size() == 1; })) << "no copy in Sent";
  quit();

  // The web views keep their site data in the data folder too, as they do when they get to it: no account.
  g_mkdir_with_parents(Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail", "storage").c_str(), 0700);
  // The next start: no login dialog, the same account and mail (the certificate, trusted for one run
  // only, is asked about again).
  start();
  trust({"IMAP"});
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // The sent reply is in its conversation, from the store or from the start's look at Sent.
  std::vector<std::string> again;
  EXPECT_TRUE(eventually([&] {
    again = rows(1);
    return again.size() == 1 && again[0].rfind("ada, Me, Welcome aboard, ", 0) == 0;
  })) << (again.empty() ? std::string("no row") : again[0]) << printed();
  EXPECT_TRUE(has_flag("INBOX", 1, "\\Seen"));
  EXPECT_EQ(server.uids("Sent").size(), 1u);
  EXPECT_EQ(smtp.messages().size(), 1u);
  quit();
}

}  // namespace
