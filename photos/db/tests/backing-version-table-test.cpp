// The backing photo table with the development rows of RAW files, and the version table.
#include <giomm/file.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "photos/db/backing-photo-table.h"
#include "photos/db/tests/sqlite-test-support.h"
#include "photos/db/version-table.h"
#include "photos/raw/tests/dng-fixture.h"
#include "photos/util/time-utilities.h"
#include "tests/support/test-env.h"

namespace {

// Gives each test a library file in a temporary folder. The tables are fetched inside the tests,
// after init has opened the connection they work on; path is kept so that OtherConnection can read
// the same file independently.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Halcyra::Test::make_temp_subdir("library");
    path = dir + "/photo.db";
    DatabaseTable::init(path);
  }
  void TearDown() override { DatabaseTable::terminate(); }

  std::string dir, path;
};

// The values are picked to expose mix-ups: the size needs more than 32 bits, width and height
// differ, and the orientation is not the top-left fallback. The id and time_created are left for
// add to fill in.
BackingPhotoRow make_row(const std::string& filepath) {
  BackingPhotoRow row;
  row.filepath = filepath;
  row.filesize = 123456789012;
  row.timestamp = 1700000000;
  row.dim = Dimensions(6000, 4000);
  row.original_orientation = Orientation::RIGHT_TOP;
  row.file_format = PhotoFileFormat::JFIF;
  return row;
}

TEST_F(Library, BackingRowsAreWrittenAndReadBack) {
  std::shared_ptr<BackingPhotoTable> table = BackingPhotoTable::get_instance();
  BackingPhotoRow row = make_row("/photos/IMG_0001_DNG_lumbra.jpg");
  EXPECT_EQ(BackingPhotoRow().id.id, 0);
  // The clock may tick during add, so the creation time is checked against a range and not one
  // value.
  int64_t before = now_sec();
  table->add(row);
  EXPECT_TRUE(row.id.is_valid());
  EXPECT_GE(row.time_created, before);
  EXPECT_LE(row.time_created, now_sec());

  std::optional<BackingPhotoRow> read = table->fetch(row.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->filepath, row.filepath);
  EXPECT_EQ(read->filesize, 123456789012);
  EXPECT_EQ(read->timestamp, 1700000000);
  EXPECT_EQ(read->dim, Dimensions(6000, 4000));
  EXPECT_EQ(read->original_orientation, Orientation::RIGHT_TOP);
  EXPECT_EQ(read->file_format, PhotoFileFormat::JFIF);
  EXPECT_EQ(read->time_created, row.time_created);
  // Reads the raw columns past the table class. JFIF is stored as 0 and RIGHT_TOP as 6;
  // renumbering either enumeration would change the meaning of rows already in libraries.
  EXPECT_EQ(
      OtherConnection(path).column("SELECT filepath || '|' || file_format || '|' || original_orientation "
                                   "FROM BackingPhotoTable"),
      std::vector<std::string>{"/photos/IMG_0001_DNG_lumbra.jpg|0|6"});

  // The path is never changed by update; the other facts are.
  BackingPhotoRow changed = *read;
  changed.filepath = "/elsewhere.jpg";
  changed.filesize = 5;
  changed.dim = Dimensions(30, 20);
  changed.file_format = PhotoFileFormat::PNG;
  table->update(changed);
  read = table->fetch(row.id);
  EXPECT_EQ(read->filepath, row.filepath);
  EXPECT_EQ(read->filesize, 5);
  EXPECT_EQ(read->dim, Dimensions(30, 20));
  EXPECT_EQ(read->file_format, PhotoFileFormat::PNG);
  // The timestamp comes before the size: 42 lands in timestamp and 43 in filesize. The path has
  // its own setter, as update leaves it alone.
  table->update_attributes(row.id, 42, 43);
  table->set_filepath(row.id, "/moved.jpg");
  read = table->fetch(row.id);
  EXPECT_EQ(read->timestamp, 42);
  EXPECT_EQ(read->filesize, 43);
  EXPECT_EQ(read->filepath, "/moved.jpg");
  table->update_timestamp(row.id, 44);
  EXPECT_EQ(table->fetch(row.id)->timestamp, 44);

  // A second row for a path in the table: refused, and the row keeps its id.
  BackingPhotoRow twin = make_row("/moved.jpg");
  twin.id = BackingPhotoID(0);
  try {
    table->add(twin);
    ADD_FAILURE() << "a second row for one path";
  } catch (const Glib::Error& error) {
    // The repeated path makes SQLite answer 19, a constraint failure, which is sorted under LIMIT.
    EXPECT_TRUE(DatabaseError::domain().matches(error, DatabaseError::LIMIT)) << error.what();
    // The first 31 characters are the method and the result code. SQLite's own text follows and is
    // left out, so its wording can change without failing the test.
    EXPECT_EQ(error.what().substr(0, 31), "(PhotoBackingTable.add) [19] - ");
  }
  EXPECT_EQ(twin.id.id, 0);

  table->remove(row.id);
  EXPECT_FALSE(table->fetch(row.id));
  // Removing an id that is already gone matches no row and raises nothing.
  table->remove(row.id);

  // A stored orientation out of range reads as top-left, before it reaches the imaging code.
  OtherConnection(path).exec(
      "INSERT INTO BackingPhotoTable (id, filepath, original_orientation, file_format) VALUES (99, '/x', 0, "
      "17)");
  // The row was inserted with plain SQL to hold numbers outside the enumerations: orientation 0 is
  // below the range 1 to 8, and format 17 reads as UNKNOWN.
  read = table->fetch(BackingPhotoID(99));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->original_orientation, Orientation::TOP_LEFT);
  EXPECT_EQ(read->file_format, PhotoFileFormat::UNKNOWN);
}

// A row matches its file when size and modification time both agree, and the file counts as
// touched when the time alone differs. The row here stands for 12 bytes at 1600000000.
TEST_F(Library, BackingRowsKnowWhenTheirFileChanged) {
  const std::string file = dir + "/copy.jpg";
  Glib::file_set_contents(file, "twelve bytes");
  // Sets access and modification time to a fixed second, so the outcome does not depend on when
  // the test runs.
  struct utimbuf times = {1600000000, 1600000000};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  // Queried anew at each check, because the file changes between them and a FileInfo is a
  // snapshot.
  auto info = [&] {
    return Gio::File::create_for_path(file)->query_info(G_FILE_ATTRIBUTE_STANDARD_SIZE
                                                        "," G_FILE_ATTRIBUTE_TIME_MODIFIED);
  };
  BackingPhotoRow row;
  row.filesize = 12;
  row.timestamp = 1600000000;
  EXPECT_TRUE(row.matches_file_info(info()));
  EXPECT_FALSE(row.is_touched(info()));
  times = {1600000001, 1600000001};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  EXPECT_FALSE(row.matches_file_info(info()));
  EXPECT_TRUE(row.is_touched(info()));
  // Another size is a changed file, not a touched one, whatever the time.
  Glib::file_set_contents(file, "a longer text now");
  // Writing the file gave it a new time. Setting the old one again leaves the size, now 17 and not
  // 12, as the one difference.
  times = {1600000000, 1600000000};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  EXPECT_FALSE(row.matches_file_info(info()));
  EXPECT_FALSE(row.is_touched(info()));
}

// The name is built from the RAW file's name with its dot turned into an underscore, plus a suffix
// for the developer, except that a name given by the camera is kept. A taken name gets a number
// before its extension.
TEST_F(Library, DevelopmentFilesAreReservedBesideTheRawFile) {
  const std::string raw = dir + "/IMG_0001.DNG";
  write_dng(raw);
  struct Case {
    RawDeveloper developer;
    std::optional<std::string> camera_name;
    const char* first;
    const char* second;
  } cases[] = {
      {RawDeveloper::LUMBRA, {}, "IMG_0001_DNG_lumbra.jpg", "IMG_0001_DNG_lumbra_1.jpg"},
      {RawDeveloper::EMBEDDED, {}, "IMG_0001_DNG_embedded.jpg", "IMG_0001_DNG_embedded_1.jpg"},
      {RawDeveloper::CAMERA, {}, "IMG_0001_DNG.jpg", "IMG_0001_DNG_1.jpg"},
      {RawDeveloper::CAMERA, "IMG_0001.JPG", "IMG_0001.JPG", "IMG_0001_1.JPG"},
  };
  for (const Case& c : cases) {
    BackingPhotoRow first = raw_developer_create_backing_row_for_development(c.developer, raw, c.camera_name);
    // Same arguments as the first call. The first call left a file under its name, so this one has
    // to move on to the "_1" name.
    BackingPhotoRow second =
        raw_developer_create_backing_row_for_development(c.developer, raw, c.camera_name);
    EXPECT_EQ(first.filepath, dir + "/" + c.first);
    EXPECT_EQ(second.filepath, dir + "/" + c.second);
    EXPECT_EQ(first.file_format, PhotoFileFormat::JFIF);
    struct stat info {};
    ASSERT_EQ(stat(first.filepath->c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);  // claimed, empty, for the developer to write
  }

  // The whole road: reserve, develop, store.
  BackingPhotoRow row =
      raw_developer_create_backing_row_for_development(RawDeveloper::LUMBRA, dir + "/IMG_0001.DNG");
  // Development writes into the reserved path, so the size is read after it; before, the file is
  // still empty and the row would store 0.
  raw_developer_write_development(RawDeveloper::LUMBRA, raw, *row.filepath);
  row.dim = Dimensions(96, 64);
  row.filesize = static_cast<int64_t>(Glib::file_get_contents(*row.filepath).size());
  EXPECT_GT(row.filesize, 0);
  BackingPhotoTable::get_instance()->add(row);
  // The loop above took the plain Lumbra name and "_1" for the same RAW file, so this third
  // reservation gets "_2".
  EXPECT_EQ(BackingPhotoTable::get_instance()->fetch(row.id)->filepath, dir + "/IMG_0001_DNG_lumbra_2.jpg");

  // A folder that cannot be written: the error, and no row.
  EXPECT_THROW(raw_developer_create_backing_row_for_development(RawDeveloper::LUMBRA, "/proc/IMG_0001.DNG"),
               Glib::Error);
}

TEST_F(Library, VersionRows) {
  std::shared_ptr<VersionTable> table = VersionTable::get_instance();
  VersionTable::Version version = table->get_version();
  // With no row in the table the version reads as -1 and the application version is absent, which
  // tells a new library from one with a stored version.
  EXPECT_EQ(version.schema_version, -1);
  EXPECT_FALSE(version.app_version);

  table->set_version(21, "0.2", std::nullopt);
  table->set_version(21, "0.3", "notes");  // updates, adds no row
  OtherConnection other(path);
  EXPECT_EQ(
      other.column("SELECT schema_version || '|' || app_version || '|' || ifnull(user_data, 'NULL') FROM "
                   "VersionTable"),
      std::vector<std::string>{"21|0.3|notes"});

  // Two rows: the larger version is read, and both updates rewrite both rows.
  other.exec("INSERT INTO VersionTable (schema_version, app_version, user_data) VALUES (19, '0.1', 'old')");
  // The rows now hold 21 and 19, and the 19 was inserted last, so neither the newest row nor the
  // smaller number wins.
  version = table->get_version();
  EXPECT_EQ(version.schema_version, 21);
  EXPECT_EQ(version.app_version, "0.3");
  // update_version leaves user_data as it was in both rows, whereas set_version below overwrites
  // it, and nullopt there stores NULL.
  table->update_version(22, "0.4");
  EXPECT_EQ(other.column("SELECT schema_version || '|' || app_version || '|' || user_data FROM VersionTable "
                         "ORDER BY id"),
            (std::vector<std::string>{"22|0.4|notes", "22|0.4|old"}));
  table->set_version(23, "0.5", std::nullopt);
  EXPECT_EQ(
      other.column("SELECT schema_version || '|' || ifnull(user_data, 'NULL') FROM VersionTable ORDER BY id"),
      (std::vector<std::string>{"23|NULL", "23|NULL"}));
}

}  // namespace
