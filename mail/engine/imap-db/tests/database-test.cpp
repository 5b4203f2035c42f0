/*
 * Opens mail store databases in temporary folders and checks what each open leaves behind, in the
 * file, in the progress monitors and in the log. Most cases open through Database and then look at
 * the file through raw_open, apart from the object under test. The schema is judged twice:
 * expect_store_schema holds it against fixed lists, and cli_schema texts of an upgraded file and a
 * fresh one are compared with each other. Garbage collection is watched through a collector that a
 * factory must put in place before the open. The crash case starts this same program as a child,
 * whose environment names the upgrade step at which it kills itself.
 */
#include <giomm/init.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include "common/awaiters.h"
#include "mail/engine/db/connection.h"
#include "mail/engine/db/database-error.h"
#include "mail/engine/db/result.h"
#include "mail/engine/imap-db/database.h"
#include "mail/engine/imap-db/tests/store-db-test-support.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace Mirel::ImapDB {
namespace {

using namespace StoreTest;

// GoogleTest builds a new fixture for each test, so the monitors' counts start afresh every time.
// The two paths are plain strings; nothing exists on disk under them until a test opens or writes
// a file there.
class StoreDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any Gio object is made through the C++ wrappers; after the first call in
    // the process it does nothing more.
    Gio::init();
    Halcyra::Test::LogCapture::install(true);
  }
  // The account folder does not exist yet: the open makes it.
  std::string dir = Halcyra::Test::temp_dir() + "/account";
  // Reads dir in its initialiser, so it must stay declared after it: members are initialised in
  // declaration order.
  std::string path = dir + "/mirel.db";
  // Tests hand this to several databases in turn and its counts add up. Where exactly one upgrade
  // is expected per file, the test uses a local Monitors instead.
  Monitors monitors;
};

// Expected from the store's schema, as SQLite reports it back: tables with their columns in order
// (name, declared type, NOT NULL, default, key), named indexes, and foreign keys.
const std::vector<std::string> EXPECTED_COLUMNS{
    "ContactTable: id INTEGER PK, normalized_email TEXT NOT NULL, real_name TEXT, email TEXT NOT NULL, "
    "highest_importance INTEGER NOT NULL, flags TEXT",
    "DeleteAttachmentFileTable: id INTEGER PK, filename TEXT NOT NULL",
    "FolderTable: id INTEGER PK, name TEXT NOT NULL, parent_id INTEGER, last_seen_total INTEGER, "
    "uid_validity INTEGER, "
    "uid_next INTEGER, attributes TEXT, last_seen_status_total , unread_count INTEGER DEFAULT 0, highest_modseq "
    "INTEGER",
    "GarbageCollectionTable: id INTEGER PK, last_reap_time_t INTEGER DEFAULT NULL, last_vacuum_time_t "
    "INTEGER "
    "DEFAULT NULL, reaped_messages_since_last_vacuum INTEGER DEFAULT 0",
    "MessageAttachmentTable: id INTEGER PK, message_id INTEGER, filename TEXT, mime_type TEXT, filesize "
    "INTEGER, "
    "disposition INTEGER, content_id TEXT DEFAULT NULL, description TEXT DEFAULT NULL",
    "MessageLocationTable: id INTEGER PK, message_id INTEGER, folder_id INTEGER, ordering INTEGER, "
    "remove_marker "
    "INTEGER DEFAULT 0",
    "MessageSearchTable: body , attachment , subject , from_field , receivers , cc , bcc ",
    "MessageTable: id INTEGER PK, fields INTEGER, date_field TEXT, date_time_t INTEGER, from_field TEXT, "
    "sender TEXT, "
    "reply_to TEXT, to_field TEXT, cc TEXT, bcc TEXT, message_id TEXT, in_reply_to TEXT, reference_ids TEXT, "
    "subject TEXT, header TEXT, body TEXT, preview TEXT, flags TEXT, internaldate TEXT, rfc822_size INTEGER, "
    "internaldate_time_t INTEGER",
    "SmtpOutboxTable: id INTEGER PK, ordering INTEGER, message TEXT, sent INTEGER DEFAULT 0",
    "TokenizerTable: input , token , start , end , position ",
};
// Kept in the order std::sort gives, because the lines found are sorted before the comparison. The
// sqlite_autoindex entry is the index SQLite itself makes for a uniqueness constraint, here on
// email.
const std::vector<std::string> EXPECTED_INDEXES{
    "ContactTable: sqlite_autoindex_ContactTable_1 (email) unique",
    "FolderTable: FolderTableNameIndex (name)",
    "FolderTable: FolderTableParentIndex (parent_id)",
    "MessageAttachmentTable: MessageAttachmentTableMessageIDIndex (message_id)",
    "MessageLocationTable: MessageLocationTableFolderIDOrderingIndex (folder_id, ordering)",
    "MessageLocationTable: MessageLocationTableMessageIDIndex (message_id)",
    "MessageTable: MessageTableInReplyToIndex (in_reply_to)",
    "MessageTable: MessageTableInternalDateIndex (internaldate)",
    "MessageTable: MessageTableInternalDateTimeTIndex (internaldate_time_t)",
    "MessageTable: MessageTableMessageIDIndex (message_id)",
    "MessageTable: MessageTableRfc822SizeIndex (rfc822_size)",
    "SmtpOutboxTable: SmtpOutboxOrderingIndex (ordering)",
};
// The last word is the ON DELETE action. StoredRowsKeepTheirReferencesTidy shows both kinds at
// work: RESTRICT keeps a folder that still has a child, CASCADE takes locations and attachments
// away with their message.
const std::vector<std::string> EXPECTED_FOREIGN_KEYS{
    "FolderTable.parent_id -> FolderTable RESTRICT",
    "MessageAttachmentTable.message_id -> MessageTable CASCADE",
    "MessageLocationTable.folder_id -> FolderTable CASCADE",
    "MessageLocationTable.message_id -> MessageTable CASCADE",
};

// Renders the schema found in the file as lines in the format of the three lists above and
// compares them whole. A difference is reported with EXPECT, so the later checks still run and one
// failure can show several differences.
void expect_store_schema(const std::string& path) {
  auto db = raw_open(path, true);
  EXPECT_EQ(raw_int(db.get(), "PRAGMA user_version"), CURRENT_VERSION);
  std::vector<std::string> columns, indexes, keys;
  // SQLite's own tables and the shadow tables of the full-text index are left out. In LIKE an
  // underscore stands for any one character, so MessageSearchTable itself, with nothing after its
  // name, stays in. The ORDER BY matters: the column lines are compared unsorted, so
  // EXPECTED_COLUMNS must be in name order too.
  for (const std::string& table :
       raw_rows(db.get(),
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                "AND name NOT LIKE 'MessageSearchTable_%' ORDER BY name")) {
    std::string line = table + ":";
    // ifnull turns a missing default into '-'. Without it a column with no default could not be
    // told from one declared DEFAULT NULL, since raw_rows writes a null value as NULL too.
    for (const std::string& row :
         raw_rows(db.get(),
                  "SELECT name, type, \"notnull\", ifnull(dflt_value, '-'), pk FROM pragma_table_info('" +
                      table + "')")) {
      std::vector<std::string> f;
      std::stringstream in(row);
      // raw_rows joins the columns of a row with '|'. A column without a declared type leaves an
      // empty part: "body||0|-|0" becomes the line part "body " with its trailing space, which is
      // why EXPECTED_COLUMNS has a space before those commas.
      for (std::string part; std::getline(in, part, '|');) f.push_back(part);
      // Makes f[0] to f[4] valid to read even if a row splits into fewer parts; getline yields
      // nothing after a trailing separator.
      f.resize(5);
      // The line ends in ':' just before its first column, which picks a space over a comma. For
      // example "unread_count|INTEGER|0|0|0" adds ", unread_count INTEGER DEFAULT 0".
      line += (line.back() == ':' ? " " : ", ") + f[0] + " " + f[1] + (f[2] == "1" ? " NOT NULL" : "") +
              (f[3] != "-" ? " DEFAULT " + f[3] : "") + (f[4] == "1" ? " PK" : "");
    }
    columns.push_back(line);
    for (const std::string& index : raw_rows(
             db.get(), "SELECT name, \"unique\" FROM pragma_index_list('" + table + "') ORDER BY name")) {
      // A row looks like "FolderTableNameIndex|0": the name is what stands before the bar, and the
      // final digit tells below whether the index is unique.
      std::string name = index.substr(0, index.find('|'));
      std::string cols;
      // The order of columns is part of an index: (folder_id, ordering) serves other queries than
      // (ordering, folder_id), so seqno order is kept rather than sorted away.
      for (const std::string& col :
           raw_rows(db.get(), "SELECT name FROM pragma_index_info('" + name + "') ORDER BY seqno"))
        cols += (cols.empty() ? "" : ", ") + col;
      indexes.push_back(table + ": " + name + " (" + cols + ")" + (index.back() == '1' ? " unique" : ""));
    }
    // from and table are SQL keywords, hence the quotes around them. A row
    // "parent_id|FolderTable|RESTRICT" becomes "FolderTable.parent_id -> FolderTable RESTRICT".
    for (const std::string& key :
         raw_rows(db.get(),
                  "SELECT \"from\", \"table\", on_delete FROM pragma_foreign_key_list('" + table + "')")) {
      std::stringstream in(key);
      std::string from, to, action;
      std::getline(in, from, '|');
      std::getline(in, to, '|');
      std::getline(in, action, '|');
      keys.push_back(table + "." + from + " -> " + to + " " + action);
    }
  }
  std::sort(indexes.begin(), indexes.end());
  // The foreign key query has no ORDER BY, so the order its rows come in must not decide the
  // comparison.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(columns, EXPECTED_COLUMNS);
  EXPECT_EQ(indexes, EXPECTED_INDEXES);
  EXPECT_EQ(keys, EXPECTED_FOREIGN_KEYS);
  // The store is expected to keep its rows tidy through foreign keys alone, so a trigger or view
  // in the file is a failure.
  EXPECT_EQ(raw_int(db.get(), "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"), 0);
  // The arguments given to a virtual table's module do not show among its columns, only in the
  // stored CREATE text. at(0) throws if the name is not there, which fails the test instead of
  // reading past the end.
  auto sql_of = [&](const std::string& name) {
    return raw_rows(db.get(), "SELECT sql FROM sqlite_master WHERE name = '" + name + "'").at(0);
  };
  EXPECT_NE(sql_of("MessageSearchTable").find("fts4("), std::string::npos);
  EXPECT_NE(sql_of("MessageSearchTable").find("tokenize=unicode61 \"remove_diacritics=0\""),
            std::string::npos);
  EXPECT_NE(sql_of("MessageSearchTable").find("prefix=\"2,4,6,8,10\""), std::string::npos);
  // Stops at "stemmer=" because the stemmer's name depends on the user's language at the time the
  // table was made.
  EXPECT_NE(sql_of("TokenizerTable").find("fts3tokenize(unicodesn, \"stemmer="), std::string::npos);
  // The reap the open started may have recorded its time.
  EXPECT_EQ(raw_rows(db.get(),
                     "SELECT id, last_vacuum_time_t, reaped_messages_since_last_vacuum FROM "
                     "GarbageCollectionTable"),
            std::vector<std::string>{"0|NULL|0"});
  EXPECT_EQ(raw_int(db.get(), "PRAGMA page_size"), 4096);
  // SQLite answers with the single row "ok" when it finds nothing wrong; otherwise the rows
  // describe the problems and the comparison prints them.
  EXPECT_EQ(raw_rows(db.get(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// Making the schema in an empty file must not be shown to the user as an upgrade, so both upgrade
// counts stay at 0 while get_new_db tells that the file is new.
TEST_F(StoreDatabaseTest, NewAccountFolderGetsTheWholeSchemaWithoutUpgradeProgress) {
  auto db = make_database(dir, monitors);
  ASSERT_TRUE(db);
  // Asked before the open: the path follows from the account folder alone.
  EXPECT_EQ(db->get_db_file()->get_path(), path);
  open_database(db);
  // Runs what the open left queued on the main loop, so that a progress signal arriving late would
  // still be counted below.
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(db->get_new_db());
  expect_store_schema(path);
  EXPECT_EQ(monitors.upgrade_starts, 0);
  EXPECT_EQ(monitors.upgrade_finishes, 0);

  // A file at the newest version opens without running a step again.
  db->close();
  auto again = make_database(dir, monitors);
  // Forgets what the first open logged, so the check below speaks of the second open alone.
  Halcyra::Test::LogCapture::clear();
  open_database(again);
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Upgrading database to version"));
  EXPECT_EQ(monitors.upgrade_starts, 0);
}

// Files that older programs left at these versions come up to the same schema as a new file, the
// upgrade shown once however many versions it applies.
TEST_F(StoreDatabaseTest, OlderFilesUpgradeToTheSchemaOfANewOne) {
  std::string fresh = Halcyra::Test::temp_dir() + "/fresh";
  open_database(make_database(fresh, monitors));
  const std::string expected = cli_schema(fresh + "/mirel.db");
  // Guards the comparison itself: if cli_schema gave an empty text for each file, the equality in
  // the loop would hold without proving anything.
  EXPECT_NE(expected.find("CREATE TABLE GarbageCollectionTable"), std::string::npos);

  for (int version : {1, 3, 5, 10, 14}) {
    SCOPED_TRACE(version);
    std::string old = Halcyra::Test::temp_dir() + "/v" + std::to_string(version);
    make_file_at_version(old, version);
    // A fresh count for each file; the fixture's monitors were already handed to the open of the
    // fresh database.
    Monitors seen;
    auto db = make_database(old, seen);
    open_database(db);
    Halcyra::Test::drain_main_loop();
    EXPECT_FALSE(db->get_new_db());
    EXPECT_EQ(cli_schema(old + "/mirel.db"), expected);
    EXPECT_EQ(seen.upgrade_starts, 1);
    EXPECT_EQ(seen.upgrade_finishes, 1);
    db->close();
    // The comparison with the fresh file would miss a mistake that both share; the fixed lists
    // catch it. It also shows that the file is complete after the close.
    expect_store_schema(old + "/mirel.db");
  }
}

// Version 4 moves the IMAP properties into the folder and message rows.
TEST_F(StoreDatabaseTest, PropertiesOfVersionThreeMoveIntoTheRows) {
  // The file is made at version 3 and filled by hand, so opening it has to run the version 4 step
  // over real rows.
  make_file_at_version(dir, 3);
  {
    // The block ends the raw connection before the database opens the same file.
    auto raw = raw_open(path);
    // Folder 2 and message 10 have no row in the properties tables. They must survive the move
    // with NULL in the new columns, not vanish or take over the values of folder 1 and message 11.
    raw_exec(
        raw.get(),
        "INSERT INTO FolderTable (id, name) VALUES (1, 'INBOX'), (2, 'Sent');"
        "INSERT INTO ImapFolderPropertiesTable (folder_id, last_seen_total, uid_validity, uid_next, "
        "attributes) "
        "VALUES (1, 12, 1234, 99, '\\HasNoChildren');"
        "INSERT INTO MessageTable (id, fields) VALUES (10, 1), (11, 1);"
        // Held by a folder, so the reap after the open leaves them.
        "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (10, 1, 1), (11, 1, 2);"
        "INSERT INTO ImapMessagePropertiesTable (message_id, flags, internaldate, rfc822_size) "
        "VALUES (11, '\\Seen', '01-Jan-2020 10:00:00 +0000', 2048);");
  }
  open_database(make_database(dir, monitors));
  auto raw = raw_open(path);
  EXPECT_EQ(
      raw_rows(raw.get(),
               "SELECT id, last_seen_total, uid_validity, uid_next, attributes FROM FolderTable ORDER BY id"),
      (std::vector<std::string>{"1|12|1234|99|\\HasNoChildren", "2|NULL|NULL|NULL|NULL"}));
  EXPECT_EQ(raw_rows(raw.get(), "SELECT id, flags, internaldate, rfc822_size FROM MessageTable ORDER BY id"),
            (std::vector<std::string>{"10|NULL|NULL|NULL", "11|\\Seen|01-Jan-2020 10:00:00 +0000|2048"}));
  // Once their values are moved the old tables must be gone, along with anything else in the
  // schema whose name begins with Imap.
  EXPECT_EQ(raw_int(raw.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'Imap%'"), 0);
}

TEST_F(StoreDatabaseTest, FileOfANewerProgramIsRefusedAndLeftAsItWas) {
  open_database(make_database(dir, monitors));
  // The connection is a temporary that closes at the end of this statement, before the bytes are
  // read for the later comparison. 27 stands for a version this program has no step for.
  raw_exec(raw_open(path).get(), "PRAGMA user_version = 27");
  const std::string before = read_bytes(path);
  auto db = make_database(dir, monitors);
  try {
    open_database(db);
    // FAIL returns from the test at once, so an open that wrongly succeeds does not go on to the
    // checks after the handler.
    FAIL() << "opened";
  } catch (const Glib::Error& error) {
    EXPECT_EQ(error.domain(), database_error_quark());
    EXPECT_EQ(error.code(), static_cast<int>(DatabaseError::SCHEMA_VERSION));
    EXPECT_NE(std::string(error.what()).find("schema 27 unknown to current schema plan"), std::string::npos)
        << error.what();
  }
  // Closed and released before the file is compared, so anything the object might write on its way
  // out would be noticed as well.
  db->close();
  db.reset();
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// A file that is no database at all must be reported as CORRUPT and left byte for byte as it was,
// not replaced by a new store.
TEST_F(StoreDatabaseTest, RandomBytesAreDamaged) {
  std::filesystem::create_directories(dir);
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  write_bytes(path, noise);
  try {
    open_database(make_database(dir, monitors));
    FAIL() << "opened";
  } catch (const Glib::Error& error) {
    EXPECT_EQ(error.domain(), database_error_quark());
    EXPECT_EQ(error.code(), static_cast<int>(DatabaseError::CORRUPT)) << error.what();
  }
  EXPECT_EQ(read_bytes(path), noise);
}

// Another connection writing for a moment (as the last transaction of the opening before can, just
// after a close) makes the reopen's corruption check wait for it, not fail the open as busy.
TEST_F(StoreDatabaseTest, ReopenWaitsForAWriterInsteadOfFailingAsBusy) {
  {
    auto db = make_database(dir, monitors);
    open_database(db);
    db->close();
  }
  // BEGIN IMMEDIATE takes the write lock at once, although nothing is written. The lock is held
  // until the COMMIT below.
  auto writer = raw_open(path);
  raw_exec(writer.get(), "BEGIN IMMEDIATE");
  auto db = make_database(dir, monitors);
  // Empty while the open is still running, then "opened" or the error's text. It is shared with
  // the coroutine, so it outlives this function if an ASSERT returns early.
  auto state = std::make_shared<std::optional<std::string>>();
  // The database and the state go in as parameters, which a coroutine copies into its own frame.
  // Captures would live in the temporary lambda, which is gone after this statement while the
  // coroutine is still suspended.
  Halcyra::spawn([](std::shared_ptr<Database> db,
                    std::shared_ptr<std::optional<std::string>> state) -> Halcyra::Task<void> {
    try {
      co_await db->open_async(OPEN_FLAGS);
      *state = "opened";
    } catch (const Glib::Error& error) {
      *state = error.what();
    }
  }(db, state));
  // A busy failure would come at once; the open cannot end while the file is held.
  EXPECT_FALSE(Halcyra::Test::run_until([&] { return state->has_value(); }, 500));
  // Lets the lock go; the waiting open must now finish by itself, with no second attempt from the
  // caller.
  raw_exec(writer.get(), "COMMIT");
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return state->has_value(); }));
  EXPECT_EQ(**state, "opened");
  db->close();
}

// A step that makes a table fails the open with its error and leaves the file at the version before
// it; once the cause is gone, the next open makes the table and goes on.
TEST_F(StoreDatabaseTest, FailedTableStepFailsTheOpenAndRunsAgainNextTime) {
  // Version 11 makes the search table and version 23 the tokenizer table.
  for (auto [version, table] : {std::pair{11, "MessageSearchTable"}, std::pair{23, "TokenizerTable"}}) {
    SCOPED_TRACE(version);
    std::string old = Halcyra::Test::temp_dir() + "/step" + std::to_string(version);
    // One version short, so the step under test is the first that the open runs and the file has
    // no later progress to lose.
    make_file_at_version(old, version - 1);
    // Something already holds the name, so the step cannot create its table.
    raw_exec(raw_open(old + "/mirel.db").get(), std::string("CREATE TABLE ") + table + " (x)");
    // Without this the second pass could be satisfied by messages left from the first.
    Halcyra::Test::LogCapture::clear();
    auto db = make_database(old, monitors);
    try {
      open_database(db);
      FAIL() << "opened";
    } catch (const Glib::Error& error) {
      EXPECT_EQ(error.domain(), database_error_quark());
      EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
    }
    db->close();
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains(version == 11 ? "Error creating search table: "
                                                                  : "Error creating tokenizer table: "));
    auto raw = raw_open(old + "/mirel.db");
    // A failed step must not move the version on. With version 11 the file still says 10, which
    // makes the next open run step 11 again.
    EXPECT_EQ(raw_int(raw.get(), "PRAGMA user_version"), version - 1);
    raw_exec(raw.get(), std::string("DROP TABLE ") + table);
    // Gives up the raw connection before the store opens the file again.
    raw.reset();

    open_database(make_database(old, monitors));
    expect_store_schema(old + "/mirel.db");
  }
}

// Every connection of the file gets the same set-up: the master connection, and those of the
// transactions on the worker threads.
TEST_F(StoreDatabaseTest, EveryConnectionIsSetUp) {
  auto db = make_database(dir, monitors);
  open_database(db);
  // Run on the master connection first and then inside six transactions. The settings it reads
  // belong to a connection rather than the file, except for the journal mode, so one set-up cannot
  // stand in for the others.
  auto check = [](Db::Connection& cx) {
    EXPECT_EQ(cx.get_pragma_int("busy_timeout"), 60000);
    EXPECT_TRUE(cx.get_foreign_keys());
    EXPECT_TRUE(cx.get_recursive_triggers());
    EXPECT_EQ(cx.get_synchronous(), Db::SynchronousMode::NORMAL);
    EXPECT_EQ(cx.get_pragma_string("journal_mode"), "wal");
    // Turning 'Running' into 'run' takes both lower-casing and the English stemmer, so this proves
    // that the tokenizer is registered on this very connection and honours the table's stored
    // arguments.
    auto tokens = cx.query("SELECT token FROM TokenizerTable WHERE input = 'Running'");
    EXPECT_EQ(std::string(tokens->nonnull_string_at(0)), "run");
    // The temp schema belongs to this connection alone, so the probe leaves the store's own tables
    // untouched. With remove_diacritics=0 the accented letter must come back as it was.
    cx.exec("CREATE VIRTUAL TABLE temp.Probe USING fts3tokenize(unicodesn, \"remove_diacritics=0\")");
    EXPECT_EQ(std::string(
                  cx.query("SELECT token FROM temp.Probe WHERE input = 'Caf\xC3\xA9'")->nonnull_string_at(0)),
              "caf\xC3\xA9");
    // Frees the name, so the check can run more than once on the same connection.
    cx.exec("DROP TABLE temp.Probe");
    // No SQL text can register a tokenizer at an address of its choosing.
    EXPECT_THROW(cx.exec("SELECT fts3_tokenizer('forged', X'4141414141414141')"), Glib::Error);
  };
  check(*db->get_master_connection());
  std::vector<Halcyra::Task<Db::TransactionOutcome>> tasks;
  // Several transactions at a time, so that more than one connection can be in use when the check
  // runs.
  for (int i = 0; i < 6; ++i)
    tasks.push_back(db->exec_transaction_async(
        Db::TransactionType::RO, [&](Db::Connection& cx, const Glib::RefPtr<Gio::Cancellable>&) {
          check(cx);
          return Db::TransactionOutcome::DONE;
        }));
  // Waits for all six to end; their callbacks refer to check, a local of this test.
  Halcyra::Test::run_task(Halcyra::when_all(std::move(tasks)));
}

// A reader in the middle of its rows does not hold a writer's commit up.
TEST_F(StoreDatabaseTest, AReaderHoldsNoWriterUp) {
  auto db = make_database(dir, monitors);
  open_database(db);
  // The explicit BEGIN together with an unfinished query keeps a read snapshot open while the
  // writer commits.
  auto reader = db->open_connection();
  reader->exec("BEGIN");
  auto rows = reader->query("SELECT name FROM sqlite_master");
  // If the query had already run to its end there would be no reader in the middle of its rows,
  // and the test would prove nothing.
  ASSERT_FALSE(rows->get_finished());
  auto writer = db->open_connection();
  // With no wait allowed a conflict fails at once, instead of being hidden behind the long timeout
  // that connections are set up with.
  writer->set_busy_timeout_msec(0);
  EXPECT_NO_THROW(
      writer->exec("BEGIN IMMEDIATE; INSERT INTO ContactTable (normalized_email, email, "
                   "highest_importance) VALUES ('a@example.com', 'a@example.com', 0); COMMIT"));
  // The statement and then the transaction end, giving up the old snapshot; the count below is
  // taken from a new one, which includes the writer's row.
  rows.reset();
  reader->exec("COMMIT");
  EXPECT_EQ(reader->query("SELECT COUNT(*) FROM ContactTable")->int_at(0), 1);
}

TEST_F(StoreDatabaseTest, StoredRowsKeepTheirReferencesTidy) {
  auto db = make_database(dir, monitors);
  open_database(db);
  auto cx = db->get_master_connection();
  // Folder 2 lies inside folder 1. Message 10 is in folder 2 only, while message 11 is in both
  // folders, so its place in folder 1 can be seen to outlive folder 2.
  cx->exec(
      "INSERT INTO FolderTable (id, name) VALUES (1, 'Parent');"
      "INSERT INTO FolderTable (id, name, parent_id) VALUES (2, 'Child', 1);"
      "INSERT INTO MessageTable (id, fields) VALUES (10, 1), (11, 1);"
      "INSERT INTO MessageLocationTable (message_id, folder_id, ordering) VALUES (10, 2, 1), (11, 2, 2), "
      "(11, 1, 5);"
      "INSERT INTO MessageAttachmentTable (message_id, filename) VALUES (10, 'a.txt');"
      "INSERT INTO MessageSearchTable (docid, body) VALUES (10, 'hello');");
  cx->exec("DELETE FROM MessageTable WHERE id = 10");
  EXPECT_EQ(cx->query("SELECT COUNT(*) FROM MessageLocationTable WHERE message_id = 10")->int_at(0), 0);
  EXPECT_EQ(cx->query("SELECT COUNT(*) FROM MessageAttachmentTable")->int_at(0), 0);
  // The full-text row has no key; whoever deletes a message deletes it too.
  EXPECT_EQ(cx->query("SELECT COUNT(*) FROM MessageSearchTable")->int_at(0), 1);
  // Folder 1 still has folder 2 as its child, so RESTRICT must refuse the delete. ADD_FAILURE
  // records a wrong success without leaving the test.
  try {
    cx->exec("DELETE FROM FolderTable WHERE id = 1");
    ADD_FAILURE() << "a folder with children was deleted";
  } catch (const Glib::Error&) {
  }
  // Now without children, folder 2 can go and takes the place (11, 2) with it. Of the three
  // locations only (11, 1) is left.
  cx->exec("DELETE FROM FolderTable WHERE id = 2");
  EXPECT_EQ(cx->query("SELECT COUNT(*) FROM MessageLocationTable")->int_at(0), 1);
}

// names is in order of preference, and stemmer is the one expected for that list.
struct StemmerCase {
  std::vector<std::string> names;
  const char* stemmer;
};

// Names are tried from the front, and one without a stemmer is passed over: sv_SE is not known but
// sv is, and it wins over the fi after it. A list with no known name, or an empty one, falls back
// to english.
TEST(StoreStemmer, FirstKnownLanguageNameChoosesTheStemmer) {
  const std::vector<StemmerCase> cases{
      {{"pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt", "C"}, "portuguese"},
      {{"nb_NO.UTF-8", "nb_NO", "nb.UTF-8", "nb", "C"}, "english"},
      {{"de", "en", "C"}, "german"},
      {{"sv_SE", "sv", "fi", "C"}, "swedish"},
      {{"C"}, "english"},
      {{}, "english"},
      // Only whole names count; a code in another case is no code.
      {{"DE", "ru_RU", "ru", "C"}, "russian"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Database::find_appropriate_search_stemmer(c.names), c.stemmer)
        << ::testing::PrintToString(c.names);
}

// The user's language, as the environment gives it, is fixed into the tables at their creation.
TEST_F(StoreDatabaseTest, UserLanguageChoosesTheStemmerOfTheTokenizerTable) {
  // nb_NO has no stemmer of its own and ends at english. LANGUAGE may hold several languages
  // parted by colons, and in de:en the first one decides.
  for (auto [language, stemmer] :
       {std::pair{"pt_BR", "portuguese"}, std::pair{"nb_NO", "english"}, std::pair{"de:en", "german"}}) {
    SCOPED_TRACE(language);
    g_setenv("LANGUAGE", language, TRUE);
    EXPECT_EQ(Database::find_appropriate_search_stemmer(), stemmer);
    std::string folder = Halcyra::Test::temp_dir() + "/" + stemmer + language;
    // At version 22 the tokenizer table is not there yet, so this open makes it, under the
    // language just set.
    make_file_at_version(folder, 22);
    Halcyra::Test::LogCapture::clear();
    open_database(make_database(folder, monitors));
    auto raw = raw_open(folder + "/mirel.db");
    EXPECT_EQ(raw_rows(raw.get(), "SELECT sql FROM sqlite_master WHERE name = 'TokenizerTable'").at(0),
              std::string("CREATE VIRTUAL TABLE TokenizerTable USING fts3tokenize(unicodesn, \"stemmer=") +
                  stemmer + "\")");
    EXPECT_TRUE(Halcyra::Test::LogCapture::contains(std::string("Creating tokenizer table using ") + stemmer +
                                                    " stemmer"));
  }
}

// Garbage collection after the open, with a collector that records what the open asks of it.
class RecordingCollector : public Database::Collector {
 public:
  // What should_run_async will answer; a test sets it before the open.
  GCRecommendedOperation recommended = GCRecommendedOperation::NONE;
  bool fail_vacuum = false;
  // The calls in the order they began, plus "vacuumed" once the vacuum has run to its end.
  std::vector<std::string> calls;
  Glib::RefPtr<Gio::Cancellable> reap_cancellable;
  // Set only when the reap's long sleep is broken off by an exception, which is how a cancellation
  // shows.
  bool reap_ended = false;

  // Runs inside should_run_async before it first suspends, which lets a test act at a known moment
  // in the middle of the open.
  std::function<void()> during_should_run;
  Glib::RefPtr<Gio::Cancellable> should_run_cancellable;

  Halcyra::Task<GCRecommendedOperation> should_run_async(
      Glib::RefPtr<Gio::Cancellable> cancellable) override {
    calls.push_back("should_run");
    should_run_cancellable = cancellable;
    if (during_should_run) during_should_run();
    // Gives control back to the main loop once, so an open that did not wait for the answer would
    // be found out.
    co_await Halcyra::idle();
    co_return recommended;
  }
  Halcyra::Task<void> vacuum_async(Glib::RefPtr<Gio::Cancellable>) override {
    calls.push_back("vacuum");
    co_await Halcyra::idle();
    // Recorded after a suspension and before a possible failure, so its place in the list tells
    // whether the open waited for the vacuum before going on.
    calls.push_back("vacuumed");
    if (fail_vacuum) raise_database_error(DatabaseError::BUSY, "disk busy");
  }
  // Goes on until cancelled.
  Halcyra::Task<void> reap_async(Glib::RefPtr<Gio::Cancellable> cancellable) override {
    calls.push_back("reap");
    reap_cancellable = cancellable;
    try {
      // Ten minutes is far longer than the test runs, so in practice just a cancellation ends this
      // wait.
      co_await Halcyra::sleep_ms(600000, cancellable);
    } catch (...) {
      // Notes the end and passes the exception on, so whoever started the reap still sees it.
      reap_ended = true;
      throw;
    }
  }
};

// The vacuum is part of the open, which does not return until it is done; the reap is merely
// started by the open and goes on behind it until the database closes.
TEST_F(StoreDatabaseTest, VacuumRunsInsideTheOpenAndTheReapAfterItUntilTheClose) {
  auto db = make_database(dir, monitors);
  auto collector = std::make_shared<RecordingCollector>();
  collector->recommended = GCRecommendedOperation::VACUUM | GCRecommendedOperation::REAP;
  int priority = 0;
  // The factory returns the collector that the test holds too, so the test can read what was
  // recorded. It has to be set before the open, which asks for the collector.
  db->set_collector_factory([&](std::shared_ptr<Database>, int p) {
    priority = p;
    return collector;
  });
  Halcyra::Test::run_task(db->open_async(OPEN_FLAGS));
  EXPECT_EQ(priority, 300);
  // "vacuumed" standing before "reap" proves that the vacuum was waited for, not just begun.
  EXPECT_EQ(collector->calls, (std::vector<std::string>{"should_run", "vacuum", "vacuumed", "reap"}));
  EXPECT_EQ(monitors.vacuum_starts, 1);
  EXPECT_EQ(monitors.vacuum_finishes, 1);
  EXPECT_FALSE(collector->reap_ended);
  // The one task left running is the reap.
  EXPECT_EQ(Halcyra::spawned_task_count(), 1u);

  db->close();
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return collector->reap_ended; }));
  EXPECT_TRUE(collector->reap_cancellable->is_cancelled());
  ASSERT_TRUE(Halcyra::Test::run_until([] { return Halcyra::spawned_task_count() == 0; }));
  // A reap ended by the close is the normal course and must not be logged as a failed collection.
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Garbage collection of IMAP database"));
}

TEST_F(StoreDatabaseTest, FailedVacuumFailsTheOpenWithTheMonitorFinished) {
  auto db = make_database(dir, monitors);
  auto collector = std::make_shared<RecordingCollector>();
  // The reap is recommended too, so that its absence from the calls shows that a failed vacuum
  // stops what would follow.
  collector->recommended = GCRecommendedOperation::VACUUM | GCRecommendedOperation::REAP;
  collector->fail_vacuum = true;
  db->set_collector_factory([&](std::shared_ptr<Database>, int) { return collector; });
  try {
    open_database(db);
    FAIL() << "opened";
  } catch (const Glib::Error& error) {
    EXPECT_EQ(error.what(), "disk busy");
  }
  EXPECT_EQ(monitors.vacuum_starts, 1);
  // The finish must be counted although the vacuum failed; otherwise a progress display would stay
  // up for good.
  EXPECT_EQ(monitors.vacuum_finishes, 1);
  EXPECT_EQ(collector->calls.back(), "vacuumed");
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Vacuum of IMAP database " + path + " failed: disk busy",
                                                  G_LOG_LEVEL_MESSAGE));
}

// The caller's cancellation during collection reaches the collector's work, and later work gets a
// fresh cancellable; once the open is over the caller's cancellable is no longer linked.
TEST_F(StoreDatabaseTest, CancellingTheOpenCancelsCollection) {
  auto db = make_database(dir, monitors);
  auto collector = std::make_shared<RecordingCollector>();
  collector->recommended = GCRecommendedOperation::REAP;
  auto cancellable = Gio::Cancellable::create();
  // Cancels the caller's cancellable while the collector is being asked, after the upgrade part of
  // the open.
  collector->during_should_run = [&] { cancellable->cancel(); };
  db->set_collector_factory([&](std::shared_ptr<Database>, int) { return collector; });
  // The open is expected to end normally here, although its cancellable is cancelled on the way.
  Halcyra::Test::run_task(db->open_async(OPEN_FLAGS, cancellable));
  ASSERT_TRUE(collector->should_run_cancellable);
  EXPECT_TRUE(collector->should_run_cancellable->is_cancelled());
  ASSERT_TRUE(collector->reap_cancellable);
  // The reap outlives the open, so it must hold another cancellable than the one that the caller's
  // cancellation has just reached.
  EXPECT_NE(collector->reap_cancellable, collector->should_run_cancellable);
  EXPECT_FALSE(collector->reap_cancellable->is_cancelled());

  // Ends the running collection without closing the database.
  db->cancel_gc();
  EXPECT_TRUE(collector->reap_cancellable->is_cancelled());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return collector->reap_ended; }));
}

// A store killed inside any version's transaction, or right after a step committed, is found at
// the version before (or at that one) and opens to the full schema the next time. The open that is
// killed runs in a child process: this program again, in the case below.
class KilledDatabase : public Database {
 public:
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  static std::shared_ptr<KilledDatabase> create(const std::string& dir, int version, bool after_commit) {
    return std::shared_ptr<KilledDatabase>(new KilledDatabase(dir, version, after_commit));
  }
  // Lets the real step do its work first and dies before the transaction is committed, so all of
  // that version's changes are pending and must be lost. SIGKILL cannot be caught: no destructor
  // or rollback code runs.
  void upgrade_in_transaction(int version, Db::Connection& connection,
                              const Glib::RefPtr<Gio::Cancellable>& cancellable) override {
    Database::upgrade_in_transaction(version, connection, cancellable);
    if (version == version_ && !after_commit_) raise(SIGKILL);
  }
  // Dies before the base class does its own work for the version, so the step is committed while
  // whatever follows the commit is left undone.
  void post_upgrade(int version) override {
    if (version == version_ && after_commit_) raise(SIGKILL);
    Database::post_upgrade(version);
  }

 private:
  KilledDatabase(const std::string& dir, int version, bool after_commit)
      : Database(Gio::File::create_for_path(dir), Gio::File::create_for_path(dir),
                 SimpleProgressMonitor::create(ProgressType::DB_UPGRADE),
                 SimpleProgressMonitor::create(ProgressType::DB_VACUUM), "owner@example.com"),
        version_(version),
        after_commit_(after_commit) {}
  int version_;
  bool after_commit_;
};

// Skipped in an ordinary run. KilledInsideAnUpgradeOpensNextTime starts it in a child process with
// the variables set; the directory and the version must be given together, while for the commit
// variable its mere presence counts.
TEST(StoreCrash, KilledOpen) {
  const char* dir = g_getenv("STORE_CRASH_DIR");
  if (!dir) GTEST_SKIP() << "the killed half of StoreDatabaseTest.KilledInsideAnUpgradeOpensNextTime";
  Gio::init();
  auto db = KilledDatabase::create(dir, std::atoi(g_getenv("STORE_CRASH_VERSION")),
                                   g_getenv("STORE_CRASH_AFTER_COMMIT") != nullptr);
  open_database(db);
  // Reached only if the open ran through without passing the chosen version.
  FAIL() << "not killed";
}

// Cuts a schema text at each ";\n" and sorts the pieces, so that two schemas compare equal
// whatever order their statements stand in. "b;\na;\n" gives a and b; text after the last
// separator is not kept.
std::vector<std::string> statements(const std::string& schema) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = schema.find(";\n", start)) != std::string::npos; start = end + 2)
    out.push_back(schema.substr(start, end - start));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(StoreDatabaseTest, KilledInsideAnUpgradeOpensNextTime) {
  std::string fresh = Halcyra::Test::temp_dir() + "/fresh";
  open_database(make_database(fresh, monitors));
  const std::string expected = cli_schema(fresh + "/mirel.db");
  char self[4096];
  // readlink does not write an ending zero, so one byte is kept free for the one set below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  for (int version : {1, 4, 11, 14, 16, 23, 24, 25, 26}) {
    // Each version is tried both ways: killed with its transaction still open, and killed just
    // after its commit.
    for (bool after_commit : {false, true}) {
      SCOPED_TRACE(::testing::Message() << version << (after_commit ? " after commit" : " inside"));
      std::string killed =
          Halcyra::Test::temp_dir() + "/killed" + std::to_string(version) + (after_commit ? "c" : "");
      // The child gets its orders through env, which leaves this process's own environment
      // unchanged.
      std::vector<std::string> argv{"env", "STORE_CRASH_DIR=" + killed,
                                    "STORE_CRASH_VERSION=" + std::to_string(version)};
      if (after_commit) argv.push_back("STORE_CRASH_AFTER_COMMIT=1");
      argv.insert(argv.end(), {self, "--gtest_filter=StoreCrash.KilledOpen"});
      auto result = Halcyra::Test::run_command(argv);
      // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 =
      // 137. Any other status means the child was not killed where it should have been, and the
      // checks below would say nothing.
      ASSERT_EQ(result.exit_status, 128 + SIGKILL) << result.out << result.err;
      // Looked at before the store is opened again. For version 14 the file must say 13 when
      // killed inside the transaction and 14 when killed after the commit.
      EXPECT_EQ(raw_int(raw_open(killed + "/mirel.db").get(), "PRAGMA user_version"),
                after_commit ? version : version - 1);
      open_database(make_database(killed, monitors));
      // Killed before the vacuum of version 14, the file keeps its statements in the order they
      // were made; the order is no part of the schema.
      EXPECT_EQ(statements(cli_schema(killed + "/mirel.db")), statements(expected));
      expect_store_schema(killed + "/mirel.db");
    }
  }
}

}  // namespace
}  // namespace Mirel::ImapDB
