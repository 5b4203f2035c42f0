// The table base on a real library file: by-id statements, schema checks, errors and nested transactions.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/printf.h"
#include "photos/db/database-table.h"
#include "photos/db/tests/sqlite-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// A table as the library's table classes build theirs.
class NoteTable : public DatabaseTable {
 public:
  // Creates the table on the first call after a reset, on the connection open at that moment, so
  // init has to come first. The CHECK on rating gives the tests a cheap way to make an update
  // fail: 9 is refused, -1 to 5 pass.
  static std::shared_ptr<NoteTable> get_instance() {
    std::shared_ptr<NoteTable>& instance = slot();
    if (!instance) {
      Halcyra::Sqlite::Statement create = prepare(
          "CREATE TABLE IF NOT EXISTS NoteTable (id INTEGER PRIMARY KEY, title TEXT, "
          "rating INTEGER CHECK (rating BETWEEN -1 AND 5), size INTEGER)");
      int result = create.step();
      if (result != SQLITE_DONE) fatal("NoteTable create", result);
      instance.reset(new NoteTable());
      // The by-id methods of the base class work on the table named here, and the name also shows
      // up in their error texts, as in "NoteTable.rating".
      instance->set_table_name("NoteTable");
    }
    return instance;
  }
  // As in a fresh process: the next get_instance creates the table in the database open then, also
  // when an earlier case of this process made the instance on another file.
  static void reset_for_tests() { slot().reset(); }

  // Rating and size start at 0, so the tests can tell an update that took effect. The returned id
  // is the connection's last insert.
  int64_t insert(const std::string& title) {
    Halcyra::Sqlite::Statement statement =
        prepare("INSERT INTO NoteTable (title, rating, size) VALUES (?, 0, 0)");
    statement.bind_text(1, title);
    EXPECT_EQ(statement.step(), SQLITE_DONE);
    return sqlite3_last_insert_rowid(db());
  }

 private:
  NoteTable() = default;
  // One static reached through a function, so that get_instance and reset_for_tests work on the
  // same pointer.
  static std::shared_ptr<NoteTable>& slot() {
    static std::shared_ptr<NoteTable> instance;
    return instance;
  }
};

class DatabaseTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = Halcyra::Test::make_temp_subdir("library") + "/photo.db";
    DatabaseTable::init(path);
    // Between init and get_instance on purpose: an instance left from an earlier test would be
    // returned as it is, and the new file would have no NoteTable.
    NoteTable::reset_for_tests();
    table = NoteTable::get_instance();
  }
  void TearDown() override { DatabaseTable::terminate(); }

  std::string path;
  std::shared_ptr<NoteTable> table;
};

// Compares the error code and the complete message, so a changed method name, column or SQLite
// text fails the test. An operation that raises nothing is recorded as a failure.
void expect_database_error(const std::function<void()>& operation, DatabaseError::Code code,
                           const std::string& message) {
  try {
    operation();
    ADD_FAILURE() << "no error raised";
  } catch (const Glib::Error& error) {
    EXPECT_TRUE(DatabaseError::domain().matches(error, code)) << error.code() << " " << error.what();
    EXPECT_EQ(error.what(), message);
  }
}

TEST_F(DatabaseTableTest, ByIdStatements) {
  int64_t first = table->insert("first");
  int64_t second = table->insert("second");
  EXPECT_TRUE(table->exists_by_id(first));
  EXPECT_FALSE(table->exists_by_id(second + 100));
  EXPECT_EQ(table->get_row_count(), 2);

  // Values are bound, never spliced into the SQL.
  const std::string hostile = "Bob's \"note\"; DROP TABLE NoteTable; --";
  EXPECT_TRUE(table->update_text_by_id(second, "title", hostile));
  EXPECT_TRUE(table->update_int_by_id(second, "rating", 5));
  // 2 to the power of 40 does not fit in 32 bits, so a value cut short on the way in or out would
  // show.
  EXPECT_TRUE(table->update_int64_by_id(second, "size", INT64_C(1) << 40));
  // An update of an id that is not there changes nothing and is no failure.
  EXPECT_TRUE(table->update_int_by_id(second + 100, "rating", 1));

  std::optional<Halcyra::Sqlite::Statement> row = table->select_by_id(second, "title, rating, size");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->column_text(0), hostile);
  EXPECT_EQ(row->column_int(1), 5);
  EXPECT_EQ(row->column_int64(2), INT64_C(1) << 40);
  EXPECT_FALSE(table->select_by_id(second + 100, "title"));

  // The variants ending in _2 return nothing and raise on failure, while the plain ones above
  // return a bool and end the program when SQLite refuses the update.
  table->update_text_by_id_2(first, "title", "");
  table->update_int_by_id_2(first, "rating", -1);
  table->update_int64_by_id_2(first, "size", -7);
  row = table->select_by_id(first, "title, rating, size");
  ASSERT_TRUE(row);
  // An empty text is stored as such and is not the same as NULL, which would read back as no
  // value.
  EXPECT_EQ(row->column_nullable_text(0), "");
  EXPECT_EQ(row->column_int(1), -1);
  EXPECT_EQ(row->column_int64(2), -7);
  // The row is let go before the deletes, so that no SELECT still stands on the row being removed.
  row.reset();

  table->delete_by_id(first);
  table->delete_by_id(first);  // already gone: no error
  EXPECT_FALSE(table->exists_by_id(first));
  EXPECT_EQ(table->get_row_count(), 1);

  // Changes are in the file for any other reader.
  OtherConnection other(path);
  EXPECT_EQ(other.column("SELECT title FROM NoteTable"), std::vector<std::string>{hostile});
}

// Each message is made of the method, the table and column, SQLite's result code and SQLite's
// text. Code 19 is a constraint failure, which is sorted under LIMIT.
TEST_F(DatabaseTableTest, FailedUpdatesAndDeletesRaise) {
  int64_t id = table->insert("note");
  expect_database_error([&] { table->update_int_by_id_2(id, "rating", 9); }, DatabaseError::LIMIT,
                        "(DatabaseTable.update_int_by_id_2 NoteTable.rating) [19] - CHECK constraint failed: "
                        "rating BETWEEN -1 AND 5");
  expect_database_error(
      [&] { table->update_int64_by_id_2(id, "rating", 9); }, DatabaseError::LIMIT,
      "(DatabaseTable.update_int64_by_id_2 NoteTable.rating) [19] - CHECK constraint failed: "
      "rating BETWEEN -1 AND 5");

  // A delete by id breaks no constraint of this table, so a trigger makes it fail. RAISE(ABORT)
  // also gives result 19, with the trigger's own words as the text.
  OtherConnection(path).exec(
      "CREATE TRIGGER keep BEFORE DELETE ON NoteTable BEGIN SELECT RAISE(ABORT, 'notes are kept'); END");
  expect_database_error([&] { table->delete_by_id(id); }, DatabaseError::LIMIT,
                        "(NoteTable.remove) [19] - notes are kept");
  EXPECT_TRUE(table->exists_by_id(id));
}

TEST_F(DatabaseTableTest, FailedPlainUpdateEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int64_t id = table->insert("note");
  // The pattern is matched against the child's standard error, and the brackets are escaped since
  // they would otherwise form a character class. The bad update runs in the child, so this process
  // lives on.
  EXPECT_DEATH(table->update_int_by_id(id, "rating", 9),
               "execute_update_by_id: \\[19\\] CHECK constraint failed");
}

TEST_F(DatabaseTableTest, SchemaChecksAndAdditions) {
  // Installed before the first schema change, as the checks below look for what those calls log.
  Halcyra::Test::LogCapture::install();
  EXPECT_TRUE(DatabaseTable::has_table("NoteTable"));
  EXPECT_FALSE(DatabaseTable::has_table("EventTable"));
  EXPECT_TRUE(DatabaseTable::has_column("NoteTable", "title"));
  EXPECT_FALSE(DatabaseTable::has_column("NoteTable", "Title"));  // names compare exactly
  EXPECT_FALSE(DatabaseTable::has_column("NoteTable", "comment"));

  // A table that is not there counts as success and is not created, so callers cannot take true as
  // proof that the column exists.
  EXPECT_TRUE(DatabaseTable::ensure_column("EventTable", "comment", "TEXT", "adding comment"));
  EXPECT_FALSE(DatabaseTable::has_table("EventTable"));

  EXPECT_TRUE(DatabaseTable::ensure_column("NoteTable", "comment", "TEXT", "adding comment to NoteTable"));
  EXPECT_TRUE(DatabaseTable::has_column("NoteTable", "comment"));
  // The column is there by now: ensure_column returns true, runs no change and leaves its message
  // out of the log.
  EXPECT_TRUE(DatabaseTable::ensure_column("NoteTable", "comment", "TEXT", "not logged"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("adding comment to NoteTable", G_LOG_LEVEL_MESSAGE));
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("not logged"));
  EXPECT_TRUE(DatabaseTable::add_column("NoteTable", "enhanced", "INTEGER DEFAULT 0"));
  // add_column does not look for the column first, so the second call reaches SQLite, fails with
  // "duplicate column name", returns false and logs a critical line.
  EXPECT_FALSE(DatabaseTable::add_column("NoteTable", "enhanced", "INTEGER DEFAULT 0"));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(
      "Unable to add column NoteTable enhanced INTEGER DEFAULT 0: (1) duplicate column name: enhanced",
      G_LOG_LEVEL_CRITICAL));

  // Both added columns are left out of the insert: enhanced takes its declared default of 0, while
  // comment has none and stays NULL.
  int64_t id = table->insert("after upgrade");
  std::optional<Halcyra::Sqlite::Statement> row = table->select_by_id(id, "enhanced, comment");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->column_int(0), 0);
  EXPECT_EQ(row->column_nullable_text(1), std::nullopt);
}

// OK, ROW and DONE are no errors and map to no code. Extended results are not reduced to their
// primary code: SQLITE_IOERR is 10 and gives STORAGE, but SQLITE_IOERR_READ is 266 (10 + 256) and
// falls to GENERAL.
TEST(DatabaseErrorCodes, SqliteResultsAreSorted) {
  struct Case {
    int result;
    std::optional<DatabaseError::Code> code;
  } cases[] = {
      {SQLITE_OK, {}},
      {SQLITE_ROW, {}},
      {SQLITE_DONE, {}},
      {SQLITE_ERROR, DatabaseError::GENERAL},
      {SQLITE_INTERNAL, DatabaseError::GENERAL},
      {SQLITE_NOTFOUND, DatabaseError::GENERAL},
      {SQLITE_PROTOCOL, DatabaseError::GENERAL},
      {SQLITE_MISUSE, DatabaseError::GENERAL},
      {27, DatabaseError::GENERAL},
      {SQLITE_IOERR_READ, DatabaseError::GENERAL},
      {SQLITE_CONSTRAINT_UNIQUE, DatabaseError::GENERAL},
      {SQLITE_PERM, DatabaseError::STORAGE},
      {SQLITE_BUSY, DatabaseError::STORAGE},
      {SQLITE_READONLY, DatabaseError::STORAGE},
      {SQLITE_IOERR, DatabaseError::STORAGE},
      {SQLITE_CORRUPT, DatabaseError::STORAGE},
      {SQLITE_CANTOPEN, DatabaseError::STORAGE},
      {SQLITE_NOLFS, DatabaseError::STORAGE},
      {SQLITE_AUTH, DatabaseError::STORAGE},
      {SQLITE_FORMAT, DatabaseError::STORAGE},
      {SQLITE_NOTADB, DatabaseError::STORAGE},
      {SQLITE_NOMEM, DatabaseError::OUT_OF_MEMORY},
      {SQLITE_ABORT, DatabaseError::INTERRUPTED},
      {SQLITE_LOCKED, DatabaseError::INTERRUPTED},
      {SQLITE_INTERRUPT, DatabaseError::INTERRUPTED},
      {SQLITE_FULL, DatabaseError::LIMIT},
      {SQLITE_EMPTY, DatabaseError::LIMIT},
      {SQLITE_TOOBIG, DatabaseError::LIMIT},
      {SQLITE_CONSTRAINT, DatabaseError::LIMIT},
      {SQLITE_RANGE, DatabaseError::LIMIT},
      {SQLITE_SCHEMA, DatabaseError::SCHEMA_MISMATCH},
      {SQLITE_MISMATCH, DatabaseError::SCHEMA_MISMATCH},
  };
  for (const Case& c : cases) EXPECT_EQ(DatabaseError::code_for(c.result), c.code) << c.result;
}

TEST_F(DatabaseTableTest, ThrowErrorFormatsTheMessage) {
  // Results that are no errors return quietly, so these three calls pass if nothing is thrown.
  DatabaseTable::throw_error("nothing", SQLITE_DONE);
  DatabaseTable::throw_error("nothing", SQLITE_ROW);
  DatabaseTable::throw_error("nothing", SQLITE_OK);
  int result = 0;
  // Preparing against a missing table fails on purpose and leaves its text as the connection's
  // last error.
  Halcyra::Sqlite::Statement failing =
      Halcyra::Sqlite::Statement::prepare(DatabaseTable::connection(), "SELECT * FROM Missing", result);
  ASSERT_EQ(result, SQLITE_ERROR);
  // The code comes from the argument and the text from the connection, which is why 19 stands
  // beside "no such table" here. A caller therefore has to call throw_error before another SQLite
  // call on the connection replaces the text.
  expect_database_error([] { DatabaseTable::throw_error("PhotoTable.add", SQLITE_CONSTRAINT); },
                        DatabaseError::LIMIT, "(PhotoTable.add) [19] - no such table: Missing");
}

// Records the transaction statements the connection runs.
std::vector<std::string> transaction_statements;
// For SQLITE_TRACE_STMT the third argument is the statement about to run. SQLite takes a plain
// function pointer that can capture nothing, so the texts go to a variable at namespace scope.
int record_statement(unsigned, void*, void* stmt, void*) {
  std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql.find("TRANSACTION") != std::string::npos) transaction_statements.push_back(sql);
  return 0;
}

// The calls are counted: depth 0 to 1 runs BEGIN, 1 to 2 and back to 1 run nothing, and 1 to 0
// runs COMMIT. Inner code can thus open its own transaction without ending the outer one.
TEST_F(DatabaseTableTest, NestedTransactionsRunOneBeginAndOneCommit) {
  sqlite3_trace_v2(DatabaseTable::db(), SQLITE_TRACE_STMT, record_statement, nullptr);
  OtherConnection other(path);

  DatabaseTable::begin_transaction();
  DatabaseTable::begin_transaction();
  EXPECT_EQ(DatabaseTable::in_transaction(), 2);
  table->insert("inside");
  DatabaseTable::commit_transaction();
  EXPECT_EQ(transaction_statements, std::vector<std::string>{"BEGIN TRANSACTION"});
  EXPECT_TRUE(other.column("SELECT title FROM NoteTable").empty());  // not committed yet

  DatabaseTable::commit_transaction();
  EXPECT_EQ(transaction_statements, (std::vector<std::string>{"BEGIN TRANSACTION", "COMMIT TRANSACTION"}));
  EXPECT_EQ(DatabaseTable::in_transaction(), 0);
  EXPECT_EQ(other.column("SELECT title FROM NoteTable"), std::vector<std::string>{"inside"});
}

TEST_F(DatabaseTableTest, CommitWaitsForAnotherProcessThatReads) {
  table->insert("before");
  OtherConnection reader(path);
  // A read transaction holds its shared lock until it ends; the commit needs the file to itself.
  reader.exec("BEGIN");
  // A plain BEGIN takes no lock yet; this SELECT takes the shared one that then stands in the way
  // of the commit.
  EXPECT_EQ(reader.column("SELECT title FROM NoteTable"), std::vector<std::string>{"before"});
  DatabaseTable::begin_transaction();
  table->insert("batch");
  // Has to be a second thread, because commit_transaction blocks this one while it waits. The
  // reader is not used here again until the join.
  std::thread done_reading([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.exec("COMMIT");
  });
  // Waits up to the busy time-out, far longer than the reader takes.
  EXPECT_NO_THROW(DatabaseTable::commit_transaction());
  done_reading.join();
  EXPECT_EQ(OtherConnection(path).column("SELECT title FROM NoteTable ORDER BY id"),
            (std::vector<std::string>{"before", "batch"}));
}

TEST_F(DatabaseTableTest, FailedCommitRollsBackTheOutermostTransaction) {
  // A deferred foreign key is checked at COMMIT, which then fails and leaves the transaction open.
  ASSERT_EQ(sqlite3_exec(DatabaseTable::db(),
                         "PRAGMA foreign_keys=ON; CREATE TABLE Parent (id INTEGER PRIMARY KEY);"
                         "CREATE TABLE Child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES Parent(id) "
                         "DEFERRABLE INITIALLY DEFERRED)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  DatabaseTable::begin_transaction();
  DatabaseTable::begin_transaction();
  table->insert("lost with the transaction");
  // There is no parent 42, but a deferred key lets the insert pass and leaves the violation for
  // COMMIT.
  ASSERT_EQ(
      sqlite3_exec(DatabaseTable::db(), "INSERT INTO Child (parent) VALUES (42)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  DatabaseTable::commit_transaction();
  expect_database_error([] { DatabaseTable::commit_transaction(); }, DatabaseError::LIMIT,
                        "(commit_transaction) [19] - FOREIGN KEY constraint failed");
  EXPECT_EQ(DatabaseTable::in_transaction(), 0);
  // Non-zero means that SQLite has no transaction open. Together with the depth of 0 it shows that
  // the counter and the connection agree again after the failure.
  EXPECT_NE(sqlite3_get_autocommit(DatabaseTable::db()), 0);
  EXPECT_EQ(table->get_row_count(), 0);

  // The next bulk change starts cleanly.
  DatabaseTable::begin_transaction();
  // Had the depth stayed above 0, no new BEGIN would run; had the transaction stayed open, BEGIN
  // itself would fail.
  table->insert("next");
  DatabaseTable::commit_transaction();
  EXPECT_EQ(OtherConnection(path).column("SELECT title FROM NoteTable"), std::vector<std::string>{"next"});
}

// The process is killed at each point of a nested bulk change; whoever opens the file next finds it
// intact, with exactly the transactions that committed. Enough rows are written for SQLite to spill
// pages into the file before the commit, so a kill leaves a journal that must be rolled back.
TEST(DatabaseCrash, KilledProcessLeavesOnlyCommittedTransactions) {
  const std::string path = Halcyra::Test::make_temp_subdir("crash") + "/photo.db";
  // 3000 rows of 1000 bytes make about 3 MB, more than the 2 MB or so of SQLite's default page
  // cache.
  const std::string filler(1000, 'f');
  enum KillPoint { AFTER_INNER_COMMIT, AFTER_OUTER_COMMIT, IN_SECOND_TRANSACTION };
  // The expected titles leave out the filler rows, so an empty list means that no row of the first
  // transaction survived.
  struct Case {
    KillPoint point;
    std::vector<std::string> committed;
  } cases[] = {
      {AFTER_INNER_COMMIT, {}},
      {AFTER_OUTER_COMMIT, {"first"}},
      {IN_SECOND_TRANSACTION, {"first"}},
  };
  // SIGKILL cannot be caught, so no destructor, rollback or close runs in the child. Writes it has
  // already handed to the system still reach the file, which is why committed rows are expected
  // even with synced writes off.
  for (const Case& c : cases) {
    // The cases share one path, so each has to start without the library of the one before.
    std::remove(path.c_str());
    // The child is forked from this process, which holds no connection of its own at that moment.
    EXPECT_EXIT(
        {
          DatabaseTable::init(path);
          NoteTable::reset_for_tests();
          std::shared_ptr<NoteTable> table = NoteTable::get_instance();
          DatabaseTable::begin_transaction();
          DatabaseTable::begin_transaction();
          table->insert("first");
          for (int i = 0; i < 3000; ++i) table->insert(filler);
          DatabaseTable::commit_transaction();
          if (c.point == AFTER_INNER_COMMIT) raise(SIGKILL);
          DatabaseTable::commit_transaction();
          if (c.point == AFTER_OUTER_COMMIT) raise(SIGKILL);
          DatabaseTable::begin_transaction();
          table->insert("second");
          for (int i = 0; i < 3000; ++i) table->insert(filler);
          raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // The journal stays between transactions, emptied: only one with content is rolled back.
    std::error_code missing;
    // Measured before another connection opens the file, since its first read would roll the
    // journal back. The error code form reports a missing journal through missing instead of
    // throwing.
    const auto journal = std::filesystem::file_size(path + "-journal", missing);
    // Two of the cases die inside a transaction and leave a journal with content; after the outer
    // commit there is nothing to undo.
    EXPECT_EQ(!missing && journal > 0, c.point != AFTER_OUTER_COMMIT) << c.point;
    OtherConnection after(path);
    EXPECT_EQ(after.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"}) << c.point;
    std::vector<std::string> titles;
    // Looked up first, because a SELECT on a table that is not there would fail instead of giving
    // an empty list.
    if (!after.column("SELECT name FROM sqlite_master WHERE name='NoteTable'").empty())
      titles = after.column("SELECT title FROM NoteTable WHERE title != '" + filler + "'");
    EXPECT_EQ(titles, c.committed) << c.point;
    if (!c.committed.empty()) {
      // 3001 is "first" and its 3000 filler rows. A higher count would mean that rows of the
      // second, uncommitted batch had stayed.
      EXPECT_EQ(after.column("SELECT COUNT(*) FROM NoteTable"), std::vector<std::string>{"3001"}) << c.point;
    }
  }
}

TEST_F(DatabaseTableTest, CommitWithoutBeginEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The depth is 0 after SetUp, so the check fails before a COMMIT is run. It ends the program and
  // raises no DatabaseError, since an unmatched commit is a mistake in the calling code.
  EXPECT_DEATH(DatabaseTable::commit_transaction(), "in_transaction > 0");
}

}  // namespace
