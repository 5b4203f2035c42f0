// Tombstones over a real library file: entombing, the lookup by file, and the scan that forgets the
// tombstones of files that are gone, across a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/awaiters.h"
#include "photos/db/database-table.h"
#include "photos/tombstone/tombstone.h"
#include "tests/support/log-capture.h"
#include "tests/support/test-env.h"

namespace {

// Gives each test its own folder for both the library database and the entombed files.
class Tombstones : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = Halcyra::Test::make_temp_subdir("tombstones");
    // The database must be open first, because Tombstone::init() reads the stored rows into a new
    // global collection.
    DatabaseTable::init(dir + "/photo.db");
    Tombstone::init();
  }
  void TearDown() override { DatabaseTable::terminate(); }

  // The program ends and starts again on the same library.
  void restart() {
    DatabaseTable::terminate();
    DatabaseTable::init(dir + "/photo.db");
    // Builds the global collection anew from the database, so whatever a test finds after a
    // restart was really stored. References from global() stay usable, since they refer to the
    // static pointer and not to one collection.
    Tombstone::init();
  }

  // With `create` false this yields only a path, which is how the tests name a file that does not
  // exist.
  Glib::RefPtr<Gio::File> file(const std::string& name, bool create = true) {
    std::string path = dir + "/" + name;
    if (create) std::ofstream(path) << name;
    return Gio::File::create_for_path(path);
  }

  static void scan() {
    Halcyra::run_until_complete(TombstoneSourceCollection::global()->async_scan(nullptr, {}));
  }

  std::string dir;
};

TEST_F(Tombstones, ReasonsReadBackAsStored) {
  EXPECT_EQ(tombstone_reason_unserialize(1), TombstoneReason::AUTO_DETECTED_DUPLICATE);
  // Of the numbers tried here, those other than 1 read as a removal by the user instead of
  // failing.
  for (int value : {0, 2, -1}) EXPECT_EQ(tombstone_reason_unserialize(value), TombstoneReason::REMOVED_BY_USER);
}

TEST_F(Tombstones, EntombedFilesAreStillKnownAfterARestart) {
  auto a = file("a.jpg"), b = file("b.jpg");
  Tombstone::entomb_many_files({{a, 10, std::string("md5-a")}, {b, 20, std::nullopt}},
                               TombstoneReason::REMOVED_BY_USER);
  // Entombed again: one tombstone, with the new facts.
  Tombstone::entomb_many_files({{a, 11, std::nullopt}}, TombstoneReason::AUTO_DETECTED_DUPLICATE);
  EXPECT_EQ(TombstoneSourceCollection::global()->get_count(), 2);

  restart();
  auto& tombstones = TombstoneSourceCollection::global();
  EXPECT_EQ(tombstones->get_count(), 2);
  EXPECT_TRUE(tombstones->matches(a));
  EXPECT_TRUE(tombstones->matches(b));
  // c.jpg exists on disk but was never entombed: the lookup goes by stored path, not by presence.
  EXPECT_FALSE(tombstones->matches(file("c.jpg")));
  auto ta = tombstones->locate(a);
  ASSERT_TRUE(ta);
  EXPECT_EQ(ta->get_reason(), TombstoneReason::AUTO_DETECTED_DUPLICATE);
  // The second entombing stored no MD5, and an empty string counts as none, so size 11 matches
  // while the first size, 10, no longer does.
  EXPECT_TRUE(ta->matches(a, 11, std::string()));
  EXPECT_FALSE(ta->matches(a, 10, std::nullopt));
  EXPECT_FALSE(ta->get_md5());

  // A scan keeps the tombstones of files that are still there.
  scan();
  restart();
  EXPECT_TRUE(TombstoneSourceCollection::global()->matches(a));
  EXPECT_TRUE(TombstoneSourceCollection::global()->matches(b));
}

TEST_F(Tombstones, MovedTombstoneIsFoundByItsNewFile) {
  auto old_file = file("old.jpg");
  Tombstone::entomb_many_files({{old_file, 1, std::nullopt}}, TombstoneReason::REMOVED_BY_USER);
  auto tombstone = TombstoneSourceCollection::global()->locate(old_file);
  auto new_file = file("new.jpg", false);
  // Only the record moves: new.jpg is never created, and it is found because the move also updates
  // the index by path.
  tombstone->move(new_file);
  EXPECT_FALSE(TombstoneSourceCollection::global()->matches(old_file));
  EXPECT_EQ(TombstoneSourceCollection::global()->locate(new_file), tombstone);
  restart();
  EXPECT_TRUE(TombstoneSourceCollection::global()->matches(new_file));
}

// Only a file known to be gone loses its tombstone; one that cannot be looked at keeps it.
TEST_F(Tombstones, ScanForgetsMissingFilesButKeepsThoseItCannotCheck) {
  Halcyra::Test::LogCapture::install(true);
  auto kept = file("kept.jpg");
  auto gone = file("gone.jpg", false);
  file("plain");
  // Looking below a regular file fails with an error other than NOT_FOUND, which proves nothing
  // about the file.
  auto unreachable = Gio::File::create_for_path(dir + "/plain/inside.jpg");  // a file as a folder
  std::vector<TombstonedFile> files{{kept, 1, std::nullopt}, {gone, 2, std::nullopt}, {unreachable, 3, std::nullopt}};
  std::string locked_dir = dir + "/locked";
  Glib::RefPtr<Gio::File> locked;
  // Root passes permission checks, so a locked folder would hide nothing from it; this case runs
  // for other users only.
  if (geteuid() != 0) {
    mkdir(locked_dir.c_str(), 0700);
    locked = file("locked/hidden.jpg");
    // Access is withdrawn only after hidden.jpg has been written, since creating it needs the open
    // folder.
    chmod(locked_dir.c_str(), 0);
    files.push_back({locked, 4, std::nullopt});
  }
  Tombstone::entomb_many_files(files, TombstoneReason::REMOVED_BY_USER);

  scan();
  restart();
  auto& tombstones = TombstoneSourceCollection::global();
  EXPECT_TRUE(tombstones->matches(kept));
  EXPECT_FALSE(tombstones->matches(gone));
  EXPECT_TRUE(tombstones->matches(unreachable));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to check for existence of tombstoned file " + dir + "/plain",
                                                  G_LOG_LEVEL_WARNING));
  if (locked) {
    EXPECT_TRUE(tombstones->matches(locked));
    chmod(locked_dir.c_str(), 0700);
  }
}

TEST_F(Tombstones, CancelledScanForgetsNothing) {
  auto gone = file("gone.jpg", false);
  Tombstone::entomb_many_files({{gone, 2, std::nullopt}}, TombstoneReason::REMOVED_BY_USER);
  auto cancellable = Gio::Cancellable::create();
  // Cancelled before the scan starts, so the first query ends it with nothing marked, although
  // gone.jpg is missing.
  cancellable->cancel();
  Halcyra::run_until_complete(TombstoneSourceCollection::global()->async_scan(nullptr, cancellable));
  EXPECT_TRUE(TombstoneSourceCollection::global()->matches(gone));

  // What the monitor saw counts as present without asking the disk.
  Halcyra::run_until_complete(TombstoneSourceCollection::global()->async_scan(
      [](const Glib::RefPtr<Gio::File>&) { return Glib::wrap(g_file_info_new()); }, {}));
  // The file is still missing and this scan is not cancelled, so it is the non-null info that
  // keeps the tombstone.
  EXPECT_TRUE(TombstoneSourceCollection::global()->matches(gone));
}

}  // namespace
