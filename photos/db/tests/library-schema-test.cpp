// Verification and upgrade of whole library files, checked from outside with the sqlite3 tool.
#include <gtest/gtest.h>

#include "photos/db/backing-photo-table.h"
#include "photos/db/db.h"
#include "photos/db/event-table.h"
#include "photos/db/photo-table.h"
#include "photos/db/tag-table.h"
#include "photos/db/tests/sqlite-test-support.h"
#include "photos/db/tombstone-table.h"
#include "photos/db/version-table.h"
#include "photos/db/video-table.h"
#include "tests/support/log-capture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace {

using Halcyra::Test::LogCapture;

// This must match what the tool's .schema prints for a new photo table, character for character,
// so the order of columns, the blanks and the final newline all count. The adjacent literals join
// with nothing between them, and the index stands after the table because .schema prints both.
const std::string PHOTO_TABLE_SQL =
    "CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER, height "
    "INTEGER, filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation INTEGER, "
    "original_orientation "
    "INTEGER, import_id INTEGER, event_id INTEGER, transformations TEXT, md5 TEXT, thumbnail_md5 TEXT, "
    "exif_md5 "
    "TEXT, time_created INTEGER, flags INTEGER DEFAULT 0, rating INTEGER DEFAULT 0, file_format INTEGER "
    "DEFAULT 0, "
    "title TEXT, backlinks TEXT, time_reimported INTEGER, editable_id INTEGER DEFAULT -1, metadata_dirty "
    "INTEGER "
    "DEFAULT 0, developer TEXT, develop_lumbra_id INTEGER DEFAULT -1, develop_camera_id INTEGER DEFAULT -1, "
    "develop_embedded_id INTEGER DEFAULT -1, comment TEXT, enhanced INTEGER DEFAULT 0, original_transforms "
    "TEXT );\n"
    "CREATE INDEX PhotoEventIDIndex ON PhotoTable (event_id);\n";

// The photo table of schema 18: everything but the two columns later versions added.
const std::string PHOTO_TABLE_18 =
    "CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER, height "
    "INTEGER, filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation INTEGER, "
    "original_orientation "
    "INTEGER, import_id INTEGER, event_id INTEGER, transformations TEXT, md5 TEXT, thumbnail_md5 TEXT, "
    "exif_md5 "
    "TEXT, time_created INTEGER, flags INTEGER DEFAULT 0, rating INTEGER DEFAULT 0, file_format INTEGER "
    "DEFAULT 0, "
    "title TEXT, backlinks TEXT, time_reimported INTEGER, editable_id INTEGER DEFAULT -1, metadata_dirty "
    "INTEGER "
    "DEFAULT 0, developer TEXT, develop_lumbra_id INTEGER DEFAULT -1, develop_camera_id INTEGER DEFAULT -1, "
    "develop_embedded_id INTEGER DEFAULT -1, comment TEXT);"
    "CREATE TABLE EventTable (id INTEGER PRIMARY KEY, name TEXT, primary_photo_id INTEGER, time_created "
    "INTEGER,primary_source_id TEXT);"
    "CREATE TABLE VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version TEXT, user_data "
    "TEXT "
    "NULL);";

// Runs the command line tool as a process of its own, so a query sees what reached the file and
// not what the program holds in memory. The tool creates a file that does not exist, which is how
// the upgrade tests build an old library. Columns come back joined by a bar, and a newline ends
// each row.
std::string sqlite3(const std::string& path, const std::string& sql) {
  return Halcyra::Test::run_checked({"sqlite3", path, sql});
}

// Db is reached through static calls and so is shared by the tests. Each test therefore works on a
// library of its own and ends with Db::terminate().
class LibrarySchema : public ::testing::Test {
 protected:
  // Only the directory is made here, not photo.db. A test can thus write an old library at the
  // path first, or leave it to Db to create a new one.
  void SetUp() override {
    LogCapture::install(true);
    path = Halcyra::Test::make_temp_subdir("library") + "/photo.db";
  }
  void TearDown() override { Db::terminate(); }

  // The path has to be given before init opens the library. The two members receive what
  // verify_database found in the file, also when it refuses the library. To call this again within
  // one test, terminate Db first.
  Db::VerifyResult open_and_verify() {
    Db::preconfigure(path);
    Db::init();
    return Db::verify_database(app_version, schema_version);
  }

  std::string path;
  std::optional<std::string> app_version;
  int schema_version = 0;
};

TEST_F(LibrarySchema, NewLibraryIsStampedAndCreated) {
  EXPECT_EQ(open_and_verify(), Db::VerifyResult::OK);
  EXPECT_EQ(schema_version, 21);
  EXPECT_EQ(app_version, "0.2");
  // Opening the library creates none of these tables by itself, so each one is asked for before
  // .schema looks for it. The returned instances are not needed.
  PhotoTable::get_instance();
  EventTable::get_instance();
  TagTable::get_instance();
  TombstoneTable::get_instance();
  VideoTable::get_instance();
  BackingPhotoTable::get_instance();
  EXPECT_EQ(sqlite3(path, "SELECT schema_version,app_version FROM VersionTable"), "21|0.2\n");
  EXPECT_EQ(sqlite3(path, ".schema PhotoTable"), PHOTO_TABLE_SQL);
  // The tool prints the table on one line and the index on the next, so the index has to start
  // right after the first newline. An empty schema does not pass: the left side would be npos and
  // the right side npos + 1, which is 0.
  EXPECT_EQ(
      sqlite3(path, ".schema VideoTable").find("CREATE INDEX VideoEventIDIndex ON VideoTable (event_id);"),
      sqlite3(path, ".schema VideoTable").find('\n') + 1);
  // A second start finds the current version and changes nothing.
  Db::terminate();
  EXPECT_EQ(open_and_verify(), Db::VerifyResult::OK);
  // A single row shows that the second start did not stamp the library again.
  EXPECT_EQ(sqlite3(path, "SELECT COUNT(*) FROM VersionTable"), "1\n");
}

TEST_F(LibrarySchema, Version18IsUpgradedInPlace) {
  // The tables are empty, so the photo and the event both get id 1. That makes the photo's
  // event_id and the event's primary_photo_id point at each other.
  sqlite3(path, PHOTO_TABLE_18 +
                    "INSERT INTO VersionTable (schema_version, app_version) VALUES (18, '0.1.5');"
                    "INSERT INTO PhotoTable (filename, width, height, orientation, original_orientation, "
                    "file_format, event_id) VALUES ('/p/a.jpg', 640, 480, 1, 1, 0, 1);"
                    "INSERT INTO EventTable (name, primary_photo_id, time_created) VALUES ('Trip', 1, 5);");
  // Optional, so that the check below can tell a handler called with true from one that never ran.
  std::optional<bool> raw_thumbs;
  // Set before the library is opened, because the handler is called from within the upgrade.
  Db::set_raw_thumbs_fix_handler([&](bool fix) { raw_thumbs = fix; });
  EXPECT_EQ(open_and_verify(), Db::VerifyResult::OK);
  EXPECT_EQ(schema_version, 18);  // the stored version, also after the upgrade
  EXPECT_EQ(app_version, "0.1.5");
  EXPECT_EQ(raw_thumbs, true);

  std::string columns = sqlite3(path, "PRAGMA table_info(PhotoTable)");
  // table_info prints position, name, type, not-null, default and key. The old table has 29
  // columns at positions 0 to 28, so the two added ones land at 29 and 30.
  EXPECT_NE(columns.find("29|enhanced|INTEGER|0|0|0\n30|original_transforms|TEXT|0||0\n"), std::string::npos)
      << columns;
  // The old event table ends with primary_source_id at position 4.
  EXPECT_NE(sqlite3(path, "PRAGMA table_info(EventTable)").find("5|comment|TEXT|0||0"), std::string::npos);
  EXPECT_EQ(sqlite3(path, "SELECT schema_version,app_version FROM VersionTable"), "21|0.2\n");
  for (const char* line : {"upgrade_database: adding comment column to EventTable",
                           "upgrade_database: adding enhanced column to PhotoTable",
                           "upgrade_database: adding original_transforms column to PhotoTable",
                           "Database upgrade to schema version 21 successful"})
    EXPECT_TRUE(LogCapture::contains(line, G_LOG_LEVEL_MESSAGE)) << line;

  // The old rows read as before, with the new columns at their defaults.
  std::vector<PhotoRow> photos = PhotoTable::get_instance()->get_all();
  ASSERT_EQ(photos.size(), 1u);
  EXPECT_EQ(photos[0].master.filepath, "/p/a.jpg");
  EXPECT_FALSE(photos[0].enhanced);
  EXPECT_FALSE(photos[0].original_transforms);
  std::vector<EventRow> events = EventTable::get_instance()->get_events();
  ASSERT_EQ(events.size(), 1u);
  // The row was stored with a primary photo but no source id. The id is built on reading: "thumb"
  // and the photo id 1 as sixteen hexadecimal digits.
  EXPECT_EQ(events[0].primary_source_id, "thumb0000000000000001");
  EXPECT_FALSE(events[0].comment);
}

// An upgrade cut short (a crash between two column additions) left some columns: the next start adds
// only the others.
TEST_F(LibrarySchema, PartlyUpgradedLibraryGetsOnlyWhatIsMissing) {
  // Two of the three columns are in place here and only original_transforms is absent.
  sqlite3(path, PHOTO_TABLE_18 +
                    "ALTER TABLE EventTable ADD COLUMN comment TEXT;"
                    "ALTER TABLE PhotoTable ADD COLUMN enhanced INTEGER DEFAULT 0;"
                    "INSERT INTO VersionTable (schema_version, app_version) VALUES (19, '0.1.8');");
  EXPECT_EQ(open_and_verify(), Db::VerifyResult::OK);
  // SQLite refuses to add a column that already exists, so an upgrade that did not look first
  // would fail instead of returning OK.
  EXPECT_FALSE(LogCapture::contains("adding comment column"));
  EXPECT_FALSE(LogCapture::contains("adding enhanced column"));
  EXPECT_TRUE(LogCapture::contains("upgrade_database: adding original_transforms column to PhotoTable",
                                   G_LOG_LEVEL_MESSAGE));
  EXPECT_NE(sqlite3(path, "PRAGMA table_info(PhotoTable)").find("30|original_transforms|TEXT"),
            std::string::npos);
  EXPECT_EQ(sqlite3(path, "SELECT schema_version FROM VersionTable"), "21\n");
}

TEST_F(LibrarySchema, Version20WithEveryColumnOnlyGetsItsVersionRaised) {
  sqlite3(path, PHOTO_TABLE_18 +
                    "ALTER TABLE PhotoTable ADD COLUMN enhanced INTEGER DEFAULT 0;"
                    "ALTER TABLE PhotoTable ADD COLUMN original_transforms TEXT;"
                    "ALTER TABLE EventTable ADD COLUMN comment TEXT;"
                    "INSERT INTO VersionTable (schema_version, app_version) VALUES (20, '0.1.9');");
  // Taken before the library is opened, to compare with the schema afterwards. Any table, column
  // or index added on the way would show as a difference.
  const std::string schema = sqlite3(path, ".schema");
  // Starting from false, the check accepts a handler that is not called as well as one called with
  // false. From version 18 the same handler is given true.
  bool raw_thumbs = false;
  Db::set_raw_thumbs_fix_handler([&](bool fix) { raw_thumbs = fix; });
  EXPECT_EQ(open_and_verify(), Db::VerifyResult::OK);
  EXPECT_EQ(schema_version, 20);
  EXPECT_FALSE(raw_thumbs);
  EXPECT_EQ(sqlite3(path, ".schema"), schema);
  EXPECT_EQ(sqlite3(path, "SELECT schema_version,app_version FROM VersionTable"), "21|0.2\n");
  // The bare word covers the messages for all three columns at once.
  EXPECT_FALSE(LogCapture::contains("adding"));
}

// Newer than this program, or older than its upgrade reaches: refused, and the file stays as it was.
TEST_F(LibrarySchema, LibrariesThatCannotBeOpenedAreLeftUntouched) {
  // The version and app are expected even though the library is refused, since the caller still
  // learns what the file holds.
  struct Case {
    std::string sql;
    Db::VerifyResult result;
    int version;
    const char* app;
  } cases[] = {
      {PHOTO_TABLE_18 + "INSERT INTO VersionTable (schema_version, app_version) VALUES (22, '0.3');",
       Db::VerifyResult::FUTURE_VERSION, 22, "0.3"},
      // A photo table of an old schema, without the developer columns.
      {"CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER);"
       "CREATE TABLE VersionTable (id INTEGER PRIMARY KEY, schema_version INTEGER, app_version TEXT, "
       "user_data "
       "TEXT NULL);"
       "INSERT INTO VersionTable (schema_version, app_version) VALUES (5, '0.0.5');",
       Db::VerifyResult::NO_UPGRADE_AVAILABLE, 5, "0.0.5"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, as the tool would otherwise add its tables to the previous
    // file. Setting the member is what points open_and_verify at it.
    path = Halcyra::Test::make_temp_subdir("refused") + "/photo.db";
    sqlite3(path, c.sql);
    const std::string before = read_file(path);
    EXPECT_EQ(open_and_verify(), c.result) << c.version;
    EXPECT_EQ(schema_version, c.version);
    EXPECT_EQ(app_version, c.app);
    // Closes the library before the bytes are compared, so that nothing can still be written after
    // the check.
    Db::terminate();
    EXPECT_EQ(read_file(path), before) << c.version;
  }
  // The old table has id, filename and width, so height is the first column found absent. Messages
  // from both cases are still held here, after the loop.
  EXPECT_TRUE(LogCapture::contains("upgrade_database: PhotoTable has no column height, which no upgrade adds",
                                   G_LOG_LEVEL_WARNING));
  EXPECT_EQ(Db::to_string(Db::VerifyResult::NO_UPGRADE_AVAILABLE), "no-upgrade-available");
}

// What a broken row holds is reported for that row; the library opens and every other value is read.
TEST_F(LibrarySchema, BrokenRowsAreReportedAndTheLibraryOpens) {
  // The first start only lets the program create its own tables. It is closed again before the
  // tool adds the broken rows.
  ASSERT_EQ(open_and_verify(), Db::VerifyResult::OK);
  PhotoTable::get_instance();
  Db::terminate();
  sqlite3(path,
          "INSERT INTO PhotoTable (id, filename, width, height, filesize, timestamp, orientation, "
          "original_orientation, event_id, file_format, transformations, developer) VALUES "
          "(1, '/p/good.jpg', 10, 20, 30, 40, 6, 6, 3, 0, '[crop]\nleft=1\n', 'LUMBRA'),"
          "(2, '/p/bad-edits.jpg', 10, 20, 30, 40, 1, 1, 3, 0, 'crop]]\nthis is no key file', NULL),"
          "(3, '/p/bad-developer.nef', 10, 20, 30, 40, 1, 1, 3, 1, NULL, 'DARKROOM'),"
          "(4, '/p/nulls.png', NULL, 20, 30, 40, 1, 1, NULL, 2, NULL, NULL),"
          "(5, '/p/format.jpg', 10, 20, 30, 40, 1, 1, 3, 77, NULL, NULL)");
  ASSERT_EQ(open_and_verify(), Db::VerifyResult::OK);
  std::vector<PhotoRow> rows = PhotoTable::get_instance()->get_all();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].transformations->at("crop")->get_string("left"), "1");
  EXPECT_EQ(rows[0].developer, RawDeveloper::LUMBRA);
  EXPECT_EQ(rows[0].orientation, Orientation::RIGHT_TOP);
  // Edits that do not parse read as no edits at all, not as a part of them.
  EXPECT_FALSE(rows[1].transformations);
  // A developer that is NULL and one with an unknown name both fall back to CAMERA.
  EXPECT_EQ(rows[1].developer, RawDeveloper::CAMERA);
  EXPECT_EQ(rows[2].developer, RawDeveloper::CAMERA);
  // Only the value that is absent is replaced, by 0; the height beside it is still read.
  EXPECT_EQ(rows[3].master.dim.width, 0);
  EXPECT_EQ(rows[3].master.dim.height, 20);
  EXPECT_TRUE(rows[3].event_id.is_invalid());
  EXPECT_EQ(rows[4].master.file_format, PhotoFileFormat::UNKNOWN);
  for (const char* report :
       {"Photo 2: its transformations do not parse", "Photo 3: unknown RAW developer \"DARKROOM\"",
        "Photo 4: no width", "Photo 4: no event", "Photo 5: unknown file format 77"})
    EXPECT_TRUE(LogCapture::contains(report, G_LOG_LEVEL_WARNING)) << report;
  EXPECT_FALSE(LogCapture::contains("Photo 1:"));

  // Editing a photo whose stored edits are broken replaces them instead of ending the program.
  KeyValueMap crop("crop");
  crop.set_int("left", 5);
  EXPECT_TRUE(PhotoTable::get_instance()->set_transformation(PhotoID(2), crop));
  // Nothing of the broken text survives. The stored value ends with one newline and the tool adds
  // the second.
  EXPECT_EQ(sqlite3(path, "SELECT transformations FROM PhotoTable WHERE id=2"), "[crop]\nleft=5\n\n");
}

}  // namespace
