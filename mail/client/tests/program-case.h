#pragma once
// A case that runs the built program under the case's own display and bus, as a person starts it, and
// reads what it printed when something goes wrong.
#include <giomm/dbusconnection.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mail/client/tests/program-actions.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace MailClientTest {

class ProgramCase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Halcyra::Test::first_case_of_process())
      GTEST_SKIP() << "needs a process of its own (its own display and bus name); ctest runs each case alone";
    ASSERT_TRUE(windows.ok()) << "no display";
    // The program is driven, and read, as a screen reader does.
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);
    output = Glib::build_filename(Halcyra::Test::temp_dir(), "mail-output.txt");
  }
  // The program ends, as a user ends it, before the servers and the keyring of the derived case go.
  void TearDown() override {
    if (program) quit_as_a_user(bus, *program);
    program.reset();
  }

  void start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {MAIL_PROGRAM, "-d"};
    argv.insert(argv.end(), args.begin(), args.end());
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.under_test = "the mail program";
    program = std::make_unique<Halcyra::Test::ChildProcess>(argv, options);
  }
  void quit() {
    activate_action(bus, "MirelQuit");
    ASSERT_TRUE(program->wait_for_exit(std::chrono::seconds(10))) << printed();
    EXPECT_EQ(program->exit_status(), 0) << printed();
  }
  std::string printed() {
    try {
      return Glib::file_get_contents(output);
    } catch (const Glib::Error&) {
      return {};
    }
  }
  // The keys, typed into the focused main window as a person types them.
  void keys(const std::vector<std::string>& args) { EXPECT_EQ(type_into_main_window(args), ""); }

  WindowMapWatch windows;
  Glib::RefPtr<Gio::DBus::Connection> bus;
  std::string output;
  std::unique_ptr<Halcyra::Test::ChildProcess> program;
};

}  // namespace MailClientTest
