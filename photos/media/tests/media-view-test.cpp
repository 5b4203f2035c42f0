// Views of photos and videos, and the byte form in which dragged media travel.
#include "photos/media/media-source-serialization.h"
#include "photos/media/photo-view.h"
#include "photos/media/tests/media-fixture.h"
#include "photos/media/video-view.h"

namespace MediaTest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(Library, PhotoAndVideoViewsGiveTheirSourceTyped) {
  auto harbour = photo("harbour");
  auto clip = video("clip");
  photos->add(harbour);
  videos->add(clip);
  auto photo_view = PhotoView::create(harbour);
  auto video_view = VideoView::create(clip);
  EXPECT_EQ(photo_view->get_photo_source(), harbour);
  EXPECT_EQ(video_view->get_video_source(), clip);
  EXPECT_EQ(photo_view->get_name(), "View of harbour");
  EXPECT_EQ(video_view->get_name(), "View of clip");
  EXPECT_FALSE(photo_view->is_selected());
  EXPECT_TRUE(video_view->is_visible());

  // Both are thumbnail views their source tells of a new thumbnail.
  int photo_thumbnails = 0, video_thumbnails = 0;
  connections += photo_view->signal_thumbnail_altered().connect([&] { ++photo_thumbnails; });
  connections += video_view->signal_thumbnail_altered().connect([&] { ++video_thumbnails; });
  harbour->notify_thumbnail_altered();
  EXPECT_EQ(photo_thumbnails, 1);
  EXPECT_EQ(video_thumbnails, 0);
  clip->notify_thumbnail_altered();
  EXPECT_EQ(video_thumbnails, 1);
}

TEST_F(Library, SerializedMediaComeBackInTheirOrder) {
  auto harbour = photo("harbour");
  auto bridge = photo("bridge");
  auto clip = video("clip");
  photos->add(harbour);
  photos->add(bridge);
  videos->add(clip);

  Bytes bytes = serialize_media_sources({clip, harbour, bridge});
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(unserialize_media_sources(bytes), (MediaSourceList{clip, harbour, bridge}));
  EXPECT_EQ(serialize_media_sources({clip, harbour, bridge}), bytes) << "one id, one handle";
  EXPECT_TRUE(serialize_media_sources({}).empty());
  EXPECT_TRUE(unserialize_media_sources({}).empty());

  // Short or ragged input: only whole handles count.
  EXPECT_TRUE(unserialize_media_sources(std::span<const uint8_t>(bytes.data(), 7)).empty());
  EXPECT_EQ(unserialize_media_sources(std::span<const uint8_t>(bytes.data(), 12)), MediaSourceList{clip});

  // A source deleted since the drag began is left out.
  photos->remove_from_app({harbour}, false);
  EXPECT_EQ(unserialize_media_sources(bytes), (MediaSourceList{clip, bridge}));

  // Bytes from some other program name nothing here.
  Bytes foreign = {1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
  foreign.insert(foreign.end(), bytes.begin() + 16, bytes.end());
  EXPECT_EQ(unserialize_media_sources(foreign), MediaSourceList{bridge});
}

}  // namespace
}  // namespace MediaTest
