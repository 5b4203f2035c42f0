// Opening the library file: creation, the backup restore of a damaged file, and what never triggers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "photos/db/database-table.h"
#include "photos/db/tests/sqlite-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// Carries the panic message out of init. A type of its own keeps the catch in
// panic_message_of_init from taking other runtime errors for a panic.
struct Panicked : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The connection, the panic handler and the busy time-out are static in DatabaseTable, so they
// outlive a test; TearDown closes the first and sets the other two again for the next test.
class DatabaseOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Halcyra::Test::make_temp_subdir("library");
    path = dir + "/photo.db";
    // Throwing leaves init at the point of the panic and gives control back to the test, where the
    // process would otherwise end.
    DatabaseTable::set_panic_handler([](const std::string& message) { throw Panicked(message); });
  }
  void TearDown() override {
    DatabaseTable::terminate();
    DatabaseTable::set_panic_handler(nullptr);
    DatabaseTable::busy_timeout_ms = 5000;
  }

  // Reads through DatabaseTable's own connection, so the texts tell which file init ended up with:
  // the original or its backup. If the prepare fails, that is recorded and the list is empty.
  std::vector<std::string> notes() {
    Halcyra::Sqlite::Statement statement;
    int result = 0;
    statement = Halcyra::Sqlite::Statement::prepare(DatabaseTable::connection(),
                                                    "SELECT text FROM Note ORDER BY id", result);
    EXPECT_EQ(result, SQLITE_OK) << sqlite3_errmsg(DatabaseTable::db());
    std::vector<std::string> texts;
    while (statement && statement.step() == SQLITE_ROW) texts.push_back(statement.column_text(0));
    return texts;
  }

  // When init succeeds, a failure is recorded and an empty string returned, so the caller's check
  // of the text fails as well.
  std::string panic_message_of_init() {
    try {
      DatabaseTable::init(path);
    } catch (const Panicked& panic) {
      return panic.what();
    }
    ADD_FAILURE() << "init did not panic";
    return "";
  }

  std::string dir, path;
};

// Lacks the header string that SQLite looks for at the start of a file, so it is refused as not a
// database.
const std::string GARBAGE = "This is a text file, not a library. " + std::string(4000, '#');

TEST_F(DatabaseOpen, MemoryDatabaseTouchesNoFile) {
  // If ":memory:" were taken for a file name, the file would appear in the working directory, so
  // that is moved to the folder checked below.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  DatabaseTable::init(":memory:");
  ASSERT_NE(DatabaseTable::db(), nullptr);
  EXPECT_EQ(sqlite3_db_filename(DatabaseTable::db(), "main"), std::string());
  EXPECT_FALSE(file_exists(dir + "/:memory:"));
  DatabaseTable::terminate();
  EXPECT_EQ(DatabaseTable::db(), nullptr);
}

TEST_F(DatabaseOpen, NewFileIsCreatedWithoutSyncedWrites) {
  DatabaseTable::init(path);
  EXPECT_TRUE(file_exists(path));
  Halcyra::Sqlite::Statement statement;
  int result = 0;
  // The synchronous setting belongs to a connection and is not stored in the file, so
  // OtherConnection could not show it. The value 0 is OFF: SQLite goes on without waiting for the
  // disk.
  statement = Halcyra::Sqlite::Statement::prepare(DatabaseTable::connection(), "PRAGMA synchronous", result);
  ASSERT_EQ(statement.step(), SQLITE_ROW);
  EXPECT_EQ(statement.column_int(0), 0);
}

// Opening a library is quiet: nothing of ours reaches the log when all goes well (GLib may talk).
TEST_F(DatabaseOpen, OpeningALibraryLogsNothing) {
  // Installed before the library is opened, so that lines logged during init are caught too.
  Halcyra::Test::LogCapture::install(true);
  make_library_file(path, {"current"});
  DatabaseTable::init(path);
  DatabaseTable::terminate();
  DatabaseTable::init(":memory:");
  for (const Halcyra::Test::LogLine& line : Halcyra::Test::LogCapture::lines())
    if (!line.domain.starts_with("GLib")) ADD_FAILURE() << line.domain << ": " << line.message;
}

TEST_F(DatabaseOpen, HealthyLibraryIsOpenedAsItIs) {
  make_library_file(path, {"current"});
  // The backup holds a different note, so a needless restore would show as "old".
  make_library_file(path + ".bak", {"old"});
  DatabaseTable::init(path);
  EXPECT_EQ(notes(), std::vector<std::string>{"current"});
  EXPECT_FALSE(file_exists(path + ".damaged"));
}

TEST_F(DatabaseOpen, NotADatabaseIsReplacedByItsBackupAndKeptAside) {
  write_file(path, GARBAGE);
  make_library_file(path + ".bak", {"from backup", "second"});
  // Taken before init, to show that the restore leaves the backup itself unchanged.
  const std::string backup = read_file(path + ".bak");

  DatabaseTable::init(path);
  EXPECT_EQ(notes(), (std::vector<std::string>{"from backup", "second"}));
  EXPECT_EQ(read_file(path + ".damaged"), GARBAGE);
  EXPECT_EQ(read_file(path + ".bak"), backup);
  EXPECT_FALSE(file_exists(path + ".restoring"));

  // A second damaged file never replaces the first one kept.
  DatabaseTable::terminate();
  // The added word makes the two damaged files differ, so the checks can tell which one sits under
  // which name. The second gets its number before the ".damaged" ending.
  write_file(path, GARBAGE + "again");
  DatabaseTable::init(path);
  EXPECT_EQ(notes(), (std::vector<std::string>{"from backup", "second"}));
  EXPECT_EQ(read_file(path + ".damaged"), GARBAGE);
  EXPECT_EQ(read_file(dir + "/photo.db_1.damaged"), GARBAGE + "again");
}

TEST_F(DatabaseOpen, CorruptSchemaIsReplacedByItsBackup) {
  make_library_file(path, {"will be corrupted"});
  std::string content = read_file(path);
  ASSERT_GT(content.size(), 200u);
  // Keep the 100-byte header, so SQLite sees a database whose first page is broken.
  for (size_t i = 100; i < content.size(); ++i) content[i] = static_cast<char>(0xA5 ^ i);
  // The page header of the first page starts at byte 100, whose new value is 0xC1 (0xA5 ^ 0x64),
  // not a page type SQLite knows.
  write_file(path, content);
  make_library_file(path + ".bak", {"from backup"});

  DatabaseTable::init(path);
  EXPECT_EQ(notes(), std::vector<std::string>{"from backup"});
  EXPECT_EQ(read_file(path + ".damaged"), content);
}

// SQLite takes a file of zero bytes for a valid new database and reports no error, so here the
// backup with content beside it is what tells a lost library from a new one.
TEST_F(DatabaseOpen, EmptyLibraryBesideABackupIsReplacedByItAndKeptAside) {
  write_file(path, "");
  make_library_file(path + ".bak", {"from backup"});
  const std::string backup = read_file(path + ".bak");
  DatabaseTable::init(path);
  EXPECT_EQ(notes(), std::vector<std::string>{"from backup"});
  ASSERT_TRUE(file_exists(path + ".damaged"));
  EXPECT_EQ(read_file(path + ".damaged"), "");
  EXPECT_EQ(read_file(path + ".bak"), backup);

  // Without a backup, or beside an empty one, an empty file is a new library.
  for (const char* backup_content : {static_cast<const char*>(nullptr), ""}) {
    DatabaseTable::terminate();
    dir = Halcyra::Test::make_temp_subdir(backup_content ? "empty-backup" : "no-backup");
    path = dir + "/photo.db";
    write_file(path, "");
    // The null pointer stands for no backup at all, the empty string for a backup file of zero
    // bytes.
    if (backup_content) write_file(path + ".bak", backup_content);
    DatabaseTable::init(path);
    EXPECT_FALSE(file_exists(path + ".damaged"));
    EXPECT_TRUE(OtherConnection(path).column("SELECT name FROM sqlite_master WHERE name='Note'").empty());
  }
}

TEST_F(DatabaseOpen, LockedLibraryIsNeverReplaced) {
  make_library_file(path, {"written since the backup"});
  make_library_file(path + ".bak", {"old"});
  const std::string before = read_file(path);
  {
    OtherConnection other(path);
    // An exclusive lock also keeps other connections from reading, so init fails on its first read
    // and not only on a write.
    other.exec("BEGIN EXCLUSIVE");
    // Busy after waiting for the lock, never damaged.
    DatabaseTable::busy_timeout_ms = 50;
    // Error code 5 in the message is SQLITE_BUSY. Taking it for damage would replace the newer
    // notes with the backup's "old".
    std::string message = panic_message_of_init();
    EXPECT_NE(message.find("Unable to read photo database " + path + ": error code 5"), std::string::npos)
        << message;
    other.exec("ROLLBACK");
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_FALSE(file_exists(path + ".damaged"));
  OtherConnection check(path);
  EXPECT_EQ(check.column("SELECT text FROM Note"), std::vector<std::string>{"written since the backup"});
}

TEST_F(DatabaseOpen, DamagedLibraryWithoutBackupIsReportedAndLeftInPlace) {
  write_file(path, GARBAGE);
  std::string message = panic_message_of_init();
  EXPECT_NE(message.find("is damaged and could not be restored"), std::string::npos) << message;
  EXPECT_EQ(read_file(path), GARBAGE);
  // With no backup to put in its place, the damaged file is not set aside either.
  EXPECT_FALSE(file_exists(path + ".damaged"));
}

TEST_F(DatabaseOpen, DamagedBackupIsReportedAndBothFilesSurvive) {
  write_file(path, GARBAGE);
  write_file(path + ".bak", "a broken backup" + GARBAGE);
  std::string message = panic_message_of_init();
  EXPECT_NE(message.find("is damaged and could not be restored"), std::string::npos) << message;
  // Unlike the case without a backup, the damaged content is found under ".damaged" here, although
  // the restore failed.
  EXPECT_EQ(read_file(path + ".damaged"), GARBAGE);
  EXPECT_EQ(read_file(path + ".bak"), "a broken backup" + GARBAGE);
}

TEST_F(DatabaseOpen, UnopenablePathPanics) {
  path = dir + "/missing/photo.db";
  // SQLite creates a missing file but not a missing folder, hence 14, SQLITE_CANTOPEN.
  EXPECT_EQ(panic_message_of_init(), "Unable to open/create photo database " + path + ": error code 14");
}

TEST_F(DatabaseOpen, WithoutAHandlerAPanicEndsTheProcess) {
  // In this style the child process runs the test again from its start, SetUp included, so the
  // handler has to be removed inside the test body.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DatabaseTable::set_panic_handler(nullptr);
  path = dir + "/missing/photo.db";
  EXPECT_EXIT(DatabaseTable::init(path), ::testing::ExitedWithCode(1),
              "Unable to open/create photo database");
}

}  // namespace
