// Cold start of the photo program to its first mapped window on an empty library, as whole processes:
// each run has a fresh home and data folder, so it creates the library; the window is then closed as a
// window manager would, and the process's peak resident size is read when it has ended.
//   photos-startup-bench [RUNS [PROGRAM]]   runs (default 10), the program (default the one built beside)
// It needs nothing set up: without a display it starts itself under xvfb-run, and always on a private
// session bus (so each start is the first instance), with the build's compiled schemas.
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "tests/support/x-windows.h"

namespace {

namespace Bench = Halcyra::Bench;
struct Run {
  double seconds;
  long peak_rss_kb;
};

Run one_run(Halcyra::Test::XWindows& display, const char* program) {
  char* home = g_dir_make_tmp("photos-startup-bench-XXXXXX", nullptr);
  if (!home) throw std::runtime_error("no temporary folder");
  const std::string dir = home;
  g_free(home);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* sub : {"data", "cache", "config"}) g_mkdir((dir + "/" + sub).c_str(), 0700);
    g_setenv("HOME", dir.c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", (dir + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), TRUE);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(program, program, nullptr);
    _exit(127);
  }
  std::optional<unsigned long> window;
  while (!(window = display.mapped_window_of(pid))) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      throw std::runtime_error("the program ended before its window");
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
      throw std::runtime_error("no window after 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  display.close(*window);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the program did not end cleanly");
  const std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0)
    std::fprintf(stderr, "photos-startup-bench: could not remove %s\n", dir.c_str());
  return {seconds, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Bench::restart_in_session(argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"}}))
    return *failed;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const char* program = argc > 2 ? argv[2] : PHOTOS_PROGRAM;
  return Bench::run_guarded("photos-startup-bench", [&] {
    Halcyra::Test::XWindows display;
    if (!display.ok()) throw std::runtime_error("cannot open the display");
    std::vector<long> rss;
    Bench::Stats stats = Bench::repeat(runs, [&] {
      Run run = one_run(display, program);
      rss.push_back(run.peak_rss_kb);
      return run.seconds;
    });
    std::sort(rss.begin(), rss.end());
    const long median_rss = rss[rss.size() / 2], max_rss = rss.back();
    Bench::report({"cold start to the first mapped window",
                   "empty library, fresh data folder",
                   "whole-process",
                   stats,
                   "",
                   {},
                   "peak RSS median " + std::to_string(median_rss / 1024) + " MB, largest " +
                       std::to_string(max_rss / 1024) + " MB over " + std::to_string(runs) + " runs"});
  });
}
