/*
 * Drives a file database through its life: open flags and checks, connection preparation,
 * asynchronous transactions, cancellation, errors and close. The asynchronous calls are coroutines
 * started on the test's thread, which then turns the main loop until a flag shows that the outcome
 * has arrived. Transaction methods run on worker threads or, for short writers, on the caller's
 * own, so what they record is guarded by a mutex or an atomic, or read after the call is over.
 * Where methods have to overlap, a gate holds them on their workers until the test hands out
 * permits.
 */
#include <giomm/error.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/awaiters.h"
#include "common/printf.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/db/tests/db-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Db {
namespace {

using DbTest::expect_db_error;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
  }
  // Gives each connection 20 seconds to wait for a lock, so that workers writing to the one file
  // at the same time take turns instead of failing with BUSY.
  std::shared_ptr<Database> open_new(DatabaseFlags extra = DatabaseFlags::NONE) {
    auto db = Database::create(DbTest::temp_db_file());
    db->open(DatabaseFlags::CREATE_FILE | extra,
             [](Connection& cx, bool) { cx.set_busy_timeout_msec(20000); });
    return db;
  }
};

// Holds transaction methods on their workers until the test lets them go, and tells the main loop
// whenever one arrives.
class Gate {
 public:
  // Counts the method in, then blocks until it can take a permit. After 60 seconds without one it
  // marks the gate failed and goes on, so a stuck test ends in a failed check and not in a hang.
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    ++running_;
    max_running_ = std::max(max_running_, running_);
    // The main loop may be asleep in its poll. Waking it makes run_until look at its condition
    // again.
    g_main_context_wakeup(g_main_context_default());
    if (!cond_.wait_for(lock, std::chrono::seconds(60), [&] { return permits_ > 0; })) failed_ = true;
    --permits_;
  }
  // Ends what arrive_and_wait began. Time spent blocked counts as running, which is what lets
  // max_running show how many methods overlapped.
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // Permits are counted, not tied to a waiter: with three methods waiting, release(1) wakes them
  // all, the first takes the permit and the other two find none and wait on. Permits given early
  // are kept for later arrivals.
  void release(int count) {
    std::lock_guard lock(mutex_);
    permits_ += count;
    cond_.notify_all();
  }
  int arrived() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  int max_running() {
    std::lock_guard lock(mutex_);
    return max_running_;
  }
  bool failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  // Guards all the counters and the flag below, which workers change while the main thread reads
  // them.
  std::mutex mutex_;
  std::condition_variable cond_;
  int arrived_ = 0, running_ = 0, max_running_ = 0, permits_ = 0;
  bool failed_ = false;
};

TEST_F(DatabaseTest, SecondOpenChangesNothing) {
  auto db = open_new();
  EXPECT_TRUE(db->get_is_open());
  db->open(DatabaseFlags::READ_ONLY);
  // The second call's READ_ONLY is dropped, not merged: the flags of the opening in force stay.
  EXPECT_EQ(db->get_flags(), DatabaseFlags::CREATE_FILE);
  db->exec("CREATE TABLE t (x)");  // still writable
  db->close();
  EXPECT_FALSE(db->get_is_open());
  expect_db_error(DatabaseError::NOT_OPEN, [&] { db->open_connection(); });
  EXPECT_EQ(expect_db_error(DatabaseError::NOT_OPEN, [&] { db->exec("SELECT 1"); }),
            "Database " + DbTest::temp_db_path() + " not open");
  // The file exists by now, so it opens without CREATE_FILE, and the table made before the close
  // is still there.
  db->open(DatabaseFlags::NONE);
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 0);
}

TEST_F(DatabaseTest, CreatesItsDirectory) {
  auto db = Database::create(DbTest::temp_db_file("a/b/test.db"));
  // The check is asked for on a file that does not exist yet. With CREATE_FILE set, that must not
  // be reported as a missing database.
  db->open(DatabaseFlags::CREATE_DIRECTORY | DatabaseFlags::CREATE_FILE | DatabaseFlags::CHECK_CORRUPTION);
  db->exec("CREATE TABLE t (x)");
  EXPECT_TRUE(Glib::file_test(DbTest::temp_db_path("a/b/test.db"), Glib::FILE_TEST_EXISTS));
}

TEST_F(DatabaseTest, MissingFileWithoutCreate) {
  auto db = Database::create(DbTest::temp_db_file());
  EXPECT_EQ(expect_db_error(DatabaseError::CORRUPT, [&] { db->open(DatabaseFlags::CHECK_CORRUPTION); }),
            "Database file " + DbTest::temp_db_path() + " not found and no CREATE_FILE flag");
  EXPECT_FALSE(db->get_is_open());
  // Without the check the first connection finds out.
  db->open(DatabaseFlags::NONE);
  // The open itself succeeded although there is no file; SQLite's failure to open it surfaces with
  // the first connection, and as ACCESS, not CORRUPT.
  expect_db_error(DatabaseError::ACCESS, [&] { db->open_connection(); });
}

TEST_F(DatabaseTest, RandomBytesFailTheCorruptionCheck) {
  // Random bytes do not begin with SQLite's file header, so the first read of the file already
  // fails.
  DbTest::write_bytes(DbTest::temp_db_path(), DbTest::random_bytes(8192));
  auto db = Database::create(DbTest::temp_db_file());
  std::string message =
      expect_db_error(DatabaseError::CORRUPT, [&] { db->open(DatabaseFlags::CHECK_CORRUPTION); });
  // rfind from position 0 tests for a prefix. The reason after it varies, so it is left out of the
  // comparison.
  EXPECT_EQ(message.rfind("Possible integrity problem discovered in " + DbTest::temp_db_path() + ": ", 0), 0u)
      << message;
  EXPECT_FALSE(db->get_is_open());
  // Read-only skips the check.
  db->open(DatabaseFlags::READ_ONLY | DatabaseFlags::CHECK_CORRUPTION);
  // A failed open leaves the object closed but usable: the same one opens here, though the file is
  // no more readable than before.
  EXPECT_TRUE(db->get_is_open());
}

TEST_F(DatabaseTest, LockedFileIsBusyNotCorrupt) {
  {
    // Scoped, so that this database has let go of the file before the other connection locks it.
    auto db = open_new();
    db->exec("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
  }
  auto other = DbTest::raw_open(DbTest::temp_db_path());
  // In rollback-journal mode an exclusive lock keeps readers out too, so the check cannot even
  // read the file. That says nothing about its contents, hence BUSY and not CORRUPT.
  DbTest::raw_exec(other.get(), "BEGIN EXCLUSIVE");
  auto db = Database::create(DbTest::temp_db_file());
  expect_db_error(DatabaseError::BUSY, [&] { db->open(DatabaseFlags::CHECK_CORRUPTION); });
  EXPECT_FALSE(db->get_is_open());
  DbTest::raw_exec(other.get(), "COMMIT");
  db->open(DatabaseFlags::CHECK_CORRUPTION);
  EXPECT_EQ(db->query("SELECT x FROM t")->int_at(0), 1);
}

// What a killed run left in the write-ahead log stays there through the open: a checkpoint would copy
// it into the file and wait for the disk while the window waits for the open.
TEST_F(DatabaseTest, TheCorruptionCheckLeavesTheWriteAheadLogToLaterWrites) {
  const std::string path = DbTest::temp_db_path();
  {
    auto raw = DbTest::raw_open(path);
    int set = 0;
    // Normally the last connection to close copies the log into the file and deletes it. Switching
    // that off leaves both as a killed process would.
    sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &set);
    // With automatic checkpoints off, the rows pile up in the log instead of moving into the file
    // during the insert.
    DbTest::raw_exec(raw.get(),
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t (x);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                     " INSERT INTO t SELECT randomblob(2000) FROM n");
  }
  const auto file_size = [&] { return std::filesystem::file_size(path); };
  const auto before = file_size();
  // Two rows of 2000 bytes fit a 4096-byte page, so 3000 rows need some 1500 pages. That is above
  // the 1000 at which SQLite checkpoints by default, which the last step of this test relies on.
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 1000u * 4096u);
  auto db = Database::create(DbTest::temp_db_file());
  db->open(DatabaseFlags::CHECK_CORRUPTION);
  EXPECT_EQ(file_size(), before);
  // The rows are still in the log alone, so reading them shows that the open did not lose it.
  EXPECT_EQ(db->query("SELECT count(*) FROM t")->int_at(0), 3000);
  // The next write of the store's own connections checkpoints as before.
  db->exec("INSERT INTO t VALUES (1)");
  // This commit found the log past the default limit, so the pages were copied into the file and
  // it grew.
  EXPECT_GT(file_size(), before);
}

TEST_F(DatabaseTest, PreparerRunsOnEveryConnectionAndMayFail) {
  auto db = Database::create(DbTest::temp_db_file());
  std::vector<bool> marks;
  bool fail = false;
  db->open(DatabaseFlags::CREATE_FILE, [&](Connection& cx, bool master) {
    marks.push_back(master);
    cx.set_foreign_keys(true);
    if (fail) throw Gio::Error(Gio::Error::FAILED, "preparer");
  });
  EXPECT_TRUE(db->open_connection()->get_foreign_keys());
  EXPECT_TRUE(db->get_master_connection()->get_foreign_keys());
  // Must answer the connection already kept. Preparing another would add a third mark.
  db->get_master_connection();
  EXPECT_EQ(marks, (std::vector<bool>{false, true}));
  // The preparer holds this by reference, so the change reaches the one already installed.
  fail = true;
  EXPECT_THROW(db->open_connection(), Gio::Error);
}

// One transaction more than the store has workers, all at once.
Halcyra::Task<void> one_past_the_workers(std::shared_ptr<Database> db, Gate& gate,
                                         std::vector<int64_t>& rowids, std::vector<int>& numbers,
                                         std::set<std::thread::id>& resumed_on) {
  // Guards both vectors, which methods on several workers append to. It lives in this coroutine's
  // frame, which stays until when_all has seen each of them finish.
  std::mutex record;
  auto method = [&](Connection& cx, const Cancellable&) {
    gate.arrive_and_wait();
    // Once released, the workers insert at the same moment; the connections' busy timeout makes
    // them wait for each other.
    int64_t rowid = cx.prepare("INSERT INTO t (who) VALUES (?)")->bind_int(0, cx.get_number()).exec_insert();
    {
      std::lock_guard lock(record);
      // The insert is this connection's own: its last row id is the row it wrote.
      rowids.push_back(cx.get_last_insert_rowid() == rowid ? rowid : -1);
      numbers.push_back(cx.get_number());
    }
    // Called before returning, so the worker is counted out before it can take up the next
    // transaction and arrive again.
    gate.leave();
    return TransactionOutcome::COMMIT;
  };
  auto one = [&]() -> Halcyra::Task<void> {
    EXPECT_EQ(co_await db->exec_transaction_async(TransactionType::DEFERRED, method),
              TransactionOutcome::COMMIT);
    // Needs no lock: the code after co_await runs on the main loop's thread, which the caller
    // verifies from this very set.
    resumed_on.insert(std::this_thread::get_id());
  };
  std::vector<Halcyra::Task<void>> tasks;
  // The <= makes it one more than there are workers.
  for (int i = 0; i <= Database::worker_count(); ++i) tasks.push_back(one());
  co_await Halcyra::when_all(std::move(tasks));
}

TEST_F(DatabaseTest, TransactionsRunAtMostOnePerWorkerAtATime) {
  const int workers = Database::worker_count();
  auto db = open_new();
  db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, who INTEGER)");
  // Noted in advance, to show later that no worker borrowed the master connection.
  const int master = db->get_master_connection()->get_number();
  Gate gate;
  std::vector<int64_t> rowids;
  std::vector<int> numbers;
  std::set<std::thread::id> resumed_on;
  bool done = false;
  // Coroutine lambdas are named so their captures outlive the frames that use them.
  auto body = [&]() -> Halcyra::Task<void> {
    co_await one_past_the_workers(db, gate, rowids, numbers, resumed_on);
    done = true;
  };
  Halcyra::spawn(body());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return gate.arrived() == workers; }));
  EXPECT_EQ(gate.arrived(), workers);
  // Frees one worker for the transaction still queued. With 4 workers, 4 arrive, one is let
  // through, the fifth arrives in its place, and the next release lets the remaining 4 go.
  gate.release(1);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return gate.arrived() == workers + 1; }));
  gate.release(workers);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return done; }));

  EXPECT_FALSE(gate.failed());
  EXPECT_EQ(gate.max_running(), workers);
  // Rows are numbered from 1, one per transaction. A -1 from a mismatched row id would make the
  // sets differ, and so would a missing row.
  std::set<int64_t> expected_rows;
  for (int row = 1; row <= workers + 1; ++row) expected_rows.insert(row);
  EXPECT_EQ(std::set<int64_t>(rowids.begin(), rowids.end()), expected_rows);
  // One ran on each worker's connection at once; the last reused one of them.
  std::set<int> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), size_t(workers));
  EXPECT_FALSE(distinct.count(master));
  EXPECT_EQ(resumed_on, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), workers + 1);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

// Each worker prepares one connection and keeps it; a failed transaction's connection is never used
// again, and a close lets go of them all.
TEST_F(DatabaseTest, WorkersReusePreparedConnectionsAndDropFailedOnes) {
  auto db = Database::create(DbTest::temp_db_file());
  std::mutex record;
  // A new connection can be allocated where a dropped one was, so an address does not identify it.
  // The serial does: each preparation overwrites the entry with a fresh number.
  std::map<Connection*, int> serial_of;  // the latest connection at an address, by preparation
  int prepared = 0;
  db->open(DatabaseFlags::CREATE_FILE, [&](Connection& cx, bool master) {
    cx.set_busy_timeout_msec(20000);
    std::lock_guard lock(record);
    if (!master) serial_of[&cx] = ++prepared;
  });
  db->exec("CREATE TABLE t (x)");
  // With a limit of 0 no transaction counts as short enough for the caller's thread, so each goes
  // to a worker.
  db->set_inline_job_usec(0);
  const auto main_thread = std::this_thread::get_id();
  std::vector<int> used;
  std::set<std::thread::id> threads;
  // Runs one transaction to its end and records which connection and thread served it. The failing
  // variant writes to a table that does not exist, so the error starts inside the method.
  auto run = [&](bool fail) {
    try {
      Halcyra::Test::run_task(db->exec_transaction_async(
          TransactionType::IMMEDIATE, [&, fail](Connection& cx, const Cancellable&) {
            {
              std::lock_guard lock(record);
              used.push_back(serial_of.at(&cx));
              threads.insert(std::this_thread::get_id());
            }
            cx.exec(fail ? "INSERT INTO missing VALUES (1)" : "INSERT INTO t VALUES (1)");
            return TransactionOutcome::COMMIT;
          }));
    } catch (const Glib::Error&) {
      // An error is accepted from the failing variant alone.
      EXPECT_TRUE(fail);
    }
  };
  for (int i = 0; i < 40; ++i) run(false);
  EXPECT_LE(prepared, Database::worker_count()) << "pragmas once per worker, not per transaction";
  EXPECT_FALSE(threads.count(main_thread));
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 40);

  run(true);
  // Its position in used, so that the search below starts after the failing run itself, whose
  // serial is bound to be there.
  const size_t failed_at = used.size() - 1;
  const int failed = used.back();
  for (int i = 0; i < 40; ++i) run(false);
  EXPECT_EQ(std::find(used.begin() + failed_at + 1, used.end(), failed), used.end())
      << "the failed transaction's connection was used again";

  // After a close and a new open no connection of the earlier opening is used.
  db->close();
  // The serials go on counting across the two openings, so a higher number means a later
  // connection.
  db->open(DatabaseFlags::CREATE_FILE, [&](Connection& cx, bool master) {
    std::lock_guard lock(record);
    if (!master) serial_of[&cx] = ++prepared;
  });
  const int before = prepared;
  run(false);
  // Had the worker kept its connection from before the close, the serial would be at most the old
  // count.
  EXPECT_GT(used.back(), before);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

TEST_F(DatabaseTest, OutcomeComesBackOnTheMainLoopNeverInsideTheCall) {
  auto db = open_new();
  db->exec("CREATE TABLE t (x)");
  std::thread::id method_thread;
  bool completed = false;
  auto body = [&]() -> Halcyra::Task<void> {
    auto outcome = co_await db->exec_transaction_async(TransactionType::IMMEDIATE,
                                                       [&](Connection& cx, const Cancellable&) {
                                                         // Written on a worker and read here after
                                                         // completion, so it needs no lock.
                                                         method_thread = std::this_thread::get_id();
                                                         cx.exec("INSERT INTO t VALUES (1)");
                                                         return TransactionOutcome::ROLLBACK;
                                                       });
    EXPECT_EQ(outcome, TransactionOutcome::ROLLBACK);
    completed = true;
  };
  Halcyra::spawn(body());
  // spawn runs the body up to its first suspension. A call that finished within itself would have
  // set the flag by now.
  EXPECT_FALSE(completed);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return completed; }));
  EXPECT_NE(method_thread, std::this_thread::get_id());
  // The method inserted a row and asked for a rollback, which comes back as an outcome, not as an
  // error.
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 0);
}

// Short transactions one after another (reads, which write no journal) finish while their caller
// still waits in the call: each outcome must still come from the main loop, in order, and never from
// inside the call.
TEST_F(DatabaseTest, RunsOfShortTransactionsCompleteFromTheMainLoopInOrder) {
  auto db = open_new();
  db->exec("CREATE TABLE t (x)");
  for (int i = 0; i < 50; ++i) db->prepare("INSERT INTO t VALUES (?)")->bind_int(0, i).exec();
  std::vector<int> outcomes;
  for (int i = 0; i < 50; ++i) {
    bool completed = false;
    int seen = -1;
    // i is captured by value, while seen and completed belong to this turn of the loop, which does
    // not end before the body has.
    auto body = [&, i]() -> Halcyra::Task<void> {
      co_await db->exec_transaction_async(
          TransactionType::DEFERRED, [&seen, i](Connection& cx, const Cancellable&) {
            // Each transaction looks up its own number, so an outcome delivered to the wrong
            // caller would show as a wrong value in the list.
            seen = cx.prepare("SELECT x FROM t WHERE x = ?")->bind_int(0, i).exec()->int_at(0);
            return TransactionOutcome::COMMIT;
          });
      outcomes.push_back(seen);
      completed = true;
    };
    Halcyra::spawn(body());
    EXPECT_FALSE(completed) << i;
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return completed; }));
  }
  // The numbers 0 to 49 in order: one outcome per call, none swapped or repeated.
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(outcomes, expected);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

// A lone short writer runs on its caller's thread, saving the two hops to a worker; its outcome
// still comes from the main loop. A deferred one, whose locks come inside the method, never does.
// Worker threads start only as transactions need them.
TEST_F(DatabaseTest, LoneShortWritersRunOnTheCallersThread) {
  auto db = open_new();
  EXPECT_EQ(db->get_worker_threads_started(), 0);
  // About 12.7 days in microseconds, so any measured duration counts as short and the outcome does
  // not depend on the machine's speed.
  db->set_inline_job_usec(int64_t(1) << 40);
  db->exec("CREATE TABLE t (x)");
  const auto main_thread = std::this_thread::get_id();
  // The order matters: the first transaction goes to a worker and supplies the duration that lets
  // the next two run here.
  const struct {
    TransactionType type;
    bool here;
  } cases[] = {
      {TransactionType::IMMEDIATE, false},  // nothing known yet of how long they take
      {TransactionType::IMMEDIATE, true},
      {TransactionType::EXCLUSIVE, true},
      {TransactionType::DEFERRED, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    std::thread::id ran_on;
    bool completed = false;
    auto body = [&]() -> Halcyra::Task<void> {
      co_await db->exec_transaction_async(c.type, [&](Connection& cx, const Cancellable&) {
        ran_on = std::this_thread::get_id();
        cx.prepare("INSERT INTO t VALUES (?)")->bind_int(0, row).exec();
        return TransactionOutcome::COMMIT;
      });
      completed = true;
    };
    Halcyra::spawn(body());
    EXPECT_FALSE(completed) << row;
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return completed; }));
    EXPECT_EQ(ran_on == main_thread, c.here) << row;
    ++row;
  }
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), row);
  // The first and the last case went to a worker, one after the other, so one thread was enough
  // for both.
  EXPECT_EQ(db->get_worker_threads_started(), 1);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

// The caller's thread gets a connection of its own to run short transactions on, but never opens it
// itself: the open looks files up and truncates the log's index, which a busy disk can hold up.
TEST_F(DatabaseTest, TheCallersConnectionIsOpenedOnAWorker) {
  std::mutex mutex;
  // The preparer runs on whichever thread opens the connection, which makes this list a record of
  // where each was opened. Hence the mutex.
  std::vector<std::thread::id> opened_on;
  auto db = Database::create(DbTest::temp_db_file("callers.db"));
  db->open(DatabaseFlags::CREATE_FILE, [&](Connection& cx, bool) {
    cx.set_busy_timeout_msec(20000);
    std::lock_guard lock(mutex);
    opened_on.push_back(std::this_thread::get_id());
  });
  db->set_inline_job_usec(int64_t(1) << 40);
  // Runs on the master connection, which this thread opens itself. That is the one main-thread
  // entry the last check allows.
  db->exec("CREATE TABLE t (x)");
  const auto main_thread = std::this_thread::get_id();
  int here = 0;
  for (int row = 0; row < 3; ++row) {
    std::thread::id ran_on;
    Halcyra::Test::run_task(db->exec_transaction_async(TransactionType::IMMEDIATE,
                                                       [&](Connection& cx, const Cancellable&) {
                                                         ran_on = std::this_thread::get_id();
                                                         cx.prepare("INSERT INTO t VALUES (?)")->bind_int(0, row).exec();
                                                         return TransactionOutcome::COMMIT;
                                                       }));
    if (ran_on == main_thread) ++here;
  }
  // Of three, the first ran on a worker for want of a known duration; the other two ran here.
  EXPECT_EQ(here, 2);
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 3);
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count(opened_on.begin(), opened_on.end(), main_thread), 1) << "the master connection only";
}

// What would make a transaction on the caller's thread wait never stalls the main loop: another
// writer on the file sends the whole transaction to a worker; readers still holding the file (a
// read stepping on the master connection, which a commit here would wait on for ever, or another
// connection's) send its commit to a worker, which commits once they are done. Nothing is lost.
TEST_F(DatabaseTest, WhatWouldStallTheMainLoopGoesToAWorker) {
  // Who is in the way: OTHER_WRITER blocks the start of the transaction, the two readers block its
  // commit.
  enum Holder { OTHER_WRITER, MASTER_READ, OTHER_READ };
  for (const Holder holder : {OTHER_WRITER, MASTER_READ, OTHER_READ}) {
    SCOPED_TRACE(holder == OTHER_WRITER  ? "another writer"
                 : holder == MASTER_READ ? "a read on the master connection"
                                         : "another connection's read");
    // A file per case, so that neither locks nor rows carry over.
    const std::string name = Halcyra::format("holder-%d.db", int(holder));
    auto db = Database::create(DbTest::temp_db_file(name));
    db->open(DatabaseFlags::CREATE_FILE, [](Connection& cx, bool) { cx.set_busy_timeout_msec(20000); });
    db->set_inline_job_usec(int64_t(1) << 40);
    db->exec("CREATE TABLE t (x); INSERT INTO t VALUES (0); INSERT INTO t VALUES (0)");
    // A first, empty writer gives the database a duration to go by. Without it the transaction
    // under test would go to a worker for that reason alone, and the case would prove nothing.
    Halcyra::Test::run_task(db->exec_transaction_async(
        TransactionType::IMMEDIATE,
        [](Connection&, const Cancellable&) { return TransactionOutcome::COMMIT; }));

    auto other = DbTest::raw_open(DbTest::temp_db_path(name));
    // As any other writer would: its commit can meet the worker's brief looks at the file while that
    // one waits for its turn.
    sqlite3_busy_timeout(other.get(), 20000);
    std::shared_ptr<Result> reading;
    if (holder == OTHER_WRITER) DbTest::raw_exec(other.get(), "BEGIN IMMEDIATE");
    // The explicit BEGIN keeps the shared lock after the SELECT has finished, until the COMMIT
    // below.
    if (holder == OTHER_READ) DbTest::raw_exec(other.get(), "BEGIN; SELECT COUNT(*) FROM t");
    // The table has two rows, so the result stands on the first with one to go, and its statement
    // holds a read lock until it is reset.
    if (holder == MASTER_READ) reading = db->query("SELECT x FROM t");
    // Atomic because the method may run on a worker while this thread polls it. It is set after
    // ran_on, so whoever sees it true may read ran_on as well.
    std::atomic<bool> began{false};
    std::thread::id ran_on;
    bool completed = false;
    auto body = [&]() -> Halcyra::Task<void> {
      co_await db->exec_transaction_async(TransactionType::IMMEDIATE,
                                          [&](Connection& cx, const Cancellable&) {
                                            ran_on = std::this_thread::get_id();
                                            began = true;
                                            cx.exec("INSERT INTO t VALUES (1)");
                                            return TransactionOutcome::COMMIT;
                                          });
      completed = true;
    };
    Halcyra::spawn(body());
    // The main loop goes on meanwhile.
    bool idled = false;
    // Resumes at idle priority, which takes a main loop that is still turning. A wait for the lock
    // on this thread would hold it up.
    auto idle = [&]() -> Halcyra::Task<void> {
      co_await Halcyra::idle(G_PRIORITY_DEFAULT_IDLE);
      idled = true;
    };
    Halcyra::spawn(idle());
    // Behind another writer the method cannot have begun, so there the idle turn alone is awaited.
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return idled && (holder == OTHER_WRITER || began.load()); }));
    EXPECT_FALSE(completed);
    if (holder == OTHER_WRITER) {
      EXPECT_FALSE(began.load());
      DbTest::raw_exec(other.get(), "COMMIT");
    } else {
      EXPECT_EQ(ran_on, std::this_thread::get_id()) << "the method itself waits for nobody";
      if (holder == OTHER_READ) DbTest::raw_exec(other.get(), "COMMIT");
      // Ends the read on the master connection and with it the lock the commit waits for. In the
      // other reader's case it is empty already.
      reading.reset();
    }
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return completed; }));
    if (holder == OTHER_WRITER) {
      EXPECT_NE(ran_on, std::this_thread::get_id());
    }
    // Exactly one such row: the move to a worker neither lost the insert nor ran it twice.
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM t WHERE x = 1")->int_at(0), 1);
    EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
  }
}

TEST_F(DatabaseTest, ErrorsReachTheCaller) {
  auto db = open_new();
  db->exec("CREATE TABLE t (x NOT NULL)");
  // The method's own error, after a rollback.
  try {
    Halcyra::Test::run_task(
        db->exec_transaction_async(TransactionType::IMMEDIATE, [](Connection& cx, const Cancellable&) {
          // Succeeds, so that the NULL after it leaves something to roll back. One row in the
          // count below would mean the transaction was not undone.
          cx.exec("INSERT INTO t VALUES (1)");
          cx.exec("INSERT INTO t VALUES (NULL)");
          return TransactionOutcome::COMMIT;
        }));
    ADD_FAILURE() << "not raised";
  } catch (const Glib::Error& error) {
    // A broken constraint, here NOT NULL, is reported as LIMIT.
    EXPECT_TRUE(is_database_error(error, DatabaseError::LIMIT)) << error.what();
  }
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 0);

  // A commit that fails is an error, not a quiet loss: a reader holds the file.
  auto rows = db->query("SELECT 1 FROM sqlite_master");
  // Table t itself is the row found in sqlite_master. Standing on it, the result keeps its shared
  // lock.
  ASSERT_FALSE(rows->get_finished());
  // A second database on the same file, opened without a preparer, so nothing sets the 20-second
  // timeout. Its commit fails instead of waiting for a reader that this thread lets go of only
  // afterwards.
  auto busy = Database::create(DbTest::temp_db_file());
  busy->open(DatabaseFlags::NONE);
  expect_db_error(DatabaseError::BUSY, [&] {
    Halcyra::Test::run_task(
        busy->exec_transaction_async(TransactionType::DEFERRED, [](Connection& cx, const Cancellable&) {
          cx.exec("INSERT INTO t VALUES (2)");
          return TransactionOutcome::COMMIT;
        }));
  });
  rows.reset();
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 0);
}

TEST_F(DatabaseTest, CancelledBeforeItStartsNeverRuns) {
  auto db = open_new();
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  // Tells a method that was not entered from one that ran and was rolled back, which the error
  // alone could not.
  bool ran = false;
  try {
    Halcyra::Test::run_task(db->exec_transaction_async(
        TransactionType::DEFERRED,
        [&](Connection&, const Cancellable&) {
          ran = true;
          return TransactionOutcome::COMMIT;
        },
        cancellable));
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
    EXPECT_EQ(error.what(), "Async transaction cancelled");
  }
  EXPECT_FALSE(ran);
}

TEST_F(DatabaseTest, CancelledWhileRunningRollsBack) {
  auto db = open_new();
  db->exec("CREATE TABLE t (x)");
  auto cancellable = Gio::Cancellable::create();
  try {
    Halcyra::Test::run_task(db->exec_transaction_async(
        TransactionType::IMMEDIATE,
        [&](Connection& cx, const Cancellable& c) {
          cx.exec("INSERT INTO t VALUES (1)", c);
          // Cancelling from inside the method fixes the moment: the first insert is done, and the
          // second has to raise the error before the method can ask for a commit.
          cancellable->cancel();
          cx.exec("INSERT INTO t VALUES (2)", c);
          return TransactionOutcome::COMMIT;
        },
        cancellable));
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
  }
  // The first insert had succeeded, so 0 means the whole transaction was undone.
  EXPECT_EQ(db->query("SELECT COUNT(*) FROM t")->int_at(0), 0);
}

TEST_F(DatabaseTest, ClosedDatabaseFailsTransactions) {
  auto db = open_new();
  db->exec("CREATE TABLE t (x)");
  Gate gate;
  // Keeps its worker busy until a permit comes, so the test decides when the queue moves.
  auto hold = [&](Connection&, const Cancellable&) {
    gate.arrive_and_wait();
    gate.leave();
    return TransactionOutcome::COMMIT;
  };
  const int workers = Database::worker_count();
  int finished = 0;
  bool last_not_open = false;
  auto held = [&]() -> Halcyra::Task<void> {
    co_await db->exec_transaction_async(TransactionType::DEFERRED, hold);
    ++finished;
  };
  // Expects to fail, so it catches the error and counts itself finished either way; otherwise the
  // wait below would run out.
  auto last = [&]() -> Halcyra::Task<void> {
    try {
      co_await db->exec_transaction_async(TransactionType::DEFERRED, hold);
    } catch (const Glib::Error& error) {
      last_not_open = is_database_error(error, DatabaseError::NOT_OPEN);
    }
    ++finished;
  };
  for (int i = 0; i < workers; ++i) Halcyra::spawn(held());
  // Queued while every worker is busy, so it reaches one only after the close.
  Halcyra::spawn(last());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return gate.arrived() == workers; }));
  // Closes under the running methods. These still complete without an error, as held() has no
  // catch and each adds to finished.
  db->close();
  // Permits for the held methods and none to spare: the queued one must fail before it reaches the
  // gate. With 4 workers, finished still gets to 5.
  gate.release(workers);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return finished == workers + 1; }));
  EXPECT_TRUE(last_not_open);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Warning: unable to open database connection to " +
                                                  DbTest::temp_db_path() + ", cancelling AsyncJob: "));

  // A call made after the close reports the same code through the awaiting caller, with the
  // database's path in its message.
  EXPECT_EQ(
      expect_db_error(
          DatabaseError::NOT_OPEN,
          [&] { Halcyra::Test::run_task(db->exec_transaction_async(TransactionType::DEFERRED, hold)); }),
      "Database " + DbTest::temp_db_path() + " not open");
}

// A free function, so that the database pointer is copied into the coroutine's frame and holds a
// reference until the frame goes. completed is a reference and must outlive it.
Halcyra::Task<void> create_table_and_mark(std::shared_ptr<Database> db, bool& completed) {
  co_await db->exec_transaction_async(TransactionType::IMMEDIATE, [](Connection& cx, const Cancellable&) {
    cx.exec("CREATE TABLE t (x)");
    return TransactionOutcome::COMMIT;
  });
  completed = true;
}

TEST_F(DatabaseTest, DestroyingTheDatabaseWaitsForItsWorkers) {
  // The last reference goes with the finished call; nothing of the database is touched after.
  std::weak_ptr<Database> watch;
  bool completed = false;
  {
    // This reference goes at the end of the block, with the transaction perhaps still on its
    // worker. The finishing call then has to let go of the last one.
    auto db = open_new();
    watch = db;
    Halcyra::spawn(create_table_and_mark(db, completed));
  }
  // Both are needed: completed is set inside the coroutine, whose frame still holds its reference
  // at that moment, and the pointer expires once that is gone too.
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return completed && watch.expired(); }));
}

}  // namespace
}  // namespace Mirel::Db
