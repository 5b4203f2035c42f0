// Start of the mail program over a synced account to the inbox's first 50 conversations drawn, as a
// whole process under X, beside neomutt opening the same inbox from a Maildir with a warm header cache
// in a tmux pane. The account is the corpus (every folder of a Maildir++ tree: the shared one when
// tools/bench hands it over, else built-in messages in one folder) in the Dovecot fixture, synced
// once into the program's store by the engine; its password waits in the keyring daemon on the
// benchmark's private bus.
//
//   mail-synced-startup-bench [--messages N] [--runs R] [--baseline PROGRAM]
//
// With a baseline (the program built from other sources) each run starts it too, the two builds
// taking turns going first over the same store, and its figures get rows of their own.
//
// "Drawn" is read from outside: the program's own debug log (-d) says when the list's rows were added,
// and the next change of the main window's pixels (an X Damage event) is the frame that shows them.
// Each run is timed cold (the store's and the Maildir's files dropped from the page cache first; the
// libraries, shared with every program on the machine, stay) and warm (at once again).
#include <giomm/init.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/shell.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/client/bench/corpus-maildir.h"
#include "mail/client/bench/frame-watch.h"
#include "mail/client/bench/synced-account.h"
#include "mail/client/tests/keyring.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"
#include "tests/support/x-windows.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

constexpr int FIRST_SCREEN = 50;
constexpr const char* EMAIL = "tester@example.com";  // the fixture account's

double seconds_since(gint64 start, gint64 at) { return double(at - start) / 1e6; }

struct Start {
  double drawn = 0;   // start to the frame after the first 50 rows were added
  double rows = 0;    // start to the rows added (the log line)
  double mapped = 0;  // start to the main window seen mapped
  long rss_kb = 0;    // the program's resident size once drawn
};

// One start of the program in `home` until the inbox's first rows are drawn; then it is closed.
Start run_ours(const std::string& home, const std::string& program, FrameWatch& frames, int first_screen) {
  Halcyra::Test::XWindows windows;
  Halcyra::Test::ChildProcess::Options options;
  options.stdout_pipe = true;
  options.output_path = home + "/mail.err";
  options.env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
                 "XDG_CACHE_HOME=" + home + "/cache"};
  frames.forget();
  const gint64 start = g_get_monotonic_time();
  Halcyra::Test::ChildProcess mail({program, "-d"}, options);
  // The log is read on a thread of its own, each line as it comes; the rows count once the store's
  // "Added N/M conversations." lines of the inbox sum to the first screen.
  std::atomic<gint64> rows_at{0};
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    const std::regex added(R"(Added (\d+)/\d+ conversations\.)");
    long sum = 0;
    std::ofstream log(home + "/mail.log");  // the last run's, for a look afterwards
    try {
      while (auto line = mail.read_line(std::chrono::seconds(120))) {
        log << *line << "\n";
        std::smatch m;
        if (!rows_at && std::regex_search(*line, m, added) && (sum += std::stol(m[1])) >= first_screen)
          rows_at = g_get_monotonic_time();
      }
    } catch (const std::runtime_error&) {
    }
    ended = true;
  });
  Start figures;
  std::optional<Halcyra::Test::XWindows::Window> window;
  gint64 drawn = 0;
  const gint64 deadline = start + gint64(120) * 1000000;
  while (!drawn && !ended && g_get_monotonic_time() < deadline) {
    frames.pump(5);
    if (!window && (window = windows.mapped_window_of(mail.pid())))
      figures.mapped = seconds_since(start, g_get_monotonic_time());
    if (window && rows_at) drawn = frames.frame_of(*window, rows_at);
  }
  if (drawn) {
    figures.drawn = seconds_since(start, drawn);
    figures.rows = seconds_since(start, rows_at);
    figures.rss_kb = Halcyra::Bench::resident_kb(mail.pid());
  }
  if (window) windows.close(*window);
  const bool closed = mail.wait_for_exit(std::chrono::seconds(30));
  if (!closed) mail.stop();
  reader.join();
  if (!drawn)
    throw std::runtime_error(Halcyra::format("the first %d rows were never drawn (%s)", first_screen,
                                             window ? "window mapped" : "no window"));
  if (!closed) throw std::runtime_error("the program did not end after its window was closed");
  return figures;
}

// neomutt in a tmux pane of its own server: seconds from its start to its index of the inbox with the
// status line's count.
double run_neomutt(const std::string& tmp, const std::string& maildir, size_t count) {
  const std::string rc = tmp + "/muttrc";
  Glib::file_set_contents(rc, "set folder=\"" + maildir + "\"\nset spoolfile=\"" + maildir +
                                  "\"\nset mbox_type=Maildir\nset sort=threads\nset header_cache=\"" + tmp +
                                  "/hcache\"\nset quit=yes\nset mark_old=no\n");
  const std::string command =
      "TERM=xterm HOME=" + Glib::shell_quote(tmp) + " neomutt -n -F " + Glib::shell_quote(rc);
  return Halcyra::Bench::time_in_tmux(tmp + "/tmux.sock", command, "Msgs:" + std::to_string(count));
}

size_t inbox_count(const std::string& maildir) {
  size_t n = 0;
  for (const char* sub : {"cur", "new"})
    for (const auto& entry : fs::directory_iterator(fs::path(maildir) / sub))
      if (entry.is_regular_file()) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failed = Halcyra::Bench::restart_in_session(
          argv, {true, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "GSETTINGS_SCHEMA_DIR=" SCHEMA_DIR}}))
    return *failed;
  if (argc == 7 && std::string(argv[1]) == "--sync")
    return MailClientBench::run_sync(std::stoi(argv[2]), argv[3], argv[4], argv[5], std::stol(argv[6]));

  int messages = 10000, runs = 5;
  std::string baseline;
  const std::map<std::string, int*> options{{"--messages", &messages}, {"--runs", &runs}};
  for (int i = 1; i + 1 < argc; i += 2)
    if (auto option = options.find(argv[i]); option != options.end())
      *option->second = std::stoi(argv[i + 1]);
    else if (std::string(argv[i]) == "--baseline")
      baseline = argv[i + 1];
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  // A folder of its own: the one it is given may be shared (the whole of /tmp, say), and this one goes.
  const std::string tmp = Halcyra::Test::make_temp_subdir("mail-synced-startup-bench");
  const int status = Halcyra::Bench::run_guarded("mail-synced-startup-bench", [&] {
    // The inbox neomutt reads is the corpus's; the server holds every folder of it.
    const std::string maildir = tmp + "/Mail";
    MailClientBench::make_corpus_maildir(maildir, messages);
    Halcyra::Test::DovecotFixture::Options server_options;
    server_options.tls = false;
    Halcyra::Test::DovecotFixture server(server_options);
    const size_t total = Imap::Bench::copy_maildir(server, maildir, false);
    const size_t inbox = inbox_count(maildir);

    const std::string home = tmp + "/home";
    const std::string account_dir = home + "/data/halcyra-mail/" + EMAIL;
    for (const char* sub : {"/config", "/cache"}) fs::create_directories(home + sub);
    MailClientBench::write_account(account_dir, server);
    // The keyring keeps its files in the program's data folder; the program finds its password there.
    g_setenv("XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
    MailClientTest::Keyring keyring;
    MailClientTest::Keyring::store(std::string("org.halcyra.mail imap_username:") + EMAIL, server.password());

    const double sync_seconds = MailClientBench::sync_account(self, server, account_dir, long(total), tmp + "/sync");

    FrameWatch frames;
    const int first_screen = int(std::min<size_t>(FIRST_SCREEN, inbox));
    // A first start of each: the program's own first open of the store, neomutt's header cache.
    run_ours(home, MAIL_PROGRAM, frames, first_screen);
    if (!baseline.empty()) run_ours(home, baseline, frames, first_screen);
    run_neomutt(tmp, maildir, inbox);

    struct Figures {
      std::vector<double> cold, warm, rows, mapped;
      long rss = 0;
      // A cold start, then a warm one.
      void add(const std::string& program, const std::string& home, const std::string& account_dir,
               FrameWatch& frames, int first_screen) {
        MailClientBench::evict(account_dir);
        cold.push_back(run_ours(home, program, frames, first_screen).drawn);
        const Start ours = run_ours(home, program, frames, first_screen);
        warm.push_back(ours.drawn);
        rows.push_back(ours.rows);
        mapped.push_back(ours.mapped);
        rss = std::max(rss, ours.rss_kb);
      }
    };
    Figures ours, other;
    std::vector<double> cold_peer, warm_peer;
    for (int i = 0; i < runs; ++i) {
      if (!baseline.empty() && i % 2 == 1) other.add(baseline, home, account_dir, frames, first_screen);
      ours.add(MAIL_PROGRAM, home, account_dir, frames, first_screen);
      if (!baseline.empty() && i % 2 == 0) other.add(baseline, home, account_dir, frames, first_screen);
      MailClientBench::evict(maildir);
      MailClientBench::evict(tmp + "/hcache");
      cold_peer.push_back(run_neomutt(tmp, maildir, inbox));
      warm_peer.push_back(run_neomutt(tmp, maildir, inbox));
    }

    const std::string input = Halcyra::format(
        "a synced account of %zu messages (inbox %zu), Dovecot on loopback; neomutt on the inbox's Maildir",
        total, inbox);
    const auto stats = Halcyra::Bench::stats;
    auto row = [&](const char* work, const std::vector<double>& ours, const char* peer,
                   const std::vector<double>& theirs, const std::string& note) {
      Halcyra::Bench::Row r;
      r.work = work;
      r.input = input;
      r.scope = "whole-process";
      r.ours = stats(ours);
      r.peer = peer;
      r.peer_stats = stats(theirs);
      r.note = Halcyra::format("ratio of medians %.2f; ", r.ours.median / r.peer_stats.median) + note;
      Halcyra::Bench::report(r);
    };
    auto rows_of = [&](const Figures& f, const std::string& which) {
      row(("warm start to the inbox's first 50 conversations drawn" + which).c_str(), f.warm,
          "neomutt, sort=threads, warm header cache, to its index with the count (tmux)", warm_peer,
          Halcyra::format("goal: 1.0x neomutt; of ours, the window mapped after %.2f s and the rows added "
                          "after %.2f s (medians); RSS once drawn %ld MB",
                          stats(f.mapped).median, stats(f.rows).median, f.rss / 1024));
      row(("cold start to the inbox's first 50 conversations drawn" + which).c_str(), f.cold,
          "neomutt, the same, its Maildir and header cache dropped from the page cache", cold_peer,
          Halcyra::format("the store's files dropped from the page cache before each of ours (libraries stay "
                          "cached); the store synced once by the engine in %.0f s",
                          sync_seconds));
    };
    rows_of(ours, "");
    if (!baseline.empty()) rows_of(other, ", baseline build " + baseline);
  });
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  return status;
}
