/*
 * Runs the open and upgrade of a versioned database against real SQLite files and checks three
 * things: the order of the hooks, the schema left on disk and the errors raised. The tests drive a
 * recording subclass whose hook callback lets them cancel, block or kill the process at a chosen
 * step. Results are then read back over a separate raw connection, so they do not depend on the
 * object under test. Background cases need the default main loop to be run by the test, because
 * the open thread hands its outcome back through it.
 */
#include <giomm/error.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>

#include "common/awaiters.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/tests/db-test-support.h"
#include "mail/engine/db/tests/versioned-test-db.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace Mirel::Db {
namespace {

using DbTest::expect_db_error;
using DbTest::RecordingDatabase;
using Events = std::vector<std::string>;

// The corruption check is part of these opens, so the tests also cover its order relative to
// reading the version and its cleanup.
constexpr auto CREATE = DatabaseFlags::CREATE_FILE | DatabaseFlags::CHECK_CORRUPTION;

// The loop ends at the first version without a script, and that number goes to the last hook:
// scripts 1 to 3 exist, so it reports 4 although the file is at 3.
const Events FULL_UPGRADE{"starting 1 new", "pre 1", "post 1", "pre 2",
                          "post 2",         "pre 3", "post 3", "completed 4"};

// What the test scripts leave at each version, read straight from the file.
void expect_schema_of_version(const std::string& path, int version) {
  auto db = DbTest::raw_open(path);
  // Matches on the name alone, whatever the kind of schema object, which is why it also serves for
  // the index below.
  auto has_table = [&](const char* name) {
    return DbTest::raw_int(
               db.get(), std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + name + "'") == 1;
  };
  EXPECT_EQ(DbTest::raw_int(db.get(), "PRAGMA user_version"), version);
  // A sound file yields the single row 'ok', while a damaged one yields rows of problems and a
  // count of 0.
  EXPECT_EQ(
      DbTest::raw_int(db.get(), "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
      1);
  EXPECT_EQ(has_table("FolderTable"), version >= 1);
  EXPECT_EQ(has_table("MessageTable"), version >= 2);
  EXPECT_EQ(has_table("MessageTableFolderIndex"), version >= 2);
  // MessageTable exists from version 2, so its columns are looked at from there. Version 2 must
  // lack both the flags column and the INBOX row, version 3 must have both; this tells a
  // half-applied step 3 from a whole one.
  if (version >= 2) {
    EXPECT_EQ(DbTest::raw_int(db.get(),
                              "SELECT COUNT(*) FROM pragma_table_info('MessageTable') WHERE name = 'flags'"),
              version >= 3 ? 1 : 0);
    EXPECT_EQ(DbTest::raw_int(db.get(), "SELECT COUNT(*) FROM FolderTable WHERE name = 'INBOX'"),
              version >= 3 ? 1 : 0);
  }
  // The scratch table of the corruption check must not outlive the open, at whichever version the
  // open stopped.
  EXPECT_FALSE(has_table("CorruptionCheckTable"));
}

class VersionedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
  }
  std::string path = DbTest::temp_db_path();
  // Member initializers run before SetUp, so the comma expression initializes Gio before the first
  // file object is made. Creating the object does not open it; each test does that itself.
  std::shared_ptr<RecordingDatabase> db = (Gio::init(), RecordingDatabase::create(DbTest::temp_db_file()));
};

TEST_F(VersionedDatabaseTest, NewFileRunsEveryScriptWithItsHooksInOrder) {
  db->open(CREATE);
  EXPECT_EQ(db->events(), FULL_UPGRADE);
  EXPECT_TRUE(db->get_is_open());
  expect_schema_of_version(path, 3);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Looking for schema file: resource:///io/orvane/halcyra-mail/sql/version-004.sql"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("VersionedDatabase.upgrade: current database schema for " +
                                                  path + ": 0"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Upgrading database to version 3 with resource:///io/orvane/halcyra-mail/sql/version-003.sql"));
}

// With version 3 stored, the open looks up script 3 to confirm the version is known, then script 4
// to find a next step. Finding none, it never enters a step, so even the starting and completed
// hooks stay silent.
TEST_F(VersionedDatabaseTest, UpToDateFileCallsNoHook) {
  db->open(CREATE);
  auto again = RecordingDatabase::create(DbTest::temp_db_file());
  // Drops the lines logged by the first open, which looked up the same scripts and would satisfy
  // the checks below.
  Halcyra::Test::LogCapture::clear();
  again->open(CREATE);
  EXPECT_TRUE(again->events().empty());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("sql/version-003.sql"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("sql/version-004.sql"));
  expect_schema_of_version(path, 3);
}

TEST_F(VersionedDatabaseTest, StartingVersionDecidesWhereTheUpgradeBegins) {
  struct Case {
    int stored;
    Events events;
  };
  // The first script run is the stored version plus one, with negatives clamped to 0: -3 becomes 0
  // and starts at 1 as new, 1 starts at 2 as old.
  const Case cases[] = {
      {-3, FULL_UPGRADE},  // negative counts as new
      {1, {"starting 2 old", "pre 2", "post 2", "pre 3", "post 3", "completed 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string file = DbTest::temp_db_path("start" + std::to_string(c.stored) + ".db");
    {
      auto raw = DbTest::raw_open(file);
      // A file claiming version 1 must hold what script 1 would have created, since that script is
      // skipped and version 3 is expected to have a row in this table.
      if (c.stored >= 1)
        DbTest::raw_exec(raw.get(), "CREATE TABLE FolderTable (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
      DbTest::raw_exec(raw.get(), "PRAGMA user_version=" + std::to_string(c.stored));
    }
    auto versioned = RecordingDatabase::create(Gio::File::create_for_path(file));
    versioned->open(CREATE);
    EXPECT_EQ(versioned->events(), c.events);
    expect_schema_of_version(file, 3);
  }
}

TEST_F(VersionedDatabaseTest, NewerFileFailsAndIsLeftByteForByte) {
  {
    // The inner block ends the raw connection before the bytes are read, so the snapshot is of a
    // file nobody is still writing.
    auto raw = DbTest::raw_open(path);
    DbTest::raw_exec(raw.get(),
                     "CREATE TABLE Future (x); INSERT INTO Future VALUES (1); PRAGMA user_version=7");
  }
  const std::string before = DbTest::read_bytes(path);
  // Version 7 has no script, so the open gives up before the corruption check, which would have
  // written to the file. That order is what keeps the bytes equal.
  EXPECT_EQ(expect_db_error(DatabaseError::SCHEMA_VERSION, [&] { db->open(CREATE); }),
            path + " schema 7 unknown to current schema plan");
  EXPECT_TRUE(db->events().empty());
  EXPECT_FALSE(db->get_is_open());
  // Asking again gives the same answer, not an open database of the wrong version.
  expect_db_error(DatabaseError::SCHEMA_VERSION, [&] { db->open(CREATE); });
  EXPECT_FALSE(db->get_is_open());
  EXPECT_EQ(DbTest::read_bytes(path), before);
  EXPECT_FALSE(Glib::file_test(path + "-journal", Glib::FILE_TEST_EXISTS));
}

TEST_F(VersionedDatabaseTest, RandomBytesFailTheCorruptionCheck) {
  DbTest::write_bytes(path, DbTest::random_bytes(16384));
  // Reading the version from garbage may already fail with another error; the open then runs the
  // corruption check and lets its error replace the first one.
  std::string message = expect_db_error(DatabaseError::CORRUPT, [&] { db->open(CREATE); });
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the detail after it open.
  EXPECT_EQ(message.rfind("Possible integrity problem discovered in " + path + ": ", 0), 0u) << message;
  EXPECT_FALSE(db->get_is_open());
  EXPECT_TRUE(db->events().empty());
}

TEST_F(VersionedDatabaseTest, LockedFileIsBusyAndUntouched) {
  // Brings the file to version 3 first, so no step is left to run and the busy error has to arise
  // before the upgrade loop.
  db->open(CREATE);
  db->close();
  auto other = DbTest::raw_open(path);
  DbTest::raw_exec(other.get(), "BEGIN EXCLUSIVE");
  auto locked = RecordingDatabase::create(DbTest::temp_db_file());
  expect_db_error(DatabaseError::BUSY, [&] { locked->open(CREATE); });
  EXPECT_FALSE(locked->get_is_open());
  DbTest::raw_exec(other.get(), "COMMIT");
  // The lock holder must be gone before the file is inspected through another connection.
  other.reset();
  expect_schema_of_version(path, 3);
}

// The cancel comes after step 1 has committed. The loop's next script lookup tests for
// cancellation before anything else, so it throws instead of reporting that no script 2 exists,
// and hook "pre 2" is never reached.
TEST_F(VersionedDatabaseTest, CancelledBetweenStepsKeepsWhatCommitted) {
  auto cancellable = Gio::Cancellable::create();
  db->on_hook = [&](const std::string& hook, int version) {
    if (hook == "post" && version == 1) cancellable->cancel();
  };
  try {
    db->open(CREATE, {}, cancellable);
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
    EXPECT_EQ(error.what(), "VersionedDatabase.open cancelled");
  }
  EXPECT_EQ(db->events(), (Events{"starting 1 new", "pre 1", "post 1"}));
  expect_schema_of_version(path, 1);

  // The next open, without closing, goes on where the cancelled one stopped.
  db->on_hook = nullptr;
  db->open(CREATE);
  // The recorder keeps the events of both opens: three from the cancelled one, then six from the
  // one that resumes at version 2, now reported as old.
  EXPECT_EQ(db->events(), (Events{"starting 1 new", "pre 1", "post 1", "starting 2 old", "pre 2", "post 2",
                                  "pre 3", "post 3", "completed 4"}));
  expect_schema_of_version(path, 3);
  db->open(CREATE);  // now up to date: nothing more
  EXPECT_EQ(db->events().size(), 9u);
}

TEST_F(VersionedDatabaseTest, BackgroundOpenRunsOnItsThreadWhileTheMainLoopGoesOn) {
  const auto main_thread = std::this_thread::get_id();
  std::promise<void> main_loop_ran;
  auto ran = main_loop_ran.get_future();
  bool answered = false;
  db->on_hook = [&](const std::string& hook, int version) {
    // Runs on the open's thread with the upgrade lock held, and blocks there until the main loop
    // has answered.
    if (hook != "pre" || version != 2) return;
    // In the middle of the upgrade, ask the caller's loop to run something, and wait for it.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer promise) {
          static_cast<std::promise<void>*>(promise)->set_value();
          return G_SOURCE_REMOVE;
        },
        &main_loop_ran, nullptr);
    // The context takes its own reference to the source, so the local one can be dropped right
    // after.
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    // Had the open blocked the main loop, nobody would run the idle source; the wait would then
    // time out and leave this false instead of hanging the test.
    answered = ran.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  };

  bool done = false;
  std::thread::id resumed_on;
  // The coroutine reaches its captures through this closure, so the closure needs a name and must
  // live until the task is done.
  auto body = [&]() -> Halcyra::Task<void> {
    co_await db->open_background(CREATE);
    resumed_on = std::this_thread::get_id();
    done = true;
  };
  Halcyra::spawn(body());
  // Even if the thread has finished by now, its completion is queued as an idle source and cannot
  // run before the loop does.
  EXPECT_FALSE(done);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return done; }));

  EXPECT_TRUE(answered);
  EXPECT_EQ(resumed_on, main_thread);
  EXPECT_EQ(db->events(), FULL_UPGRADE);
  for (auto id : db->hook_threads()) EXPECT_NE(id, main_thread);
  // The system keeps the first 15 bytes of a thread's name.
  for (const auto& name : db->hook_thread_names())
    EXPECT_EQ(name, std::string("Mirel.Db.VersionedDatabase.open()").substr(0, 15));
  expect_schema_of_version(path, 3);
}

TEST_F(VersionedDatabaseTest, CancellingFromTheMainLoopStopsTheOpenThread) {
  auto cancellable = Gio::Cancellable::create();
  // The C callback gets a single pointer, so the cancellable and the promise travel together. The
  // object lives in the test's frame, which outlasts the open.
  struct Shared {
    Glib::RefPtr<Gio::Cancellable> cancellable;
    std::promise<void> cancelled;
  } shared{cancellable, {}};
  db->on_hook = [&](const std::string& hook, int version) {
    if (hook != "pre" || version != 2) return;
    auto seen = shared.cancelled.get_future();
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) {
          auto* s = static_cast<Shared*>(data);
          // Cancels before fulfilling the promise, so that once the hook wakes, the cancellation
          // is already visible to the open's next test.
          s->cancellable->cancel();
          s->cancelled.set_value();
          return G_SOURCE_REMOVE;
        },
        &shared, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    seen.wait_for(std::chrono::seconds(30));
  };
  try {
    Halcyra::Test::run_task(db->open_background(CREATE, {}, cancellable));
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
    EXPECT_EQ(error.what(), "VersionedDatabase.open cancelled");
  }
  // The open tests for cancellation between the pre hook and the transaction, so "pre 2" appears
  // without "post 2" and the file stays at version 1.
  EXPECT_EQ(db->events(), (Events{"starting 1 new", "pre 1", "post 1", "pre 2"}));
  expect_schema_of_version(path, 1);
}

TEST_F(VersionedDatabaseTest, BackgroundOpenReportsItsError) {
  DbTest::write_bytes(path, DbTest::random_bytes(4096));
  // The exception is caught on the open thread, carried over in the task's state and rethrown to
  // the awaiting side.
  expect_db_error(DatabaseError::CORRUPT, [&] { Halcyra::Test::run_task(db->open_background(CREATE)); });
}

// The open's own connection, its schema read already, runs the check and then the first transaction,
// with the settings its preparer gave it: a check's that stayed (no automatic checkpoint, a busy file
// failing at once) would let the log grow without end and fail the store's reads. A caller that only
// reads gets no connection of its own for its thread.
TEST_F(VersionedDatabaseTest, TheOpensConnectionServesTheFirstReadWithItsPreparedSettings) {
  db->open(CREATE);
  db->close();
  auto again = RecordingDatabase::create(DbTest::temp_db_file());
  std::atomic<int> prepared{0};
  again->open(CREATE, [&](Connection& cx, bool master) {
    // The preparer is also called for the master connection, which is neither changed nor counted
    // here.
    if (master) return;
    ++prepared;
    // Distinctive values, so that a connection set up in some other way would not match them by
    // chance.
    cx.set_busy_timeout_msec(4321);
    cx.set_synchronous(SynchronousMode::FULL);
    cx.set_pragma_int("wal_autocheckpoint", 77);
  });
  EXPECT_EQ(prepared, 1);
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int.
  again->set_inline_job_usec(int64_t(1) << 40);
  // The starting values differ from the expected ones, so a callback that never ran cannot pass.
  int busy = 0, autocheckpoint = 0, folders = 0;
  SynchronousMode synchronous = SynchronousMode::OFF;
  auto read_settings = [&](Connection& cx, const Glib::RefPtr<Gio::Cancellable>&) {
    busy = cx.get_busy_timeout_msec();
    synchronous = cx.get_synchronous();
    autocheckpoint = cx.get_pragma_int("wal_autocheckpoint");
    folders = cx.query("SELECT COUNT(*) FROM FolderTable")->int_at(0);
    return TransactionOutcome::DONE;
  };
  Halcyra::Test::run_task(again->exec_transaction_async(TransactionType::RO, read_settings));
  EXPECT_EQ(busy, 4321);
  EXPECT_EQ(synchronous, SynchronousMode::FULL);
  EXPECT_EQ(autocheckpoint, 77);
  EXPECT_EQ(folders, 1);
  // Still one after the read: the transaction took over the connection kept by the open instead of
  // preparing another.
  EXPECT_EQ(prepared, 1);
  expect_schema_of_version(path, 3);
  // A new opening opens its own again.
  again->close();
  again->open(CREATE);
  EXPECT_EQ(again->query("SELECT COUNT(*) FROM FolderTable")->int_at(0), 1);
}

TEST_F(VersionedDatabaseTest, UpgradeStepsOfAllDatabasesRunOneAtATime) {
  // Two separate files, so SQLite's own file locks cannot be what keeps the steps apart.
  auto a = RecordingDatabase::create(DbTest::temp_db_file("a.db"));
  auto b = RecordingDatabase::create(DbTest::temp_db_file("b.db"));
  std::atomic<int> in_step{0}, most{0};
  std::atomic<bool> a_started{false}, b_started{false};
  auto hooks = [&](std::atomic<bool>& mine, std::atomic<bool>& theirs) {
    return [&](const std::string& hook, int version) {
      // This hook is called before the upgrade lock is taken, so the flag can be set while the
      // other database holds the lock.
      if (hook == "starting") mine = true;
      if (hook == "pre") {
        // Holding the lock, let the other reach it: without the lock it would step alongside.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (version == 1 && !theirs && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        // Counts the databases inside a step and keeps the maximum. If both were inside, the
        // second would get 2 and raise the maximum to 2. A failed exchange reloads the value seen,
        // so the loop ends once the stored maximum is at least as high.
        int now = ++in_step;
        int seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
      // The post hook still runs under the lock, so the count falls before the other database can
      // enter its step.
      if (hook == "post") --in_step;
    };
  };
  a->on_hook = hooks(a_started, b_started);
  b->on_hook = hooks(b_started, a_started);

  // A plain int is enough, since both coroutines resume on the main loop's thread.
  int done = 0;
  auto open = [&](std::shared_ptr<RecordingDatabase> versioned) -> Halcyra::Task<void> {
    co_await versioned->open_background(CREATE);
    ++done;
  };
  Halcyra::spawn(open(a));
  Halcyra::spawn(open(b));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return done == 2; }));
  // Guards against an empty success: if one database had never started, the maximum of 1 would
  // prove nothing.
  EXPECT_TRUE(a_started && b_started);
  EXPECT_EQ(most, 1);
  EXPECT_EQ(a->events(), FULL_UPGRADE);
  EXPECT_EQ(b->events(), FULL_UPGRADE);
  EXPECT_EQ(Halcyra::spawned_task_count(), 0u);
}

// Kills a child process at one point of the upgrade and returns whether it died by the kill.
enum class KillPoint { DURING_COMMIT, AFTER_COMMIT };

// Forks a child that upgrades the file and kills itself with SIGKILL, which cannot be caught, so
// no destructor or rollback tidies up. A child that finishes exits with 0 and one that throws
// exits with 2; both make this return false, as the kill point was missed.
bool upgrade_and_kill(const std::string& file, int version, KillPoint point) {
  pid_t child = fork();
  if (child == 0) {
    // Static because SQLite's commit hook is a plain function pointer, for which the lambda may
    // not capture anything.
    static int commits = 0;
    static int kill_at = 0;
    kill_at = version;
    auto versioned = RecordingDatabase::create(Gio::File::create_for_path(file));
    if (point == KillPoint::AFTER_COMMIT)
      versioned->on_hook = [version](const std::string& hook, int v) {
        if (hook == "post" && v == version) raise(SIGKILL);
      };
    ConnectionPreparer preparer = [point](Connection& cx, bool) {
      if (point != KillPoint::DURING_COMMIT) return;
      // Called as SQLite is about to make a commit durable: the journal is written, the file not yet.
      sqlite3_commit_hook(
          cx.get_handle(),
          [](void*) {
            // The count starts at 0 in each child: with version 2, the first commit passes and the
            // second one kills. Returning 0 lets a commit proceed; any other value would turn it
            // into a rollback.
            if (++commits == kill_at) raise(SIGKILL);
            return 0;
          },
          nullptr);
    };
    try {
      versioned->open(CREATE, preparer);
    } catch (...) {
      // Leaves without running the exit handlers or flushing the buffers copied from the parent,
      // which would otherwise act twice.
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(VersionedDatabaseTest, KilledAtEachCommitPointLeavesAConsistentFile) {
  struct Crash {
    int version;
    KillPoint point;
    std::string file;
  };
  // Three versions times two kill points give six files, one per child, so no crash builds on
  // another's remains.
  std::vector<Crash> crashes;
  for (int version = 1; version <= 3; ++version)
    for (auto point : {KillPoint::DURING_COMMIT, KillPoint::AFTER_COMMIT})
      crashes.push_back(
          {version, point,
           DbTest::temp_db_path(Halcyra::format("crash-%d-%s.db", version,
                                                point == KillPoint::AFTER_COMMIT ? "after" : "during"))});
  // Every child is forked before this process starts a thread of its own, so none inherits a lock
  // held by a thread that is not there.
  for (const auto& crash : crashes) ASSERT_TRUE(upgrade_and_kill(crash.file, crash.version, crash.point));

  for (const auto& crash : crashes) {
    const bool after = crash.point == KillPoint::AFTER_COMMIT;
    SCOPED_TRACE(crash.file);
    // SQLite rolls a hot journal back on the next open; what is left is one whole version.
    const int left = after ? crash.version : crash.version - 1;
    expect_schema_of_version(crash.file, left);
    auto resumed = RecordingDatabase::create(Gio::File::create_for_path(crash.file));
    resumed->open(CREATE);
    expect_schema_of_version(crash.file, 3);
    // The resumed open starts at the first version not stored.
    if (left < 3) {
      // Stops the test here, as front() on an empty vector is undefined.
      ASSERT_FALSE(resumed->events().empty());
      EXPECT_EQ(resumed->events().front(),
                Halcyra::format("starting %d %s", left + 1, left == 0 ? "new" : "old"));
    } else {
      EXPECT_TRUE(resumed->events().empty());
    }
  }
}

}  // namespace
}  // namespace Mirel::Db
