// The program as other processes meet it: one instance per session, its actions on the bus and its
// command line handed to the running instance.
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <glibmm/miscutils.h>

#include "session/skyrail/tests/skyrail-test-support.h"

namespace {

using namespace SkyrailTest;
using Halcyra::Test::ChildProcess;
using Halcyra::Test::run_command;

// Starts the real program as a child on a private screen and watches it only from outside: through
// the session bus, its exit statuses and its log lines. No panel object exists in this process.
class SkyrailProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<PrivateScreen>(1024, 768);
    // The program's log lines come back through its stdout.
    ChildProcess::Options options;
    options.stdout_pipe = true;
    options.env = {"SKYRAIL_INDICATOR_DIR=" SKYRAIL_TEST_INDICATOR_DIR,
                   "SKYRAIL_TEST_INDICATORS=power,zz-extra,keyboard,sound,Alpha",
                   "DISPLAY=" + screen->display()};
    options.under_test = "the panel";
    // The shell gets the program's path as $0 and joins stderr to stdout, so both arrive through
    // the one pipe. exec replaces the shell, so the child that is watched and stopped is the
    // program itself.
    panel = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c", "exec \"$0\" 2>&1", SKYRAIL_PROGRAM}, options);
    bool appeared = false;
    // The watch also reports a name that is already owned, so it does not matter whether the panel
    // is quicker than this call. The handler runs from the main loop, which run_until() turns, and
    // it refers to a local variable, so the watch is dropped before that goes out of scope.
    guint watch = Gio::DBus::watch_name(Gio::DBus::BUS_TYPE_SESSION, "org.orvane.skyrail",
                                        [&](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
                                            const Glib::ustring&) { appeared = true; });
    ASSERT_TRUE(run_until([&] { return appeared; })) << "the panel never took its name";
    Gio::DBus::unwatch_name(watch);
  }
  void TearDown() override {
    if (panel) panel->stop();
  }
  // Waits for the panel to log `text`, skipping its other lines.
  bool logged(const std::string& text) {
    try {
      // Lines are used up as they are read, so successive calls also check the order of the
      // messages. The limit of ten seconds holds for each line, not for the whole search.
      while (auto line = panel->read_line(std::chrono::seconds(10)))
        if (line->find(text) != std::string::npos) return true;
    } catch (const std::runtime_error&) {
    }
    return false;
  }
  // Both inserts go to the front, so the last one ends up first: {"-t", "x"} becomes env
  // DISPLAY=:5 program -t x on display :5.
  Halcyra::Test::CommandResult again(std::vector<std::string> args) {
    args.insert(args.begin(), SKYRAIL_PROGRAM);
    args.insert(args.begin(), {"env", "DISPLAY=" + screen->display()});
    return run_command(args);
  }

  // Declared before the panel and so destroyed after it: the X server outlives its client.
  std::unique_ptr<PrivateScreen> screen;
  std::unique_ptr<ChildProcess> panel;
};

TEST_F(SkyrailProgram, ActionsOnTheBusListAndToggleIndicators) {
  auto list = run_command({"gdbus", "call", "--session", "--dest", "org.orvane.skyrail", "--object-path",
                           "/org/orvane/skyrail", "--method", "org.gtk.Actions.Describe", "list-indicators"});
  ASSERT_EQ(list.exit_status, 0) << list.err;
  // The manager's own order, not the panel's.
  EXPECT_NE(list.out.find("['power', 'zz-extra', 'keyboard', 'sound', 'Alpha']"), std::string::npos)
      << list.out;
  auto actions = run_command({"gdbus", "call", "--session", "--dest", "org.orvane.skyrail", "--object-path",
                              "/org/orvane/skyrail", "--method", "org.gtk.Actions.List"});
  for (const char* a : {"list-indicators", "open-indicator", "close-indicator", "toggle-indicator"})
    EXPECT_NE(actions.out.find(a), std::string::npos) << a;

  // The action's parameter is parsed as GVariant text, so the single quotes belong to the argument
  // and make it a string.
  auto toggle = run_command({"gapplication", "action", "org.orvane.skyrail", "toggle-indicator", "'sound'"});
  ASSERT_EQ(toggle.exit_status, 0) << toggle.err;
  EXPECT_TRUE(logged("indicator sound opened"));
  run_command({"gapplication", "action", "org.orvane.skyrail", "toggle-indicator", "'sound'"});
  EXPECT_TRUE(logged("indicator sound closed"));
}

TEST_F(SkyrailProgram, ASecondCommandLineRunsInTheFirstInstanceInItsFixedOrder) {
  // Given as toggle, close, open: applied as open, close, toggle.
  auto r = again({"--toggle-indicator", "power", "-c", "sound", "-o", "sound"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The three searches run in the order in which the options must be applied. Had the toggle gone
  // first, its line would be skipped here while looking for sound, and the last search would come
  // up empty.
  EXPECT_TRUE(logged("indicator sound opened"));
  EXPECT_TRUE(logged("indicator sound closed"));
  EXPECT_TRUE(logged("indicator power opened"));
  // Neither a bare second start nor an unknown code name is an error for the caller, and neither
  // may end the instance that is already running.
  EXPECT_EQ(again({}).exit_status, 0);
  EXPECT_EQ(again({"-t", "no-such-indicator"}).exit_status, 0);
  EXPECT_TRUE(panel->running());
  auto help = again({"--help"});
  EXPECT_NE(help.out.find("--toggle-indicator=code_name"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Toggle an indicator"), std::string::npos);
}

}  // namespace
