// The video collection over a real library file: lookups by file, backing and name with size, the
// start-up load into the collection and its tanks, and the decoder cookie that decides when every
// video is checked again.
#include <giomm/init.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "photos/config/config-facade.h"
#include "photos/db/database-table.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/video/tests/video-fixture.h"
#include "photos/video/video-source-collection.h"
#include "tests/support/log-capture.h"

namespace {

using namespace VideoTest;
using Halcyra::Test::LogCapture;

// Both suites of this file are aliases of this fixture, so each test starts with a library opened
// for it and ends with the static collection state reset.
class Videos : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture::install(true);
    dir = open_library();
  }
  void TearDown() override {
    // The collection is reached through static calls and would outlive the test, so it is reset
    // here, before the tables it was loaded from are closed.
    VideoSourceCollection::internal_reset();
    DatabaseTable::terminate();
  }

  // Adds a row and returns it with the id that add() filled in. Flags and a false interpretability
  // are written by calls of their own after the insert, and row.flags is then set by hand so that
  // the returned row agrees with the stored one.
  VideoRow add_row(const std::string& path, int64_t size = 1000, uint64_t flags = 0,
                   bool interpretable = true) {
    VideoRow row;
    row.filepath = path;
    row.filesize = size;
    row.timestamp = 1650000000;
    row.is_interpretable = interpretable;
    row.import_id = 1700000000;
    EXPECT_TRUE(VideoTable::get_instance()->add(row).is_valid());
    if (flags) VideoTable::get_instance()->set_flags(row.video_id, flags);
    if (!interpretable) VideoTable::get_instance()->update_is_interpretable(row.video_id, false);
    row.flags = flags;
    return row;
  }
  // Reads the table, not a Video object, so it shows what was really written. The row must exist,
  // since the result is dereferenced unchecked.
  bool stored_interpretable(VideoID id) { return VideoTable::get_instance()->get_row(id)->is_interpretable; }
  // GStreamer changes this number whenever a feature is added to or removed from its registry. The
  // framework has to be started before the registry is asked.
  static int current_cookie() {
    VideoReader::ensure_media_framework();
    return int(gst_registry_get_feature_list_cookie(gst_registry_get()));
  }

  std::string dir;
};

using VideoCollection = Videos;

TEST_F(VideoCollection, LookupsByFileBackingAndNameWithSize) {
  auto videos = VideoSourceCollection::create();
  auto clip = Video::create(add_row(dir + "/clip0001.mov", 1'048'576));
  // This video and the next share size and timestamp, so the backing lookup further down can tell
  // them apart by their state alone.
  auto other = Video::create(add_row(dir + "/other.mp4", 2000));
  auto away = Video::create(add_row(dir + "/away.mp4", 2000));
  videos->add_many({clip, other, away});

  EXPECT_EQ(videos->get_typename(), "video");
  EXPECT_TRUE(videos->holds_type_of_source(*clip));
  // Recognition goes by the name: the upper-case extension is accepted for a path this test never
  // creates.
  EXPECT_TRUE(videos->is_file_recognized(Gio::File::create_for_path("/x/CLIP.MOV")));
  EXPECT_FALSE(videos->is_file_recognized(Gio::File::create_for_path("/x/photo.jpg")));
  EXPECT_EQ(videos->fetch(clip->get_video_id()), clip);
  EXPECT_EQ(videos->fetch_by_numeric_id(other->get_video_id().id), other);
  EXPECT_EQ(videos->fetch_by_source_id(other->get_source_id()), other);

  // The name is compared without regard to case but the size exactly: one byte more, or another
  // name of the same size, finds nothing.
  EXPECT_EQ(videos->get_basename_filesize_duplicate("CLIP0001.MOV", 1'048'576), clip->get_video_id());
  EXPECT_FALSE(videos->has_basename_filesize_duplicate("CLIP0001.MOV", 1'048'577));
  EXPECT_FALSE(videos->has_basename_filesize_duplicate("CLIP0002.MOV", 1'048'576));

  away->mark_offline();
  other->trash();
  using S = VideoSourceCollectionState;
  auto state = [&](const std::string& name) {
    return videos->get_state_by_file(Gio::File::create_for_path(dir + "/" + name));
  };
  EXPECT_EQ(state("clip0001.mov"), std::make_pair(S::ONLINE, clip));
  EXPECT_EQ(state("other.mp4"), std::make_pair(S::TRASH, other));
  EXPECT_EQ(state("away.mp4"), std::make_pair(S::OFFLINE, away));
  EXPECT_EQ(state("unknown.mp4"), std::make_pair(S::UNKNOWN, std::shared_ptr<Video>()));
  EXPECT_EQ(to_string(S::TRASH), "trash");

  // Members and offline videos of that size and second; the trashed one of the same is not.
  auto info = Glib::wrap(g_file_info_new());
  info->set_size(2000);
  info->set_attribute_uint64(G_FILE_ATTRIBUTE_TIME_MODIFIED, 1650000000);
  MediaSourceList matching;
  videos->fetch_by_matching_backing(info, matching);
  // The clip is still a member and has the same timestamp, but its size of 1048576 rules it out.
  EXPECT_EQ(matching, MediaSourceList{away});

  // The size index follows the collection proper.
  clip->trash();
  // Trashing takes the video out of the name and size lookup, and untrashing must put it back.
  EXPECT_FALSE(videos->has_basename_filesize_duplicate("clip0001.mov", 1'048'576));
  clip->untrash();
  EXPECT_TRUE(videos->has_basename_filesize_duplicate("clip0001.mov", 1'048'576));
}

using VideoStartup = Videos;

TEST_F(VideoStartup, LoadsIntoTheCollectionAndItsTanks) {
  // With the current cookie stored beforehand the decoders count as unchanged. Without this line
  // the start-up would mark the videos as not interpretable and the last expectation would fail.
  ConfigFacade::get_instance()->set_video_interpreter_state_cookie(current_cookie());
  VideoRow member = add_row(dir + "/member.mp4");
  VideoRow trashed = add_row(dir + "/trashed.mp4", 1000, Video::FLAG_TRASH);
  // A video that is both trashed and offline belongs in the trashcan, not in the offline bin.
  VideoRow both = add_row(dir + "/both.mp4", 1000, Video::FLAG_TRASH | Video::FLAG_OFFLINE);
  VideoRow offline = add_row(dir + "/offline.mp4", 1000, Video::FLAG_OFFLINE);
  std::vector<std::tuple<uint64_t, uint64_t, bool>> progress;
  VideoSourceCollection::init([&](uint64_t i, uint64_t n, bool loop) {
    progress.emplace_back(i, n, loop);
    return true;
  });
  auto videos = VideoSourceCollection::global();
  ASSERT_TRUE(videos);
  EXPECT_EQ(videos->get_count(), 1);
  EXPECT_TRUE(videos->fetch(member.video_id));
  // Ids are compared as a set, so the order within a tank does not matter.
  auto ids = [](const MediaSourceList& list) {
    std::set<int64_t> set;
    for (const auto& m : list) set.insert(std::static_pointer_cast<Video>(m)->get_video_id().id);
    return set;
  };
  EXPECT_EQ(ids(videos->get_trashcan_contents()), (std::set<int64_t>{trashed.video_id.id, both.video_id.id}));
  EXPECT_EQ(ids(videos->get_offline_bin_contents()), std::set<int64_t>{offline.video_id.id});
  EXPECT_EQ(progress.size(), 4u);
  // The index counts from zero: four rows give four calls, the last one with 3 of 4.
  EXPECT_EQ(progress.back(), std::make_tuple(uint64_t(3), uint64_t(4), true));
  EXPECT_FALSE(VideoSourceCollection::has_interpreter_state_changed());
  EXPECT_TRUE(stored_interpretable(member.video_id));
}

TEST_F(VideoStartup, TheCookieIsSavedOnceBothNoticesArrived) {
  auto facade = ConfigFacade::get_instance();
  // A fresh configuration holds -1, which stands for no cookie stored; the rest of the test
  // depends on starting there.
  ASSERT_EQ(facade->get_video_interpreter_state_cookie(), -1);
  VideoRow a = add_row(dir + "/a.mp4");
  VideoRow b = add_row(dir + "/b.mp4", 1000, Video::FLAG_OFFLINE);

  VideoSourceCollection::init();
  EXPECT_TRUE(LogCapture::contains(
      "interpreter state cookie not found; assuming all video thumbnails are out of date",
      G_LOG_LEVEL_MESSAGE));
  EXPECT_TRUE(VideoSourceCollection::has_interpreter_state_changed());
  EXPECT_FALSE(stored_interpretable(a.video_id));
  // The offline video is marked as well, although its file cannot be checked now.
  EXPECT_FALSE(stored_interpretable(b.video_id));

  VideoSourceCollection::notify_normal_thumbs_regenerated();
  // One notice alone saves nothing; the cookie is written when the second arrives.
  EXPECT_EQ(facade->get_video_interpreter_state_cookie(), -1);
  VideoSourceCollection::notify_offline_thumbs_regenerated();
  EXPECT_TRUE(LogCapture::contains("saving video interpreter state to configuration system"));
  EXPECT_EQ(facade->get_video_interpreter_state_cookie(), current_cookie());
  EXPECT_FALSE(VideoSourceCollection::has_interpreter_state_changed());
  // Emptied so that whatever is captured next can come only from the repeated notice, which must
  // stay silent.
  LogCapture::clear();
  VideoSourceCollection::notify_normal_thumbs_regenerated();
  EXPECT_TRUE(LogCapture::lines().empty());

  // The next start with the same decoders says nothing and changes nothing.
  VideoTable::get_instance()->update_is_interpretable(a.video_id, true);
  // Had this start taken the decoders for changed, it would have cleared the flag that was just
  // set to true by hand.
  VideoSourceCollection::init();
  EXPECT_FALSE(LogCapture::contains("interpreter state"));
  EXPECT_FALSE(VideoSourceCollection::has_interpreter_state_changed());
  EXPECT_TRUE(stored_interpretable(a.video_id));
  VideoSourceCollection::notify_normal_thumbs_regenerated();
  VideoSourceCollection::notify_offline_thumbs_regenerated();
  EXPECT_FALSE(LogCapture::contains("saving video interpreter state"));

  // Other decoders than recorded.
  facade->set_video_interpreter_state_cookie(current_cookie() + 1);
  // One more than the current cookie is simply a value that cannot match it.
  VideoSourceCollection::init();
  EXPECT_TRUE(LogCapture::contains("interpreter state has changed; video thumbnails may be out of date",
                                   G_LOG_LEVEL_MESSAGE));
  EXPECT_FALSE(stored_interpretable(a.video_id));
  // Only one notice this run: the old cookie stays.
  VideoSourceCollection::notify_offline_thumbs_regenerated();
  // The notice for normal thumbnails given before this start does not count towards it.
  EXPECT_EQ(facade->get_video_interpreter_state_cookie(), current_cookie() + 1);
}

TEST_F(VideoStartup, AVideoBackOnlineIsCheckedWhenTheDecodersChanged) {
  ThumbnailCache::init(dir + "/cache");
  // A real clip, stored as offline and not interpretable. No cookie is stored either, so the
  // start-up sees changed decoders.
  VideoRow row = add_row(make_clip(dir, "clip.mp4"), 1000, Video::FLAG_OFFLINE, false);
  VideoSourceCollection::init();
  ASSERT_TRUE(VideoSourceCollection::has_interpreter_state_changed());
  auto video =
      std::static_pointer_cast<Video>(VideoSourceCollection::global()->get_offline_bin_contents().at(0));
  EXPECT_FALSE(video->get_is_interpretable());
  // The check runs within this call: its results are read right after it, with no main loop in
  // between.
  video->mark_online();
  EXPECT_FALSE(video->is_offline());
  EXPECT_TRUE(video->get_is_interpretable());
  EXPECT_TRUE(stored_interpretable(row.video_id));
  // The row was added without a duration, so the two seconds come from the check of the clip
  // itself.
  EXPECT_NEAR(video->get_clip_duration(), 2.0, 0.05);
  EXPECT_TRUE(ThumbnailCache::exists(*video));
  // The same object has moved from the offline bin back into the collection.
  EXPECT_EQ(VideoSourceCollection::global()->fetch(row.video_id), video);
  ThumbnailCache::terminate();
}

}  // namespace
