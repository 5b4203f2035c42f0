// The library monitor and the metadata writer on a real library: photo.db, the library folder on
// disk, real JPEGs, real inotify, changes made with coreutils. The monitor's timers (held deletions,
// the 500 ms flush, the 3 s import queue) and the writer's queue run on a manual clock.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "photos/config/config-facade.h"
#include "photos/import/library-monitor.h"
#include "photos/import/tests/import-fixture.h"
#include "photos/library-photo/library-photo-source-collection.h"
#include "photos/library-photo/library-photo.h"
#include "photos/monitors/library-monitor-pool.h"
#include "photos/monitors/metadata-writer.h"
#include "photos/monitors/photo-monitor.h"
#include "photos/threads/workers.h"
#include "photos/tombstone/tombstone.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"

namespace {

using Halcyra::Test::run_checked;
using Halcyra::Test::run_until;

class Running : public ImportTest::Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    Halcyra::Test::LogCapture::install(true);
    load();
  }
  void TearDown() override {
    MetadataWriter::terminate();
    LibraryMonitorPool::terminate();
    if (monitor) monitor->close();
    monitor.reset();
    Library::TearDown();
  }

  void start_monitor() {
    monitor = LibraryMonitor::create(Gio::File::create_for_path(library), true, true, clock);
    bool completed = false;
    monitor->signal_discovery_completed().connect([&] { completed = true; });
    monitor->start_discovery();
    ASSERT_TRUE(run_until([&] { return completed; }));
    // Verification and the checksum stage run on after the signal.
    ASSERT_TRUE(run_until([&] { return monitor->is_verification_done(); }));
  }

  // Moves the manual clock on a second each time the loop wakes, until `done`. A real timer only wakes
  // the loop to look again; what is due is decided by the manual clock.
  bool wait(const std::function<bool()>& done) {
    guint wake = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = run_until([&] {
      if (done()) return true;
      clock->advance(1000);
      return done();
    });
    g_source_remove(wake);
    return held;
  }

  std::shared_ptr<LibraryPhoto> photo_at(const std::string& rel) {
    for (const auto& object : LibraryPhoto::global()->get_all()) {
      auto photo = std::dynamic_pointer_cast<LibraryPhoto>(object);
      if (photo && photo->get_master_file()->get_path() == library + "/" + rel) return photo;
    }
    for (const auto& source : LibraryPhoto::global()->get_offline_bin_contents()) {
      auto photo = std::dynamic_pointer_cast<LibraryPhoto>(source);
      if (photo && photo->get_master_file()->get_path() == library + "/" + rel) return photo;
    }
    return nullptr;
  }

  // What photo.db itself says, read by the sqlite3 program.
  std::string db(const std::string& sql) {
    std::string out = run_checked({"sqlite3", dir + "/photo.db", sql});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Imports what lies in the library folder now through the auto-import.
  void import_present(size_t expected) {
    ConfigFacade::get_instance()->set_auto_import_from_library(true);
    start_monitor();
    ASSERT_TRUE(wait([&] { return LibraryPhoto::global()->get_count() == int(expected) && !monitor->has_current_batch_import(); }));
  }

  std::shared_ptr<LibraryMonitor> monitor;
};

TEST_F(Running, OutsideChangesToTheLibraryFolder) {
  jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
  jpeg("Pictures/sub/b.jpg", "2014:03:06 10:00:00", "red");
  jpeg("elsewhere/new.jpg", "2015:01:01 10:00:00", "green");
  import_present(2);
  ASSERT_TRUE(photo_at("a.jpg"));

  // A master moved within the library keeps its photo, online, under the new path.
  auto a = photo_at("a.jpg");
  run_checked({"mv", library + "/a.jpg", library + "/sub/a2.jpg"});
  ASSERT_TRUE(wait([&] { return a->get_master_file()->get_path() == library + "/sub/a2.jpg"; }));
  EXPECT_FALSE(a->is_offline());
  EXPECT_EQ(db("select filename from PhotoTable where id = " + std::to_string(a->get_photo_id().id)),
            library + "/sub/a2.jpg");
  EXPECT_EQ(LibraryPhoto::global()->get_count(), 2) << "a move imports nothing";

  // Removed: offline (the missing-files bin); put back: online again.
  auto b = photo_at("sub/b.jpg");
  run_checked({"cp", "-p", library + "/sub/b.jpg", dir + "/b-saved.jpg"});
  run_checked({"rm", library + "/sub/b.jpg"});
  ASSERT_TRUE(wait([&] { return b->is_offline(); }));
  EXPECT_EQ(LibraryPhoto::global()->get_offline_count(), 1);
  run_checked({"cp", "-p", dir + "/b-saved.jpg", library + "/sub/b.jpg"});
  ASSERT_TRUE(wait([&] { return !b->is_offline(); }));

  // A new picture is imported in place; a copy of a library photo is tombstoned, not imported.
  run_checked({"cp", dir + "/elsewhere/new.jpg", library + "/new.jpg"});
  ASSERT_TRUE(wait([&] { return LibraryPhoto::global()->get_count() == 3 && !monitor->has_current_batch_import(); }));
  ASSERT_TRUE(photo_at("new.jpg"));
  run_checked({"cp", library + "/sub/a2.jpg", library + "/copy.jpg"});
  ASSERT_TRUE(wait([&] { return TombstoneSourceCollection::global()->matches(file("Pictures/copy.jpg")); }));
  EXPECT_EQ(LibraryPhoto::global()->get_count(), 3);
}

TEST_F(Running, AMasterMovedWhileNotRunningIsFoundByItsChecksum) {
  jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
  import_present(1);
  auto a = photo_at("a.jpg");
  monitor->close();
  monitor.reset();

  // Renamed into another folder: its size and time make it a candidate, its MD5 the match.
  run_checked({"mkdir", "-p", library + "/moved"});
  run_checked({"mv", library + "/a.jpg", library + "/moved/renamed.jpg"});
  ConfigFacade::get_instance()->set_auto_import_from_library(false);
  start_monitor();
  ASSERT_TRUE(wait([&] { return a->get_master_file()->get_path() == library + "/moved/renamed.jpg"; }));
  EXPECT_FALSE(a->is_offline());
  EXPECT_EQ(LibraryPhoto::global()->get_count(), 1);
}

TEST_F(Running, TheProgramsOwnWritesAreIgnored) {
  jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
  import_present(1);
  auto a = photo_at("a.jpg");

  LibraryMonitor::blacklist_file(file("Pictures/a.jpg"), "test");
  run_checked({"rm", library + "/a.jpg"});
  // Well past the hold of a deletion and a flush: the media monitors heard nothing.
  ASSERT_TRUE(run_until([&] { return monitor->get_pending_event_count() > 0; }));
  clock->advance(3000);
  Halcyra::Test::drain_main_loop();
  EXPECT_FALSE(a->is_offline());
  EXPECT_EQ(monitor->get_pending_event_count(), 0u);
}

TEST_F(Running, AMasterRewrittenInPlaceIsReadAgainInFull) {
  jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
  import_present(1);
  auto a = photo_at("a.jpg");
  ASSERT_TRUE(a);
  a->set_crop(Box(10, 10, 60, 50));
  ASSERT_TRUE(a->has_transformations());
  const std::string id = std::to_string(a->get_photo_id().id);

  // Another program's new version: other pixels, other size, turned right; written over the master.
  const std::string edited = jpeg("edited.jpg", "2014:03:05 10:00:00", "red", 90, 160);
  run_checked({"exiftool", "-q", "-overwrite_original", "-Orientation#=6", edited});
  std::vector<Alteration::Ptr> altered;
  sigc::connection watch = LibraryPhoto::global()->signal_items_altered().connect([&](const AlterationMap& map) {
    for (const auto& [object, alteration] : map)
      if (object.get() == a.get()) altered.push_back(alteration);
  });
  run_checked({"cp", edited, library + "/a.jpg"});
  ASSERT_TRUE(wait([&] { return a->get_master_photo_row()->dim == Dimensions(90, 160); }));
  watch.disconnect();

  const std::string size = std::to_string(Gio::File::create_for_path(edited)->query_info()->get_size());
  const std::string md5 = run_checked({"md5sum", edited}).substr(0, 32);
  EXPECT_EQ(db("select width, height, filesize, md5, orientation, original_orientation, ifnull(transformations, '') = '' "
               "from PhotoTable where id = " + id),
            "90|160|" + size + "|" + md5 + "|6|6|1");
  EXPECT_EQ(a->get_orientation(), Orientation::RIGHT_TOP);
  EXPECT_FALSE(a->has_transformations());
  EXPECT_FALSE(a->is_offline());
  bool announced = false;
  for (const auto& alteration : altered)
    announced |= alteration->has_detail("image", "master") && alteration->has_detail("image", "orientation") &&
                 alteration->has_detail("metadata", "md5");
  EXPECT_TRUE(announced);
}

// A photo monitor whose first flush fails as a locked database would.
class FailingOnce : public PhotoMonitor {
 public:
  static std::shared_ptr<FailingOnce> create(std::shared_ptr<Clock> clock) {
    std::shared_ptr<FailingOnce> monitor(new FailingOnce(std::move(clock)));
    monitor->start_timer();
    return monitor;
  }
  int failures = 1;

 protected:
  explicit FailingOnce(std::shared_ptr<Clock> clock)
      : PhotoMonitor(std::make_shared<Workers>(1, false), Gio::Cancellable::create(), LibraryPhoto::global(),
                     std::move(clock)) {}
  void process_updates(const std::vector<UpdatesRef>& updates, TransactionController& controller,
                       int& op_count) override {
    if (failures-- > 0) throw Glib::Error(G_FILE_ERROR, G_FILE_ERROR_AGAIN, "database is locked");
    PhotoMonitor::process_updates(updates, controller, op_count);
  }
};

TEST_F(Running, AFailedFlushIsReportedAndItsRecordsApplyAtTheNextTick) {
  jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
  import_present(1);
  auto a = photo_at("a.jpg");
  monitor->close();
  run_checked({"mv", library + "/a.jpg", library + "/b.jpg"});
  auto failing = FailingOnce::create(clock);
  failing->update_master_file(a, file("Pictures/b.jpg"));
  clock->advance(MediaMonitor::FLUSH_PENDING_UPDATES_MSEC);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to process monitoring updates: database is locked"));
  EXPECT_EQ(a->get_master_file()->get_basename(), "a.jpg");
  clock->advance(MediaMonitor::FLUSH_PENDING_UPDATES_MSEC);
  EXPECT_EQ(a->get_master_file()->get_basename(), "b.jpg");
  EXPECT_EQ(db("select filename from PhotoTable"), library + "/b.jpg");
}

class Writer : public Running {
 protected:
  // A library of one photo with the writer running, unpaused by the first discovery.
  void SetUp() override {
    Running::SetUp();
    ConfigFacade::get_instance()->set_commit_metadata_to_masters(true);
    jpeg("Pictures/a.jpg", "2014:03:05 10:00:00", "navy");
    import_present(1);
    photo = photo_at("a.jpg");
    MetadataWriter::init(clock);
    writer = MetadataWriter::get_instance();
    ASSERT_TRUE(writer->is_paused()) << "nothing is written before a discovery completes";
    auto second = LibraryMonitor::create(Gio::File::create_for_path(library), true, true, clock);
    monitor->close();
    monitor = second;
    LibraryMonitorPool::get_instance()->replace(monitor, 0);
    monitor->start_discovery();
    ASSERT_TRUE(run_until([&] { return !writer->is_paused(); }));
  }

  std::string exif(const std::string& tag) {
    std::string out = run_checked({"exiftool", "-s3", "-" + tag, library + "/a.jpg"});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool written() { return writer->get_queued_count() == 0; }

  std::shared_ptr<LibraryPhoto> photo;
  std::shared_ptr<MetadataWriter> writer;
};

TEST_F(Writer, ATitleIsWrittenAboutThreeSecondsAfterItsLastChange) {
  photo->set_title(std::string("First"));
  clock->advance(1000);
  photo->set_title(std::string("Sunset"));
  EXPECT_EQ(db("select metadata_dirty from PhotoTable"), "1");
  clock->advance(MetadataWriter::COMMIT_DELAY_MSEC - 500);
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(exif("XMP:Title"), "") << "not before 3 s after the last change";
  clock->advance(1000);
  ASSERT_TRUE(run_until([&] { return written(); }));
  EXPECT_EQ(exif("XMP:Title"), "Sunset");
  EXPECT_EQ(exif("Software"), "Photos 0.2");
  EXPECT_EQ(db("select metadata_dirty from PhotoTable"), "0");
  EXPECT_EQ(run_checked({"sh", "-c", "ls -a \"$1\" | grep -c writing || true", "sh", library}), "0\n")
      << "no temporary is left beside the file";

  // The writer's own write does not make the photo dirty again, nor take it offline or reimport it.
  clock->advance(10'000);
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(written());
  EXPECT_FALSE(photo->is_offline());
}

TEST_F(Writer, TheRewrittenMastersFactsAreRecordedAndItsEditsSurviveTheNextDiscovery) {
  photo->set_crop(Box(10, 10, 60, 50));
  photo->set_title(std::string("Sunset"));
  clock->advance(MetadataWriter::COMMIT_DELAY_MSEC + 500);
  ASSERT_TRUE(run_until([&] { return written(); }));
  ASSERT_EQ(exif("XMP:Title"), "Sunset");
  const std::string size = std::to_string(file("Pictures/a.jpg")->query_info()->get_size());
  const std::string md5 = run_checked({"md5sum", library + "/a.jpg"}).substr(0, 32);
  EXPECT_EQ(db("select filesize, md5 from PhotoTable"), size + "|" + md5);
  EXPECT_EQ(photo->get_master_md5(), md5);

  // The next discovery finds the file as recorded: no outside change, so the edits stay.
  auto next = LibraryMonitor::create(Gio::File::create_for_path(library), true, true, clock);
  monitor->close();
  monitor = next;
  LibraryMonitorPool::get_instance()->replace(monitor, 0);
  bool completed = false;
  monitor->signal_discovery_completed().connect([&] { completed = true; });
  monitor->start_discovery();
  ASSERT_TRUE(run_until([&] { return completed && monitor->is_verification_done(); }));
  clock->advance(10'000);
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(photo->has_crop());
  EXPECT_EQ(photo->get_title(), "Sunset");
  EXPECT_FALSE(photo->is_offline());
}

TEST_F(Writer, AReadOnlyFileIsReportedLeftAsItWasAndNotRetried) {
  const std::string before = run_checked({"md5sum", library + "/a.jpg"});
  run_checked({"chmod", "0444", library + "/a.jpg"});
  photo->set_title(std::string("Locked"));
  clock->advance(MetadataWriter::COMMIT_DELAY_MSEC + 500);
  ASSERT_TRUE(run_until([&] { return written(); }));
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to update metadata for"));
  EXPECT_EQ(run_checked({"md5sum", library + "/a.jpg"}), before);
  clock->advance(20'000);
  Halcyra::Test::drain_main_loop();
  EXPECT_TRUE(written()) << "not queued again until it changes";
  EXPECT_EQ(db("select metadata_dirty from PhotoTable"), "1") << "kept for the next start to try again";
}

}  // namespace
