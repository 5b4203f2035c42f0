#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlite/backup.h"
#include "common/sqlite/connection.h"
#include "common/sqlite/fts3-tokenizer.h"
#include "common/sqlite/savepoint.h"
#include "common/sqlite/statement.h"
#include "common/sqlite/writer-queue.h"
#include "tests/support/test-env.h"

namespace Halcyra::Sqlite {
namespace {

using namespace std::string_literals;

const ErrorDomain& test_domain() {
  static const ErrorDomain domain("halcyra_sqlite_test_error-quark");
  return domain;
}
// Every failure is code 7 in the test's own domain, so a test can tell the owner's map was used.
const ErrorMap test_errors{&test_domain, [](int) { return 7; }};

constexpr int RW_CREATE = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

std::string db_path() { return Halcyra::Test::temp_dir() + "/core.db"; }

class SqliteCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(cx.open(db_path(), RW_CREATE), SQLITE_OK);
    ASSERT_EQ(cx.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"), SQLITE_OK);
  }
  Connection cx{test_errors};
};

TEST_F(SqliteCoreTest, KeptStatementsComeBackResetAndAreNotShared) {
  const std::string sql = "SELECT ?1";
  sqlite3_stmt* first = nullptr;
  {
    Connection::Kept statement = cx.prepare_kept(sql);
    first = statement->get_handle();
    statement->bind_int(1, 42);
    ASSERT_EQ(statement->step(), SQLITE_ROW);
    // A second request while the first is out gets a statement of its own.
    Connection::Kept other = cx.prepare_kept(sql);
    EXPECT_NE(other->get_handle(), first);
  }
  Connection::Kept again = cx.prepare_kept(sql);
  // One of the two came back first and was kept; it is rewound with its bindings cleared.
  ASSERT_EQ(again->step(), SQLITE_ROW);
  EXPECT_TRUE(again->column_is_null(0));
  // The other was dropped, not kept beside it.
  EXPECT_EQ(cx.take_kept(sql), nullptr);
}

TEST_F(SqliteCoreTest, KeptStatementsAreBoundedOldestFirstAndDroppedAtClose) {
  auto text = [](size_t i) { return "SELECT " + std::to_string(i); };
  for (size_t i = 0; i <= Connection::KEPT_CAPACITY; ++i) cx.prepare_kept(text(i));
  EXPECT_EQ(cx.take_kept(text(0)), nullptr);
  EXPECT_NE(cx.take_kept(text(1)), nullptr);
  EXPECT_NE(cx.take_kept(text(Connection::KEPT_CAPACITY)), nullptr);
  // One that did not prepare is never kept.
  cx.prepare_kept("SELECT FROM nowhere");
  EXPECT_EQ(cx.take_kept("SELECT FROM nowhere"), nullptr);
  cx.prepare_kept(text(2));
  cx.close();
  EXPECT_EQ(cx.take_kept(text(2)), nullptr);
}

// A statement taken and given back is the same one each time, and counts as the newest again: the
// oldest of the others goes first when the cache overflows.
TEST_F(SqliteCoreTest, KeptStatementGivenBackIsReusedAndNewestAgain) {
  auto text = [](size_t i) { return "SELECT " + std::to_string(i); };
  sqlite3_stmt* first = cx.prepare_kept(text(0))->get_handle();
  for (size_t i = 1; i < Connection::KEPT_CAPACITY; ++i) cx.prepare_kept(text(i));
  {
    Connection::Kept again = cx.prepare_kept(text(0));
    EXPECT_EQ(again->get_handle(), first);
  }
  cx.prepare_kept(text(Connection::KEPT_CAPACITY));
  EXPECT_EQ(cx.take_kept(text(1)), nullptr);
  auto kept = cx.take_kept(text(0));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->get_handle(), first);
}

// The first open turned the process-wide memory statistics off: SQLite counts nothing, so its
// allocations take no global lock.
TEST_F(SqliteCoreTest, MemoryStatisticsAreOffForTheProcess) {
  EXPECT_TRUE(configure_process());
  ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES (randomblob(100000)); SELECT * FROM t"), SQLITE_OK);
  EXPECT_EQ(sqlite3_memory_used(), 0);
  EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

TEST_F(SqliteCoreTest, TypedValuesRoundTrip) {
  Statement insert(cx, "INSERT INTO t (v) VALUES (?)");
  Statement read(cx, "SELECT v, typeof(v) AS Kind FROM t WHERE id = ?");
  const std::string with_nul = "a\0b"s;
  struct Case {
    const char* name;
    std::function<void(Statement&)> bind;
    std::function<void(const Statement&)> check;
    const char* type;
  };
  const Case cases[] = {
      {"int", [](Statement& s) { s.bind_int(1, -7); },
       [](const Statement& s) { EXPECT_EQ(s.column_int(0), -7); }, "integer"},
      {"int64", [](Statement& s) { s.bind_int64(1, std::numeric_limits<int64_t>::min()); },
       [](const Statement& s) { EXPECT_EQ(s.column_int64(0), std::numeric_limits<int64_t>::min()); },
       "integer"},
      {"double", [](Statement& s) { s.bind_double(1, 0.25); },
       [](const Statement& s) { EXPECT_EQ(s.column_double(0), 0.25); }, "real"},
      {"text with a NUL", [&](Statement& s) { s.bind_text(1, with_nul); },
       [&](const Statement& s) { EXPECT_EQ(s.column_text(0), with_nul); }, "text"},
      {"empty text is not NULL", [](Statement& s) { s.bind_text(1, std::string_view()); },
       [](const Statement& s) { EXPECT_EQ(s.column_nullable_text(0), std::optional<std::string>("")); },
       "text"},
      {"no text is NULL", [](Statement& s) { s.bind_nullable_text(1, std::nullopt); },
       [](const Statement& s) {
         EXPECT_EQ(s.column_nullable_text(0), std::nullopt);
         EXPECT_EQ(s.column_chars(0), nullptr);
       },
       "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    insert.reset();
    c.bind(insert);
    ASSERT_EQ(insert.step(), SQLITE_DONE) << cx.error_message();
    read.reset();
    read.bind_int64(1, cx.get_last_insert_rowid());
    ASSERT_EQ(read.step(), SQLITE_ROW);
    c.check(read);
    EXPECT_EQ(read.column_text(read.column_index("KIND")), c.type);
  }
  EXPECT_EQ(read.column_index("nothing"), -1);
}

TEST_F(SqliteCoreTest, FailuresAreErrorsInTheOwnersDomain) {
  Statement statement(cx, "SELECT ?1");
  try {
    statement.bind_int(2, 1);
    FAIL() << "binding a missing parameter passed";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(test_domain().matches(error, 7));
    EXPECT_EQ(error.what(), "(Statement.bind_int) [25] - column index out of range");
  }
  Statement broken(cx, "SELECT * FROM missing");
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(broken.prepare_code(), SQLITE_ERROR);
  EXPECT_EQ(broken.step(), SQLITE_ERROR);

  // A failed open leaves no handle, and keeps the reason for the statements that follow.
  Connection closed;
  EXPECT_EQ(closed.open(Halcyra::Test::temp_dir() + "/no/such/folder/x.db", SQLITE_OPEN_READWRITE),
            SQLITE_CANTOPEN);
  EXPECT_FALSE(closed.is_open());
  EXPECT_EQ(closed.error_message(), "unable to open database file");
  Statement orphan(closed, "SELECT 1");
  EXPECT_EQ(orphan.step(), SQLITE_CANTOPEN);
  EXPECT_EQ(closed.exec("SELECT 1"), SQLITE_CANTOPEN);
}

TEST_F(SqliteCoreTest, BusyTimeOutWaitsForAnotherConnectionsLockAndSurvivesAReopen) {
  Connection holder;
  ASSERT_EQ(holder.open(db_path(), RW_CREATE), SQLITE_OK);
  ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  EXPECT_FALSE(holder.get_autocommit());

  auto blocked_write_msec = [&] {
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(cx.exec("INSERT INTO t (v) VALUES (1)"), SQLITE_BUSY);
    return (g_get_monotonic_time() - start) / 1000;
  };
  ASSERT_EQ(cx.set_busy_timeout_msec(300), SQLITE_OK);
  EXPECT_GE(blocked_write_msec(), 250);
  cx.close();
  ASSERT_EQ(cx.open(db_path(), RW_CREATE), SQLITE_OK);
  EXPECT_EQ(cx.get_busy_timeout_msec(), 300);
  EXPECT_GE(blocked_write_msec(), 250);
  ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(cx.exec("INSERT INTO t (v) VALUES (1)"), SQLITE_OK);
}

std::vector<std::string> values(Connection& c) {
  std::vector<std::string> out;
  Statement read(c, "SELECT v FROM t ORDER BY id");
  while (read.step() == SQLITE_ROW) out.push_back(read.column_text(0));
  return out;
}

// The copy replaces what the target held; a source locked by another connection fails the copy as
// busy, in the target's domain, and leaves the target as it was.
TEST_F(SqliteCoreTest, BackupCopiesTheWholeSourceOverTheTarget) {
  ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES ('a'), ('b')"), SQLITE_OK);
  Connection target(test_errors);
  ASSERT_EQ(target.open(Halcyra::Test::temp_dir() + "/copy.db", RW_CREATE), SQLITE_OK);
  ASSERT_EQ(target.exec("CREATE TABLE old (x); CREATE TABLE t (id INTEGER PRIMARY KEY, v); "
                        "INSERT INTO t (v) VALUES ('stale')"),
            SQLITE_OK);
  ASSERT_EQ(backup(cx, target), SQLITE_OK);
  EXPECT_EQ(values(target), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(target.exec("SELECT * FROM old"), SQLITE_OK);
  // The source goes on as before.
  EXPECT_EQ(cx.exec("INSERT INTO t (v) VALUES ('c')"), SQLITE_OK);

  Connection holder;
  ASSERT_EQ(holder.open(db_path(), RW_CREATE), SQLITE_OK);
  ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE; INSERT INTO t (v) VALUES ('unseen')"), SQLITE_OK);
  const int result = backup(cx, target);
  EXPECT_EQ(result, SQLITE_BUSY);
  try {
    target.check("backup", result);
    FAIL() << "a busy backup passed";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(test_domain().matches(error, 7));
    EXPECT_NE(error.what().raw().find("(backup) [5]"), std::string::npos) << error.what();
  }
  EXPECT_EQ(values(target), (std::vector<std::string>{"a", "b"}));
  Connection closed;
  EXPECT_EQ(backup(closed, target), SQLITE_CANTOPEN);
}

// Released, a savepoint keeps its work; left without release (also by a failure that goes past it),
// it takes back only what was done since it began, inside an open transaction as well as outside.
TEST_F(SqliteCoreTest, SavepointKeepsItsWorkOnlyWhenReleased) {
  {
    Savepoint kept(cx, "kept");
    ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES ('kept')"), SQLITE_OK);
    kept.release();
  }
  {
    Savepoint dropped(cx, "dropped");
    ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES ('dropped')"), SQLITE_OK);
  }
  EXPECT_EQ(values(cx), (std::vector<std::string>{"kept"}));
  EXPECT_TRUE(cx.get_autocommit());

  ASSERT_EQ(cx.exec("BEGIN; INSERT INTO t (v) VALUES ('before')"), SQLITE_OK);
  try {
    Savepoint inner(cx, "a \"quoted\" name");
    ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES ('inner')"), SQLITE_OK);
    throw std::runtime_error("the step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(cx.get_autocommit());
  ASSERT_EQ(cx.exec("COMMIT"), SQLITE_OK);
  EXPECT_EQ(values(cx), (std::vector<std::string>{"kept", "before"}));
}

// The outermost savepoint commits at its release: a commit refused (here by a deferred foreign key)
// raises, and the savepoint's end takes the work back and leaves no transaction open.
TEST_F(SqliteCoreTest, SavepointWhoseReleaseFailsIsRolledBack) {
  ASSERT_EQ(cx.exec("PRAGMA foreign_keys = ON; CREATE TABLE parent (id INTEGER PRIMARY KEY); "
                    "CREATE TABLE child (parent REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)"),
            SQLITE_OK);
  {
    Savepoint step(cx, "step");
    ASSERT_EQ(cx.exec("INSERT INTO t (v) VALUES ('orphaned'); INSERT INTO child VALUES (42)"), SQLITE_OK);
    try {
      step.release();
      FAIL() << "a release against a deferred constraint passed";
    } catch (const Glib::Error& error) {
      EXPECT_TRUE(test_domain().matches(error, 7));
      EXPECT_NE(error.what().raw().find("FOREIGN KEY"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(cx.get_autocommit());
  }
  EXPECT_TRUE(cx.get_autocommit());
  EXPECT_TRUE(values(cx).empty());
  Connection closed(test_errors);
  EXPECT_THROW(Savepoint(closed, "never"), Glib::Error);
}

// What is registered is what SQLite hands back for the name: the module's address.
TEST_F(SqliteCoreTest, TokenizerIsRegisteredUnderItsName) {
  static const int module_stand_in = 0;
  const auto* module = reinterpret_cast<const sqlite3_tokenizer_module*>(&module_stand_in);
  ASSERT_EQ(register_fts3_tokenizer(cx.get_handle(), "stand-in", module), SQLITE_OK);
  Statement read(cx, "SELECT fts3_tokenizer('stand-in')");
  ASSERT_EQ(read.step(), SQLITE_ROW);
  ASSERT_EQ(read.column_bytes(0), static_cast<int>(sizeof module));
  const sqlite3_tokenizer_module* back = nullptr;
  std::memcpy(&back, sqlite3_column_blob(read.get_handle(), 0), sizeof back);
  EXPECT_EQ(back, module);
}

// Writers go one at a time in the order they came, each begun as soon as the one before is done; a
// thread that holds a turn gets an empty second one instead of waiting for itself.
TEST(SqliteWriterQueue, WritersGoInTheOrderTheyCameAndANestedTurnDoesNotWait) {
  WriterQueue queue;
  std::vector<int> order;
  std::vector<std::thread> writers;
  {
    WriterQueue::Turn first(queue);
    ASSERT_TRUE(first.holds());
    {
      WriterQueue::Turn nested(queue);
      EXPECT_FALSE(nested.holds());
    }
    EXPECT_TRUE(queue.is_held());
    for (int i = 0; i < 3; ++i) {
      writers.emplace_back([&, i] {
        WriterQueue::Turn turn(queue);
        EXPECT_TRUE(turn.holds());
        order.push_back(i);
      });
      // The next writer starts once this one waits, so their order is known.
      while (queue.waiting() != i + 1) std::this_thread::yield();
    }
    EXPECT_TRUE(order.empty());
    // One that only tries never waits, and never goes ahead of those that do.
    std::thread([&] { EXPECT_FALSE(WriterQueue::Turn(queue, std::try_to_lock).holds()); }).join();
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(queue.is_held());
  EXPECT_EQ(queue.waiting(), 0);
  {
    WriterQueue::Turn tried(queue, std::try_to_lock);
    EXPECT_TRUE(tried.holds());
    EXPECT_TRUE(queue.is_held());
    std::thread([&] { EXPECT_FALSE(WriterQueue::Turn(queue, std::try_to_lock).holds()); }).join();
  }
  EXPECT_FALSE(queue.is_held());
  EXPECT_TRUE(WriterQueue::Turn(queue).holds());
}

}  // namespace
}  // namespace Halcyra::Sqlite
