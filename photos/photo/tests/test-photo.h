/*
 * Gives the photo tests a library in a temporary folder and a concrete photo that records its own
 * announcements. The fixture opens the database before a test and closes it after; in between, a
 * test inserts a row, may change it in SQL, and loads a photo from it. Setters then write through
 * the photo to the same database, and the overridden notification reads the row back at that
 * moment, so a test can check the order of write and announcement.
 */
#pragma once
// A concrete photo over a real library file, recording what it announces, and the fixture that opens
// the library.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "photos/db/database-table.h"
#include "photos/photo/photo.h"
#include "tests/support/test-env.h"

namespace PhotoTest {

class TestPhoto : public Photo {
 public:
  explicit TestPhoto(PhotoRow row) : Photo(std::move(row)) {}

  // Each announcement with what the database held and whether the row lock was free at that moment.
  struct Announcement {
    std::string alteration;
    std::optional<PhotoRow> stored;
    bool lock_free;
    // Compares with the thread the photo regards as its home.
    bool main_thread;
  };
  std::vector<Announcement> announced;

  void notify_altered(const Alteration::Ptr& alteration) override {
    bool free = false;
    // The lock is tried from a second thread because it is recursive: the announcing thread would
    // get it even while holding it. The probe unlocks what it locked, as a mutex must be released
    // by its owner.
    std::thread probe([&] {
      free = row_lock_.try_lock();
      if (free) row_lock_.unlock();
    });
    // Joined before the result is read, which makes the shared variable safe to use without a
    // lock.
    probe.join();
    // Read from the database and not from row_, which may already have the new value before it is
    // written.
    announced.push_back({alteration->to_string(), PhotoTable::get_instance()->get_row(row_.photo_id), free,
                         std::this_thread::get_id() == home_thread_});
    // Recording comes first, so the entry describes the state before the base class passes the
    // alteration on.
    Photo::notify_altered(alteration);
  }

  std::optional<Transformations> transformations() const { return row_.transformations; }
  Orientation orientation() const { return row_.orientation; }

  PixbufPtr get_thumbnail(int) override { return {}; }
  PixbufPtr create_thumbnail(int) override { return {}; }
  PixbufPtr get_preview_pixbuf(const Scaling&) override { return {}; }
  bool is_trashed() const override { return is_flag_set(FLAG_TRASH); }
  void trash() override { add_flags(FLAG_TRASH); }
  void untrash() override { remove_flags(FLAG_TRASH); }
  bool is_offline() const override { return is_flag_set(FLAG_OFFLINE); }
  void mark_offline() override { add_flags(FLAG_OFFLINE); }
  void mark_online() override { remove_flags(FLAG_OFFLINE); }
  void apply_user_metadata_for_reimport(PhotoMetadata&) override {}
  bool has_user_generated_metadata() const override { return false; }
  void set_user_metadata_for_export(PhotoMetadata&) override {}
};

class PhotoRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    photos_init();
    dir = Halcyra::Test::make_temp_subdir("photo");
    DatabaseTable::init(dir + "/photo.db");
  }
  void TearDown() override { DatabaseTable::terminate(); }

  // Stores a row for a file that is not created. It is RIGHT_TOP, so its 40x30 are shown as 30x40.
  // The row returned carries the id given by the table.
  PhotoRow stored_row(const std::string& name, PhotoFileFormat format = PhotoFileFormat::JFIF) {
    PhotoRow row;
    row.master.filepath = dir + "/" + name;
    row.master.filesize = 4242;
    row.master.timestamp = 1650000000;
    row.master.file_format = format;
    row.master.dim = Dimensions(40, 30);
    row.master.original_orientation = Orientation::RIGHT_TOP;
    row.orientation = Orientation::RIGHT_TOP;
    row.md5 = "md5-" + name;
    row.title = "Harbour";
    row.exposure_time = 1600000000;
    EXPECT_TRUE(PhotoTable::get_instance()->add(row).is_valid());
    return row;
  }

  // An untouched photo of the file at dir/name as an import records it.
  PhotoID file_row(const std::string& name, Dimensions dim, Orientation orientation,
                   PhotoFileFormat format = PhotoFileFormat::JFIF) {
    PhotoRow row;
    row.master.filepath = dir + "/" + name;
    row.master.file_format = format;
    row.master.dim = dim;
    row.master.original_orientation = orientation;
    row.orientation = orientation;
    row.md5 = name;
    EXPECT_TRUE(PhotoTable::get_instance()->add(row).is_valid());
    return row.photo_id;
  }

  // Each call builds a separate photo from what the database holds now. The id must exist, since
  // the result is used unchecked.
  std::shared_ptr<TestPhoto> load(PhotoID id) {
    return std::make_shared<TestPhoto>(*PhotoTable::get_instance()->get_row(id));
  }

  static void exec(const std::string& sql) {
    // A failed assertion leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(sqlite3_exec(DatabaseTable::db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  std::string dir;
};

}  // namespace PhotoTest
