#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <giomm/dbusconnection.h>
#include <giomm/dbuswatchname.h>
#include <giomm/themedicon.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "apps/terminal/tests/terminal-test-support.h"
#include "tests/support/case-alone.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace {

using namespace TerminalTest;
using Halcyra::Terminal::HalcyraTerminalWindow;
using Halcyra::Terminal::TerminalWidget;

class TerminalApp : public AppFixture {};

TEST_F(TerminalApp, EveryShellGetsItsIdAndTheFinishedCommandHook) {
  auto& w = window_with_tabs(3);
  ASSERT_EQ(w.terminals.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    auto* t = w.terminals[i];
    EXPECT_EQ(t->terminal_id, std::to_string(i));
    auto env = proc_entries(t->get_child_pid(), "environ");
    EXPECT_NE(std::find(env.begin(), env.end(), "HALCYRA_TERMINAL_ID=" + t->terminal_id), env.end());
    const std::string hook =
        "PROMPT_COMMAND=dbus-send --type=method_call --session --dest=org.halcyra.terminal "
        "/org/halcyra/terminal "
        "org.halcyra.terminal.ProcessFinished string:$HALCYRA_TERMINAL_ID string:\"$(history 1 | cut -c "
        "8-)\" "
        ">/dev/null 2>&1; ";
    EXPECT_NE(std::find(env.begin(), env.end(), hook), env.end());
    EXPECT_EQ(cwd_of(t->get_child_pid()), "/tmp");
  }
}

TEST_F(TerminalApp, FinishedCommandInABackgroundTabMarksIt) {
  auto& w = window_with_tabs(2);
  auto* background = w.terminals[0];
  auto tab = background->tab.lock();
  ASSERT_TRUE(tab);
  EXPECT_FALSE(tab->get_icon()) << "the first prompt's report shows nothing";
  type_into(*background, "echo hi\n");
  ASSERT_TRUE(run_until([&] { return bool(tab->get_icon()); })) << "no finished-command mark";
  auto themed = Glib::RefPtr<Gio::ThemedIcon>::cast_dynamic(tab->get_icon());
  ASSERT_TRUE(themed);
  EXPECT_EQ(std::vector<Glib::ustring>(themed->get_names()).at(0), "process-completed-symbolic");
  // Switching to the marked tab clears the mark.
  w.notebook.set_current(tab);
  EXPECT_FALSE(tab->get_icon());
  // The window has the focus, so nothing is announced.
  EXPECT_NE(w.get_window()->get_state() & Gdk::WINDOW_STATE_FOCUSED, Gdk::WindowState(0));
}

TEST_F(TerminalApp, AWindowDrawsAndAScreenshotOfItDecodes) {
  auto& w = window_with_tabs(1);
  type_into(*w.current_terminal, "echo drawn\n");
  ASSERT_TRUE(run_until([&] { return text_of(*w.current_terminal).find("drawn\n") != std::string::npos; }));
  bool drawn = false;
  auto c = w.current_terminal->signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) { return !(drawn = true); }, true);
  w.current_terminal->queue_draw();
  ASSERT_TRUE(run_until([&] { return drawn; })) << "the terminal never drew";
  c.disconnect();
  const std::string shot = Glib::build_filename(Halcyra::Test::temp_dir(), "terminal.png");
  int status = -1;
  Glib::spawn_sync("", std::vector<std::string>{"import", "-window", "root", shot}, Glib::SPAWN_SEARCH_PATH,
                   {}, nullptr, nullptr, &status);
  ASSERT_EQ(status, 0);
  auto pixbuf = Gdk::Pixbuf::create_from_file(shot);
  EXPECT_GT(pixbuf->get_width(), 0);
  EXPECT_GT(pixbuf->get_height(), 0);
}

// A second start hands its command line to this instance and ends with status 0.
class SecondStart : public AppFixture {
 protected:
  int start(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {TERMINAL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    Glib::Pid pid = 0;
    int out_fd = -1;
    Glib::spawn_async_with_pipes("/", argv, Glib::SPAWN_DO_NOT_REAP_CHILD, Glib::SlotSpawnChildSetup(), &pid,
                                 nullptr, &out_fd, nullptr);
    int status = -1;
    bool exited = false;
    auto watch = Glib::signal_child_watch().connect(
        [&](Glib::Pid, int s) {
          status = s;
          exited = true;
        },
        pid);
    // The first instance answers from this main loop, so wait here, not in a blocking call.
    EXPECT_TRUE(run_until([&] { return exited; })) << "the second start never ended";
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out_fd, buf, sizeof buf)) > 0) text.append(buf, n);
    close(out_fd);
    if (out) *out = text;
    return g_spawn_check_wait_status(status, nullptr) ? 0 : status;
  }
};

TEST_F(SecondStart, TwoCommandsOpenOneWindowWithTwoTabsInOrder) {
  ASSERT_TRUE(app->get_windows().empty());
  EXPECT_EQ(start({"-e", "sleep 301", "--execute", "sleep 302"}), 0);
  ASSERT_EQ(app->get_windows().size(), 1u);
  auto* w = app->get_windows().front();
  ASSERT_EQ(w->terminals.size(), 2u);
  EXPECT_EQ(proc_entries(w->terminals[0]->get_child_pid(), "cmdline"),
            (std::vector<std::string>{"sleep", "301"}));
  EXPECT_EQ(proc_entries(w->terminals[1]->get_child_pid(), "cmdline"),
            (std::vector<std::string>{"sleep", "302"}));
  // Started with a command instead of a shell: no environment entries of the hook.
  auto env = proc_entries(w->terminals[0]->get_child_pid(), "environ");
  EXPECT_TRUE(
      std::none_of(env.begin(), env.end(), [](auto& e) { return e.rfind("PROMPT_COMMAND=", 0) == 0; }));
}

TEST_F(SecondStart, WorkingDirectoryOpensATabThereInTheLastWindow) {
  auto& w = window_with_tabs(1, Halcyra::Test::temp_dir());
  EXPECT_EQ(start({"-w", "/tmp"}), 0);
  ASSERT_EQ(app->get_windows().size(), 1u);
  ASSERT_EQ(w.terminals.size(), 2u);
  auto* t = w.terminals[1];
  ASSERT_TRUE(run_until([&] { return t->get_child_pid() > 0; }));
  EXPECT_EQ(cwd_of(t->get_child_pid()), "/tmp");
  // It stays the default: a plain start opens another tab there instead of a window.
  EXPECT_EQ(start({}), 0);
  EXPECT_EQ(app->get_windows().size(), 1u);
  ASSERT_EQ(w.terminals.size(), 3u);
  ASSERT_TRUE(run_until([&] { return w.terminals[2]->get_child_pid() > 0; }));
  EXPECT_EQ(cwd_of(w.terminals[2]->get_child_pid()), "/tmp");
}

TEST_F(SecondStart, HelpVersionAndBadOptionsAreAnsweredToTheCaller) {
  auto& w = window_with_tabs(1);
  std::string out;
  EXPECT_EQ(start({"--help"}, &out), 0);
  EXPECT_NE(out.find("--execute"), std::string::npos) << out;
  EXPECT_NE(out.find("Run a program in terminal"), std::string::npos);
  EXPECT_EQ(start({"-v"}, &out), 0);
  EXPECT_EQ(out, "halcyra-terminal 0.4 Release\n");
  // The debug switch is the starting process's own; the first instance accepts it.
  EXPECT_EQ(start({"--debug", "-v"}, &out), 0);
  EXPECT_EQ(out, "halcyra-terminal 0.4 Release\n");
  EXPECT_EQ(start({"--bogus"}, &out), 0);
  EXPECT_EQ(out, "halcyra-terminal: ERROR: Unknown option --bogus\n");
  // The first instance and its shells are all still there, and no window was added.
  EXPECT_EQ(app->get_windows().size(), 1u);
  ASSERT_EQ(w.terminals.size(), 1u);
  EXPECT_EQ(kill(w.terminals[0]->get_child_pid(), 0), 0);
  EXPECT_TRUE(app->is_registered());
}

// Standard error of a start that only asks for help, with `extra` in its environment.
std::string stderr_of_help(const std::vector<std::string>& args, const std::string& extra = "") {
  std::vector<std::string> env;
  for (const auto& name : Glib::listenv())
    if (name != "G_MESSAGES_DEBUG") env.push_back(name + "=" + Glib::getenv(name));
  if (!extra.empty()) env.push_back(extra);
  std::vector<std::string> argv = {TERMINAL_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out, err;
  int status = -1;
  Glib::spawn_sync("/", argv, env, Glib::SPAWN_DEFAULT, {}, &out, &err, &status);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
  EXPECT_NE(out.find("--execute"), std::string::npos) << out;
  return err;
}

TEST(TerminalProgram, DebugLinesOnlyWhenAskedFor) {
  // Making the settings objects alone logs a debug line of GIO's, so each start has one to show.
  EXPECT_EQ(stderr_of_help({"--help"}).find("[DEBUG"), std::string::npos) << "on by default";
  EXPECT_NE(stderr_of_help({"--debug", "--help"}).find("[DEBUG"), std::string::npos) << "--debug";
  EXPECT_NE(stderr_of_help({"--help"}, "G_MESSAGES_DEBUG=all").find("[DEBUG"), std::string::npos)
      << "G_MESSAGES_DEBUG";
}

// Tabs opened and closed with the keys while a screen reader listens: the reader reads each change,
// and the program logs no critical on the way (under the tests one ends it).
TEST(TerminalProgram, TabsComeAndGoWithoutACriticalWhileAScreenReaderListens) {
  // The program started here would hand its command line to the application an earlier case left on
  // this process's bus: the case runs alone, in a process with a bus of its own.
  if (g_application_get_default()) return Halcyra::Test::run_case_alone({"dbus-run-session", "--"});
  // On the process's display: the waits below run the main loop, where a toolkit that an earlier case
  // opened watches the display it opened first.
  ASSERT_TRUE(process_display().ok()) << "cannot start a private X server";
  Halcyra::Test::XWindows windows;
  const std::string output = Halcyra::Test::make_temp_subdir("program") + "/output";
  auto said = [&] {
    gchar* text = nullptr;
    std::string out = g_file_get_contents(output.c_str(), &text, nullptr, nullptr) ? text : "";
    g_free(text);
    return out;
  };
  Halcyra::Test::ChildProcess program({TERMINAL_PROGRAM},
                                      {output, false, {"NO_AT_BRIDGE=0", "GTK_A11Y=atspi"}, "the terminal"});
  std::optional<unsigned long> window;
  ASSERT_TRUE(run_until([&] { return (window = windows.mapped_window_of(program.pid())) || !program.running(); }));
  ASSERT_TRUE(window) << (program.how_it_ended() ? *program.how_it_ended() : said());
  Halcyra::Test::ChildProcess reader(
      {Halcyra::Test::system_python(), LISTENING_READER, std::to_string(program.pid())}, {"", true, {}});
  // The reader asks the program about every event on the bus, which a loaded machine makes slow.
  auto until_line = [&](const std::string& wanted) {
    for (;;) {
      std::optional<std::string> line;
      try {
        line = reader.read_line(std::chrono::seconds(120));
      } catch (const std::exception& e) {
        ADD_FAILURE() << "waiting for \"" << wanted << "\": " << e.what();
        return false;
      }
      if (!line) return false;
      if (*line == wanted) return true;
    }
  };
  ASSERT_TRUE(until_line("ready"));
  auto keys = [&](const char* combination) {
    Halcyra::Test::run_checked({"xdotool", "key", "--window", std::to_string(*window), combination});
  };
  keys("ctrl+shift+t");
  ASSERT_TRUE(until_line("tabs 2"));
  keys("ctrl+shift+t");
  ASSERT_TRUE(until_line("tabs 3"));
  keys("ctrl+shift+w");
  ASSERT_TRUE(until_line("tabs 2"));
  keys("ctrl+shift+w");
  ASSERT_TRUE(until_line("tabs 1"));
  EXPECT_TRUE(program.running()) << said();
  program.stop();
  const std::string lines = said();
  EXPECT_EQ(lines.find("assertion"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("CRITICAL"), std::string::npos) << lines;
}

}  // namespace
