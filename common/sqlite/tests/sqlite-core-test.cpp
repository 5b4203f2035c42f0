#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlite/connection.h"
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
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(queue.is_held());
  EXPECT_EQ(queue.waiting(), 0);
}

}  // namespace
}  // namespace Halcyra::Sqlite
