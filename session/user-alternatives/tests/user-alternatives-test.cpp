// The launcher against a temporary alternatives folder: links as the alternatives system makes them,
// a stand-in "update-alternatives" on the search path and candidate programs that record how they
// were started.
#include <fcntl.h>
#include <giomm/init.h>
#include <giomm/settings.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "user-alternatives.h"

namespace {

using Halcyra::Test::LogCapture;
using UserAlternatives::Config;

// The mode is set after writing because the file must be executable: the search-path lookup and
// the spawn both refuse a script without that bit.
void write_script(const std::string& path, const std::string& body) {
  Glib::file_set_contents(path, "#!/bin/sh\n" + body);
  g_chmod(path.c_str(), 0755);
}

// Each case gets its own folder tree and a Config pointing into it, so the machine's real
// alternatives are not consulted. PATH and XDG_CURRENT_DESKTOP are changed for the whole process
// and not restored; SetUp sets both again before the next case.
class UserAlternativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    LogCapture::install(true);
    root_ = Halcyra::Test::make_temp_subdir("alternatives");
    config_.alternatives_dir = root_ + "/etc-alternatives/";
    config_.self = root_ + "/user-alternatives";
    write_script(config_.self, "exit 0\n");
    g_mkdir_with_parents(config_.alternatives_dir.c_str(), 0755);
    g_mkdir_with_parents((root_ + "/bin").c_str(), 0755);
    // The alternatives system's own pair of links: the command, and the selected alternative.
    symlink(config_.self.c_str(), (config_.alternatives_dir + "x-terminal-emulator").c_str());
    // Together the two links give the chain bin/x-terminal-emulator, then
    // etc-alternatives/x-terminal-emulator, then the launcher file. The name is taken from the
    // middle link, while the check for the launcher itself resolves the whole chain.
    symlink((config_.alternatives_dir + "x-terminal-emulator").c_str(),
            (root_ + "/bin/x-terminal-emulator").c_str());

    // Each candidate writes its own path, its arguments and its standard input to run.tmp and only
    // then renames it. The rename makes run.out appear complete, so started() can take its
    // existence as the sign that all the output is there.
    for (const char* name : {"cand-a", "cand-b", "cand-c"})
      write_script(candidate(name), "{ printf '%s\\n' \"$0\" \"$@\"; cat; } > \"" + root_ +
                                        "/run.tmp\"\nmv \"" + root_ + "/run.tmp\" \"" + root_ +
                                        "/run.out\"\n");
    g_mkdir_with_parents((root_ + "/fakebin").c_str(), 0755);
    write_script(root_ + "/fakebin/update-alternatives", "cat \"" + root_ + "/query\"\n");
    set_query(40, 40, 50);
    g_setenv("PATH", (root_ + "/fakebin:" + g_getenv("PATH")).c_str(), TRUE);
    g_setenv("XDG_CURRENT_DESKTOP", "Halcyra", TRUE);
  }

  std::string candidate(const char* name) const { return root_ + "/" + name; }

  // What "update-alternatives --query" prints: this launcher selected, then three candidates.
  void set_query(int a, int b, int c) const {
    // The launcher is listed with priority 60, above the candidates' default 40, 40 and 50, so a
    // selection that failed to skip it would pick it and the cases would notice.
    Glib::file_set_contents(
        root_ + "/query",
        "Name: x-terminal-emulator\nLink: /usr/bin/x-terminal-emulator\n"
        "Status: auto\nBest: " +
            config_.self + "\nValue: " + config_.self + "\n\nAlternative: " + config_.self +
            "\nPriority: 60\n\n"
            "Alternative: " +
            candidate("cand-a") + "\nPriority: " + std::to_string(a) +
            "\n\nAlternative: " + candidate("cand-b") + "\nPriority: " + std::to_string(b) +
            "\n\nAlternative: " + candidate("cand-c") + "\nPriority: " + std::to_string(c) + "\n");
  }

  // GSettings aborts the process when a schema is not installed, so the terminal schema must be
  // available wherever these cases run.
  static void set_terminal(const std::string& exec) {
    Gio::Settings::create("org.gnome.desktop.default-applications.terminal")->set_string("exec", exec);
  }

  // Runs the launcher as the alternative's command with `stdin_text` on its standard input.
  int run_as_terminal(const std::vector<std::string>& args, const std::string& stdin_text) {
    const std::string input = root_ + "/stdin";
    Glib::file_set_contents(input, stdin_text);
    // The launched program inherits descriptor 0, so the test has to replace its own standard
    // input for the duration of the call. The saved duplicate brings it back afterwards; the child
    // keeps its own copy of the descriptor, so restoring it here does not cut its input short.
    const int saved = dup(0);
    const int fd = open(input.c_str(), O_RDONLY);
    dup2(fd, 0);
    close(fd);
    // The first argument is the link in bin, as it would be when a user starts the alternative by
    // name; run() derives the alternative from it.
    std::vector<std::string> argv{root_ + "/bin/x-terminal-emulator"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = UserAlternatives::run(argv, config_);
    dup2(saved, 0);
    close(saved);
    return status;
  }

  // The started candidate's argument list and input, one per line, once it has written them.
  std::string started() const {
    const std::string out = root_ + "/run.out";
    // A file appearing is not a main-loop event, so the 5 ms timer keeps waking the loop to have
    // the condition looked at again. It must be removed afterwards, since its callback asks to
    // continue each time.
    const guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    Halcyra::Test::run_until([&] { return Glib::file_test(out, Glib::FILE_TEST_EXISTS); });
    g_source_remove(tick);
    // The file is tested again because the wait may have ended without it; the placeholder text
    // then shows up in the failed comparison instead of an exception from reading.
    return Glib::file_test(out, Glib::FILE_TEST_EXISTS) ? Glib::file_get_contents(out) : "<nothing started>";
  }

  std::string root_;
  Config config_;
};

// The preference passes the check for the launcher itself, since it resolves to nothing, and fails
// only when spawned. The fallback then picks cand-c, whose 50 beats 40 and 40. The argument with a
// space must arrive as one line, which shows that no shell splits it.
TEST_F(UserAlternativesTest, APreferenceThatCannotStartFallsBackToTheHighestPriority) {
  set_terminal(root_ + "/no-such-terminal");
  EXPECT_EQ(run_as_terminal({"--title", "two words"}, "typed input\n"), 0);
  EXPECT_EQ(started(), candidate("cand-c") + "\n--title\ntwo words\ntyped input\n");
  EXPECT_TRUE(LogCapture::contains("Could not launch your preferred application", G_LOG_LEVEL_WARNING));
}

// The preference is two links away from the launcher's own link, so comparing path texts would
// miss it; only full resolution finds it. With priorities 40, 40 and 30 the tie goes to cand-a,
// the first listed.
TEST_F(UserAlternativesTest, APreferenceLeadingBackToTheLauncherIsNotStarted) {
  const std::string link = root_ + "/bin/my-terminal";
  symlink((root_ + "/bin/x-terminal-emulator").c_str(), link.c_str());
  set_terminal(link);
  set_query(40, 40, 30);
  EXPECT_EQ(run_as_terminal({}, ""), 0);
  EXPECT_EQ(started(), candidate("cand-a") + "\n");
  EXPECT_TRUE(LogCapture::contains("leads back to this launcher", G_LOG_LEVEL_WARNING));
}

TEST_F(UserAlternativesTest, WithNothingToStartTheExitIsOne) {
  set_terminal("");
  // The output has a current value but no "Alternative: " line, so the fallback yields nothing and
  // run() gives up before starting anything.
  Glib::file_set_contents(root_ + "/query", "Name: x-terminal-emulator\nValue: " + config_.self + "\n");
  EXPECT_EQ(run_as_terminal({}, ""), 1);
  EXPECT_TRUE(LogCapture::contains("I've tried everything I know", G_LOG_LEVEL_CRITICAL));
}

// In the bad priority case "high" is read as 0 and cand-b wins with 1. In the link case the
// current value is a different path, so the entry can be rejected only by resolving the link to
// the launcher.
TEST_F(UserAlternativesTest, TheBestCandidateIsTheFirstOfTheHighestPriority) {
  const std::string self = config_.self, a = candidate("cand-a"), b = candidate("cand-b");
  const std::string self_link = root_ + "/bin/x-terminal-emulator";
  const struct {
    const char* name;
    std::string output;
    std::optional<std::string> best;
  } cases[] = {
      {"equal priorities",
       "Value: " + self + "\nAlternative: " + a + "\nPriority: 40\nAlternative: " + b + "\nPriority: 40\n",
       a},
      {"a higher one later", "Alternative: " + a + "\nPriority: 40\nAlternative: " + b + "\nPriority: 50\n",
       b},
      {"the current value is skipped",
       "Value: " + b + "\nAlternative: " + a + "\nPriority: 10\nAlternative: " + b + "\nPriority: 90\n", a},
      {"a bad priority counts as 0",
       "Alternative: " + a + "\nPriority: high\nAlternative: " + b + "\nPriority: 1\n", b},
      {"a link to this launcher is skipped",
       "Value: /elsewhere\nAlternative: " + self_link + "\nPriority: 90\n", std::nullopt},
      {"no candidates", "Name: x\nValue: " + self + "\n", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UserAlternatives::best_candidate(c.output, config_), c.best) << c.name;
}

// The relative link resolves against bin, not against the working directory. The cycle ends at the
// link limit and yields the invoked name, and a plain file ends the walk at once; both of these
// warn.
TEST_F(UserAlternativesTest, TheAlternativeIsFoundByFollowingLinks) {
  const std::string bin = root_ + "/bin/";
  symlink("../etc-alternatives/x-terminal-emulator", (bin + "relative-term").c_str());
  // A cycle that never reaches the alternatives folder.
  symlink((bin + "loop-b").c_str(), (bin + "loop-a").c_str());
  symlink((bin + "loop-a").c_str(), (bin + "loop-b").c_str());
  const struct {
    std::string invoked;
    std::string name;
    bool warns;
  } cases[] = {
      {bin + "x-terminal-emulator", "x-terminal-emulator", false},
      {bin + "relative-term", "x-terminal-emulator", false},
      {bin + "loop-a", "loop-a", true},
      {config_.self, "user-alternatives", true},
  };
  for (const auto& c : cases) {
    // Without clearing, a warning from an earlier row would satisfy the check of a later one.
    LogCapture::clear();
    EXPECT_EQ(UserAlternatives::alternative_name(c.invoked, config_), c.name) << c.invoked;
    EXPECT_EQ(LogCapture::contains("Couldn't get the alternative path", G_LOG_LEVEL_WARNING), c.warns)
        << c.invoked;
  }
}

// Upper and lower case do not matter, as "gnome" and "UNITY" show. The preference stays set
// throughout, so an empty result comes from the desktop check alone.
TEST_F(UserAlternativesTest, TheTerminalPreferenceIsReadOnlyOnKnownDesktops) {
  set_terminal("my-term");
  const struct {
    const char* desktop;
    std::optional<std::string> executable;
  } cases[] = {{"Halcyra", "my-term"},         {"gnome", "my-term"},  {"UNITY", "my-term"},
               {"ubuntu:GNOME", std::nullopt}, {"KDE", std::nullopt}, {nullptr, std::nullopt}};
  for (const auto& c : cases) {
    if (c.desktop)
      g_setenv("XDG_CURRENT_DESKTOP", c.desktop, TRUE);
    else
      g_unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(UserAlternatives::preferred_executable("x-terminal-emulator"), c.executable)
        << (c.desktop ? c.desktop : "(unset)");
  }
  // The desktop must be a known one again, or the lookup would stop before it reaches the empty
  // key.
  g_setenv("XDG_CURRENT_DESKTOP", "GNOME", TRUE);
  set_terminal("");
  EXPECT_EQ(UserAlternatives::preferred_executable("x-terminal-emulator"), std::nullopt);
  EXPECT_TRUE(LogCapture::contains("either there's no key \"exec\"", G_LOG_LEVEL_WARNING));
}

// This one runs the built program in a process of its own, with the default Config, so it looks in
// the machine's real alternatives folder. That is why a machine with a link of that name has to
// skip it.
TEST(UserAlternativesProgramTest, RunDirectlyItPrintsItsUsageAndSucceeds) {
  if (Glib::file_test("/etc/alternatives/user-alternatives", Glib::FILE_TEST_EXISTS))
    GTEST_SKIP() << "this machine registers the launcher under its own name";
  const auto result = Halcyra::Test::run_command({USER_ALTERNATIVES_PROGRAM});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, "");
  // The warning about the missing link comes first; the usage text closes the output.
  const std::string usage = UserAlternatives::usage_text;
  // The size is asserted first because the subtraction below is unsigned: a shorter output would
  // wrap to a huge position and make substr throw.
  ASSERT_GE(result.err.size(), usage.size()) << result.err;
  EXPECT_EQ(result.err.substr(result.err.size() - usage.size()), usage);
}

}  // namespace
