// Single-row asynchronous transactions per second on a database file, and the sqlite3 command-line
// tool running the same BEGIN/INSERT/COMMIT loop on the same kind of file (same table, same pragmas).
// Each of our transactions pays what the mail store's pays: a fresh connection on a worker thread,
// its preparer's pragmas, and the hop back to the main loop.
#include <giomm/file.h>
#include <giomm/init.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/statement.h"

namespace {

using namespace Mirel::Db;

// The pragmas the mail store's preparer sets, on every connection of both runs.
const char* const PRAGMAS =
    "PRAGMA foreign_keys=true; PRAGMA recursive_triggers=true; PRAGMA synchronous=normal;";
const char* const SCHEMA = "CREATE TABLE MessageTable (id INTEGER PRIMARY KEY, subject TEXT, size INTEGER)";

void prepare_connection(Connection& cx, bool) {
  cx.set_busy_timeout_msec(60000);
  cx.set_foreign_keys(true);
  cx.set_recursive_triggers(true);
  cx.set_synchronous(SynchronousMode::NORMAL);
}

// The same loop on the master connection without leaving the main loop: what the fresh connection
// and the two thread hops of each asynchronous transaction cost, beside it.
void run_master(const std::shared_ptr<Database>& db, int count) {
  for (int i = 0; i < count; ++i)
    db->exec_transaction(TransactionType::IMMEDIATE,
                         [i](Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
                           cx.prepare("INSERT INTO MessageTable (subject, size) VALUES (?, ?)")
                               ->bind_string(0, Halcyra::format("message %d", i))
                               .bind_int(1, i)
                               .exec_insert(c);
                           return TransactionOutcome::COMMIT;
                         });
}

Halcyra::Task<void> run_sequential(std::shared_ptr<Database> db, int count) {
  for (int i = 0; i < count; ++i) {
    co_await db->exec_transaction_async(TransactionType::IMMEDIATE,
                                        [i](Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
                                          cx.prepare("INSERT INTO MessageTable (subject, size) VALUES (?, ?)")
                                              ->bind_string(0, Halcyra::format("message %d", i))
                                              .bind_int(1, i)
                                              .exec_insert(c);
                                          return TransactionOutcome::COMMIT;
                                        });
  }
}

// Keeps `width` transactions in flight, as a store with several folders syncing does.
Halcyra::Task<void> run_parallel(std::shared_ptr<Database> db, int count, int width) {
  int next = 0;
  auto lane = [&]() -> Halcyra::Task<void> {
    while (next < count) {
      int i = next++;
      co_await db->exec_transaction_async(
          TransactionType::IMMEDIATE, [i](Connection& cx, const Glib::RefPtr<Gio::Cancellable>& c) {
            cx.prepare("INSERT INTO MessageTable (subject, size) VALUES (?, ?)")
                ->bind_string(0, Halcyra::format("message %d", i))
                .bind_int(1, i)
                .exec_insert(c);
            return TransactionOutcome::COMMIT;
          });
    }
  };
  std::vector<Halcyra::Task<void>> lanes;
  for (int i = 0; i < width; ++i) lanes.push_back(lane());
  co_await Halcyra::when_all(std::move(lanes));
}

std::string fresh_file(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  for (const char* suffix : {"", "-journal"}) g_unlink((path + suffix).c_str());
  return path;
}

std::shared_ptr<Database> open_fresh(const std::string& path) {
  auto db = Database::create(Gio::File::create_for_path(path));
  db->open(DatabaseFlags::CREATE_FILE, prepare_connection);
  db->exec(SCHEMA);
  return db;
}

double seconds_since(gint64 start) { return (g_get_monotonic_time() - start) / 1e6; }

double run_peer(const std::string& path, int count) {
  std::string script = std::string(PRAGMAS) + "\n" + SCHEMA + ";\n";
  std::string loop;
  for (int i = 0; i < count; ++i)
    loop += Halcyra::format(
        "BEGIN IMMEDIATE;\nINSERT INTO MessageTable (subject, size) VALUES ('message %d', %d);\nCOMMIT;\n", i,
        i);
  std::string setup_path = path + ".setup.sql", loop_path = path + ".loop.sql";
  g_file_set_contents(setup_path.c_str(), script.c_str(), -1, nullptr);
  g_file_set_contents(loop_path.c_str(), (std::string(PRAGMAS) + "\n" + loop).c_str(), -1, nullptr);
  auto run = [&](const std::string& input) {
    std::string command = "sqlite3 -batch '" + path + "' < '" + input + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "sqlite3 failed: %s\n", command.c_str());
      std::exit(1);
    }
  };
  run(setup_path);
  gint64 start = g_get_monotonic_time();
  run(loop_path);
  double elapsed = seconds_since(start);
  g_unlink(setup_path.c_str());
  g_unlink(loop_path.c_str());
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  Gio::init();
  int count = 2000;
  std::string dir = g_get_tmp_dir();
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--count"))
      count = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--dir"))
      dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--only"))
      only = argv[i + 1];  // "one", "four", "master" or "peer"
  }
  auto wanted = [&](const char* run) { return only.empty() || only == run; };
  std::printf("%d single-row transactions, files in %s, SQLite %s\n", count, dir.c_str(), sqlite_version());

  double ours = 0, parallel = 0, peer = 0, master = 0;
  if (wanted("one")) {
    auto db = open_fresh(fresh_file(dir, "bench-async.db"));
    gint64 start = g_get_monotonic_time();
    Halcyra::run_until_complete(run_sequential(db, count));
    ours = seconds_since(start);
  }
  if (wanted("four")) {
    auto db = open_fresh(fresh_file(dir, "bench-async4.db"));
    gint64 start = g_get_monotonic_time();
    Halcyra::run_until_complete(run_parallel(db, count, 4));
    parallel = seconds_since(start);
  }
  if (wanted("master")) {
    auto db = open_fresh(fresh_file(dir, "bench-master.db"));
    gint64 start = g_get_monotonic_time();
    run_master(db, count);
    master = seconds_since(start);
  }
  if (wanted("peer")) peer = run_peer(fresh_file(dir, "bench-sqlite3.db"), count);

  if (ours > 0) std::printf("async, one at a time:  %9.0f transactions/s\n", count / ours);
  if (parallel > 0) std::printf("async, four in flight: %9.0f transactions/s\n", count / parallel);
  if (master > 0) std::printf("synchronous, master:   %9.0f transactions/s\n", count / master);
  if (peer > 0) std::printf("sqlite3 tool:          %9.0f transactions/s\n", count / peer);
  if (ours > 0 && peer > 0) std::printf("ratio one at a time / sqlite3: %.2f\n", peer / ours);
  if (parallel > 0 && peer > 0) std::printf("ratio four in flight / sqlite3: %.2f\n", peer / parallel);
  for (const char* name : {"bench-async.db", "bench-async4.db", "bench-master.db", "bench-sqlite3.db"})
    g_unlink((dir + "/" + name).c_str());
  return 0;
}
