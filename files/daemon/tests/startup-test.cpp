// Start-up of the real daemon: its database folder and file, old tables, broken files, a second
// daemon, and the bus starting it on demand.
#include <giomm/file.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "daemon-process.h"
#include "tests/support/test-env.h"

namespace Vindle::Test {
namespace {

using Strings = std::vector<std::string>;

// The daemon opens and upgrades its database while starting, so each case arranges the folder and
// file before it constructs a DaemonProcess.
class FilesDaemonStartup : public ::testing::Test {
 protected:
  void SetUp() override { Gio::init(); }

  static std::string folder() { return Glib::path_get_dirname(database_path()); }
  static void make_folder() { g_mkdir_with_parents(folder().c_str(), 0700); }
  // Writes a database with the sqlite3 tool before any daemon runs.
  static void prepare_database(const std::string& sql) {
    make_folder();
    // The statements run as given, so a plain CREATE TABLE needs a database that has no such table
    // yet.
    const auto result = run_command({"sqlite3", "-batch", database_path(), sql});
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_EQ(result.status, 0) << result.err;
  }
};

TEST_F(FilesDaemonStartup, CreatesTheFolderAndTheTableAndSaysWhere) {
  DaemonProcess daemon;
  ASSERT_TRUE(daemon.wait_for_name()) << daemon.errors();
  // Compared whole, including the space before the newline, so any further output fails the case.
  EXPECT_EQ(daemon.output(), "Database path: " + database_path() + " \n");
  // sqlite_master keeps the text of the statement, so spacing and column order count here, not
  // just the columns.
  EXPECT_EQ(sqlite("SELECT sql FROM sqlite_master WHERE name = 'tags'"),
            "CREATE TABLE tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER DEFAULT 0, "
            "tags TEXT NULL, content_type TEXT, modified_time INTEGER DEFAULT 0, dir TEXT )\n");
  // A new table needs no upgrade.
  EXPECT_EQ(daemon.errors().find("upgrade_database"), std::string::npos) << daemon.errors();
}

// `added` must name exactly those of the three later columns that `create` lacks, since the test
// checks the log both ways.
struct OldTable {
  const char* name;
  const char* create;
  Strings added;
};

// Found by GoogleTest through the argument's namespace; a failure then shows the table's name
// instead of raw bytes.
void PrintTo(const OldTable& table, std::ostream* out) { *out << table.name; }

class FilesDaemonUpgrade : public FilesDaemonStartup, public ::testing::WithParamInterface<OldTable> {};

TEST_P(FilesDaemonUpgrade, AddsTheMissingColumnsAndKeepsTheRows) {
  const auto& old = GetParam();
  // Only columns that all the old tables have are filled, so one INSERT serves every parameter.
  prepare_database(std::string(old.create) +
                   "; INSERT INTO tags (uri, color, tags) VALUES ('file:///old/a', 3, 'work'), "
                   "('file:///old/b', 0, NULL);");
  DaemonProcess daemon;
  ASSERT_TRUE(daemon.wait_for_name()) << daemon.errors();

  // Read as soon as the name is owned, so the upgrade must have finished and logged by then.
  const std::string log = daemon.errors();
  for (const char* column : {"content_type", "modified_time", "dir"}) {
    const std::string line = std::string("upgrade_database: adding ") + column + " column to tags";
    // A column that was already there must not be logged: for no_dir only the dir line may appear.
    const bool expected = std::find(old.added.begin(), old.added.end(), column) != old.added.end();
    EXPECT_EQ(log.find(line) != std::string::npos, expected) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("UPGRADE_ERROR"), std::string::npos) << log;
  // ifnull is needed because joining NULL to text gives NULL, which group_concat leaves out: a
  // column without a default would vanish instead of showing as "content_type:TEXT:".
  EXPECT_EQ(sqlite("SELECT group_concat(name || ':' || type || ':' || ifnull(dflt_value, ''), ' ') FROM "
                   "pragma_table_info('tags') WHERE name IN ('content_type', 'modified_time', 'dir')"),
            "content_type:TEXT: modified_time:INTEGER:0 dir:TEXT:\n");
  // quote() tells a NULL from text, so the second row shows that its missing tags did not become
  // an empty string. Both old rows read the new column's default, 0.
  EXPECT_EQ(sqlite("SELECT uri, color, quote(tags), modified_time FROM tags ORDER BY uri"),
            "file:///old/a|3|'work'|0\nfile:///old/b|0|NULL|0\n");
  // The order is time, type, color: 0 is the added column's default, the empty text stands for a
  // NULL type, and 3 is the old color.
  EXPECT_EQ(uri_infos("file:///old/a"), (Strings{"0", "", "3"}));
  // The uri is already in the table and is UNIQUE, so this has to change the old row. The folder
  // comes from the call's second argument, not from the location.
  ASSERT_TRUE(call_bool(
      "RecordUris",
      record_arguments({location_as_array({"file:///old/a", "text/plain", "7", "1"})}, "file:///old")));
  EXPECT_EQ(sqlite("SELECT content_type, modified_time, dir FROM tags WHERE uri = 'file:///old/a'"),
            "text/plain|7|file:///old\n");
}

// The tables lack three, one and two columns. Each name becomes part of a test name, so it may
// hold only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    OldTables, FilesDaemonUpgrade,
    ::testing::Values(
        OldTable{
            "none_of_three",
            "CREATE TABLE tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER DEFAULT 0, "
            "tags TEXT NULL)",
            {"content_type", "modified_time", "dir"}},
        OldTable{
            "no_dir",
            "CREATE TABLE tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER DEFAULT 0, "
            "tags TEXT NULL, content_type TEXT, modified_time INTEGER DEFAULT 0)",
            {"dir"}},
        OldTable{
            "no_time_nor_dir",
            "CREATE TABLE tags (id INTEGER PRIMARY KEY, uri TEXT UNIQUE NOT NULL, color INTEGER DEFAULT 0, "
            "tags TEXT NULL, content_type TEXT)",
            {"modified_time", "dir"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesDaemonStartup, AColumnThatCannotBeAddedIsLoggedAndServingGoesOn) {
  // A view named like the table passes the table statement and refuses new columns.
  prepare_database("CREATE TABLE t0 (uri TEXT); CREATE VIEW tags AS SELECT uri, 0 AS color FROM t0;");
  DaemonProcess daemon;
  ASSERT_TRUE(daemon.wait_for_name()) << daemon.errors();
  const std::string log = daemon.errors();
  // The match stops after the error code, which leaves SQLite's own wording out of the test.
  EXPECT_NE(log.find("Unable to add column tags content_type TEXT: (1) "), std::string::npos) << log;
  EXPECT_NE(log.find("Unable to add column tags modified_time INTEGER DEFAULT 0: (1) "), std::string::npos)
      << log;
  EXPECT_NE(log.find("Unable to add column tags dir TEXT: (1) "), std::string::npos) << log;
  EXPECT_NE(log.find("UPGRADE_ERROR"), std::string::npos) << log;

  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
  // A view without an INSTEAD OF trigger cannot be written, so the call answers false while the
  // daemon keeps running.
  EXPECT_FALSE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///v", "text/plain", "1", "1"})}, "file:///")));
  EXPECT_NE(daemon.errors().find("[record_uri: SQL error]  1, "), std::string::npos) << daemon.errors();
  // A failed lookup gives the same empty list as an unknown file; only the log line checked next
  // tells them apart.
  EXPECT_EQ(uri_infos("file:///v"), Strings{});
  EXPECT_NE(daemon.errors().find("[get_uri_infos]: Error: 1, "), std::string::npos) << daemon.errors();
}

TEST_F(FilesDaemonStartup, AFileThatIsNotADatabaseEndsTheDaemonAndIsLeftAlone) {
  make_folder();
  // The file must have content, because SQLite takes an empty one for a new database.
  const std::string garbage(8192, 'x');
  Glib::file_set_contents(database_path(), garbage);
  DaemonProcess daemon;
  EXPECT_EQ(daemon.wait_for_exit(), std::optional<int>(1)) << daemon.errors();
  // SQLite reads the file's header only when a statement needs it, so the error comes from
  // creating the table and not from opening.
  EXPECT_NE(daemon.errors().find("create tags table: [26] file is not a database"), std::string::npos)
      << daemon.errors();
  EXPECT_EQ(Glib::file_get_contents(database_path()), garbage);
}

TEST_F(FilesDaemonStartup, ADatabaseThatCannotBeOpenedFailsEveryCall) {
  // A folder where the file should be.
  g_mkdir_with_parents(database_path().c_str(), 0700);
  DaemonProcess daemon;
  // Unlike a file that is not a database, one that cannot be opened does not end the daemon: it
  // still takes its name and answers.
  ASSERT_TRUE(daemon.wait_for_name()) << daemon.errors();
  EXPECT_NE(daemon.errors().find("Can't open database: 14, unable to open database file\n"),
            std::string::npos)
      << daemon.errors();

  // This call answers true even though the file still cannot be opened; the failure shows in the
  // calls that follow.
  EXPECT_TRUE(call_bool("openVindleDB", no_arguments()));
  EXPECT_FALSE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///a", "text/plain", "1", "1"})}, "file:///")));
  EXPECT_EQ(uri_infos("file:///a"), Strings{});
  EXPECT_FALSE(call_bool("deleteEntry", string_argument("file:///a")));
  EXPECT_FALSE(call_bool("showTable", string_argument("tags")));
  EXPECT_FALSE(call_bool("clearDB", no_arguments()));
  // Read after the last call, so one text holds the error line of each failed method.
  const std::string log = daemon.errors();
  for (const char* line : {"[record_uri: SQL error]  14, unable to open database file\n",
                           "[get_uri_infos]: Error: 14, unable to open database file\n",
                           "[deleteEntry: SQL error]  14, unable to open database file\n",
                           "[showTable: SQL error]: 14, unable to open database file\n",
                           "[clearDB: SQL error]  14, unable to open database file\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(FilesDaemonStartup, AFolderThatCannotBeMadeIsReported) {
  // A file where the folder should be.
  g_mkdir_with_parents(Glib::path_get_dirname(folder()).c_str(), 0700);
  Glib::file_set_contents(folder(), "not a folder");
  DaemonProcess daemon;
  ASSERT_TRUE(daemon.wait_for_name()) << daemon.errors();
  const std::string log = daemon.errors();
  // rfind from position 0 matches only at the start, so the folder's error must be the very first
  // thing logged, ahead of the one from opening.
  EXPECT_EQ(log.rfind("Unable to create data directory " + folder() + ": ", 0), 0u) << log;
  EXPECT_NE(log.find("Can't open database: "), std::string::npos) << log;
  EXPECT_EQ(Glib::file_get_contents(folder()), "not a folder");
}

TEST_F(FilesDaemonStartup, ASecondDaemonCannotTakeTheNameAndExitsWith255) {
  DaemonProcess first("first");
  ASSERT_TRUE(first.wait_for_name()) << first.errors();
  ASSERT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///1", "text/plain", "1", "1"})}, "file:///")));
  DaemonProcess second("second");
  // Waits for the exit and not for the name, which the first daemon already owns. Status 255 sets
  // this end apart from the 1 of an unusable database.
  EXPECT_EQ(second.wait_for_exit(), std::optional<int>(255)) << second.errors();
  EXPECT_NE(second.errors().find("Could not aquire name."), std::string::npos) << second.errors();
  // The first one goes on serving the same rows.
  EXPECT_EQ(uri_infos("file:///1"), (Strings{"1", "text/plain", "1"}));
}

TEST_F(FilesDaemonStartup, TheBusStartsTheDaemonFromItsServiceFile) {
  // The session bus reads service files from $XDG_DATA_HOME/dbus-1/services.
  if (!Halcyra::Test::in_process_environment())
    GTEST_SKIP()
        << "needs the session bus started with this case's XDG folders; ctest (run-test) gives it one";
  const std::string services = Glib::build_filename(Glib::get_user_data_dir(), "dbus-1", "services");
  g_mkdir_with_parents(services.c_str(), 0700);
  // The bus finds the program by the Name entry, which must equal the name that the calls are sent
  // to.
  const std::string service = Glib::file_get_contents(HALCYRA_FILES_DAEMON_SERVICE);
  EXPECT_NE(service.find("Name=org.halcyra.files.db\n"), std::string::npos) << service;
  Glib::file_set_contents(Glib::build_filename(services, "org.halcyra.files.db.service"), service);
  // The bus may have read its service folders before the file was there, so it is told to read
  // them again.
  bus()->call_sync("/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig", no_arguments(),
                   "org.freedesktop.DBus");

  // No daemon runs yet: the call to the unowned name makes the bus start one and hold the message
  // until the name is taken.
  EXPECT_TRUE(
      call_bool("RecordUris",
                record_arguments({location_as_array({"file:///b", "text/plain", "2", "3"})}, "file:///")));
  // The row being in this case's database shows that the started daemon uses the same home folder
  // as the test.
  EXPECT_EQ(sqlite("SELECT uri, dir FROM tags"), "file:///b|file:///\n");
  // The started daemon ends with the bus, after this case.
}

}  // namespace
}  // namespace Vindle::Test
