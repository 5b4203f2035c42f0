/*
 * Checks the statistics, reporting and timing helpers against hand-worked figures and against real
 * child processes such as sh and sleep. The cases that need files work in temporary folders of
 * their own. The session case runs this very program a second time: the outer run hands a runtime
 * folder and a report path down through the environment, the inner run leaves a process and, where
 * it may, a mount behind, and the outer run then looks for what is left.
 */
#include "common/bench/bench.h"

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test-env.h"

// Passed to posix_spawnp, so the process left behind inherits the environment of the session, its
// mark included.
extern char** environ;

namespace Halcyra::Bench {
namespace {

// {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5; {2, 9, 2, 7, 1} sorts to 1, 2, 2,
// 7, 9, where the duplicate keeps its place and the middle is 2.
TEST(BenchStats, MinAndMedianOfUnsortedSamples) {
  struct Case {
    std::vector<double> samples;
    double min, median;
  } cases[] = {
      {{3.0}, 3.0, 3.0},
      {{5.0, 1.0, 4.0}, 1.0, 4.0},
      {{4.0, 1.0, 3.0, 2.0}, 1.0, 2.5},
      {{2.0, 9.0, 2.0, 7.0, 1.0}, 1.0, 2.0},
  };
  for (const auto& c : cases) {
    Stats s = stats(c.samples);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.median, c.median);
  }
  EXPECT_THROW(stats({}), std::invalid_argument);
}

TEST(BenchInterleave, AlternatesOursAndPeerAndKeepsTheirSamplesApart) {
  std::string order;
  double next_ours = 10, next_peer = 1;
  // Ours returns 10, 9, 8, 7, 6 and the peer 1, 2, 3, 4, 5. The ranges do not overlap, so the
  // minima 6 and 1 and the medians 8 and 3 show which side each sample went to.
  Pair p = interleave(
      5, [&] { return order += 'o', next_ours--; }, [&] { return order += 'p', next_peer++; });
  EXPECT_EQ(order, "opopopopop");
  EXPECT_DOUBLE_EQ(p.ours.min, 6);
  EXPECT_DOUBLE_EQ(p.ours.median, 8);
  EXPECT_DOUBLE_EQ(p.peer.min, 1);
  EXPECT_DOUBLE_EQ(p.peer.median, 3);
  EXPECT_THROW(interleave(
                   0, [] { return 1.0; }, [] { return 1.0; }),
               std::invalid_argument);
}

TEST(BenchTimeProcess, FailsOnAnyEndButStatusZero) {
  EXPECT_GT(time_process({"true"}), 0);
  EXPECT_THROW(time_process({"false"}), std::runtime_error);
  // The shell kills itself, so it ends by a signal and has no exit status, unlike "false" above.
  EXPECT_THROW(time_process({"sh", "-c", "kill -TERM $$"}), std::runtime_error);
  EXPECT_THROW(time_process({"halcyra-no-such-program"}), std::runtime_error);
  EXPECT_THROW(time_process({}), std::invalid_argument);
}

// Only this process's own children count, and only those whose name begins as asked.
TEST(BenchResident, ChildrenAreSummedByTheirNames) {
  // The pipe closes on the child's exec: once it reads as ended, the child is "sleep".
  int exec_done[2];
  ASSERT_EQ(pipe2(exec_done, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    // Reached when exec fails; _exit skips the exit handlers and stream buffers copied from the
    // test program.
    _exit(127);
  }
  // The parent's own write end must go first, or the read below would never see the end of the
  // pipe and would block.
  close(exec_done[1]);
  char byte;
  EXPECT_EQ(read(exec_done[0], &byte, 1), 0);
  close(exec_done[0]);
  const long sleeping = children_resident_kb(getpid(), "sleep");
  EXPECT_GT(sleeping, 0);
  EXPECT_GE(children_resident_kb(getpid()), sleeping);
  EXPECT_EQ(children_resident_kb(getpid(), "halcyra-no-such-name"), 0);
  // The sleep is not its own child, so the sum is 0 although its name matches.
  EXPECT_EQ(children_resident_kb(child, "sleep"), 0);
  kill(child, SIGKILL);
  // Reaps the killed child, which would otherwise stay a zombie child of this process for later
  // cases.
  waitpid(child, nullptr, 0);
}

TEST(BenchTimeProcess, GivesTheChildItsStdinOutputFilesAndEnvironment) {
  const std::string dir = Halcyra::Test::make_temp_subdir("bench");
  Glib::file_set_contents(dir + "/in", "hello\n");
  ProcessOptions o;
  o.stdin_path = dir + "/in";
  o.stdout_path = dir + "/out";
  o.stderr_path = dir + "/err";
  // BENCH_WORD is new to the child, while HOME is usually set already, so its value must replace
  // the inherited one.
  o.env = {"BENCH_WORD=there", "HOME=/nowhere"};
  time_process({"sh", "-c", "read w; echo \"$w $BENCH_WORD $HOME\"; echo oops >&2"}, o);
  EXPECT_EQ(Glib::file_get_contents(dir + "/out"), "hello there /nowhere\n");
  EXPECT_EQ(Glib::file_get_contents(dir + "/err"), "oops\n");
  // By default nothing reaches our own output and the child reads an empty stdin.
  EXPECT_NO_THROW(time_process({"sh", "-c", "! read w"}));
}

TEST(BenchReport, MachineLineHasNineFieldsWhateverTheTexts) {
  std::ostringstream out;
  report({"store\ttags", "1000 files\n", "whole-process", {0.5, 0.75}, "sqlite3", {0.25, 0.5}, "note"}, out);
  std::string text = out.str();
  auto at = text.find("RESULT\t");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at),
            "RESULT\tstore tags\t1000 files \twhole-process\t0.5\t0.75\tsqlite3\t0.25\t0.5\n");
  // The ratio is that of the medians, 0.75 / 0.5 = 1.50; the minima would give 2.00.
  EXPECT_NE(text.find("ratio 1.50"), std::string::npos) << text;

  std::ostringstream alone;
  report({"floor", "", "in-process", {1e-6, 2e-6}, "", {}, ""}, alone);
  // A row without a peer keeps its last three fields, empty, so the columns stay in place.
  EXPECT_NE(alone.str().find("RESULT\tfloor\t\tin-process\t1e-06\t2e-06\t\t\t\n"), std::string::npos)
      << alone.str();

  EXPECT_THROW(report({"x", "", "wall", {}, "", {}, ""}, out), std::invalid_argument);

  // A row of megabytes says so, to people and to the table, never as seconds.
  std::ostringstream memory;
  // The readable line rounds 214.7 to 215, while the machine line keeps the figure and gains the
  // unit as a tenth field.
  report({"peak size", "", "whole-process", {429.31, 429.31}, "peer", {214.7, 214.7}, "", "MB"}, memory);
  EXPECT_NE(memory.str().find("ours min 429 MB, median 429 MB; peer min 215 MB"), std::string::npos)
      << memory.str();
  EXPECT_NE(memory.str().find("RESULT\tpeak size\t\twhole-process\t429.31\t429.31\tpeer\t214.7\t214.7\tMB\n"),
            std::string::npos)
      << memory.str();
  EXPECT_THROW(report({"x", "", "whole-process", {1, 1}, "", {}, "", "GB"}, out), std::invalid_argument);

  // No row prints a time that cannot have been measured, on either side.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Stats bad[] = {{-0.001, 0.5}, {0.1, -0.2}, {nan, 0.5}, {0.1, std::numeric_limits<double>::infinity()}};
  for (const Stats& s : bad) {
    std::ostringstream none;
    EXPECT_THROW(report({"x", "", "whole-process", s, "", {}, ""}, none), std::invalid_argument);
    EXPECT_THROW(report({"x", "", "whole-process", {0.1, 0.2}, "peer", s, ""}, none), std::invalid_argument);
    // An empty stream shows that the figures are checked before anything is written, so a refused
    // row leaves no partial line.
    EXPECT_EQ(none.str(), "");
  }
}

}  // namespace
}  // namespace Halcyra::Bench

// tools/bench quotes the failing benchmark's own words, not what its session's daemons say last.
TEST(BenchGuarded, AFailureIsSaidOnStandardErrorAndInTheFileTheRunNames) {
  const std::string path = Halcyra::Test::make_temp_subdir("bench-failure") + "/failure";
  ::unlink(path.c_str());
  setenv("HALCYRA_BENCH_FAILURE", path.c_str(), 1);
  EXPECT_EQ(Halcyra::Bench::run_guarded("some-bench", [] {}), 0);
  EXPECT_FALSE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
  // The tab and the line break in the message become spaces, so a failure takes one line of the
  // file.
  EXPECT_EQ(Halcyra::Bench::run_guarded("some-bench", [] { throw std::runtime_error("the server\trefused\nthe login"); }), 1);
  EXPECT_EQ(Glib::file_get_contents(path), "some-bench: the server refused the login\n");
  unsetenv("HALCYRA_BENCH_FAILURE");
  ::unlink(path.c_str());
}

namespace {

// The space before and the slash after the folder tie the match to the start of a path field:
// "/t/run" finds "/t/run/mount" but not "/t/run2" or the folder itself.
bool mounted_below(const std::string& folder) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);)
    if (line.find(" " + folder + "/") != std::string::npos) return true;
  return false;
}

// Entries in environ end with a null byte and are compared whole. Folders of /proc without a
// readable environ yield no entries and are passed over.
bool process_with(const std::string& variable) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string v; std::getline(in, v, '\0');)
      if (v == variable) return true;
  }
  return false;
}

}  // namespace

// What a benchmark's session leaves outlives none of it: a daemon that goes on once its bus has gone
// (as the file-system daemon's FUSE process did) and a mount it left in the session's runtime folder,
// which goes too.
TEST(BenchSession, NothingOfTheSessionOutlivesIt) {
  const char* report = std::getenv("BENCH_SESSION_TEST_REPORT");
  if (std::getenv("HALCYRA_BENCH_SESSION") && report) {
    // The run inside.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    // With -f setsid forks, so the sleep runs detached and the waitpid below reaps only the
    // short-lived parent.
    std::vector<std::string> argv = {"setsid", "-f", "sleep", "600"};
    std::vector<char*> c_argv;
    for (auto& arg : argv) c_argv.push_back(arg.data());
    c_argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, c_argv[0], nullptr, nullptr, c_argv.data(), environ), 0);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(g_mkdir((runtime + "/mount").c_str(), 0700), 0);
    // A mount needs the right to make one, which the tests have as root.
    const bool mounted = std::system(("mount -t tmpfs none " + runtime + "/mount 2>/dev/null").c_str()) == 0;
    // Written last, so the file's existence tells the outer run that every assertion above held.
    std::ofstream(report) << (mounted ? "mounted\n" : "not mounted\n");
    return;
  }
  const std::string folder = Halcyra::Test::make_temp_subdir("bench-session");
  // The report lies beside the runtime folder, not in it, so it can still be read once that folder
  // is gone.
  const std::string runtime = folder + "/runtime", said = folder + "/said";
  ASSERT_EQ(g_mkdir(runtime.c_str(), 0700), 0);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(cmdline, arg, '\0');) args.push_back(arg);
  // Google Test takes the last filter given, so the inner run is limited to this case whatever the
  // outer one was started with.
  args.push_back("--gtest_filter=BenchSession.NothingOfTheSessionOutlivesIt");
  std::vector<char*> argv;
  // These pointers refer into args, which must not change from here on.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto ended =
      Halcyra::Bench::restart_in_session(argv.data(), {true, {"XDG_RUNTIME_DIR=" + runtime, "BENCH_SESSION_TEST_REPORT=" + said}});
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 0);
  ASSERT_TRUE(Glib::file_test(said, Glib::FILE_TEST_EXISTS)) << "the case did not run inside";
  // The mark carries this run's own runtime path, so processes of other sessions do not count.
  EXPECT_FALSE(process_with("HALCYRA_BENCH_SESSION=" + runtime)) << "a process of the session still runs";
  EXPECT_FALSE(mounted_below(runtime)) << "a mount of the session is left (" << Glib::file_get_contents(said) << ")";
  EXPECT_FALSE(Glib::file_test(runtime, Glib::FILE_TEST_EXISTS)) << "its runtime folder is left";
}
