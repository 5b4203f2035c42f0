// Single-row asynchronous transactions on a database file, on disk and on tmpfs, beside the sqlite3
// command-line tool running the same BEGIN/INSERT/COMMIT loop on the same kind of file (same table,
// same pragmas). Both are timed as whole processes, in interleaved pairs: ours is this program run
// again with --child, which opens the file and runs the loop as the mail store does (one transaction
// at a time, each on a worker thread and back on the main loop); sqlite3 reads the loop on its
// standard input, with no shell in between. A row of start-up alone shows the fixed cost inside the
// whole-process rows. In-process rows without a peer show the same loop one at a time, four in
// flight and on the master connection.
//
//   mail-engine-db-transaction-bench [--count N] [--pairs P] [--disk-dir D] [--tmpfs-dir T]
#include <giomm/file.h>
#include <giomm/fileinfo.h>
#include <giomm/init.h>
#include <glibmm/init.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/awaiters.h"
#include "common/bench/bench.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/result.h"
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

// The loop as sqlite3 reads it on its standard input.
std::string write_peer_script(const std::string& dir, int count) {
  std::string loop = std::string(PRAGMAS) + "\n";
  for (int i = 0; i < count; ++i)
    loop += Halcyra::format(
        "BEGIN IMMEDIATE;\nINSERT INTO MessageTable (subject, size) VALUES ('message %d', %d);\nCOMMIT;\n", i,
        i);
  std::string path = dir + "/bench-loop.sql";
  g_file_set_contents(path.c_str(), loop.c_str(), -1, nullptr);
  return path;
}

// A new file holding the empty table, made before the clock starts.
std::string fresh_database(const std::string& dir, const char* name) {
  std::string path = fresh_file(dir, name);
  open_fresh(path);
  return path;
}

bool on_tmpfs(const std::string& dir) {
  auto info = Gio::File::create_for_path(dir)->query_filesystem_info(G_FILE_ATTRIBUTE_FILESYSTEM_TYPE);
  return info->get_attribute_string(G_FILE_ATTRIBUTE_FILESYSTEM_TYPE) == "tmpfs";
}

// The file through GIO's local file system alone. This program needs none of GIO's modules (TLS,
// proxies, settings), and asking for the default file system loads all of them at start-up: a cost
// of the mail program's start, not of its transactions, and one the sqlite3 tool does not pay.
Glib::RefPtr<Gio::File> local_file(const std::string& path) {
  return Glib::wrap(g_vfs_get_file_for_path(g_vfs_get_local(), path.c_str()));
}

void run_child(const std::string& path, int count) {
  auto db = Database::create(local_file(path));
  db->open(DatabaseFlags::NONE, prepare_connection);
  Halcyra::run_until_complete(run_sequential(db, count));
}

// Both sides' rows are counted after the run, off the clock: a side that lost or doubled a row fails
// the benchmark, and neither pays for the check inside its time.
void check_rows(const std::string& path, int count, const char* side) {
  auto db = Database::create(local_file(path));
  db->open(DatabaseFlags::NONE, prepare_connection);
  const int rows = db->query("SELECT COUNT(*) FROM MessageTable")->int_at(0);
  if (rows != count)
    throw std::runtime_error(Halcyra::format("%s left %d rows instead of %d", side, rows, count));
}

}  // namespace

int main(int argc, char** argv) {
  // The child sets up only the wrappers the store's code needs: registering GIO's wrapper types for
  // the whole library (a millisecond) is a cost of the mail program's start, not of its transactions.
  if (argc == 4 && !std::strcmp(argv[1], "--child")) {
    Glib::init();
    run_child(argv[2], std::atoi(argv[3]));
    return 0;
  }
  Gio::init();

  int count = 2000, pairs = 7;
  std::string disk_dir = g_get_tmp_dir(), tmpfs_dir = "/dev/shm";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--count"))
      count = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--pairs"))
      pairs = std::max(5, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--disk-dir"))
      disk_dir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--tmpfs-dir"))
      tmpfs_dir = argv[i + 1];
  }
  char* link = g_file_read_link("/proc/self/exe", nullptr);
  const std::string self = link ? link : argv[0];
  g_free(link);
  const std::string work = Halcyra::format("%d single-row transactions", count);

  for (const auto& [where, base] :
       {std::pair<std::string, std::string>{"disk", disk_dir}, {"tmpfs", tmpfs_dir}}) {
    if (!g_file_test(base.c_str(), G_FILE_TEST_IS_DIR)) {
      std::fprintf(stderr, "no folder %s for the %s rows; skipped\n", base.c_str(), where.c_str());
      continue;
    }
    char* made = g_build_filename(base.c_str(), "mail-engine-db-bench-XXXXXX", nullptr);
    std::string dir = g_mkdtemp(made) ? made : "";
    g_free(made);
    if (dir.empty()) {
      std::fprintf(stderr, "cannot make a folder in %s\n", base.c_str());
      return 1;
    }
    const bool tmpfs = on_tmpfs(dir);
    if ((where == "tmpfs") != tmpfs)
      std::fprintf(stderr, "note: %s is %s tmpfs\n", dir.c_str(), tmpfs ? "on" : "not on");
    const std::string input =
        Halcyra::format("%s (%s), SQLite %s", where.c_str(), dir.c_str(), sqlite_version());
    const std::string script = write_peer_script(dir, count);

    auto ours = [&] {
      std::string path = fresh_database(dir, "bench-ours.db");
      const double took = Halcyra::Bench::time_process({self, "--child", path, std::to_string(count)});
      check_rows(path, count, "the engine");
      return took;
    };
    auto peer = [&] {
      std::string path = fresh_database(dir, "bench-sqlite3.db");
      Halcyra::Bench::ProcessOptions options;
      options.stdin_path = script;
      const double took = Halcyra::Bench::time_process({"sqlite3", "-batch", path}, options);
      check_rows(path, count, "sqlite3");
      return took;
    };
    // Start-up alone: open the database and exit; the tool sets the pragmas too, which reads nothing.
    const std::string count_script = dir + "/bench-count.sql";
    const std::string count_sql = std::string(PRAGMAS) + "\n";
    g_file_set_contents(count_script.c_str(), count_sql.c_str(), -1, nullptr);
    const std::string started = fresh_database(dir, "bench-start.db");
    auto start_pair = Halcyra::Bench::interleave(
        pairs,
        [&] {
          return Halcyra::Bench::time_process({self, "--child", started, "0"});
        },
        [&] {
          Halcyra::Bench::ProcessOptions options;
          options.stdin_path = count_script;
          return Halcyra::Bench::time_process({"sqlite3", "-batch", started}, options);
        });
    Halcyra::Bench::report({"start-up: open the database, exit", input, "whole-process",
                            start_pair.ours, "sqlite3", start_pair.peer,
                            "the fixed cost inside every whole-process row"});

    auto pair = Halcyra::Bench::interleave(pairs, ours, peer);
    Halcyra::Bench::report({work + ", one at a time, asynchronous", input, "whole-process", pair.ours,
                            "sqlite3", pair.peer, "sqlite3 reads the loop on stdin"});

    // In-process, without a peer: the same loop one at a time and four in flight, and on the master
    // connection, so what the hand-over to a worker and back costs shows without the start-up.
    std::vector<double> one, four, master;
    for (int r = 0; r < pairs; ++r) {
      auto single = open_fresh(fresh_file(dir, "bench-one.db"));
      one.push_back(
          Halcyra::Bench::time_call([&] { Halcyra::run_until_complete(run_sequential(single, count)); }));
      auto db = open_fresh(fresh_file(dir, "bench-four.db"));
      four.push_back(
          Halcyra::Bench::time_call([&] { Halcyra::run_until_complete(run_parallel(db, count, 4)); }));
      auto m = open_fresh(fresh_file(dir, "bench-master.db"));
      master.push_back(Halcyra::Bench::time_call([&] { run_master(m, count); }));
    }
    Halcyra::Bench::report({work + ", one at a time, asynchronous",
                            input,
                            "in-process",
                            Halcyra::Bench::stats(one),
                            "",
                            {},
                            "no peer"});
    Halcyra::Bench::report({work + ", four in flight, asynchronous",
                            input,
                            "in-process",
                            Halcyra::Bench::stats(four),
                            "",
                            {},
                            "no peer"});
    Halcyra::Bench::report({work + ", synchronous on the master connection",
                            input,
                            "in-process",
                            Halcyra::Bench::stats(master),
                            "",
                            {},
                            "no peer"});

    for (const char* name : {"bench-ours.db", "bench-sqlite3.db", "bench-start.db", "bench-one.db",
                             "bench-four.db", "bench-master.db"})
      for (const char* suffix : {"", "-journal"}) g_unlink((dir + "/" + name + suffix).c_str());
    g_unlink(script.c_str());
    g_unlink(count_script.c_str());
    g_rmdir(dir.c_str());
  }
  return 0;
}
