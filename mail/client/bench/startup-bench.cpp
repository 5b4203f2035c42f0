// Cold start of the mail program to its first mapped window, as a whole process under X, with one
// configured account on a real IMAP server and an empty store; beside it the terminal mail program
// neomutt started against the same account and told to quit at once (`-e 'push q'`, on a pty).
//   mail-startup-bench [RUNS] [--baseline PROGRAM]
// RUNS starts of each, in turn (default 10); with a baseline (the program built from other sources)
// each round starts it too, the two builds taking turns going first, and it gets a row of its own.
// Reports the median and the peak resident size of each. It needs nothing set up: each start gets a
// private session bus, the benchmark runs under Xvfb when there is no display, with the build's
// compiled schemas. The display stays open between the starts, as a desktop session's does: the
// toolkit keeps what it learnt of the display's visuals on it for the programs that come later.
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/shell.h>
#include <glibmm/spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "mail/client/tests/window-map-watch.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/x-windows.h"

namespace {

namespace Bench = Halcyra::Bench;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peak_kb = 0;
};

// A child started now, with its time and peak resident size taken when it is reaped.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Glib::spawn_async("/", argv, env, Glib::SPAWN_DO_NOT_REAP_CHILD | Glib::SPAWN_SEARCH_PATH |
                                          Glib::SPAWN_STDOUT_TO_DEV_NULL | Glib::SPAWN_STDERR_TO_DEV_NULL,
                      Glib::SlotSpawnChildSetup(), &pid_);
  }
  // Waits for the end; the peak covers the child and the children it reaped (the program under the
  // bus launcher).
  long reap() {
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error("a benchmarked program failed");
    return usage.ru_maxrss;
  }
  void kill_now() {
    ::kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }

 private:
  Glib::Pid pid_ = 0;
};

// This process's environment with `extra` set over it (a name given twice would leave the first).
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (const auto& name : Glib::listenv()) {
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!replaced) env.push_back(name + "=" + Glib::getenv(name));
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string fresh_dir(const std::string& base, const std::string& name) {
  const std::string dir = Glib::build_filename(base, name);
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

Run run_ours(const std::string& program, const std::string& base, const std::string& name,
             const Halcyra::Test::DovecotFixture& server) {
  const std::string home = fresh_dir(base, name);
  const std::string account = fresh_dir(home, "data/halcyra-mail/tester@example.org");
  Glib::file_set_contents(Glib::build_filename(account, "mirel.ini"),
                          "[AccountInformation]\nreal_name=Tester\nservice_provider=OTHER\nordinal=1\n"
                          "imap_username=" + server.user() + "\nimap_host=" + server.host() +
                              "\nimap_port=" + std::to_string(server.imap_port()) +
                              "\nimap_ssl=false\nimap_starttls=false\nsmtp_host=" + server.host() +
                              "\nsmtp_port=25\nsmtp_ssl=false\nsmtp_starttls=false\n"
                              "smtp_use_imap_credentials=true\n");
  const auto env = environment_with({"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                     "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache"});
  MailClientTest::WindowMapWatch windows;
  if (!windows.ok()) throw std::runtime_error("no display");
  const auto start = Clock::now();
  // A bus of its own each run, so every start is the first instance.
  Child mail({"dbus-run-session", "--", program}, env);
  if (!windows.wait_for_mapped("Mail", std::chrono::seconds(60))) {
    mail.kill_now();
    throw std::runtime_error("the main window never came up");
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  windows.request_close();
  return {seconds, mail.reap()};
}

Run run_peer(const std::string& base, int n, const Halcyra::Test::DovecotFixture& server) {
  const std::string home = fresh_dir(base, "neomutt-" + std::to_string(n));
  const std::string rc = Glib::build_filename(home, "muttrc");
  const std::string url = "imap://" + server.user() + "@" + server.host() + ":" + std::to_string(server.imap_port());
  Glib::file_set_contents(rc, "set folder=\"" + url + "/\"\nset spoolfile=\"+INBOX\"\nset imap_pass=\"" +
                                  server.password() + "\"\nset ssl_starttls=no\nset ssl_force_tls=no\n"
                                  "set header_cache=\"\"\nset message_cachedir=\"\"\nset quit=yes\n");
  const auto env = environment_with({"HOME=" + home, "TERM=xterm"});
  const std::string command = "neomutt -n -F " + Glib::shell_quote(rc) + " -e 'push q'";
  const auto start = Clock::now();
  // A terminal program: it gets a pty of its own from script(1).
  Child peer({"dbus-run-session", "--", "script", "-qec", command, "/dev/null"}, env);
  const long peak = peer.reap();
  return {std::chrono::duration<double>(Clock::now() - start).count(), peak};
}

double median(std::vector<double> v) { return Bench::stats(std::move(v)).median; }

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Bench::restart_in_session(argv, {false, {}})) return *failed;
  g_setenv("GSETTINGS_SCHEMA_DIR", SCHEMA_DIR, TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  int runs = 10;
  std::string baseline;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--baseline" && i + 1 < argc)
      baseline = argv[++i];
    else
      runs = std::atoi(argv[i]);
  }
  return Bench::run_guarded("mail-startup-bench", [&] {
    Halcyra::Test::DovecotFixture::Options options;
    options.tls = false;
    Halcyra::Test::DovecotFixture server(options);
    char* tmp = g_dir_make_tmp("mail-startup-bench-XXXXXX", nullptr);
    const std::string base = tmp;
    g_free(tmp);
    // Open from the first start to the last, so the X server never resets in between.
    Halcyra::Test::XWindows session;
    if (!session.ok()) throw std::runtime_error("no display");
    std::vector<double> ours, other, peer;
    long ours_peak = 0, other_peak = 0, peer_peak = 0;
    for (int i = 0; i < runs; ++i) {
      const auto start_ours = [&] {
        const Run a = run_ours(MAIL_PROGRAM, base, "mail-" + std::to_string(i), server);
        ours.push_back(a.seconds);
        ours_peak = std::max(ours_peak, a.peak_kb);
      };
      const auto start_baseline = [&] {
        const Run a = run_ours(baseline, base, "baseline-" + std::to_string(i), server);
        other.push_back(a.seconds);
        other_peak = std::max(other_peak, a.peak_kb);
      };
      if (!baseline.empty() && i % 2 == 1) start_baseline();
      start_ours();
      if (!baseline.empty() && i % 2 == 0) start_baseline();
      const Run b = run_peer(base, i, server);
      peer.push_back(b.seconds);
      peer_peak = std::max(peer_peak, b.peak_kb);
    }
    Bench::report({"cold start to the first mapped window", "one configured account, empty store, Dovecot on loopback",
                   "whole-process", Bench::stats(ours), "neomutt -e 'push q'", Bench::stats(peer),
                   "peak RSS: halcyra-mail " + std::to_string(ours_peak / 1024) + " MB, neomutt " +
                       std::to_string(peer_peak / 1024) + " MB; medians " + std::to_string(median(ours)) + " s and " +
                       std::to_string(median(peer)) + " s; neomutt on a pty from script(1), start to exit"});
    if (!baseline.empty())
      Bench::report({"cold start to the first mapped window, baseline build",
                     "one configured account, empty store, Dovecot on loopback", "whole-process", Bench::stats(other),
                     "neomutt -e 'push q'", Bench::stats(peer),
                     baseline + "; peak RSS " + std::to_string(other_peak / 1024) + " MB; median " +
                         std::to_string(median(other)) + " s"});
    Glib::spawn_command_line_sync("rm -rf " + Glib::shell_quote(base));
  });
}
