// A whole account synchronized in the background into an empty local store, beside mbsync pulling the
// same account into a fresh Maildir: the corpus (every folder of a Maildir++ tree, mailgen's) in the
// Dovecot fixture, plain and over implicit TLS, compression off. Ours is a fresh account with the
// download period unlimited and its synchronizer; for it the times from the process's start to every
// envelope stored, to every message complete (all fields) and to the search index holding every
// message, beside mbsync and beside mbsync followed by "notmuch new" over its Maildir (a store that is
// also searchable); the time to the inbox's newest 50 envelopes, pauses zeroed and with the pacing as
// built (the first screen); then a resync with no changes (the account reopened over the filled store
// until the synchronizer is idle again), beside mbsync run again over its filled Maildir.
//
//   mail-engine-sync-bench [--corpus DIR | --messages 10000] [--pairs 5] [--paced] [--first-screen]
//
// Without a corpus (nor HALCYRA_BENCH_CORPUS) the fixture's INBOX gets N built-in messages.
// The pauses are zeroed (the synchronizer's queue delay and step pause, the prefetcher's and the
// store's chunk pauses) and the time seam runs the remaining timers (the prefetcher's start delay of
// at least a second, the index's batch pause) at 1/100; the periodic work keeps its own period in
// real time (the flag watcher's poll, the writing of the staged index rows and the quiet it waits
// for), which the seam would run a hundred times as often as a real sync does. --paced adds one run
// with the pacing as built.
// --first-screen times only the first screen (the whole syncs take minutes), without the peers.
// Internal mode: --client PORT USER PASSWORD DIR tls|plain initial|resync|first paced|zeroed TOTAL FIRST OUT
// ("first" ends once the inbox's newest 50 envelopes are stored).
#include <giomm/file.h>
#include <giomm/init.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/connections.h"
#include "common/printf.h"
#include "common/time-scale.h"
#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/endpoint.h"
#include "mail/engine/api/service-provider.h"
#include "mail/engine/imap-db/account.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-engine/account-synchronizer.h"
#include "mail/engine/imap-engine/bench/fixture-account.h"
#include "mail/engine/imap-engine/email-flag-watcher.h"
#include "mail/engine/imap-engine/email-prefetcher.h"
#include "mail/engine/imap-engine/generic-account.h"
#include "mail/engine/imap-engine/minimal-folder.h"
#include "mail/engine/imap-engine/other/other-account.h"
#include "mail/engine/imap/api/imap-account.h"
#include "mail/engine/imap/api/imap-init.h"
#include "mail/engine/imap/message/imap-db-email-identifier.h"
#include "mail/engine/imap/transport/bench/bench-corpus.h"
#include "tests/support/dovecot-fixture.h"
#include "tests/support/test-env.h"

namespace fs = std::filesystem;
using namespace Mirel;

namespace {

// How often the store is polled; until the first screen is stored, more often.
constexpr int POLL_MS = 200;
constexpr int FIRST_SCREEN_POLL_MS = 20;
// The first screen: how many of the inbox's newest envelopes are stored, of the newest 50 it lists.
constexpr const char* FIRST_SCREEN_SQL =
    "SELECT COUNT(*) FROM (SELECT m.fields FROM MessageLocationTable l JOIN MessageTable m ON m.id = "
    "l.message_id WHERE l.folder_id = (SELECT id FROM FolderTable WHERE name = 'INBOX' AND parent_id IS "
    "NULL) ORDER BY l.ordering DESC LIMIT 50) WHERE fields & 31 = 31";

// One value of a query on the store, read through a connection of its own (-1 when it fails).
class StoreProbe {
 public:
  explicit StoreProbe(const std::string& file) : file_(file) {}
  ~StoreProbe() {
    if (db_) sqlite3_close(db_);
  }
  int64_t value(const char* sql) {
    if (!db_) {
      if (!fs::exists(file_) ||
          sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        return -1;
      }
      sqlite3_busy_timeout(db_, 10000);
    }
    sqlite3_stmt* stmt = nullptr;
    int64_t out = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  std::string file_;
  sqlite3* db_ = nullptr;
};

// Iterates the main loop, waking at least every `poll_ms`, until `done` or `timeout_ms`; false on time-out.
template <class F>
bool iterate_until(F done, int poll_ms, int timeout_ms) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  guint wake = g_timeout_add(
      guint(poll_ms), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (g_get_monotonic_time() > end) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
  return ok;
}

// The client: a fresh account (or the one of the run before) over the fixture, synchronized in the
// background. Writes the monotonic clock (µs, shared by every process of the machine) at each moment
// it reached to OUT: "initial" writes envelopes, bodies, search, first (the first screen) and inbox
// (the inbox's open); "first" writes first and inbox; "resync" writes idle.
int run_client(int port, const std::string& user, const std::string& password, const std::string& dir,
               bool tls, const std::string& mode, bool paced, int64_t total, int64_t first_screen,
               const std::string& out_path) {
  const bool resync = mode == "resync", first_only = mode == "first";
  Gio::init();
  Imap::init();
  constexpr double SCALE = 0.01;
  if (!paced) Halcyra::set_time_scale(SCALE);
  auto account = Bench::fixture_account(port, user, password, dir, tls,
                                        [](AccountInformation& info) { info.set_prefetch_period_days(-1); });
  auto synchronizer = ImapEngine::AccountSynchronizer::create(account);
  Halcyra::Connections connections;
  std::atomic<gint64> inbox_open{0};
  connections += account->signal_folders_available_unavailable().connect(
      [&](const std::optional<Account::FolderList>& available, const std::optional<Account::FolderList>&) {
        if (!available) return;
        for (auto& folder : *available)
          if (folder->get_special_folder_type() == SpecialFolderType::INBOX)
            connections += folder->signal_opened().connect([&](FolderOpenState, int) {
              if (!inbox_open) inbox_open = g_get_monotonic_time();
            });
      });
  if (!paced) {
    // No periodic refresh of the folder list in the middle of the work.
    account->set_folder_refresh_interval_msec(3600 * 1000);
    connections += Bench::unpace_sync(*synchronizer, *account, [](ImapEngine::MinimalFolder& folder) {
      folder.get_email_flag_watcher()->set_seconds(int(ImapEngine::MinimalFolder::FLAG_WATCH_SECONDS / SCALE));
    });
  }
  auto idle = [&] {
    if (!synchronizer->is_idle()) return false;
    for (auto& folder : account->list_folders())
      if (auto minimal = std::dynamic_pointer_cast<ImapEngine::MinimalFolder>(folder);
          minimal && minimal->get_open_state() != FolderOpenState::CLOSED)
        return false;
    return true;
  };
  std::ofstream out(out_path);
  const int timeout_ms = paced ? 3600 * 1000 : 900 * 1000;
  return Halcyra::Bench::run_guarded("client failed", [&] {
    Halcyra::run_until_complete(account->open_async());
    if (!paced)
      if (auto generic = std::dynamic_pointer_cast<ImapEngine::GenericAccount>(account)) {
        auto& db = generic->get_local()->get_db();
        db->set_search_flush_limits(db->get_search_flush_rows(),
                                    unsigned(db->get_search_flush_msec() / SCALE));
        db->set_search_quiet_msec(unsigned(db->get_search_quiet_msec() / SCALE));
      }
    if (resync) {
      // Idle again after the folders were queued and looked at.
      bool busy = false;
      bool ok = iterate_until(
          [&] {
            if (!synchronizer->is_idle()) busy = true;
            return busy && idle();
          },
          1, timeout_ms);
      if (!ok) throw std::runtime_error("the resync did not end");
      out << "idle " << g_get_monotonic_time() << "\n";
    } else {
      // Completion is heard as it happens. The envelopes and the index are polled from a thread of
      // their own, seldom: a scan of the store is not free, and a reader's lock must never hold up the
      // main loop.
      std::unordered_set<int64_t> complete;
      // Heard only while `complete` lives: a first-screen run ends with the prefetcher still at work.
      Halcyra::Connections heard;
      heard += account->signal_email_locally_complete().connect(
          [&](const std::shared_ptr<Folder>&, const Folder::IdList& ids) {
            for (auto& id : ids)
              if (auto local = std::dynamic_pointer_cast<ImapDB::EmailIdentifier>(id))
                complete.insert(local->get_message_id());
          });
      const std::string file =
          account->get_information()->get_settings_dir()->get_child("mirel.db")->get_path();
      std::atomic<gint64> envelopes{0}, search{0}, first{0};
      std::atomic<bool> stop{false};
      std::thread poller([&] {
        StoreProbe probe(file);
        while (!stop && !(envelopes && search && first)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(first ? POLL_MS : FIRST_SCREEN_POLL_MS));
          if (!first && probe.value(FIRST_SCREEN_SQL) >= first_screen) first = g_get_monotonic_time();
          if (first_only) continue;
          if (!envelopes && probe.value("SELECT COUNT(*) FROM MessageTable WHERE fields & 31 = 31") >= total)
            envelopes = g_get_monotonic_time();
          // A row is made with the envelope already; the index is complete once every body is in it.
          if (!search &&
              probe.value("SELECT COUNT(*) FROM MessageSearchTable WHERE body IS NOT NULL") >= total)
            search = g_get_monotonic_time();
        }
      });
      gint64 bodies = 0;
      bool ok = iterate_until(
          [&] {
            if (first_only) return first != 0;
            if (!bodies && int64_t(complete.size()) >= total) bodies = g_get_monotonic_time();
            return envelopes && bodies && search && first && idle();
          },
          5, timeout_ms);
      stop = true;
      poller.join();
      out << "first " << first.load() << "\ninbox " << inbox_open.load() << "\n";
      StoreProbe probe(file);
      if (first_only) {
        if (!ok) throw std::runtime_error("the inbox's newest envelopes were not stored");
      } else if (!ok || probe.value("SELECT COUNT(*) FROM MessageTable WHERE fields = 1023") < total)
        throw std::runtime_error(Halcyra::format(
            "not synchronized: %lld rows, %lld complete (%zu heard of), %lld indexed of %lld",
            static_cast<long long>(probe.value("SELECT COUNT(*) FROM MessageTable")),
            static_cast<long long>(probe.value("SELECT COUNT(*) FROM MessageTable WHERE fields = 1023")),
            complete.size(), static_cast<long long>(probe.value("SELECT COUNT(*) FROM MessageSearchTable")),
            static_cast<long long>(total)));
      else
        out << "envelopes " << envelopes.load() << "\nbodies " << bodies << "\nsearch " << search.load()
            << "\n";
    }
    out.flush();
    Halcyra::run_until_complete(synchronizer->stop_async());
    Halcyra::run_until_complete(account->close_async());
  });
}

// mbsync's configuration: the fixture's account pulled into a Maildir at `near`.
std::string mbsync_config(const Halcyra::Test::DovecotFixture& server, bool tls, const std::string& near) {
  // Our store commits in a write-ahead log without waiting for the disk; so does mbsync with this.
  std::string s = "FSync no\n\n";
  s += "IMAPAccount fixture\nHost " + server.host() + "\n";
  s += "Port " + std::to_string(tls ? server.imaps_port() : server.imap_port()) + "\n";
  s += "User " + server.user() + "\nPass " + server.password() + "\n";
  s += tls ? "SSLType IMAPS\nCertificateFile " + server.cert_pem_path() + "\n" : "SSLType None\n";
  s += "AuthMechs LOGIN\n\nIMAPStore far\nAccount fixture\n\n";
  s += "MaildirStore near\nPath " + near + "/\nInbox " + near + "/INBOX\nSubFolders Verbatim\n\n";
  s += "Channel all\nFar :far:\nNear :near:\nPatterns *\nSync Pull\nCreate Near\nSyncState *\n";
  return s;
}

// The messages of one Maildir folder itself, not of its subfolders.
int64_t folder_messages(const fs::path& dir) {
  int64_t count = 0;
  for (const char* sub : {"cur", "new"})
    if (fs::is_directory(dir / sub))
      for (const auto& entry : fs::directory_iterator(dir / sub)) count += entry.is_regular_file();
  return count;
}

int64_t maildir_messages(const fs::path& dir) {
  int64_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    auto parent = entry.path().parent_path().filename();
    count += entry.is_regular_file() && (parent == "cur" || parent == "new");
  }
  return count;
}

std::map<std::string, gint64> read_moments(const std::string& path) {
  std::map<std::string, gint64> moments;
  std::ifstream in(path);
  std::string key;
  gint64 value;
  while (in >> key >> value) moments[key] = value;
  return moments;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 12 && std::string(argv[1]) == "--client")
    return run_client(std::stoi(argv[2]), argv[3], argv[4], argv[5], std::string(argv[6]) == "tls", argv[7],
                      std::string(argv[8]) == "paced", std::stoll(argv[9]), std::stoll(argv[10]), argv[11]);

  int pairs = 5;
  bool paced = false, first_screen_only = false;
  int messages = 10000;
  std::string corpus;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--paced")
      paced = true;
    else if (opt == "--first-screen")
      first_screen_only = true;
    else if (opt == "--pairs" && i + 1 < argc)
      pairs = std::stoi(argv[++i]);
    else if (opt == "--corpus" && i + 1 < argc)
      corpus = argv[++i];
    else if (opt == "--messages" && i + 1 < argc)
      messages = std::stoi(argv[++i]);
  }
  corpus = Mirel::Imap::Bench::corpus_dir(corpus);
  Gio::init();
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string tmp = Halcyra::Test::temp_dir();
  return Halcyra::Bench::run_guarded("mail-engine-sync-bench", [&] {
    Halcyra::Test::DovecotFixture server;
    int64_t total = messages;
    if (corpus.empty())
      Mirel::Imap::Bench::fill_inbox(server, messages);
    else
      total = static_cast<int64_t>(Mirel::Imap::Bench::copy_maildir(server, corpus, false));
    const int64_t first_screen = std::min<int64_t>(50, folder_messages(server.maildir()));
    const std::string moments_path = tmp + "/moments", err_path = tmp + "/ours.err";

    for (bool tls : {false, true}) {
      const std::string mode = tls ? "tls" : "plain";
      const std::string store = tmp + "/store-" + mode, near = tmp + "/maildir-" + mode;
      const std::string config = tmp + "/mbsyncrc-" + mode;
      std::ofstream(config) << mbsync_config(server, tls, near);

      // One run of ours; answers the seconds from its start to each moment it wrote.
      auto ours = [&](const std::string& run, bool with_pacing) {
        const bool resync = run == "resync";
        if (!resync) fs::remove_all(store);
        Halcyra::Bench::ProcessOptions options;
        options.stderr_path = err_path;
        const gint64 start = g_get_monotonic_time();
        const double whole = Halcyra::Bench::time_process(
            {self, "--client", std::to_string(tls ? server.imaps_port() : server.imap_port()), server.user(),
             server.password(), store, mode, run, with_pacing ? "paced" : "zeroed", std::to_string(total),
             std::to_string(first_screen), moments_path},
            options);
        std::map<std::string, double> seconds;
        auto moments = read_moments(moments_path);
        for (auto& [key, at] : moments) seconds[key] = double(at - start) / 1e6;
        seconds["process"] = whole;
        seconds["after open"] = double(moments["first"] - moments["inbox"]) / 1e6;
        return seconds;
      };
      // notmuch indexes mbsync's Maildir; its database lives beside it, out of mbsync's way.
      const std::string notmuch_db = tmp + "/notmuch-" + mode,
                        notmuch_config = tmp + "/notmuch-config-" + mode;
      std::ofstream(notmuch_config) << "[database]\npath=" << notmuch_db << "\nmail_root=" << near
                                    << "\n[user]\nname=Tester\nprimary_email=tester@example.com\n"
                                       "[new]\ntags=unread;inbox;\n[maildir]\nsynchronize_flags=true\n";
      Halcyra::Bench::ProcessOptions notmuch;
      notmuch.env = {"NOTMUCH_CONFIG=" + notmuch_config};
      notmuch.stderr_path = tmp + "/notmuch.err";
      std::vector<double> with_notmuch;
      std::vector<std::string> notmuch_crashes;
      // mbsync waits for the next whole second before it ends; a run that starts within the
      // second after the one before would also pay that one's wait.
      gint64 peer_ended = 0;
      auto peer = [&](bool resync) {
        if (!resync) fs::remove_all(near);
        fs::create_directories(near);
        if (gint64 wait = peer_ended + G_USEC_PER_SEC + 50000 - g_get_monotonic_time(); wait > 0)
          std::this_thread::sleep_for(std::chrono::microseconds(wait));
        Halcyra::Bench::ProcessOptions options;
        options.stdout_path = tmp + "/mbsync.out";
        options.stderr_path = tmp + "/mbsync.err";
        double t = Halcyra::Bench::time_process({"mbsync", "-q", "-c", config, "all"}, options);
        peer_ended = g_get_monotonic_time();
        if (int64_t got = maildir_messages(near); got != total)
          throw std::runtime_error(Halcyra::format("mbsync pulled %lld of %lld", static_cast<long long>(got),
                                                   static_cast<long long>(total)));
        if (!resync) {
          for (int attempt = 0;; ++attempt) {
            fs::remove_all(notmuch_db);
            fs::create_directories(notmuch_db);
            try {
              with_notmuch.push_back(t +
                                     Halcyra::Bench::time_process({"notmuch", "new", "--quiet"}, notmuch));
              break;
            } catch (const std::runtime_error& error) {
              std::string said;
              std::ifstream in(notmuch.stderr_path);
              std::getline(in, said);
              std::string what = std::string(error.what()) + (said.empty() ? "" : ": " + said);
              // notmuch now and then aborts on its own over a Maildir it indexed before without
              // trouble: such a crash is run again, once, and told; any other failure ends the run.
              if (attempt == 0 && what.find("killed by signal") != std::string::npos) {
                std::cout << "notmuch new crashed and was run again: " << what << std::endl;
                notmuch_crashes.push_back(what);
                continue;
              }
              throw std::runtime_error(what);
            }
          }
        }
        return t;
      };

      const std::string input = Halcyra::format("%s, %lld messages, Dovecot fixture, %s, compression off",
                                                corpus.empty() ? "generated corpus" : "Maildir corpus",
                                                static_cast<long long>(total), tls ? "TLS" : "plain");
      // The first screen, pauses zeroed and with the pacing as built.
      std::vector<double> first, first_after_open, paced_first, paced_after_open;
      auto report_first_screen = [&] {
        Halcyra::Bench::Row screen;
        screen.input = input;
        screen.scope = "whole-process";
        for (bool with_pacing : {false, true}) {
          const auto& after_open = with_pacing ? paced_after_open : first_after_open;
          screen.work = Halcyra::format(
              "initial sync into an empty store, %s: the inbox's newest %lld envelopes",
              with_pacing ? "pacing as built" : "pauses zeroed", static_cast<long long>(first_screen));
          screen.ours = Halcyra::Bench::stats(with_pacing ? paced_first : first);
          const auto open = Halcyra::Bench::stats(after_open);
          screen.note = Halcyra::format(
              "from the process's start; %.2f s / %.2f s (min / median) after the inbox's open; goal <= 1 s",
              open.min, open.median);
          Halcyra::Bench::report(screen);
        }
      };
      if (first_screen_only) {
        // Dovecot reads the corpus once before the runs that count.
        ours("first", false);
        for (int i = 0; i < pairs; ++i)
          for (bool with_pacing : {false, true}) {
            auto s = ours("first", with_pacing);
            (with_pacing ? paced_first : first).push_back(s.at("first"));
            (with_pacing ? paced_after_open : first_after_open).push_back(s.at("after open"));
          }
        report_first_screen();
        fs::remove_all(store);
        continue;
      }

      // Warm-up: Dovecot builds its indexes and caches and the corpus is read once. (Ours gets no
      // warm-up run of its own: one takes minutes.)
      peer(false);
      with_notmuch.clear();

      std::vector<double> envelopes, bodies, search, resync_ours;
      auto initial = Halcyra::Bench::interleave(
          pairs,
          [&] {
            auto s = ours("initial", false);
            envelopes.push_back(s.at("envelopes"));
            first.push_back(s.at("first"));
            first_after_open.push_back(s.at("after open"));
            search.push_back(s.at("search"));
            bodies.push_back(s.at("bodies"));
            return s.at("bodies");
          },
          [&] { return peer(false); });
      auto resync = Halcyra::Bench::interleave(
          pairs, [&] { return ours("resync", false).at("process"); }, [&] { return peer(true); });
      for (int i = 0; i < pairs; ++i) {
        auto s = ours("first", true);
        paced_first.push_back(s.at("first"));
        paced_after_open.push_back(s.at("after open"));
      }

      auto env = Halcyra::Bench::stats(envelopes), idx = Halcyra::Bench::stats(search);
      Halcyra::Bench::Row row;
      row.input = input;
      row.scope = "whole-process";
      row.peer = "mbsync (Sync Pull, Create Near, FSync no as our store) into a fresh Maildir";
      row.peer_stats = initial.peer;
      row.work = "initial sync into an empty store, pauses zeroed: every envelope stored";
      row.ours = env;
      row.note =
          Halcyra::format("from the process's start; ratio of medians %.2f (mbsync stores whole messages)",
                          env.median / initial.peer.median);
      Halcyra::Bench::report(row);
      row.work = "initial sync into an empty store, pauses zeroed: every message complete (all fields)";
      row.ours = initial.ours;
      row.note = Halcyra::format("from the process's start; ratio of medians %.2f; goal %s",
                                 initial.ours.median / initial.peer.median, tls ? "<= 2.5 s" : "<= 1.5 s");
      Halcyra::Bench::report(row);
      const auto searchable = Halcyra::Bench::stats(with_notmuch);
      row.peer = "mbsync as above, then notmuch new over its Maildir (whole processes, one after the other)";
      row.peer_stats = searchable;
      row.note = Halcyra::format("from the process's start; ratio of medians %.2f",
                                 initial.ours.median / searchable.median);
      if (!notmuch_crashes.empty())
        row.note += Halcyra::format("; notmuch new crashed %zu time(s) and was run again (%s)",
                                    notmuch_crashes.size(), notmuch_crashes.front().c_str());
      Halcyra::Bench::report(row);
      row.work = "initial sync into an empty store, pauses zeroed: search index complete";
      row.ours = idx;
      row.note = Halcyra::format("from the process's start; ratio of medians %.2f (to mbsync alone %.2f)",
                                 idx.median / searchable.median, idx.median / initial.peer.median);
      Halcyra::Bench::report(row);
      report_first_screen();
      row.work = "resync with no changes (account reopened over the filled store until idle, then closed)";
      row.ours = resync.ours;
      row.peer = "mbsync again over its filled Maildir, runs spaced past its wait for the next second";
      row.peer_stats = resync.peer;
      row.note = Halcyra::format("whole process, both sides; ratio of medians %.2f; goal <= 85 ms",
                                 resync.ours.median / resync.peer.median);
      Halcyra::Bench::report(row);

      if (paced) {
        auto s = ours("initial", true);
        double p = peer(false);
        Halcyra::Bench::Row one;
        one.work = "initial sync into an empty store, pacing as built (one run): every message complete";
        one.input = input;
        one.scope = "whole-process";
        one.ours = {s.at("bodies"), s.at("bodies")};
        one.peer = "mbsync (Sync Pull, Create Near, FSync no as our store) into a fresh Maildir";
        one.peer_stats = {p, p};
        one.note = Halcyra::format("one run; every envelope %.2f s, search index %.2f s", s.at("envelopes"),
                                   s.at("search"));
        Halcyra::Bench::report(one);
      }
      fs::remove_all(store);
      fs::remove_all(near);
      fs::remove_all(notmuch_db);
    }
  });
}
