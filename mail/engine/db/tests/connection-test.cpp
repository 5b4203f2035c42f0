#include <giomm/error.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "mail/engine/common/logging.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/db/tests/db-test-support.h"
#include "mail/engine/memory/string-buffer.h"
#include "tests/support/log-capture.h"

namespace Mirel::Db {
namespace {

using DbTest::expect_db_error;
using Cancellable = Glib::RefPtr<Gio::Cancellable>;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
    db = Database::create(DbTest::temp_db_file());
    db->open(DatabaseFlags::CREATE_FILE);
    cx = db->open_connection();
    // As an INTEGER PRIMARY KEY, id is SQLite's rowid under another name, so a row can be looked
    // up by the value its insert returned.
    cx->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
  }
  // Counts on the fixture's own connection, which would also see rows of a transaction left open
  // there. Tests that must rule this out check autocommit too.
  int count_rows() { return cx->query("SELECT COUNT(*) FROM t")->int_at(0); }

  std::shared_ptr<Database> db;
  // Declared after db, so it is destroyed before it.
  std::shared_ptr<Connection> cx;
};

TEST_F(ConnectionTest, PragmaReadsAndWrites) {
  cx->set_pragma_bool("foreign_keys", true);
  EXPECT_TRUE(cx->get_foreign_keys());
  cx->set_recursive_triggers(false);
  EXPECT_FALSE(cx->get_recursive_triggers());
  cx->set_user_version_number(17);
  EXPECT_EQ(cx->get_user_version_number(), 17);
  // A negative cache_size is a size in KiB instead of a page count, and SQLite reports it with its
  // sign, so this also shows that signed values survive the round trip.
  cx->set_pragma_int64("cache_size", -4000);
  EXPECT_EQ(cx->get_pragma_int64("cache_size"), -4000);
  cx->set_synchronous(SynchronousMode::NORMAL);
  EXPECT_EQ(cx->get_synchronous(), SynchronousMode::NORMAL);
  cx->set_pragma_string("journal_mode", "truncate");
  EXPECT_EQ(cx->get_pragma_string("journal_mode"), "truncate");
  EXPECT_GT(cx->get_page_size(), 0);
  EXPECT_GE(cx->get_total_page_count(), 1);
  // Nothing has been deleted or dropped, so the file has no free pages.
  EXPECT_EQ(cx->get_free_page_count(), 0);
}

TEST_F(ConnectionTest, PragmaBoolAnswers) {
  // Pragmas whose answers are "1", "off" and "2": only the last is not a boolean word.
  cx->set_foreign_keys(true);
  cx->set_pragma_string("journal_mode", "off");
  cx->set_synchronous(SynchronousMode::FULL);
  struct Case {
    const char* pragma;
    bool expected;
    bool logged;
  };
  for (const auto& c : {Case{"foreign_keys", true, false}, Case{"journal_mode", false, false},
                        Case{"synchronous", false, true}}) {
    SCOPED_TRACE(c.pragma);
    Halcyra::Test::LogCapture::clear();
    // An answer that is no boolean word reads as false and leaves a debug message; it does not
    // raise.
    EXPECT_EQ(cx->get_pragma_bool(c.pragma), c.expected);
    EXPECT_EQ(Halcyra::Test::LogCapture::contains("unknown PRAGMA boolean response \"2\"", G_LOG_LEVEL_DEBUG),
              c.logged);
  }
}

TEST_F(ConnectionTest, PragmaWithoutRowIsFinished) {
  // Writing a pragma answers no row.
  expect_db_error(DatabaseError::FINISHED, [&] { cx->get_pragma_int("user_version=3"); });
}

TEST_F(ConnectionTest, BusyTimeoutIsRemembered) {
  EXPECT_EQ(cx->get_busy_timeout_msec(), 0);
  cx->set_busy_timeout_msec(250);
  EXPECT_EQ(cx->get_busy_timeout_msec(), 250);
  // Setting the value already in force must be harmless.
  cx->set_busy_timeout_msec(250);
  EXPECT_EQ(cx->get_busy_timeout_msec(), 250);
}

TEST_F(ConnectionTest, NumbersCountUpAndNameTheFile) {
  auto a = db->open_connection();
  auto other = Database::create(DbTest::temp_db_file("other.db"));
  other->open(DatabaseFlags::CREATE_FILE);
  auto b = other->open_connection();
  auto c = db->open_connection();
  // The counter is shared between databases: b belongs to another file and still falls between a
  // and c. If a is 5, b is 6 and c is 7.
  EXPECT_EQ(b->get_number(), a->get_number() + 1);
  EXPECT_EQ(c->get_number(), b->get_number() + 1);
  EXPECT_EQ(c->to_string(), "[" + std::to_string(c->get_number()) + "] test.db");
}

TEST_F(ConnectionTest, ValuesTravelAsParameters) {
  // Spliced into the SQL text, this would close the literal and drop the table.
  const std::string hostile = "x'); DROP TABLE t; --";
  auto insert = cx->prepare("INSERT INTO t (v) VALUES (?)");
  // Parameter indexes start at 0 here, while SQLite's own bind calls count from 1.
  int64_t rowid = insert->bind_string(0, hostile).exec_insert();
  EXPECT_EQ(cx->get_last_insert_rowid(), rowid);
  auto select = cx->prepare("SELECT v FROM t WHERE id = ?");
  select->bind_int64(0, rowid);
  EXPECT_STREQ(select->exec()->string_at(0), hostile.c_str());
  EXPECT_EQ(count_rows(), 1);
}

// Statements are kept per text and come back clean: no old binding, no held buffer, no open read.
TEST_F(ConnectionTest, PreparedStatementsAreReusedCleanAndNeverShared) {
  const std::string insert_sql = "INSERT INTO t (v) VALUES (?)";
  auto buffer = Memory::StringBuffer::create("held");
  sqlite3_stmt* first_handle = nullptr;
  {
    auto insert = cx->prepare(insert_sql);
    first_handle = insert->get_handle();
    insert->bind_string_buffer(0, buffer).exec_insert();
    // The statement holds a reference to a bound buffer, which keeps its bytes alive for as long
    // as SQLite may read them.
    EXPECT_GT(buffer.use_count(), 1);
  }
  EXPECT_EQ(buffer.use_count(), 1);
  auto again = cx->prepare(insert_sql);
  // The same sqlite3_stmt came back, so the text was not compiled a second time.
  EXPECT_EQ(again->get_handle(), first_handle);
  again->exec_insert();  // the earlier binding is gone: NULL
  EXPECT_EQ(cx->query("SELECT COUNT(*) FROM t WHERE v IS NULL")->int_at(0), 1);

  // One still in use is never handed out twice.
  const std::string select_sql = "SELECT v FROM t ORDER BY id";
  // The temporary statement wrapper is gone after this line; the result keeps it in use, which is
  // why the next prepare must get another handle.
  auto outer = cx->prepare(select_sql)->exec();
  auto inner = cx->prepare(select_sql)->exec();
  EXPECT_NE(outer->get_statement()->get_handle(), inner->get_statement()->get_handle());
  EXPECT_STREQ(outer->string_at(0), "held");
  // Moves inner on to the NULL row. If both results stepped one handle, outer would move too and
  // lose "held".
  inner->next();
  EXPECT_TRUE(inner->is_null_at(0));
  EXPECT_STREQ(outer->string_at(0), "held");

  // A result let go of halfway holds no read lock: another connection may write at once.
  outer.reset();
  inner.reset();
  auto other = db->open_connection();
  // Without a timeout a leftover read lock fails the write at once instead of being waited out.
  other->set_busy_timeout_msec(0);
  EXPECT_NO_THROW(other->exec("BEGIN EXCLUSIVE; INSERT INTO t (v) VALUES ('other'); COMMIT"));

  // The statement keeps its connection for as long as it is used.
  again.reset();
  auto statement = cx->prepare("SELECT COUNT(*) FROM t");
  std::weak_ptr<Connection> weak = cx;
  // Drops the fixture's reference. The earlier results and statements were reset first, so that
  // the new statement is the one thing left holding the connection.
  cx.reset();
  EXPECT_FALSE(weak.expired());
  // Three rows: "held", the NULL one and "other".
  EXPECT_EQ(statement->exec()->int_at(0), 3);
  statement.reset();
  // A kept statement that owned its connection in turn would form a cycle, and the connection
  // would outlive its last user.
  EXPECT_TRUE(weak.expired());
}

// A kept statement is rewound and re-bound for each use: two uses with different values each get their
// own rows, and one whose step failed halfway leaves the text usable for the next.
TEST_F(ConnectionTest, ReusedStatementAnswersEachUseAndSurvivesAFailedStep) {
  cx->exec("INSERT INTO t (v) VALUES ('a'), ('bad'), ('c')");
  // json('{') fails on the row whose value is the first parameter, after the rows before it.
  const std::string sql = "SELECT v, CASE WHEN v = ? THEN json('{') ELSE 1 END FROM t WHERE v >= ? ORDER BY v";
  // Binds new values to the one text and collects the first column. exec() already stands on the
  // first row, so the loop reads before it calls next().
  auto values = [&](const char* failing, const char* from) {
    auto statement = cx->prepare(sql);
    statement->bind_string(0, failing).bind_string(1, from);
    std::vector<std::string> out;
    for (auto r = statement->exec(); !r->get_finished(); r->next()) out.push_back(r->nonnull_string_at(0));
    return out;
  };
  // "a" sorts before "b" and "bad" after it, so two of the three rows qualify.
  EXPECT_EQ(values("none", "b"), (std::vector<std::string>{"bad", "c"}));
  EXPECT_EQ(values("none", "a"), (std::vector<std::string>{"a", "bad", "c"}));
  EXPECT_THROW(values("bad", "a"), Glib::Error);
  EXPECT_EQ(values("none", "c"), (std::vector<std::string>{"c"}));
  // No value is >= 'd', so the CASE that would fail on "c" is evaluated for no row: an empty
  // result, not an error.
  EXPECT_EQ(values("c", "d"), (std::vector<std::string>{}));
}

TEST_F(ConnectionTest, TransactionOutcomes) {
  // The method writes before it returns, so a rollback has something to undo.
  auto insert_then = [](TransactionOutcome outcome) {
    return [outcome](Connection& c, const Cancellable&) {
      c.exec("INSERT INTO t (v) VALUES ('row')");
      return outcome;
    };
  };
  EXPECT_EQ(cx->exec_transaction(TransactionType::IMMEDIATE, insert_then(TransactionOutcome::COMMIT)),
            TransactionOutcome::COMMIT);
  EXPECT_EQ(count_rows(), 1);
  EXPECT_EQ(cx->exec_transaction(TransactionType::IMMEDIATE, insert_then(TransactionOutcome::ROLLBACK)),
            TransactionOutcome::ROLLBACK);
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(ConnectionTest, MethodErrorRollsBackAndComesOutUnchanged) {
  try {
    // The return type is spelled out because the body ends in a throw and would otherwise be
    // deduced as void.
    cx->exec_transaction(TransactionType::EXCLUSIVE,
                         [](Connection& c, const Cancellable&) -> TransactionOutcome {
                           c.exec("INSERT INTO t (v) VALUES ('row')");
                           throw Gio::Error(Gio::Error::NOT_FOUND, "the method's own");
                         });
    ADD_FAILURE() << "not raised";
  } catch (const Gio::Error& error) {
    EXPECT_EQ(error.what(), "the method's own");
  }
  EXPECT_EQ(count_rows(), 0);
  // Nonzero means that no transaction is open. The row count alone could not tell, since it runs
  // on the same connection.
  EXPECT_TRUE(sqlite3_get_autocommit(cx->get_handle()));
}

TEST_F(ConnectionTest, CancelledBeforeBeginRunsNothing) {
  auto cancellable = Gio::Cancellable::create();
  cancellable->cancel();
  bool ran = false;
  EXPECT_THROW(cx->exec_transaction(
                   TransactionType::DEFERRED,
                   [&](Connection&, const Cancellable&) {
                     ran = true;
                     return TransactionOutcome::COMMIT;
                   },
                   cancellable),
               Gio::Error);
  EXPECT_FALSE(ran);
}

TEST_F(ConnectionTest, FailedCommitIsAnErrorAndLeavesNoTransactionOpen) {
  // A reader in the middle of its rows holds a shared lock, which a commit cannot get past.
  cx->exec("INSERT INTO t (v) VALUES ('a'); INSERT INTO t (v) VALUES ('b')");
  auto reader = db->open_connection();
  auto rows = reader->query("SELECT v FROM t");
  // A finished result would hold no lock, and the commit below would succeed.
  ASSERT_FALSE(rows->get_finished());

  // The insert can take its write lock beside a reader; the commit needs the file to itself, so
  // BUSY comes there, and at once, as the timeout is 0.
  expect_db_error(DatabaseError::BUSY, [&] {
    cx->exec_transaction(TransactionType::DEFERRED, [](Connection& c, const Cancellable&) {
      c.exec("INSERT INTO t (v) VALUES ('lost')");
      return TransactionOutcome::COMMIT;
    });
  });
  // SQLite keeps a transaction open when its COMMIT answers BUSY, so it has to be rolled back
  // explicitly, or the next BEGIN would fail.
  EXPECT_TRUE(sqlite3_get_autocommit(cx->get_handle()));

  rows.reset();
  EXPECT_EQ(count_rows(), 2);
  // The connection goes on working.
  cx->exec_transaction(TransactionType::DEFERRED, [](Connection& c, const Cancellable&) {
    c.exec("INSERT INTO t (v) VALUES ('kept')");
    return TransactionOutcome::COMMIT;
  });
  EXPECT_EQ(count_rows(), 3);
}

// The statements that begin and end its transactions are kept by the connection and go with it: a
// statement left unfinalized would keep the file open after the connection is gone.
TEST_F(ConnectionTest, ClosesItsFileWithTheStatementsItKept) {
  // Counts the process's descriptors that link to exactly this path, so journal files stay out.
  // The error_code overload keeps an entry that cannot be read from throwing.
  auto open_handles = [path = db->get_path()] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path(), error) == path) ++count;
    }
    return count;
  };
  auto other = db->open_connection();
  // Covers the three ways to begin and both ways to end, so a statement of each kind has been used
  // before the close.
  for (auto [type, outcome] : {std::pair{TransactionType::IMMEDIATE, TransactionOutcome::COMMIT},
                               {TransactionType::DEFERRED, TransactionOutcome::ROLLBACK},
                               {TransactionType::EXCLUSIVE, TransactionOutcome::COMMIT}})
    other->exec_transaction(type, [outcome](Connection& c, const Cancellable&) {
      c.exec("INSERT INTO t (v) VALUES ('row')");
      return outcome;
    });
  EXPECT_EQ(count_rows(), 2);
  const int before = open_handles();
  other.reset();
  EXPECT_EQ(open_handles(), before - 1);
}

// SQLite ends a "--" comment at a line feed alone. Unless the lone CR is turned into one, "-- CR"
// swallows the last insert and the count is 2, not 3.
TEST_F(ConnectionTest, ExecFileReadsEveryLineEnding) {
  const std::string path = DbTest::temp_db_path("script.sql");
  DbTest::write_bytes(
      path,
      "-- LF\nINSERT INTO t (v) VALUES ('lf');\r\n-- CRLF\r\nINSERT INTO t (v) VALUES ('crlf');"
      "\r-- CR\rINSERT INTO t (v) VALUES ('cr')");
  cx->exec_file(Gio::File::create_for_path(path));
  EXPECT_EQ(count_rows(), 3);
  EXPECT_THROW(cx->exec_file(Gio::File::create_for_path(DbTest::temp_db_path("missing.sql"))), Glib::Error);
}

TEST_F(ConnectionTest, SqlTraceOnlyWithTheFlag) {
  Halcyra::Test::LogCapture::clear();
  cx->exec("SELECT 1");
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("exec:"));

  Logging::enable_flags(LoggingFlag::SQL);
  cx->exec("SELECT 2");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains(cx->to_string() + " exec:\n\tSELECT 2", G_LOG_LEVEL_DEBUG));
  // With a statement in the chain its SQL follows, cut to 100 characters.
  const std::string long_sql = "SELECT '" + std::string(120, 'x') + "'";
  // The text is 8 + 120 + 1 = 129 characters long, so the logged part ends inside the run of x's,
  // without the closing quote.
  cx->query(long_sql);
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains(cx->to_string() + " ROW\n\t<" + long_sql.substr(0, 100) + ">"));
  // The flag is static state; left on, it would have later tests traced as well.
  Logging::disable_flags(LoggingFlag::SQL);
}

}  // namespace
}  // namespace Mirel::Db
