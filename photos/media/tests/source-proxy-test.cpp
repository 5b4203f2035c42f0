// Undo of destroyed sources: a proxy gets the very item back from its snapshot, with its rows and its
// memberships, and hands out the live item afterwards instead of making another.
#include "photos/media/tests/media-fixture.h"

namespace MediaTest {
namespace {

// Gathers a proxy's signals as strings in one list, in order of arrival, so a test can compare the
// whole sequence and notice a missing or extra signal.
class Proxies : public Library {
 protected:
  template <class Kind>
  void watch(SourceProxy& proxy) {
    connections += proxy.signal_dehydrated().connect([this] { events.push_back("dehydrated"); });
    connections += proxy.signal_broken().connect([this] { events.push_back("broken"); });
    connections += proxy.signal_reconstituted().connect(
        [this](const std::shared_ptr<DataSource>& s) { events.push_back("reconstituted " + s->get_name()); });
  }
};

TEST_F(Proxies, DestroyedSourceComesBackWithItsRowsAndMemberships) {
  auto harbour = photo("harbour", ImportID(42));
  auto clip = video("clip", ImportID(42));
  photos->add(harbour);
  videos->add(clip);
  harbour->mark_flagged();
  clip->mark_flagged();

  // Both items share import 42, yet each pass expects an import roll with one item, because photos
  // and videos sit in separate collections.
  for (const std::shared_ptr<MediaSource>& item : MediaSourceList{harbour, clip}) {
    SCOPED_TRACE(item->get_name());
    auto& collection = static_cast<Collection&>(*dynamic_cast<Collection*>(item->get_membership()));
    int64_t object_id = item->get_object_id();
    int64_t old_row = item->get_instance_id();
    auto proxy = std::dynamic_pointer_cast<Proxyable>(item)->get_proxy();
    // Drops the entries of the previous pass, so the list compared below starts with this item's
    // own "dehydrated".
    events.clear();
    watch<Photo>(*proxy);
    EXPECT_EQ(proxy->get_source(), item);

    // Destroying the item runs Media::destroy, which deletes its row. The test still holds the old
    // object, so it can be compared with the rebuilt one and asked for its name.
    collection.remove_from_app({item}, false);
    EXPECT_EQ(events, (std::vector<std::string>{"dehydrated"}));
    EXPECT_FALSE(collection.store().exists(old_row));
    EXPECT_EQ(registry()->fetch_media(item->get_source_id()), nullptr);

    // With no live item left, this call goes through Proxy::reconstitute, which inserts a new row
    // and adds the new item to the same collection.
    std::shared_ptr<DataSource> back = proxy->get_source();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back, item);
    auto media = std::static_pointer_cast<MediaSource>(back);
    EXPECT_TRUE(collection.contains(*media));
    EXPECT_TRUE(collection.store().exists(media->get_instance_id()));
    EXPECT_EQ(registry()->fetch_media(media->get_source_id()), media);
    EXPECT_EQ(collection.get_import_roll(ImportID(42)), (MediaSourceList{media}));
    // The flag survives because the snapshot carries the flag bits and the constructor writes them
    // into the new row.
    EXPECT_EQ(collection.get_flagged().count(media), 1u);
    EXPECT_EQ(media->get_name(), item->get_name());
    // Photos come back under their old object id; a video is always a fresh object, and the proxy
    // follows it.
    if (media->get_typename() == "thumb") {
      EXPECT_EQ(media->get_object_id(), object_id);
      EXPECT_EQ(events, (std::vector<std::string>{"dehydrated", "reconstituted harbour"}));
    } else {
      EXPECT_NE(media->get_object_id(), object_id);
      EXPECT_EQ(proxy->get_object_id(), media->get_object_id());
    }
  }
}

TEST_F(Proxies, UndoAfterUndoIsRefusedCleanly) {
  auto harbour = photo("harbour");
  photos->add(harbour);
  auto proxy = std::static_pointer_cast<Proxy<Photo>>(harbour->get_proxy());
  photos->remove_from_app({harbour}, false);
  // Drops the test's own reference, so what comes back has to be built from the snapshot.
  harbour.reset();

  auto first = proxy->get_source();
  auto second = proxy->get_source();
  // The first call rebuilds and the second finds that item live, so the counter stays at 1 and the
  // table holds one row.
  EXPECT_EQ(first, second);
  EXPECT_EQ(proxy->reconstitutions, 1);
  EXPECT_EQ(photos->get_count(), 1);
  EXPECT_EQ(PhotoTable::get_instance()->get_photos().size(), 1u);

  // Destroyed again, it comes back again; the item handed out is never a destroyed one.
  photos->remove_from_app({std::static_pointer_cast<MediaSource>(first)}, false);
  auto third = proxy->get_source();
  // The test still holds the destroyed item, so its address cannot have been reused and the
  // comparison is meaningful.
  EXPECT_NE(third, first);
  EXPECT_FALSE(third->is_destroyed());
  EXPECT_EQ(proxy->reconstitutions, 2);

  // A proxy over a video, which comes back under a new object id, also follows the new item.
  auto clip = video("clip");
  videos->add(clip);
  auto video_proxy = std::static_pointer_cast<Proxy<Video>>(clip->get_proxy());
  videos->remove_from_app({clip}, false);
  auto clip_back = video_proxy->get_source();
  videos->remove_from_app({std::static_pointer_cast<MediaSource>(clip_back)}, false);
  auto clip_again = video_proxy->get_source();
  ASSERT_NE(clip_again, nullptr);
  EXPECT_FALSE(clip_again->is_destroyed());
  // One rebuild for each of the two removals: clip_back, then clip_again.
  EXPECT_EQ(video_proxy->reconstitutions, 2);
  EXPECT_EQ(videos->get_count(), 1);
}

TEST_F(Proxies, SourceReAddedBySomeoneElseIsAdoptedAndBrokenSnapshotsGiveNothing) {
  auto harbour = photo("harbour");
  photos->add(harbour);
  int64_t object_id = harbour->get_object_id();
  auto proxy = std::static_pointer_cast<Proxy<Photo>>(harbour->get_proxy());
  watch<Photo>(*proxy);
  photos->remove_from_app({harbour}, false);

  // Same path and the old object id. The path can be inserted again because the first row went
  // with its item.
  auto readded =
      std::make_shared<Photo>(photos->store(), "/lib/harbour.jpg", ImportID(1), 0, "harbour", object_id);
  photos->add(readded);
  EXPECT_EQ(events, (std::vector<std::string>{"dehydrated", "reconstituted harbour"}));
  EXPECT_EQ(proxy->get_source(), readded);
  // The proxy took over the re-added item without calling reconstitute.
  EXPECT_EQ(proxy->reconstitutions, 0);

  proxy->get_snapshot()->notify_broken();
  // Once the snapshot is broken the proxy gives null, although the re-added photo is still live in
  // the collection.
  EXPECT_EQ(proxy->get_source(), nullptr);
  photos->remove_from_app({readded}, false);
  photos->add(
      std::make_shared<Photo>(photos->store(), "/lib/harbour.jpg", ImportID(1), 0, "harbour", object_id));
  EXPECT_EQ(proxy->get_source(), nullptr);
  EXPECT_EQ(proxy->reconstitutions, 0);
  // The second removal adds no "dehydrated", while the last add is still announced even though
  // get_source keeps giving null.
  EXPECT_EQ(events, (std::vector<std::string>{"dehydrated", "reconstituted harbour", "broken",
                                              "reconstituted harbour"}));
}

}  // namespace
}  // namespace MediaTest
