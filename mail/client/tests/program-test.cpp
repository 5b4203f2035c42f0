// The built program itself, started the way a user or the desktop starts it, on the case's private
// bus and display with an empty data folder.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/printf.h"
#include "mail/client/application/secret-mediator.h"
#include "mail/client/conversation-viewer/tests/recording-handler.h"
#include "mail/client/notification/tests/notification-service.h"
#include "mail/client/tests/prepared-account.h"
#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/secret-service.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::CommandResult;
using Halcyra::Test::run_command;
using namespace std::chrono_literals;

CommandResult mail(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MAIL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

// The help text the program prints for --help.
std::string help() {
  auto r = mail({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  return r.out;
}

TEST(MailCommandLine, VersionPrintsNameAndVersionAndEnds) {
  for (const char* flag : {"--version", "-V"}) {
    auto r = mail({flag});
    EXPECT_EQ(r.exit_status, 0) << flag << r.err;
    EXPECT_EQ(r.out, "halcyra-mail 1.0.2\n") << flag;
  }
}

TEST(MailCommandLine, TheHelpListsEveryOptionInOrder) {
  const std::string text = help();
  EXPECT_NE(text.find("halcyra-mail [OPTION\u2026] [mailto:...]"), std::string::npos) << text;
  const char* in_order[] = {"-a, --about", "--hidden", "-d, --debug", "--log-conversations", "--log-deserializer",
                            "--log-network", "--log-replay-queue", "--log-serializer", "--log-periodic",
                            "--log-sql", "--log-folder-normalization", "-i, --inspector", "--revoke-certs",
                            "-V, --version"};
  size_t at = 0;
  for (const char* option : in_order) {
    const size_t found = text.find(option, at);
    ASSERT_NE(found, std::string::npos) << option << " missing or out of order in\n" << text;
    at = found;
  }
  EXPECT_NE(text.find("Use mailto: to open a new composer window\n\n"), std::string::npos);
  // The program is called by the name its user knows it by.
  EXPECT_NE(text.find("Start Mail with hidden main window"), std::string::npos) << text;
  EXPECT_EQ(text.find("Mirel"), std::string::npos) << text;
  EXPECT_NE(text.find("Please report comments, suggestions and bugs to:\n\t"), std::string::npos);
}

// A rejected command line answers on standard output with the reason, a blank line and the help.
TEST(MailCommandLine, RejectedArgumentsPrintTheReasonAndTheHelpWithStatusOne) {
  const std::string text = help();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"foo"}, "Unrecognized command line option \"foo\"\n"},
      {{"mailto:ada@example.org", "https://example.org"}, "Unrecognized command line option \"https://example.org\"\n"},
      {{"MAILTO:ada@example.org"}, "Unrecognized command line option \"MAILTO:ada@example.org\"\n"},
      {{"--bogus"}, "Failed to parse command line options: Unknown option --bogus\n"},
  };
  for (const auto& c : cases) {
    auto r = mail(c.args);
    EXPECT_EQ(r.exit_status, 1) << c.args[0];
    EXPECT_EQ(r.out, c.reason + "\n" + text) << c.args[0];
  }
}

// What the command line only prints needs no display: over a text console, or a remote shell without
// one, the help, the version and a rejection read as they do on the desktop, with their own statuses.
TEST(MailCommandLine, WhatOnlyPrintsNeedsNoDisplay) {
  const std::vector<std::vector<std::string>> cases = {{"--help"}, {"-h"}, {"--help-all"}, {"--version"}, {"-dV"},
                                                       {"--bogus"}, {"foo"}};
  for (const auto& args : cases) {
    const auto shown = mail(args);
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", MAIL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = run_command(argv);
    EXPECT_EQ(r.exit_status, shown.exit_status) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out, shown.out) << args[0];
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << args[0] << ": " << r.err;
  }
}

// The program as a user starts it, seen from outside: the bus name and the main window.
class MailProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows.ok()) << "no display";
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    watch = Gio::DBus::watch_name(
        bus, "org.halcyra.mail", [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
                                        const Glib::ustring&) { owned = true; },
        [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { owned = false; });
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
  }
  void TearDown() override {
    if (program) MailClientTest::quit_as_a_user(bus, *program);
    Gio::DBus::unwatch_name(watch);
  }

  void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = launcher;
    argv.push_back(MAIL_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.env = env;
    options.under_test = "the mail program";
    program = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
  }
  void quit() { MailClientTest::activate_action(bus, "MirelQuit"); }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }

  // What the program is started through, when anything.
  std::vector<std::string> launcher;
  MailClientTest::WindowMapWatch windows;
  Glib::RefPtr<Gio::DBus::Connection> bus;
  guint watch = 0;
  bool owned = false;
  std::string output;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

// With no account the first-run login is the one window: no main window stands behind it.
TEST_F(MailProgram, StartsWithAnEmptyDataFolderShowingOnlyTheLoginAndQuitsWithinFiveSeconds) {
  const std::string data = Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail");
  ASSERT_FALSE(Glib::file_test(data, Glib::FILE_TEST_EXISTS));
  // The windows are told apart as a screen reader tells them: the login is a dialog, the main window a frame.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  start({});
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the login dialog never came up\n" << printed();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return owned; }));
  EXPECT_TRUE(Glib::file_test(data, Glib::FILE_TEST_IS_DIR)) << "the engine did not open its data folder";
  auto shown = run_command({SYSTEM_PYTHON, READ_WINDOW_SCRIPT, std::to_string(program->pid()), "windows"});
  EXPECT_EQ(shown.out, "dialog|\n") << shown.err << printed();
  const auto asked = std::chrono::steady_clock::now();
  quit();
  ASSERT_TRUE(program->wait_for_exit(5s)) << "still running 5 s after quit\n" << printed();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

// Every option but the two that end at once, together; hidden keeps the window from showing.
TEST_F(MailProgram, EveryRunningOptionIsAcceptedTogether) {
  start({"--hidden", "-d", "--log-conversations", "--log-deserializer", "--log-network", "--log-replay-queue",
         "--log-serializer", "--log-periodic", "--log-sql", "--log-folder-normalization", "-i", "--revoke-certs",
         "mailto:ada@example.org"});
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return owned; }, 60000)) << printed();
  // Asked this early, the quit waits for the engine's open to end first.
  quit();
  ASSERT_TRUE(program->wait_for_exit(60s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  // With --debug the log goes to standard output; its start-up line comes before the bus can ask to quit.
  EXPECT_NE(printed().find("prefix=/usr"), std::string::npos) << printed();
  EXPECT_FALSE(windows.wait_for_mapped("Mail", 0ms)) << "the hidden window was shown";
}

// --about shows the About dialog in this process and ends when it is closed; the version is not
// printed even when asked for too.
TEST_F(MailProgram, AboutShowsTheDialogAndEndsWhenItCloses) {
  start({"-a", "-V"});
  ASSERT_TRUE(windows.wait_for_mapped("About Mail", 60s)) << printed();
  windows.request_close();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_EQ(printed().find("1.0.2\n"), std::string::npos) << printed();
  EXPECT_FALSE(windows.wait_for_mapped("Mail", 0ms)) << "nothing was to be activated";
}

// The program over one account prepared in advance against a real IMAP server, its password in a
// real keyring under the oldest key form, and its settings in a key file the test can read afterwards.
class MailProgramWithAccount : public MailProgram {
 protected:
  void SetUp() override {
    MailProgram::SetUp();
    MailClientTest::prepare_account(server);
    // The waits below read files another process writes: their change events wake this loop.
    g_mkdir_with_parents(Glib::path_get_dirname(keyfile()).c_str(), 0700);
    for (const std::string& path : {output, keyfile()}) monitors.push_back(Gio::File::create_for_path(path)->monitor_file());
    // Oldest first: the list shows the latest received on top.
    for (const auto& [id, subject] : {std::pair{"q", "Quarterly figures"}, {"l", "Lunch?"}, {"w", "Welcome"}})
      server.deliver("INBOX", Halcyra::format("From: ada@example.org\r\nSubject: %s\r\nMessage-ID: <%s@example.org>\r\n\r\nhi\r\n",
                                              subject, id));
  }

  std::string keyfile() const {
    return Glib::build_filename(Glib::get_user_config_dir(), "glib-2.0", "settings", "keyfile");
  }
  void start_with_account() { start({"-d"}, {"GSETTINGS_BACKEND=keyfile"}); }
  // With its password under the current key, and the accessibility bridge that a screen reader reads
  // the program through.
  void start_for_reading() {
    MailClientTest::SecretService::store(
        SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    start_with_account();
  }

  Halcyra::Test::DovecotFixture server;
  MailClientTest::SecretService secrets;
  std::vector<Glib::RefPtr<Gio::FileMonitor>> monitors;
};

// Positions of `lines` in `text`, each after the one before; npos for the first one missing.
size_t in_order(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const auto& line : lines) {
    at = text.find(line, at);
    if (at == std::string::npos) return at;
  }
  return at;
}

TEST_F(MailProgramWithAccount, OpensTheAccountShowsTheWindowKeepsItsSizeAndClosesInOrder) {
  const std::string old_key = SecretMediator::oldest_key(server.user());
  const std::string new_key = SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail);
  MailClientTest::SecretService::store(old_key, server.password());
  // The rows are read as a screen reader reads them: the program gets the accessibility bridge.
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  start_with_account();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  // The window waits for the account's opening, which took the password from the older key.
  EXPECT_EQ(MailClientTest::SecretService::lookup(new_key), server.password());
  EXPECT_EQ(MailClientTest::SecretService::lookup(old_key), "");
  // The inbox is kept open once the account announces it (the engine's line as its server side opens).
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return printed().find("Opening remote folder Other:tester@example.com:INBOX") != std::string::npos; },
      60000))
      << printed();

  // The first account's inbox is selected at once and its conversations fill the list, newest first.
  const std::vector<std::string> subjects = {"Welcome", "Lunch?", "Quarterly figures"};
  std::vector<std::string> rows;
  Halcyra::Test::ChildProcess::Options options;
  options.stdout_pipe = true;
  Halcyra::Test::ChildProcess reader(
      {SYSTEM_PYTHON, READ_ROWS_SCRIPT, std::to_string(program->pid()), std::to_string(subjects.size())}, options);
  while (auto line = reader.read_line(60s)) rows.push_back(*line);
  ASSERT_TRUE(reader.wait_for_exit(10s));
  ASSERT_EQ(reader.exit_status(), 0) << printed();
  ASSERT_EQ(rows.size(), subjects.size());
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].rfind("ada, " + subjects[i] + ", ", 0), 0u) << i << ": " << rows[i];

  windows.resize(1113, 677);
  std::string settings;
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    try {
      settings = Glib::file_get_contents(keyfile());
    } catch (const Glib::Error&) {
    }
    return settings.find("window-width=1113") != std::string::npos &&
           settings.find("window-height=677") != std::string::npos;
  }, 30000)) << "the new size never reached the settings:\n" << settings;

  quit();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_NE(in_order(printed(), {"Closing ", "Waiting for ", " to close completely...", "Closed ", "Closing account ", "Closed account ",
                                 "Closing Engine...", "Closed Engine"}),
            std::string::npos)
      << printed();
}

// A refused login asks for the password and leaves the stored one alone until the server takes a new
// one: a wrong answer and then Cancel keep it in the keyring, and the cancel ends the only account and
// so the program.
TEST_F(MailProgramWithAccount, ARefusedPasswordStaysStoredUntilANewOneIsAccepted) {
  const std::string key = SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail);
  MailClientTest::SecretService::store(key, "stale");
  unsetenv("NO_AT_BRIDGE");
  unsetenv("GTK_A11Y");
  start_with_account();
  auto drive = [&](const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, DRIVE_DIALOG_SCRIPT, std::to_string(program->pid()),
                                     "-|Mail requires your email password to continue"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    auto r = Halcyra::Test::run_command(argv);
    EXPECT_EQ(r.exit_status, 0) << r.err << "\n" << printed();
  };
  drive({"text:Password::0=also wrong", "click:Authenticate", "gone"});
  EXPECT_EQ(MailClientTest::SecretService::lookup(key), "stale") << "stored before the server took it";
  // The server refuses that one too, and asks again.
  drive({"click:Cancel"});
  ASSERT_TRUE(program->wait_for_exit(60s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_EQ(MailClientTest::SecretService::lookup(key), "stale");
  EXPECT_NE(printed().find("Unable to LOGIN"), std::string::npos) << printed();
}

TEST_F(MailProgramWithAccount, ClosingTheMainWindowEndsTheProgram) {
  MailClientTest::SecretService::store(
      SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  start_with_account();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  windows.request_close();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

// Watching for new mail (the setting, or a hidden start as at login), closing the window hides it: the
// program stays and announces mail that comes afterwards, a second start shows the window again, and
// only Quit ends it, through its close sequence.
class MailProgramWatching : public MailProgramWithAccount, public ::testing::WithParamInterface<bool> {};

TEST_P(MailProgramWatching, ClosingTheWindowHidesItAndOnlyQuitEnds) {
  const bool hidden_start = GetParam();
  MailClientTest::SecretService::store(
      SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  NotificationTest::NotificationService notifications;
  if (!hidden_start) Glib::file_set_contents(keyfile(), "[org/halcyra/mail]\nstartup-notifications=true\n");
  start(hidden_start ? std::vector<std::string>{"-d", "--hidden"} : std::vector<std::string>{"-d"},
        {"GSETTINGS_BACKEND=keyfile"});
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return printed().find("Opening remote folder Other:tester@example.com:INBOX") != std::string::npos; },
      60000))
      << printed();
  if (hidden_start) {
    EXPECT_EQ(mail({}).exit_status, 0);
  }
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();

  windows.request_close();
  ASSERT_TRUE(MailClientTest::eventually([&] { return !windows.mapped("Mail") || !program->running(); }, 30s));
  ASSERT_TRUE(program->running()) << "closing the window ended the program\n" << printed();
  server.deliver("INBOX", "From: Ann Example <ann@example.org>\r\nTo: tester@example.com\r\nSubject: Later news\r\n"
                          "Message-ID: <later@example.org>\r\n\r\nhi\r\n");
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] {
        return std::any_of(notifications.notifications.begin(), notifications.notifications.end(),
                           [](const auto& n) { return n.body.find("Later news") != std::string::npos; }) ||
               !program->running();
      },
      60000))
      << printed();
  ASSERT_TRUE(program->running()) << printed();

  // A second start shows the same window again.
  EXPECT_EQ(mail({}).exit_status, 0);
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  EXPECT_TRUE(program->running());
  EXPECT_EQ(MailClientTest::type_into_main_window({"key", "--clearmodifiers", "ctrl+q"}), "");
  ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_NE(in_order(printed(), {"Closing Engine...", "Closed Engine"}), std::string::npos) << printed();
}

INSTANTIATE_TEST_SUITE_P(MailProgram, MailProgramWatching, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("AfterAHiddenStart") : std::string("WithTheSettingOn");
                         });

std::string maps_of(pid_t pid) {
  try {
    return Glib::file_get_contents("/proc/" + std::to_string(pid) + "/maps");
  } catch (const Glib::Error&) {
    return {};
  }
}

bool engine_in_process(pid_t pid) { return maps_of(pid).find("/libwebkit2gtk-4.1.so") != std::string::npos; }

// The toolkit's GL probe loads the GL library and, through it, the display's GL driver.
bool gl_driver_in_process(pid_t pid) {
  const std::string maps = maps_of(pid);
  return maps.find("/libGLX") != std::string::npos || maps.find("_dri.so") != std::string::npos;
}

// The web engine is no part of the start: a hidden start opens the account and lists its inbox without
// it (no conversation is selected by itself, so none is shown), and it comes in once the window shows.
TEST_F(MailProgramWithAccount, TheWebEngineLoadsOnceTheWindowShows) {
  MailClientTest::SecretService::store(
      SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  Glib::file_set_contents(keyfile(), "[org/halcyra/mail]\nautoselect=false\n");
  start({"-d", "--hidden"}, {"GSETTINGS_BACKEND=keyfile"});
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return printed().find("Opening remote folder Other:tester@example.com:INBOX") != std::string::npos; },
      60000))
      << printed();
  EXPECT_FALSE(engine_in_process(program->pid())) << printed();
  EXPECT_FALSE(gl_driver_in_process(program->pid())) << maps_of(program->pid());
  EXPECT_EQ(printed().find("Loaded the web engine"), std::string::npos) << printed();

  // A second start shows the first one's window.
  EXPECT_EQ(mail({}).exit_status, 0);
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return printed().find("Loaded the web engine") != std::string::npos; }, 60000))
      << printed();
  EXPECT_TRUE(engine_in_process(program->pid()));
  quit();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

#ifdef GATED_DRIVER_DIR
// A quit while the web engine's load ahead still loads a library on a worker (a GL driver whose
// constructors take long) waits for that load on its main loop, where its time limit runs, and ends
// well once the load is done. The process exited under the load: its exit ran the destructors the
// driver's constructors registered as they ran, and crashed, or hung in the loader past any limit.
TEST_F(MailProgramWithAccount, AQuitWhileALibraryLoadsAheadWaitsForItAndEndsWell) {
  MailClientTest::SecretService::store(
      SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  const std::string gate = Halcyra::Test::make_temp_subdir("gate");
  ASSERT_EQ(mkfifo((gate + "/release").c_str(), 0600), 0);
  start({"-d"}, {"GSETTINGS_BACKEND=keyfile", std::string("LIBGL_DRIVERS_PATH=") + GATED_DRIVER_DIR,
                 "HALCYRA_TEST_DRIVER_GATE=" + gate});
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  const auto gate_monitor = Gio::File::create_for_path(gate)->monitor_directory();
  const auto loading = [&] { return Glib::file_test(gate + "/loading", Glib::FILE_TEST_EXISTS); };
  ASSERT_TRUE(Halcyra::Test::run_until(loading, 60000)) << printed();
  quit();
  const auto closed = [&] { return printed().find("Closed Engine") != std::string::npos; };
  ASSERT_TRUE(Halcyra::Test::run_until(closed, 60000)) << printed();
  // Its loop still answers: the process has not begun its exit under the load.
  const auto answered = [&] {
    try {
      bus->call_sync("/org/halcyra/mail", "org.gtk.Actions", "List", Glib::VariantContainerBase(),
                     "org.halcyra.mail", 20000);
      return std::string();
    } catch (const Glib::Error& e) {
      return std::string(e.what());
    }
  }();
  EXPECT_EQ(answered, "") << "the quitting program no longer ran its loop while the library loaded";
  const int release = open((gate + "/release").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(release, 0);
  close(release);
  ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
  EXPECT_EQ(printed().find("Forcing shutdown"), std::string::npos) << printed();
}
#endif

// The engine's load holds the main loop for a while: a visible start lists the inbox's first rows
// before it, not behind it.
TEST_F(MailProgramWithAccount, TheInboxRowsComeBeforeTheWebEngine) {
  MailClientTest::SecretService::store(
      SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail), server.password());
  start_with_account();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] { return printed().find("Loaded the web engine") != std::string::npos; }, 60000))
      << printed();
  const std::string log = printed();
  const auto rows = log.find("Added ");  // the list's line as its rows go in
  ASSERT_NE(rows, std::string::npos) << log;
  EXPECT_LT(rows, log.find("Loaded the web engine")) << log;
  quit();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

TEST_F(MailProgramWithAccount, SelectingAConversationShowsItsMessages) {
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nSubject: Pictures\r\nMessage-ID: <p@example.org>\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<p>Rich <b>body</b> here</p><img src='http://127.0.0.1:9/remote.png'>\r\n");
  start_for_reading();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  // The newest conversation is the HTML one; then a plain one.
  for (const auto& [row, text] : {std::pair{0, "Rich body here"}, {1, "hi"}}) {
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    Halcyra::Test::ChildProcess reader({SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()),
                                        std::to_string(row), text},
                                       options);
    std::vector<std::string> lines;
    while (auto line = reader.read_line(90s)) lines.push_back(*line);
    ASSERT_TRUE(reader.wait_for_exit(10s));
    ASSERT_EQ(reader.exit_status(), 0) << printed();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  quit();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
}

// A person's click on a link in a body, as the pointer gives it (a real X button event at the link's
// place on the screen), reaches the desktop's handler for web addresses; the page itself stays.
TEST_F(MailProgramWithAccount, ALinkClickedInABodyGoesToTheDesktopsHandler) {
  const std::string record = Glib::build_filename(Halcyra::Test::temp_dir(), "opened");
  CardTest::write_recording_handler(Glib::get_user_data_dir(), Glib::get_user_config_dir(), record);
  auto watch_record = Gio::File::create_for_path(record)->monitor_file();
  server.deliver("INBOX", "From: Bo Ek <bo@example.org>\r\nSubject: A link\r\nMessage-ID: <k@example.org>\r\n"
                          "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                          "<p style='font-size: 40px'>Read <a href='https://example.com/clicked'>the page</a></p>\r\n");
  start_for_reading();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  Halcyra::Test::ChildProcess::Options options;
  options.stdout_pipe = true;
  Halcyra::Test::ChildProcess reader(
      {SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "0", "Read", "the page"}, options);
  std::optional<std::string> place;
  while (auto line = reader.read_line(90s))
    if (line->rfind("link: ", 0) == 0) place = line->substr(6);
  ASSERT_TRUE(reader.wait_for_exit(10s));
  ASSERT_TRUE(place) << "the link was not found on the screen\n" << printed();
  const auto space = place->find(' ');
  const auto clicked = Halcyra::Test::run_command(
      {"xdotool", "mousemove", "--sync", place->substr(0, space), place->substr(space + 1), "click", "1"});
  ASSERT_EQ(clicked.exit_status, 0) << clicked.err;
  std::string opened;
  EXPECT_TRUE(Halcyra::Test::run_until([&] {
    try {
      opened = Glib::file_get_contents(record);
    } catch (const Glib::Error&) {
    }
    return !opened.empty();
  }, 60000)) << printed();
  EXPECT_EQ(opened, "https://example.com/clicked\n");
  quit();
  ASSERT_TRUE(program->wait_for_exit(10s)) << printed();
}

// The program with an account that sends through the SMTP fixture: a "mailto:" link given to a second
// start opens a composer window in the first.
class MailProgramSending : public MailProgramWithAccount {
 protected:
  static Halcyra::Test::SmtpFixture::Options plain_smtp() {
    Halcyra::Test::SmtpFixture::Options o;
    o.auth_without_tls = true;
    o.starttls = false;
    return o;
  }
  void SetUp() override {
    MailProgramWithAccount::SetUp();
    MailClientTest::prepare_account(server, &smtp);
    MailClientTest::SecretService::store(SecretMediator::current_key(Mirel::Service::IMAP, MailClientTest::kAccountEmail),
                                         server.password());
    MailClientTest::SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, MailClientTest::kAccountEmail),
                                         smtp.password());
  }
  Halcyra::Test::SmtpFixture smtp{plain_smtp()};
};

TEST_F(MailProgramSending, AMailtoLinkGivenToASecondStartOpensAComposerTitledByItsSubject) {
  start_with_account();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  // A second start hands the link to the first and ends.
  auto second = mail({"mailto:bob@example.org?subject=Hi&cc=c@example.org&body=Hello%20there"});
  EXPECT_EQ(second.exit_status, 0) << second.err;
  ASSERT_TRUE(windows.wait_for_mapped("Hi", 60s)) << "no composer came up\n" << printed();
  EXPECT_NE(printed().find("Creating composer of type COMPOSER_WIDGET_COMPOSE_TYPE_NEW_MESSAGE; 1 composers total"),
            std::string::npos);
  quit();
  ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
  EXPECT_EQ(program->exit_status(), 0) << printed();
}

// A disk that fills while the program runs: a message sent then is refused in the user's words, not in
// the store's SQL. The account's folder is a small file system of the program's own (a mount of its
// own namespace), filled from here through the program's view of the files.
TEST_F(MailProgramSending, AFullDiskIsSaidInWordsWhenAMessageIsSent) {
  if (Halcyra::Test::run_command({"unshare", "-m", "sh", "-c", "mount -t tmpfs none /mnt"}).exit_status != 0)
    GTEST_SKIP() << "no mount namespace of its own here";
  const std::string dir =
      Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail", MailClientTest::kAccountEmail);
  launcher = {
      "unshare",
      "-m",
      "sh",
      "-c",
      "d=$1; shift; k=$(mktemp -d) && cp -a \"$d/.\" \"$k\" && mount -t tmpfs -o size=16m none \"$d\" && "
      "cp -a \"$k/.\" \"$d\" && rm -rf \"$k\" && exec \"$@\"",
      "sh",
      dir};
  start_for_reading();
  ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << printed();
  ASSERT_TRUE(Halcyra::Test::run_until(
      [&] {
        return printed().find("Opening remote folder Other:tester@example.com:INBOX") != std::string::npos;
      },
      60000))
      << printed();
  // Filled to the last byte, as the program sees its folder.
  const std::string filler = "/proc/" + std::to_string(program->pid()) + "/root" + dir + "/filler";
  FILE* out = std::fopen(filler.c_str(), "w");
  ASSERT_TRUE(out) << filler;
  const std::string block(64 * 1024, 'x');
  while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
  }
  std::fclose(out);

  EXPECT_EQ(mail({"mailto:bob@example.org?subject=Hi&body=Greetings"}).exit_status, 0);
  ASSERT_TRUE(windows.wait_for_mapped("Hi", 60s)) << "no composer came up\n" << printed();
  // Sent once its editor holds the body, as a person sees it before pressing the keys.
  auto ready = Halcyra::Test::run_command(
      {SYSTEM_PYTHON, READ_VIEWER_SCRIPT, std::to_string(program->pid()), "-", "Greetings"});
  ASSERT_EQ(ready.exit_status, 0) << ready.err << printed();
  ASSERT_EQ(MailClientTest::type_into_window("Hi", {"key", "--clearmodifiers", "ctrl+Return"}), "");
  auto shown = Halcyra::Test::run_command({SYSTEM_PYTHON, DRIVE_DIALOG_SCRIPT, std::to_string(program->pid()),
                                           "-|Unable to send the message", "print", "click:OK"});
  ASSERT_EQ(shown.exit_status, 0) << shown.err << "\n" << printed();
  EXPECT_NE(shown.out.find("The disk is full: Mail cannot store any more in "), std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("[err="), std::string::npos) << shown.out;
  quit();
  ASSERT_TRUE(program->wait_for_exit(30s)) << printed();
}

}  // namespace
