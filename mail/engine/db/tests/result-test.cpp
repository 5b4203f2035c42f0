/*
 * Runs real statements against a small table and checks what a Result gives back: typed reads,
 * column lookup, the end of the rows, and what resetting, failing or cancelling does to it.
 * Executing a statement already takes the first step, so a fresh Result stands on its first row or
 * is finished. Reads apply to the current row, next() moves on, and resetting the statement
 * finishes the results that came from it. The fixture gives each test an open database with an
 * empty table t.
 */
#include <giomm/init.h>
#include <gtest/gtest.h>

#include <vector>

#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/detail/db-log.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/db/tests/db-test-support.h"
#include "mail/engine/memory/growable-buffer.h"
#include "tests/support/log-capture.h"

namespace Mirel::Db {
namespace {

using DbTest::expect_db_error;

class ResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
    db = Database::create(DbTest::temp_db_file());
    db->open(DatabaseFlags::CREATE_FILE);
    cx = db->get_master_connection();
    // SQLite fills in id with rising values, so ORDER BY id gives the rows back in the order they
    // were inserted.
    cx->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT)");
  }
  std::shared_ptr<Database> db;
  std::shared_ptr<Connection> cx;
};

// With no row to stand on, reads by index and by name throw FINISHED, while next() just returns
// false and may be called again.
TEST_F(ResultTest, EmptyResultIsFinishedAtOnce) {
  auto result = cx->query("SELECT n FROM t");
  EXPECT_TRUE(result->get_finished());
  EXPECT_EQ(expect_db_error(DatabaseError::FINISHED, [&] { result->int_at(0); }), "Query finished");
  EXPECT_EQ(expect_db_error(DatabaseError::FINISHED, [&] { result->int_for("n"); }), "Query finished");
  EXPECT_FALSE(result->next());
}

// Three columns make 0 to 2 the valid indexes, so -1 and 3 are the nearest values outside on
// either side.
TEST_F(ResultTest, BadColumnsAreLimitErrors) {
  auto result = cx->query("SELECT 1 AS a, 2 AS count, 3 AS c");
  EXPECT_EQ(expect_db_error(DatabaseError::LIMIT, [&] { result->int_at(-1); }), "column -1 < 0");
  EXPECT_EQ(expect_db_error(DatabaseError::LIMIT, [&] { result->string_at(3); }), "column 3 >= 3");
  EXPECT_EQ(expect_db_error(DatabaseError::LIMIT, [&] { result->int_for("absent"); }),
            "column \"absent\" not in result set");
  EXPECT_EQ(result->int_for("COUNT"), 2);
}

TEST_F(ResultTest, ColumnNamesAreCaseInsensitiveAndTheLaterWins) {
  auto stmt = cx->prepare("SELECT 1 AS ID, 2 AS id, 3 AS \"\"");
  // ID is column 0 and id is column 1. They share one key when case is ignored, so the lookup
  // gives 1 and the read below gives 2.
  EXPECT_EQ(stmt->get_column_index("Id"), 1);
  // A column with an empty name cannot be looked up, though it still has its index.
  EXPECT_EQ(stmt->get_column_index(""), -1);
  EXPECT_EQ(stmt->get_column_name(0), "ID");
  EXPECT_EQ(stmt->exec()->int_for("iD"), 2);
}

// string_at keeps NULL apart from empty text by returning a null pointer; the other reads fold it
// into "", 0 or a buffer of size 0, so only is_null_at tells those cases apart.
TEST_F(ResultTest, NullColumnReadsAsEmptyValues) {
  auto result = cx->query("SELECT NULL AS x");
  EXPECT_TRUE(result->is_null_at(0));
  EXPECT_EQ(result->string_at(0), nullptr);
  EXPECT_STREQ(result->nonnull_string_at(0), "");
  EXPECT_EQ(result->int_at(0), 0);
  EXPECT_EQ(result->string_buffer_for("x")->get_size(), 0u);
}

TEST_F(ResultTest, TypedReadsAndBinds) {
  auto insert = cx->prepare("INSERT INTO t (n, s) VALUES (?, ?)");
  // The largest 32-bit unsigned value, which would be stored as -1 if it passed through a signed
  // int.
  insert->bind_uint(0, 4294967295u).bind_string(1, "max");
  insert->exec_insert();
  // A rowid of -1 is stored as NULL, as the read further down shows. The statement has to be reset
  // before it can be bound again, and the cast picks the C string overload for the null.
  insert->reset(ResetScope::CLEAR_BINDINGS)
      .bind_rowid(0, -1)
      .bind_string(1, static_cast<const char*>(nullptr));
  insert->exec_insert();
  // 4294967297 is 2^32 + 1, so uint_at below keeps the low 32 bits and reads 1. The double goes
  // into a TEXT column, is stored as text and is converted back on reading.
  insert->reset(ResetScope::CLEAR_BINDINGS).bind_int64(0, 4294967297).bind_double(1, 2.5);
  insert->exec_insert();
  insert->reset(ResetScope::CLEAR_BINDINGS).bind_bool(0, true).bind_string(1, "");
  insert->exec_insert();

  auto result = cx->query("SELECT n, s FROM t ORDER BY id");
  EXPECT_EQ(result->int64_at(0), 4294967295);  // not -1: no sign extension
  EXPECT_STREQ(result->string_for("S"), "max");
  ASSERT_TRUE(result->next());
  EXPECT_TRUE(result->is_null_at(0));
  EXPECT_TRUE(result->is_null_for("s"));
  ASSERT_TRUE(result->next());
  EXPECT_EQ(result->uint_at(0), 1u);
  EXPECT_DOUBLE_EQ(result->double_at(1), 2.5);
  ASSERT_TRUE(result->next());
  EXPECT_TRUE(result->bool_at(0));
  EXPECT_FALSE(result->is_null_at(1));  // "" is text, not NULL
  EXPECT_FALSE(result->next());
  EXPECT_TRUE(result->get_finished());
}

TEST_F(ResultTest, ResetFinishesOpenResultsAndSignalsInOrder) {
  cx->exec("INSERT INTO t (n) VALUES (1), (2)");
  auto stmt = cx->prepare("SELECT n FROM t WHERE n >= ?");
  stmt->bind_int(0, 1);
  std::vector<std::string> signals;
  stmt->signal_bindings_cleared().connect([&] { signals.push_back("bindings-cleared"); });
  stmt->signal_resetted().connect([&] { signals.push_back("resetted"); });
  stmt->signal_executed().connect([&] { signals.push_back("executed"); });

  auto result = stmt->exec();
  ASSERT_FALSE(result->get_finished());
  // The open result finishes although it still had rows 1 and 2 to give: its cursor is the
  // statement's own, which the reset has rewound.
  stmt->reset(ResetScope::SAVE_BINDINGS);
  EXPECT_TRUE(result->get_finished());
  expect_db_error(DatabaseError::FINISHED, [&] { result->int_at(0); });
  EXPECT_FALSE(result->next());

  // The saved binding still applies; clearing it then finishes the new result too.
  auto again = stmt->exec();
  EXPECT_EQ(again->int_at(0), 1);
  // Clearing emits bindings-cleared before resetted, whereas the earlier reset that saved the
  // bindings emitted only resetted.
  stmt->reset(ResetScope::CLEAR_BINDINGS);
  EXPECT_TRUE(again->get_finished());
  EXPECT_EQ(signals,
            (std::vector<std::string>{"executed", "resetted", "executed", "bindings-cleared", "resetted"}));
}

TEST_F(ResultTest, ErrorFromStepKeepsTheStatementsSql) {
  cx->exec("CREATE TABLE u (x INTEGER NOT NULL)");
  auto stmt = cx->prepare("INSERT INTO u (x) VALUES (?)");
  bool executed = false;
  stmt->signal_executed().connect([&] { executed = true; });
  // NULL breaks the NOT NULL rule during the step, not at the bind, so the error names Result.next
  // as its place. The executed signal stays silent because the statement did not succeed.
  std::string message = expect_db_error(DatabaseError::LIMIT, [&] { stmt->bind_null(0).exec_insert(); });
  EXPECT_NE(message.find("(Result.next "), std::string::npos) << message;
  EXPECT_NE(message.find("(INSERT INTO u (x) VALUES (?))"), std::string::npos) << message;
  EXPECT_FALSE(executed);
}

TEST_F(ResultTest, StringBuffersBindWithAndWithoutCopy) {
  auto insert = cx->prepare("INSERT INTO t (s) VALUES (?)");
  // A growable buffer lends its memory; the statement holds it as long as it lives.
  auto lent = Memory::GrowableBuffer::create();
  const std::string text = "lent text";
  lent->append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  // Watches the buffer without owning it; after the move below, only the statement side can keep
  // it alive.
  std::weak_ptr<Memory::GrowableBuffer> watch = lent;
  insert->bind_string_buffer(0, std::move(lent)).exec_insert();
  EXPECT_FALSE(watch.expired());
  insert->reset(ResetScope::CLEAR_BINDINGS).bind_string_buffer(0, nullptr).exec_insert();
  // This is the smart pointer's reset, which drops the statement, unlike the reset with a scope in
  // the line above. The buffer goes with it.
  insert.reset();
  EXPECT_TRUE(watch.expired());

  auto result = cx->query("SELECT s FROM t ORDER BY id");
  EXPECT_EQ(result->string_buffer_at(0)->to_string(), text);
  ASSERT_TRUE(result->next());
  EXPECT_TRUE(result->is_null_at(0));
}

TEST_F(ResultTest, SlowStepsAreLoggedWhateverTheFlags) {
  const std::string sql =
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) SELECT COUNT(*) FROM "
      "c";
  // Drops what was logged earlier, so that the lines checked below come from this test's queries.
  Halcyra::Test::LogCapture::clear();
  cx->query(sql);
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("DB QUERY STEP"));

  // A threshold of zero makes any step count as slow. The setting is not tied to the connection,
  // so it is raised again right after the query, or later steps would be logged too.
  detail::set_slow_step_seconds(0.0);
  cx->query(sql);
  detail::set_slow_step_seconds(1.0);
  auto lines = Halcyra::Test::LogCapture::lines();
  int slow = 0;
  for (const auto& line : lines)
    if (line.message.find("DB QUERY STEP") != std::string::npos) {
      ++slow;
      EXPECT_NE(line.message.find(": \n\nDB QUERY STEP \"" + sql + "\"\nelapsed="), std::string::npos)
          << line.message;
      EXPECT_EQ(line.message.substr(line.message.size() - 2), "\n\n");
    }
  // The recursion goes through 20000 values inside SQLite, yet the count is a single row and takes
  // a single step, hence one line.
  EXPECT_EQ(slow, 1);
}

TEST_F(ResultTest, CancelledStepDoesNotStep) {
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  EXPECT_THROW(cx->query("SELECT 1", cancellable), Gio::Error);
  auto stmt = cx->prepare("SELECT 1");
  auto result = stmt->exec();
  EXPECT_THROW(result->next(cancellable), Gio::Error);
  // The cancelled next() throws before it steps, so the result still stands on its row; a step
  // would have reached the end and finished it.
  EXPECT_FALSE(result->get_finished());
}

}  // namespace
}  // namespace Mirel::Db
