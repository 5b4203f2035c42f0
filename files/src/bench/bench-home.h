#pragma once
// The session a file-manager benchmark runs its programs in: a home of its own (with its cache, config
// and data folders), set before the private bus starts, so that the services the bus starts (the
// thumbnail service) keep their files where the programs look; settings in a key file there.
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"

namespace FilesBench {

// Restarts this program inside that session when it is not there yet (see
// Halcyra::Bench::restart_in_session): nothing when this is the run inside, which then has the
// home in `home_var`; otherwise the failed restart's status.
inline std::optional<int> enter_session(char** argv, const char* home_var, const char* name) {
  if (std::getenv(home_var)) return std::nullopt;
  const char* base = std::getenv("HALCYRA_TEST_TMPDIR");
  std::string templ = std::string(base && *base ? base : g_get_tmp_dir()) + "/" + name + "-XXXXXX";
  if (!g_mkdtemp(templ.data())) {
    std::fprintf(stderr, "%s: no temporary folder\n", name);
    return 1;
  }
  for (const char* sub : {"/cache", "/config", "/data"}) g_mkdir((templ + sub).c_str(), 0700);
  Halcyra::Bench::SessionOptions options{
      true,
      {std::string(home_var) + "=" + templ, "HOME=" + templ, "XDG_CACHE_HOME=" + templ + "/cache",
       "XDG_CONFIG_HOME=" + templ + "/config", "XDG_DATA_HOME=" + templ + "/data", "GSETTINGS_BACKEND=keyfile",
       "LANG=C.UTF-8", "LC_ALL=C.UTF-8"}};
  if (auto failed = Halcyra::Bench::restart_in_session(argv, options)) return failed;
  // Already inside a session of its own: the bus is there, the home is this one from now on.
  for (const auto& e : options.env) {
    const auto eq = e.find('=');
    g_setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, TRUE);
  }
  return std::nullopt;
}

// Starts `argv` (looked up on PATH) with its output thrown away and `env` ("NAME=value") added, and
// answers its process id.
inline pid_t start_quietly(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    execvp(raw[0], raw.data());
    _exit(127);
  }
  return pid;
}

// Waits for the process to end by itself for `grace`, then sends `late_signal` and waits for it; the
// process's resource use to its end.
inline rusage reap(pid_t pid, std::chrono::seconds grace, int late_signal) {
  int status = 0;
  rusage usage{};
  const auto end = std::chrono::steady_clock::now() + grace;
  while (wait4(pid, &status, WNOHANG, &usage) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, late_signal);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return usage;
}

}  // namespace FilesBench
