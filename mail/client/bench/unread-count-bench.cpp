// The sidebar's unread count after a night away: the program started over the store a run left, after
// other messages of the inbox were read elsewhere (marked \Seen on the server) meanwhile; from the
// start, each value the inbox's count shows to a screen reader, until it settles.
//
//   mail-unread-count-bench [--runs N] [--messages N] [--read N]
//
// The account is the corpus (every folder of the shared Maildir++ tree when tools/bench hands it over;
// else built-in messages in one folder) in the Dovecot fixture, synced once by the engine and started
// once (its own state stored), so every run starts from a copy of what a run left. Before each run
// `--read` unread messages of the inbox, spread over it, are marked read on the server (and unread
// again after it). The count is read through the accessibility bus (unread-steps.py) every 10 ms.
#include <giomm/init.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/client/bench/corpus-maildir.h"
#include "mail/client/bench/synced-account.h"
#include "mail/client/tests/keyring.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* EMAIL = "tester@example.com";  // the fixture account's
// How long a run watches the count: the flag watch's walk through a large inbox took seconds.
constexpr double WATCH_S = 10;
constexpr double GOAL_S = 1.5;
constexpr size_t GOAL_CHANGES = 2;

void copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<std::string> home_env(const std::string& home) {
  return {"HOME=" + home,
          "XDG_DATA_HOME=" + home + "/data",
          "XDG_CONFIG_HOME=" + home + "/config",
          "XDG_CACHE_HOME=" + home + "/cache",
          "GSETTINGS_BACKEND=keyfile",
          "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1",
          "WEBKIT_DISABLE_COMPOSITING_MODE=1",
          "WEBKIT_DISABLE_DMABUF_RENDERER=1"};
}

// One value the count showed, in seconds from the start.
struct Step {
  double at = 0;
  std::string count;
};

struct Watch {
  std::vector<Step> steps;
  std::string summary() const {
    std::string out;
    for (const auto& step : steps)
      out += Halcyra::format(" %s@%.3f", step.count.empty() ? "none" : step.count.c_str(), step.at);
    return out;
  }
};

// Starts the program over `home` and reads the inbox's count until WATCH_S after the start; then
// closes its window.
Watch run_once(const std::string& home, const std::string& watcher) {
  Halcyra::Test::XWindows windows;
  Halcyra::Test::ChildProcess::Options options;
  options.output_path = home + "/mail.log";
  options.env = home_env(home);
  const gint64 start = g_get_monotonic_time();
  Halcyra::Test::ChildProcess mail({MAIL_PROGRAM}, options);
  Halcyra::Test::ChildProcess::Options watch_options;
  watch_options.stdout_pipe = true;
  watch_options.output_path = home + "/watch.log";
  Halcyra::Test::ChildProcess watch(
      {"/usr/bin/python3", watcher, std::to_string(mail.pid()), Halcyra::format("%.6f", double(start) / 1e6),
       Halcyra::format("%.1f", WATCH_S), "Inbox"},
      watch_options);
  Watch seen;
  try {
    while (auto line = watch.read_line(std::chrono::seconds(int(WATCH_S) + 30))) {
      std::istringstream words(*line);
      Step step;
      words >> step.at;
      std::getline(words >> std::ws, step.count);
      seen.steps.push_back(step);
    }
  } catch (const std::runtime_error&) {
  }
  watch.wait_for_exit(std::chrono::seconds(10));
  if (!mail.running())
    throw std::runtime_error("the program ended during the run; see " + home + "/mail.log");
  if (auto window = windows.mapped_window_of(mail.pid())) windows.close(*window);
  if (!mail.wait_for_exit(std::chrono::seconds(30))) mail.stop();
  return seen;
}

std::vector<uint32_t> unseen_uids(Halcyra::Test::DovecotFixture& server) {
  std::istringstream out(server.doveadm({"search", "-u", server.user(), "mailbox", "INBOX", "unseen"}));
  std::vector<uint32_t> uids;
  for (std::string guid, uid; out >> guid >> uid;) uids.push_back(uint32_t(std::stoul(uid)));
  std::sort(uids.begin(), uids.end());
  return uids;
}

std::string uid_set(const std::vector<uint32_t>& uids) {
  std::string set;
  for (uint32_t uid : uids) set += (set.empty() ? "" : ",") + std::to_string(uid);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> session_env = {"GSETTINGS_SCHEMA_DIR=" SCHEMA_DIR};
  // The accessibility bus's socket in a runtime folder of this run's own, not the home's shared cache.
  if (!g_getenv("HALCYRA_BENCH_SESSION"))
    if (char* runtime = g_dir_make_tmp("mail-unread-count-bench-runtime-XXXXXX", nullptr)) {
      session_env.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
      session_env.push_back(std::string("MAIL_UNREAD_BENCH_RUNTIME=") + runtime);
      g_free(runtime);
    }
  if (auto failed = Halcyra::Bench::restart_in_session(argv, {true, session_env})) return *failed;
  if (argc == 7 && std::string(argv[1]) == "--sync")
    return MailClientBench::run_sync(std::stoi(argv[2]), argv[3], argv[4], argv[5], std::stol(argv[6]));

  int messages = 6000, runs = 5, read = 12;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs")
      runs = std::max(1, std::stoi(argv[i + 1]));
    else if (option == "--messages")
      messages = std::max(100, std::stoi(argv[i + 1]));
    else if (option == "--read")
      read = std::max(1, std::stoi(argv[i + 1]));
  }
  Gio::init();
  g_unsetenv("NO_AT_BRIDGE");
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string watcher = (fs::path(self).parent_path() / "unread-steps.py").string();
  const std::string tmp = Halcyra::Test::make_temp_subdir("mail-unread-count-bench");
  const int status = Halcyra::Bench::run_guarded("mail-unread-count-bench", [&] {
    const std::string maildir = tmp + "/Mail";
    MailClientBench::make_corpus_maildir(maildir, messages);
    Halcyra::Test::DovecotFixture::Options server_options;
    server_options.tls = false;
    Halcyra::Test::DovecotFixture server(server_options);
    const size_t total = Mirel::Imap::Bench::copy_maildir(server, maildir, false);

    g_setenv("XDG_DATA_HOME", (tmp + "/keyring").c_str(), TRUE);
    MailClientTest::Keyring keyring;
    MailClientTest::Keyring::store(std::string("org.halcyra.mail imap_username:") + EMAIL, server.password());

    const std::string home = tmp + "/template";
    const std::string account_dir = home + "/data/halcyra-mail/" + EMAIL;
    for (const char* sub : {"/config", "/cache"}) fs::create_directories(home + sub);
    MailClientBench::write_account(account_dir, server);
    fs::create_directories(home + "/config/glib-2.0/settings");
    const double sync_seconds =
        MailClientBench::sync_account(self, server, account_dir, long(total), tmp + "/sync");
    // A first start stores what a run leaves (and reads what the sync left unread as the window opens
    // it); the runs start from that.
    const Watch first = run_once(home, watcher);
    if (first.steps.empty()) throw std::runtime_error("the first start never showed the inbox's count");
    std::cout << "first start:" << first.summary() << std::endl;

    const auto unseen = unseen_uids(server);
    if (unseen.size() < size_t(read))
      throw std::runtime_error(
          Halcyra::format("the inbox has %zu unread messages, fewer than %d", unseen.size(), read));
    std::vector<uint32_t> marked;
    for (int k = 0; k < read; ++k) marked.push_back(unseen[size_t(k) * unseen.size() / size_t(read)]);
    const std::string set = uid_set(marked);
    const std::string expected = std::to_string(unseen.size() - marked.size());

    std::vector<double> settled, changes;
    int late = 0, many = 0, wrong = 0;
    const std::string run_home = tmp + "/run";
    for (int i = 0; i < runs; ++i) {
      copy_tree(home, run_home);
      server.doveadm({"flags", "add", "-u", server.user(), "\\Seen", "mailbox", "INBOX", "uid", set});
      const Watch seen = run_once(run_home, watcher);
      server.doveadm({"flags", "remove", "-u", server.user(), "\\Seen", "mailbox", "INBOX", "uid", set});
      if (seen.steps.empty()) throw std::runtime_error("the inbox's count never showed");
      const double at = seen.steps.back().at;
      const size_t moves = seen.steps.size() - 1;
      const bool right = seen.steps.back().count == expected;
      settled.push_back(at);
      changes.push_back(double(moves));
      late += at > GOAL_S;
      many += moves > GOAL_CHANGES;
      wrong += !right;
      std::cout << Halcyra::format("run %d: settled at %.3f s after %zu change(s)%s;", i + 1, at, moves,
                                   right ? "" : (", not at the server's " + expected).c_str())
                << seen.summary() << std::endl;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    Halcyra::Bench::Row row;
    row.work = Halcyra::format(
        "start until the sidebar's inbox count settles, %d of its messages read elsewhere "
        "since the last run",
        read);
    row.input =
        Halcyra::format("%zu messages over IMAP (inbox %zu unread of them), Dovecot on loopback; load %.1f",
                        total, unseen.size(), load[0]);
    row.scope = "whole-process";
    row.ours = Halcyra::Bench::stats(settled);
    row.note = Halcyra::format(
        "%d runs; changes of the count after its first value: median %.0f, most %.0f; goal: settled within "
        "%.1f s in at most %zu changes (%d runs later, %d with more changes, %d not at the server's count); "
        "the store synced once by the engine in %.0f s",
        runs, Halcyra::Bench::stats(changes).median, *std::max_element(changes.begin(), changes.end()),
        GOAL_S, GOAL_CHANGES, late, many, wrong, sync_seconds);
    Halcyra::Bench::report(row);
  });
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  if (const char* runtime = g_getenv("MAIL_UNREAD_BENCH_RUNTIME")) fs::remove_all(runtime, ignored);
  return status;
}
