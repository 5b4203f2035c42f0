// Opening a large folder for reading: the engine's account over the Dovecot fixture, a conversation
// monitor on its INBOX until the first window of conversations is loaded, with an empty local store
// (cold) and with the store the previous runs left (warm), with the fields the client's list asks for; beside
// a minimal imaplib client that logs in, selects INBOX and sends "UID FETCH 1:* (ENVELOPE FLAGS)", the least
// a client reads to list a folder. Both are whole processes; ours also reports the monitor's part alone.
//
//   mail-engine-conversation-load-bench [--maildir DIR] [--messages N] [--window 50] [--pairs 5]
//
// DIR is a Maildir++ corpus: every message of every folder goes into the fixture's INBOX, so the
// folder holds the whole corpus with its threads. Without one, N generated messages (10000).
#include <giomm/file.h>
#include <giomm/init.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/app/conversation-monitor/conversation-monitor.h"
#include "mail/engine/imap-engine/bench/fixture-account.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/command/mailbox-specifier.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

const char* const PEER = R"PY(
import imaplib, re, sys
host, port, user, password = sys.argv[1:5]
client = imaplib.IMAP4(host, int(port))
client.login(user, password)
client.select('INBOX')
typ, data = client.uid('FETCH', '1:*', '(ENVELOPE FLAGS)')
if typ != 'OK':
    raise SystemExit('FETCH failed')
# A message whose envelope holds a literal arrives as a tuple, its pieces after it as more items.
heads = [item[0] if isinstance(item, tuple) else item for item in data]
print(sum(1 for head in heads if re.match(rb'\d+ \(', head)))
client.logout()
)PY";

// What the client's conversation list asks for: the envelope, properties and flags.
constexpr EmailField CLIENT_FIELDS = EmailField::ENVELOPE | EmailField::PROPERTIES | EmailField::FLAGS;

// The client: opens the account with its local store in `dir`, starts the monitor and waits until
// `target` conversations are there (0: until the first window's scans are over). Prints the number
// of conversations, the seconds from the monitor's start and those to its first announcement.
int run_client(int port, const std::string& user, const std::string& password, const std::string& dir,
               int window, int target) {
  Gio::init();
  Imap::init();
  auto account = Bench::fixture_account(port, user, password, dir);
  return Halcyra::Bench::run_guarded("client failed", [&] {
    bool refreshed = false;
    sigc::connection refresh = account->signal_folder_refresh_completed().connect([&] { refreshed = true; });
    Halcyra::run_until_complete(account->open_async());
    if (!Bench::iterate_until([&] { return refreshed; }, 60000)) throw std::runtime_error("no folder refresh");
    refresh.disconnect();
    auto inbox = Halcyra::run_until_complete(
        account->fetch_folder_async(Imap::MailboxSpecifier::get_inbox()->to_folder_path(
            std::string("/"), Imap::MailboxSpecifier::get_inbox())));

    auto monitor = App::ConversationMonitor::create(inbox, FolderOpenFlags::NO_DELAY, CLIENT_FIELDS, window);
    bool seeded = false;
    sigc::connection seed = monitor->signal_seed_completed().connect([&] { seeded = true; });
    auto start = g_get_monotonic_time();
    // When the list would first show anything.
    double first = -1;
    sigc::connection added = monitor->signal_conversations_added().connect([&](const auto&) {
      if (first < 0) first = double(g_get_monotonic_time() - start) / 1e6;
    });
    Halcyra::run_until_complete(monitor->start_monitoring_async());
    bool loaded = Bench::iterate_until(
        [&] {
          if (target > 0) return monitor->get_conversation_count() >= target;
          auto& queue = *monitor->get_operation_queue();
          return seeded && queue.get_queued().empty() && !queue.get_progress_monitor()->get_is_in_progress();
        },
        120000);
    double seconds = double(g_get_monotonic_time() - start) / 1e6;
    seed.disconnect();
    if (!loaded) throw std::runtime_error("the conversations did not load");
    added.disconnect();
    std::cout << monitor->get_conversation_count() << " " << seconds << " " << first << "\n";
    Halcyra::run_until_complete(monitor->stop_monitoring_async());
    Halcyra::run_until_complete(account->close_async());
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 8 && std::string(argv[1]) == "--client")
    return run_client(std::stoi(argv[2]), argv[3], argv[4], argv[5], std::stoi(argv[6]), std::stoi(argv[7]));

  int messages = 10000, pairs = 5, window = 50;
  std::string maildir;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--messages")
      messages = std::stoi(argv[i + 1]);
    else if (opt == "--pairs")
      pairs = std::stoi(argv[i + 1]);
    else if (opt == "--window")
      window = std::stoi(argv[i + 1]);
    else if (opt == "--maildir")
      maildir = argv[i + 1];
  }
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string tmp = Halcyra::Test::temp_dir();
  return Halcyra::Bench::run_guarded("mail-engine-conversation-load-bench", [&] {
    Halcyra::Test::DovecotFixture server;
    size_t count;
    if (maildir.empty()) {
      Imap::Bench::fill_inbox(server, messages);
      count = size_t(messages);
    } else {
      count = Imap::Bench::copy_maildir(server, maildir, true);
    }
    const std::string peer_script = tmp + "/peer.py";
    std::ofstream(peer_script) << PEER;
    const std::string out = tmp + "/ours.out";
    const std::string warm_dir = tmp + "/warm";

    int conversations = 0;
    double monitor_seconds = 0, first_seconds = 0;
    auto ours = [&](const std::string& dir, int target) {
      Halcyra::Bench::ProcessOptions options;
      options.stdout_path = out;
      options.stderr_path = tmp + "/ours.err";
      double t = Halcyra::Bench::time_process(
          {self, "--client", std::to_string(server.imap_port()), server.user(), server.password(), dir,
           std::to_string(window), std::to_string(target)},
          options);
      std::ifstream(out) >> conversations >> monitor_seconds >> first_seconds;
      return t;
    };
    auto cold = [&] {
      const std::string dir = tmp + "/cold";
      fs::remove_all(dir);
      return ours(dir, 0);
    };
    int target = 0;
    auto warm = [&] { return ours(warm_dir, target); };
    auto peer = [&] {
      Halcyra::Bench::ProcessOptions options;
      options.stdout_path = tmp + "/peer.out";
      options.stderr_path = tmp + "/peer.err";
      double t =
          Halcyra::Bench::time_process({HALCYRA_SYSTEM_PYTHON3, peer_script, server.host(),
                                        std::to_string(server.imap_port()), server.user(), server.password()},
                                       options);
      size_t fetched = 0;
      std::ifstream(tmp + "/peer.out") >> fetched;
      if (fetched != count)
        throw std::runtime_error(Halcyra::format("the peer fetched %zu of %zu", fetched, count));
      return t;
    };
    // Warm-up: Dovecot builds its index and cache; the first window tells how many conversations a
    // warm run waits for, and leaves the store the warm runs open.
    peer();
    ours(warm_dir, 0);
    // A fill stops once the window is full, and its last step may bring a few more.
    target = std::min(conversations, window);
    cold();

    std::vector<double> cold_monitor, warm_monitor, cold_first, warm_first;
    auto cold_pair = Halcyra::Bench::interleave(
        pairs,
        [&] {
          double t = cold();
          cold_monitor.push_back(monitor_seconds);
          cold_first.push_back(first_seconds);
          return t;
        },
        peer);
    auto warm_pair = Halcyra::Bench::interleave(
        pairs,
        [&] {
          double t = warm();
          warm_monitor.push_back(monitor_seconds);
          warm_first.push_back(first_seconds);
          return t;
        },
        peer);
    auto cold_stats = Halcyra::Bench::stats(cold_monitor);
    auto warm_stats = Halcyra::Bench::stats(warm_monitor);

    const std::string input = Halcyra::format("%zu-message INBOX (%s) on the Dovecot fixture", count,
                                              maildir.empty() ? "generated corpus" : "Maildir corpus");
    for (bool is_cold : {true, false}) {
      const auto& pair = is_cold ? cold_pair : warm_pair;
      const auto& monitor = is_cold ? cold_stats : warm_stats;
      auto first = Halcyra::Bench::stats(is_cold ? cold_first : warm_first);
      Halcyra::Bench::Row row;
      row.work = Halcyra::format("open the account and load the first %d conversations, %s", target,
                                 is_cold ? "cold (empty store)" : "warm (stored)");
      row.input = input;
      row.scope = "whole-process";
      row.ours = pair.ours;
      row.peer = "imaplib UID FETCH 1:* (ENVELOPE FLAGS)";
      row.peer_stats = pair.peer;
      row.note = Halcyra::format(
          "window %d; the monitor alone, from its start to the conversations: min %.1f ms, median %.1f ms "
          "(its first conversations announced: min %.1f ms, median %.1f ms); ratio of medians %.2f (whole "
          "process), %.2f (monitor alone)",
          window, monitor.min * 1e3, monitor.median * 1e3, first.min * 1e3, first.median * 1e3,
          pair.ours.median / pair.peer.median, monitor.median / pair.peer.median);
      Halcyra::Bench::report(row);
    }
    fs::remove_all(tmp + "/cold");
    fs::remove_all(warm_dir);
  });
}
