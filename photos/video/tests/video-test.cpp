// The video record over a real library file: identity, field changes with their writes and
// announcements, flags, the master file, failed writes, import and removal; and the check of
// interpretability on real clips with the thumbnails it replaces.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <giomm/init.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "photos/db/database-table.h"
#include "photos/formats/photo-file-format.h"
#include "photos/media/transaction-controller.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/video/tests/video-fixture.h"
#include "photos/video/video.h"
#include "tests/support/log-capture.h"

namespace {

using namespace VideoTest;

// Keeps the text of each alteration in order of arrival, then passes it on to Video, so the tests
// can count announcements and still get the normal behaviour.
class RecordingVideo : public Video {
 public:
  explicit RecordingVideo(VideoRow row) : Video(std::move(row)) {}
  void notify_altered(const Alteration::Ptr& alteration) override {
    announced.push_back(alteration->to_string());
    Video::notify_altered(alteration);
  }
  std::vector<std::string> announced;
};

class VideoLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = open_library();
    // The handler is static and captures the fixture, so TearDown() must clear it before the
    // fixture is destroyed.
    TransactionController::set_error_report(
        [this](const Glib::Error& error) { reported.push_back(error.what()); });
  }
  void TearDown() override {
    TransactionController::set_error_report(nullptr);
    DatabaseTable::terminate();
  }

  // Adds a row with known values and wraps it in a RecordingVideo. The tests rely on these values,
  // such as the title "Harbour" for a change that changes nothing. A false interpretability is
  // written separately after the insert.
  std::shared_ptr<RecordingVideo> stored(const std::string& path, bool interpretable = true) {
    VideoRow row;
    row.filepath = path;
    row.filesize = 1000;
    row.timestamp = 1650000000;
    row.width = 320;
    row.height = 240;
    row.clip_duration = 2.0;
    row.is_interpretable = interpretable;
    row.exposure_time = 1600000000;
    row.import_id = 1700000000;
    row.md5 = "md5";
    row.title = "Harbour";
    EXPECT_TRUE(VideoTable::get_instance()->add(row).is_valid());
    if (!interpretable) VideoTable::get_instance()->update_is_interpretable(row.video_id, false);
    return std::make_shared<RecordingVideo>(row);
  }
  // Fetches the row afresh, so expectations on it prove the write and not just the object's own
  // copy. The row must exist.
  VideoRow row_of(const Video& video) { return *VideoTable::get_instance()->get_row(video.get_video_id()); }

  std::string dir;
  std::vector<std::string> reported;
};

using VideoRecord = VideoLibrary;

TEST_F(VideoRecord, Identity) {
  VideoRow row;
  // No row is added for this id; identity comes from the row in memory alone. The source id is the
  // number in hexadecimal, padded to 16 digits: 42 is 2a.
  row.video_id = VideoID(42);
  row.filepath = "/home/user/Videos/clip.mp4";
  auto video = Video::create(row);
  EXPECT_EQ(video->to_string(), "[42] /home/user/Videos/clip.mp4");
  EXPECT_EQ(video->get_typename(), "video");
  EXPECT_EQ(video->get_source_id(), "video-000000000000002a");
  EXPECT_EQ(video->get_master_file()->get_path(), "/home/user/Videos/clip.mp4");
  EXPECT_EQ(video->get_preferred_thumbnail_format(), photo_file_format_get_system_default_format());
}

TEST_F(VideoRecord, FieldChangesAreWrittenThenAnnounced) {
  auto video = stored(dir + "/clip.mp4");
  // None of these three calls changes anything: the title is already "Harbour", a rating of 9 is
  // ignored and there is no comment to remove. So nothing is announced.
  video->set_title("Harbour");
  video->set_rating(static_cast<Rating>(9));
  video->set_comment(std::nullopt);
  EXPECT_TRUE(video->announced.empty());

  // A line break in a title becomes a space, while a comment keeps its line breaks.
  video->set_title("Boats\nat dusk");
  EXPECT_EQ(row_of(*video).title, "Boats at dusk");
  EXPECT_TRUE(video->set_comment("line one\nline two"));
  EXPECT_EQ(row_of(*video).comment, "line one\nline two");
  video->set_rating(Rating::FOUR);
  video->increase_rating();
  // The rating is already FIVE after the first increase, so this one neither raises it nor
  // announces anything. That is why the list below holds two rating entries, not three.
  video->increase_rating();
  EXPECT_EQ(row_of(*video).rating, Rating::FIVE);
  video->set_exposure_time(1234);
  EXPECT_EQ(row_of(*video).exposure_time, 1234);
  EXPECT_EQ(video->announced,
            (std::vector<std::string>{"metadata:name", "metadata:comment", "metadata:rating",
                                      "metadata:rating", "metadata:exposure-time"}));
}

TEST_F(VideoRecord, FlagsAreWrittenOnceAndFlaggingCarriesBothPairs) {
  auto video = stored(dir + "/clip.mp4");
  video->trash();
  // The flag is already set, so the second call must not announce again.
  video->trash();
  EXPECT_TRUE(video->is_trashed());
  EXPECT_EQ(row_of(*video).flags, Video::FLAG_TRASH);
  ASSERT_EQ(video->announced.size(), 1u);
  // Emptied so that the next count covers the flagging alone.
  video->announced.clear();

  video->mark_flagged();
  ASSERT_EQ(video->announced.size(), 1u);
  // Both pairs have to be in one alteration, as the size of 1 demands. Searching the text leaves
  // their order open.
  EXPECT_NE(video->announced[0].find("metadata:flags"), std::string::npos) << video->announced[0];
  EXPECT_NE(video->announced[0].find("metadata:flagged"), std::string::npos) << video->announced[0];
  EXPECT_EQ(row_of(*video).flags, Video::FLAG_TRASH | Video::FLAG_FLAGGED);
  // The return value is the set of flags left after the removal, not the flags removed.
  EXPECT_EQ(video->remove_flags(Video::FLAG_TRASH), Video::FLAG_FLAGGED);
  video->mark_offline();
  EXPECT_TRUE(video->is_offline());
  EXPECT_EQ(row_of(*video).flags, Video::FLAG_FLAGGED | Video::FLAG_OFFLINE);
}

TEST_F(VideoRecord, MasterFileMovesAnnounceOldThenNew) {
  auto video = stored(dir + "/clip.mp4");
  std::vector<std::string> replaced;
  sigc::connection connection = video->signal_master_replaced().connect(
      [&](const Glib::RefPtr<Gio::File>& old_file, const Glib::RefPtr<Gio::File>& new_file) {
        replaced = {old_file->get_path(), new_file->get_path()};
      });
  // A new file object for the same path counts as no change, so files are compared by location and
  // not by pointer.
  video->set_master_file(Gio::File::create_for_path(dir + "/clip.mp4"));
  EXPECT_TRUE(replaced.empty());
  EXPECT_TRUE(video->announced.empty());
  // The test writes neither file: the call changes the recorded path and expects no file to be
  // moved.
  video->set_master_file(Gio::File::create_for_path(dir + "/moved.mp4"));
  EXPECT_EQ(replaced, (std::vector<std::string>{dir + "/clip.mp4", dir + "/moved.mp4"}));
  EXPECT_EQ(row_of(*video).filepath, dir + "/moved.mp4");
  EXPECT_EQ(video->get_filename(), dir + "/moved.mp4");
  ASSERT_EQ(video->announced.size(), 1u);
  EXPECT_NE(video->announced[0].find("backing:master"), std::string::npos);
  // The handler refers to a local list that is destroyed before the video, so it must not stay
  // connected.
  connection.disconnect();
}

TEST_F(VideoRecord, FailedWritesLeaveTheVideoAsItWasExceptTheExposureTime) {
  auto video = stored(dir + "/clip.mp4");
  // With query_only on, SQLite refuses changes on this connection but still answers reads, so the
  // writes below fail without damage to the database.
  ASSERT_EQ(sqlite3_exec(DatabaseTable::db(), "PRAGMA query_only = ON", nullptr, nullptr, nullptr),
            SQLITE_OK);
  video->set_title("Other");
  video->trash();
  EXPECT_EQ(video->get_title(), "Harbour");
  EXPECT_FALSE(video->is_trashed());
  // One report for the title and one for the trash flag.
  EXPECT_EQ(reported.size(), 2u);
  // The exposure time is kept and announced all the same.
  video->set_exposure_time(1234);
  EXPECT_EQ(video->get_exposure_time(), 1234);
  EXPECT_EQ(video->announced, std::vector<std::string>{"metadata:exposure-time"});
  // Still two: the failed write of the exposure time is not reported through this handler.
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(VideoRecord, ImportCreateAndRemoval) {
  // The text is 10 bytes long, matching the file size set below. It is no video, which the import
  // accepts, since it takes the values from the prepared row.
  std::string path = write_file(dir + "/clip.mp4", "not really");
  VideoImportParams params(Gio::File::create_for_path(path), ImportID(1700000000), "md5");
  params.row.filepath = path;
  params.row.filesize = 10;
  params.row.md5 = "md5";
  auto [result, video] = Video::import_create(params);
  ASSERT_EQ(result, ImportResult::SUCCESS);
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->get_video_id().is_valid());
  // Either key is enough to find a duplicate: the file without a checksum, or the checksum without
  // a file.
  EXPECT_TRUE(Video::is_duplicate(Gio::File::create_for_path(path), std::nullopt));
  EXPECT_TRUE(Video::is_duplicate({}, std::string("md5")));
  // The same path again is a failed import.
  EXPECT_EQ(Video::import_create(params).first, ImportResult::DATABASE_ERROR);
  // Undoing the import removes the record, which frees the path; the second import with the same
  // parameters below depends on that.
  Video::import_failed(video);
  EXPECT_FALSE(Video::is_duplicate(Gio::File::create_for_path(path), std::nullopt));

  auto [again, kept] = Video::import_create(params);
  ASSERT_EQ(again, ImportResult::SUCCESS);
  ThumbnailCache::init(dir + "/cache");
  std::string copy = dir + "/copy.mp4";
  // The export copies the bytes of the master file, so it has to come before the backing is
  // deleted.
  kept->export_to(Gio::File::create_for_path(copy));
  EXPECT_EQ(Glib::file_get_contents(copy), "not really");
  EXPECT_TRUE(kept->internal_delete_backing());
  EXPECT_FALSE(Glib::file_test(path, Glib::FILE_TEST_EXISTS));
  // The video is marked for destruction first and then destroyed; after that its row must be gone
  // too.
  kept->internal_mark_for_destroy();
  kept->destroy();
  EXPECT_FALSE(VideoTable::get_instance()->get_row(kept->get_video_id()));
  ThumbnailCache::terminate();
}

using VideoChecks = VideoLibrary;

TEST_F(VideoChecks, AReadableClipBecomesInterpretableWithNewThumbnails) {
  ThumbnailCache::init(dir + "/cache");
  auto good = stored(make_clip(dir, "clip.mp4"), true);
  auto results = good->check_is_interpretable();
  ASSERT_TRUE(results);
  // The stored state already agrees with the check, so there is nothing to update and no new
  // thumbnail is made.
  EXPECT_FALSE(results->update_interpretable);
  EXPECT_TRUE(results->is_interpretable);
  EXPECT_FALSE(results->new_thumbnail);

  // Stored as not interpretable although the clip can be read: the case in which the check has
  // something to change.
  auto later = stored(make_clip(dir, "later.mov"), false);
  int thumbnail_altered = 0;
  sigc::connection connection = later->signal_thumbnail_altered().connect([&] { ++thumbnail_altered; });
  results = later->check_is_interpretable();
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->update_interpretable);
  EXPECT_TRUE(results->is_interpretable);
  ASSERT_TRUE(results->new_thumbnail);
  EXPECT_EQ(gdk_pixbuf_get_width(results->new_thumbnail.get()), 320);
  // The check hands back its findings, and this call applies them: the video, its row and the
  // thumbnail cache are examined only after it.
  results->foreground_finish();
  EXPECT_TRUE(later->get_is_interpretable());
  EXPECT_TRUE(row_of(*later).is_interpretable);
  // Replacing the thumbnail must be announced exactly once.
  EXPECT_EQ(thumbnail_altered, 1);
  EXPECT_TRUE(ThumbnailCache::exists(*later));

  // A clip that broke since: stored as not interpretable, no thumbnail.
  auto broken = stored(write_file(dir + "/broken.mp4", std::string(4096, 'x')), true);
  results = broken->check_is_interpretable();
  EXPECT_TRUE(results->update_interpretable);
  EXPECT_FALSE(results->is_interpretable);
  results->foreground_finish();
  EXPECT_FALSE(row_of(*broken).is_interpretable);
  // The handler counts into a local variable that is destroyed before the video.
  connection.disconnect();
  ThumbnailCache::terminate();
}

TEST_F(VideoChecks, ThumbnailsComeFromTheFrameOrTheBadge) {
  auto clip = stored(make_clip(dir, "clip.mp4"));
  PixbufPtr frame = clip->create_thumbnail(360);
  ASSERT_TRUE(frame);
  // Asking for 360 does not enlarge the picture: it comes back 320 wide.
  EXPECT_EQ(gdk_pixbuf_get_width(frame.get()), 320);
  // The clip itself stays readable; replacing the helper with a script that exits with status 1
  // forces the fallback to the badge.
  VideoReader::set_thumbnailer_bin(write_script(dir + "/fails", "exit 1\n"));
  PixbufPtr badge = clip->create_thumbnail(360);
  ASSERT_TRUE(badge);
  // A copy: the caller may draw on it.
  EXPECT_NE(badge.get(), VideoReader::get_noninterpretable_badge().get());
  EXPECT_EQ(gdk_pixbuf_get_width(badge.get()),
            gdk_pixbuf_get_width(VideoReader::get_noninterpretable_badge().get()));
}

}  // namespace
