/*
 * Checks how failures in the Db layer reach callers: which error code each SQLite result turns
 * into, how the message is put together, and how cancellation and enum values read as text. Some
 * cases call the throwing helpers directly with made-up result codes, while others provoke SQLite
 * for real with a missing table, a held lock, a duplicate key or a file that cannot grow. The
 * expected messages are compared whole, so a change to the wording or spacing of an error breaks
 * these tests.
 */
#include <giomm/error.h>
#include <giomm/init.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/database.h"
#include "mail/engine/db/db.h"
#include "mail/engine/db/result.h"
#include "mail/engine/db/statement.h"
#include "mail/engine/db/tests/db-test-support.h"

namespace Mirel::Db {
namespace {

using DbTest::expect_db_error;

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { Gio::init(); }
};

// Each code goes through throw_on_error without any Db object in the chain, so only the mapping is
// tested. SCOPED_TRACE puts the SQLite code into a failure, since the rows share the same line.
TEST_F(ErrorTest, SqliteCodesMapToDatabaseErrorCodes) {
  struct Case {
    int sqlite;
    DatabaseError expected;
  };
  // The last three rows pin the fallback to GENERAL for values the mapping doesn't know. An
  // extended code counts as unknown too: SQLITE_BUSY_SNAPSHOT has SQLITE_BUSY in its low byte, yet
  // it must not come out as BUSY, so the mapping doesn't mask codes down to the primary one.
  const Case cases[] = {
      {SQLITE_BUSY, DatabaseError::BUSY},
      {SQLITE_LOCKED, DatabaseError::BUSY},
      {SQLITE_CORRUPT, DatabaseError::CORRUPT},
      {SQLITE_FORMAT, DatabaseError::CORRUPT},
      {SQLITE_NOTADB, DatabaseError::CORRUPT},
      {SQLITE_PERM, DatabaseError::ACCESS},
      {SQLITE_READONLY, DatabaseError::ACCESS},
      {SQLITE_IOERR, DatabaseError::ACCESS},
      {SQLITE_CANTOPEN, DatabaseError::ACCESS},
      {SQLITE_NOLFS, DatabaseError::ACCESS},
      {SQLITE_AUTH, DatabaseError::ACCESS},
      {SQLITE_NOMEM, DatabaseError::NO_MEMORY},
      {SQLITE_ABORT, DatabaseError::ABORTED},
      {SQLITE_INTERRUPT, DatabaseError::INTERRUPTED},
      {SQLITE_FULL, DatabaseError::LIMIT},
      {SQLITE_EMPTY, DatabaseError::LIMIT},
      {SQLITE_TOOBIG, DatabaseError::LIMIT},
      {SQLITE_CONSTRAINT, DatabaseError::LIMIT},
      {SQLITE_RANGE, DatabaseError::LIMIT},
      {SQLITE_SCHEMA, DatabaseError::MISMATCH},
      {SQLITE_MISMATCH, DatabaseError::MISMATCH},
      {SQLITE_ERROR, DatabaseError::GENERAL},
      {SQLITE_INTERNAL, DatabaseError::GENERAL},
      {SQLITE_NOTFOUND, DatabaseError::GENERAL},
      {SQLITE_PROTOCOL, DatabaseError::GENERAL},
      {SQLITE_MISUSE, DatabaseError::GENERAL},
      {-1, DatabaseError::GENERAL},
      {27, DatabaseError::GENERAL},
      {SQLITE_BUSY_SNAPSHOT, DatabaseError::GENERAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sqlite);
    expect_db_error(c.expected, [&] { throw_on_error(nullptr, "Test", c.sqlite); });
  }
  // These three are not failures: the code comes back unchanged, so a caller can tell a row from
  // the end of the rows.
  for (int ok : {SQLITE_OK, SQLITE_ROW, SQLITE_DONE}) EXPECT_EQ(throw_on_error(nullptr, "Test", ok), ok);
}

TEST_F(ErrorTest, MessageNamesLocationSqliteTextAndSql) {
  auto db = Database::create(DbTest::temp_db_file());
  // The database object exists but is not open yet, so the path is the only thing it can add to a
  // message.
  const std::string path = DbTest::temp_db_path();
  // Only a database in the chain: no SQLite words; the SQL only when it was passed.
  EXPECT_EQ(expect_db_error(DatabaseError::ACCESS,
                            [&] { throw_on_error(db.get(), "Test.method", 14, "SELECT 1"); }),
            "(Test.method " + path + ") [err=14] (SELECT 1)");
  // An empty method name leaves no stray space before the path, and an empty SQL text leaves out
  // its parentheses altogether.
  EXPECT_EQ(expect_db_error(DatabaseError::ACCESS, [&] { throw_on_error(db.get(), "", 14, ""); }),
            "(" + path + ") [err=14]");

  db->open(DatabaseFlags::CREATE_FILE);
  // A statement in the chain names its own SQL, even when preparing it failed.
  EXPECT_EQ(expect_db_error(DatabaseError::GENERAL, [&] { db->prepare("SELECT * FROM missing"); }),
            "(Statement.ctor " + path + ") [err=1] - no such table: missing (SELECT * FROM missing)");
}

TEST_F(ErrorTest, LockConflictAtBeginReadsAsBusy) {
  auto db = Database::create(DbTest::temp_db_file());
  db->open(DatabaseFlags::CREATE_FILE);
  db->exec("CREATE TABLE t (x)");
  auto other = DbTest::raw_open(DbTest::temp_db_path());
  // The raw connection keeps its exclusive lock until other goes out of scope at the end of the
  // test, so BEGIN IMMEDIATE below cannot get the write lock and the transaction body is not
  // reached.
  DbTest::raw_exec(other.get(), "BEGIN EXCLUSIVE");
  std::string message = expect_db_error(DatabaseError::BUSY, [&] {
    db->exec_transaction(TransactionType::IMMEDIATE, [](Connection&, const Glib::RefPtr<Gio::Cancellable>&) {
      return TransactionOutcome::COMMIT;
    });
  });
  // The location and SQL are those of the BEGIN itself, not of anything inside the transaction.
  EXPECT_EQ(message, "(Connection.exec " + DbTest::temp_db_path() +
                         ") [err=5] - database is locked (BEGIN IMMEDIATE)");
}

// A file that cannot grow is a LIMIT error that says so in words, naming the store, apart from LIMIT's
// other causes.
TEST_F(ErrorTest, AFullFileIsTheLimitErrorOfAFullDisk) {
  auto db = Database::create(DbTest::temp_db_file());
  db->open(DatabaseFlags::CREATE_FILE);
  // UNIQUE lets a second insert of 1 fail with a constraint error, which is also a LIMIT error and
  // so the case that is_disk_full has to tell apart.
  db->exec("CREATE TABLE t (x UNIQUE)");
  db->exec("INSERT INTO t VALUES (1)");
  // Copied out of the handler so that the checks can run after it; staying empty means nothing was
  // thrown.
  std::optional<Glib::Error> duplicate;
  try {
    db->exec("INSERT INTO t VALUES (1)");
  } catch (const Glib::Error& e) {
    duplicate = e;
  }
  ASSERT_TRUE(duplicate && is_database_error(*duplicate, DatabaseError::LIMIT));
  EXPECT_FALSE(is_disk_full(*duplicate));
  // As a full disk does, the page limit keeps the file from growing.
  const auto pages = db->query("PRAGMA page_count")->int64_at(0);
  // With the cap at the current size, the first insert that needs another page fails with
  // SQLITE_FULL. The cap belongs to the connection and is not stored in the file, so the inserts
  // have to run on the same connection.
  db->exec("PRAGMA max_page_count = " + std::to_string(pages));
  std::optional<Glib::Error> full;
  try {
    db->exec_transaction(TransactionType::IMMEDIATE,
                         [](Connection& cx, const Glib::RefPtr<Gio::Cancellable>&) {
                           // 998 rows of over 512 bytes each come to about half a megabyte, far
                           // more than the free room in the existing pages. The random tail keeps
                           // the values distinct, so the UNIQUE constraint doesn't fail first.
                           for (int i = 2; i < 1000; ++i)
                             cx.exec("INSERT INTO t VALUES (" + std::to_string(i) + " || randomblob(512))");
                           return TransactionOutcome::COMMIT;
                         });
  } catch (const Glib::Error& e) {
    full = e;
  }
  ASSERT_TRUE(full);
  EXPECT_TRUE(is_database_error(*full, DatabaseError::LIMIT)) << full->what();
  EXPECT_TRUE(is_disk_full(*full)) << full->what();
  EXPECT_EQ(full->what().raw(), "The disk is full: the mail store " + DbTest::temp_db_path() + " cannot grow");
  // The wording alone is not enough: the same text under another code doesn't count as a full
  // disk.
  EXPECT_FALSE(is_disk_full(make_database_error(DatabaseError::ACCESS, full->what())));
}

TEST_F(ErrorTest, CheckCancelledNamesTheMethod) {
  auto cancellable = Gio::Cancellable::create();
  EXPECT_NO_THROW(check_cancelled("X.y", cancellable));
  // An empty pointer means the call cannot be cancelled, and it passes like a cancellable that has
  // not fired.
  EXPECT_NO_THROW(check_cancelled("X.y", {}));
  cancellable->cancel();
  // A method name goes in front of "cancelled"; an empty or null name falls back to the general
  // wording.
  for (auto [method, text] :
       {std::pair{"X.y", "X.y cancelled"}, {"", "Operation cancelled"}, {nullptr, "Operation cancelled"}}) {
    try {
      check_cancelled(method, cancellable);
      ADD_FAILURE() << "not raised";
    } catch (const Gio::Error& error) {
      EXPECT_EQ(error.code(), Gio::Error::CANCELLED);
      EXPECT_EQ(error.what(), text);
    }
  }
}

// Values cast from outside the enums pin the fallbacks. The SQL for an unknown transaction type is
// the weakest BEGIN, an unknown outcome rolls back rather than commits, and an unknown synchronous
// mode becomes full, while the to_string functions show the number instead.
TEST_F(ErrorTest, EnumTexts) {
  EXPECT_STREQ(transaction_type_sql(TransactionType::RO), "BEGIN DEFERRED");
  EXPECT_STREQ(transaction_type_sql(TransactionType::RW), "BEGIN IMMEDIATE");
  EXPECT_STREQ(transaction_type_sql(TransactionType::WO), "BEGIN EXCLUSIVE");
  EXPECT_STREQ(transaction_type_sql(static_cast<TransactionType>(7)), "BEGIN DEFERRED");
  EXPECT_EQ(transaction_type_to_string(TransactionType::WR), "EXCLUSIVE");
  EXPECT_EQ(transaction_type_to_string(static_cast<TransactionType>(7)), "(unknown: 7)");
  EXPECT_STREQ(transaction_outcome_sql(TransactionOutcome::DONE), "COMMIT TRANSACTION");
  EXPECT_STREQ(transaction_outcome_sql(static_cast<TransactionOutcome>(5)), "ROLLBACK TRANSACTION");
  EXPECT_EQ(transaction_outcome_to_string(TransactionOutcome::FAILURE), "rollback");
  EXPECT_EQ(transaction_outcome_to_string(static_cast<TransactionOutcome>(5)), "(unknown: 5)");
  EXPECT_STREQ(synchronous_mode_sql(static_cast<SynchronousMode>(9)), "full");
  // Parsing ignores case, and unknown text gives FULL.
  EXPECT_EQ(synchronous_mode_parse("OFF"), SynchronousMode::OFF);
  EXPECT_EQ(synchronous_mode_parse("Normal"), SynchronousMode::NORMAL);
  EXPECT_EQ(synchronous_mode_parse("whatever"), SynchronousMode::FULL);
  EXPECT_TRUE(threadsafe());
  EXPECT_EQ(sqlite_version_number(), SQLITE_VERSION_NUMBER);
}

}  // namespace
}  // namespace Mirel::Db
