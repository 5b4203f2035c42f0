#include <gtest/gtest.h>

#include <fstream>

#include "photos/library-photo/tests/library-fixture.h"

namespace {

using namespace LibraryTest;

// Rows go to the library, the trash can or the offline bin by their stored bits (trash wins), legacy
// rating marks become ratings in the table too, and no file is looked at: none of these exists.
TEST_F(Library, StartUpSortsRowsAndConvertsLegacyFlags) {
  struct Case {
    uint64_t stored;
    const char* place;
    uint64_t flags;
    Rating rating;
  } cases[] = {
      {0, "library", 0, Rating::UNRATED},  {1, "library", 0, Rating::REJECTED}, {3, "library", 0, Rating::FIVE},
      {2, "library", 0, Rating::FIVE},     {4, "trash", 4, Rating::UNRATED},    {8, "offline", 8, Rating::UNRATED},
      {12, "trash", 12, Rating::UNRATED},  {16 | 1, "library", 16, Rating::REJECTED},
  };
  std::vector<PhotoID> rows;
  for (size_t i = 0; i < std::size(cases); ++i) rows.push_back(row("p" + std::to_string(i) + ".jpg", cases[i].stored));
  load();

  ASSERT_EQ(progress.size(), std::size(cases));
  EXPECT_EQ(progress.front(), std::make_pair(uint64_t(0), uint64_t(std::size(cases))));
  EXPECT_EQ(progress.back().first, std::size(cases) - 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    const Case& c = cases[i];
    std::shared_ptr<LibraryPhoto> photo = photos->fetch(rows[i]);
    if (std::string(c.place) == "library") {
      ASSERT_TRUE(photo);
    } else {
      EXPECT_FALSE(photo);
      auto& tank = std::string(c.place) == "trash" ? photos->get_trashcan() : photos->get_offline_bin();
      photo = std::dynamic_pointer_cast<LibraryPhoto>(tank.fetch_by_md5("md5-p" + std::to_string(i) + ".jpg"));
      ASSERT_TRUE(photo);
    }
    EXPECT_EQ(photo->get_flags(), c.flags);
    EXPECT_EQ(photo->get_rating(), c.rating);
    PhotoRow stored = *PhotoTable::get_instance()->get_row(rows[i]);
    EXPECT_EQ(stored.flags, c.flags);
    EXPECT_EQ(stored.rating, c.rating);
  }
  EXPECT_EQ(photos->get_count(), 5);
  EXPECT_EQ(photos->get_trashcan_count(), 2);
  EXPECT_EQ(photos->get_offline_count(), 1);
  // The registry finds members by source id; a held photo is no member.
  auto registry = MediaCollectionRegistry::get_instance();
  EXPECT_EQ(registry->fetch_media(photos->fetch(rows[0])->get_source_id()), photos->fetch(rows[0]));
  EXPECT_EQ(registry->fetch_media("thumb0000000000000005"), nullptr);
  EXPECT_EQ(registry->fetch_media("thumbzz"), nullptr);
}

// Which photo owns a file and in which state: members first (master, editable copy), then the trash
// can and the offline bin with their own editable maps; checksums in the tanks; name and size
// duplicates by any of a member's sizes.
TEST_F(Library, LookupsByFileChecksumAndSize) {
  PhotoID member = row("IMG_1.JPG", 0, 1000);
  editable(member, "IMG_1_modified.JPG", 2000);
  PhotoID trashed = row("IMG_1_modified.JPG.orig", 4, 3000);
  row("both.jpg", 4, 3000);  // master of a trashed photo and ...
  editable(member, "both.jpg", 2000);
  PhotoID offline = row("IMG_2.JPG", 8, 5000);
  editable(offline, "IMG_2_modified.JPG", 6000);
  load();

  using State = LibraryPhotoSourceCollectionState;
  struct Case {
    const char* name;
    State state;
    PhotoID owner;
  } cases[] = {
      {"IMG_1.JPG", State::ONLINE, member},           {"both.jpg", State::EDITABLE, member},
      {"IMG_1_modified.JPG.orig", State::TRASH, trashed}, {"IMG_2.JPG", State::OFFLINE, offline},
      {"IMG_2_modified.JPG", State::OFFLINE, offline},  {"nothing.jpg", State::UNKNOWN, PhotoID()},
  };
  for (const Case& c : cases) {
    State state = State::ONLINE;
    auto photo = photos->get_state_by_file(file(c.name), state);
    EXPECT_EQ(to_string(state), std::string(to_string(c.state))) << c.name;
    EXPECT_EQ(photo ? photo->get_photo_id().id : -1, c.owner.id) << c.name;
  }
  EXPECT_EQ(photos->get_trashed_by_md5("md5-IMG_1_modified.JPG.orig")->get_photo_id().id, trashed.id);
  EXPECT_EQ(photos->get_offline_by_md5("md5-IMG_2.JPG")->get_photo_id().id, offline.id);
  EXPECT_EQ(photos->get_trashed_by_md5("md5-IMG_1.JPG"), nullptr);
  EXPECT_EQ(photos->get_trashed_by_md5("md5-IMG_2"), nullptr);  // exactly, not a prefix

  EXPECT_EQ(photos->get_basename_filesize_duplicate("img_1.jpg", 2000).id, member.id);  // the editable's size
  EXPECT_EQ(photos->get_basename_filesize_duplicate("img_1.jpg", 1000).id, member.id);
  EXPECT_FALSE(photos->has_basename_filesize_duplicate("img_1.jpg", 999));
  EXPECT_FALSE(photos->has_basename_filesize_duplicate("IMG_2.JPG", 5000));  // offline photos are not searched

  // Moving the editable copy moves its entry; a new file of none only drops it.
  auto photo = photos->fetch(member);
  photo->notify_editable_replaced(file("both.jpg"), file("moved.jpg"));
  EXPECT_EQ(photos->fetch_by_editable_file(file("moved.jpg")), photo);
  State state;
  photos->get_state_by_file(file("both.jpg"), state);
  EXPECT_EQ(state, State::TRASH);
  photo->notify_editable_replaced(file("moved.jpg"), {});
  EXPECT_EQ(photos->fetch_by_editable_file(file("moved.jpg")), nullptr);
}

// The by-file index keys a photo by its stored path as a file made for it would name it, so a path
// stored with redundant parts is found by the plain file and its entry leaves with the photo.
TEST_F(Library, StoredPathsThatAreNotCanonicalAreFoundByTheirFile) {
  PhotoRow r;
  r.master.filepath = dir + "//sub/./IMG_3.JPG";
  r.master.filesize = 1000;
  r.master.dim = Dimensions(40, 30);
  ASSERT_TRUE(PhotoTable::get_instance()->add(r).is_valid());
  load();
  auto photo = photos->fetch(r.photo_id);
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photos->fetch_by_master_file(file("sub/IMG_3.JPG")), photo);
  EXPECT_EQ(photos->fetch_by_master_file(Gio::File::create_for_path(*r.master.filepath)), photo);
  photo->trash();
  EXPECT_EQ(photos->fetch_by_master_file(file("sub/IMG_3.JPG")), nullptr);
  EXPECT_EQ(photos->get_trashed_by_file(file("sub/IMG_3.JPG")), photo);
}

TEST_F(Library, SourceIdsNameOnlyTheirPhoto) {
  PhotoID id = row("IMG_4.JPG");
  load();
  auto photo = photos->fetch(id);
  ASSERT_NE(photo, nullptr);
  const std::string hex = photo->get_source_id().substr(5);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  struct Case {
    std::string source_id;
    bool found;
  } cases[] = {
      {photo->get_source_id(), true}, {"thumb" + upper, true},      {"thumb", false},
      {"thumb0" + hex, false},        {"thumb" + hex + "g", false}, {"thumb-" + hex.substr(1), false},
      {"video-" + hex, false},        {"thumbzz", false},
  };
  for (const Case& c : cases) EXPECT_EQ(photos->fetch_by_source_id(c.source_id), c.found ? photo : nullptr) << c.source_id;
}

TEST_F(Library, MatchingBackingsBySizeAndTime) {
  const std::string path = jpeg("moved.jpg");
  auto info = Gio::File::create_for_path(path)->query_info("standard::size,time::modified");
  const int64_t size = info->get_size();
  const int64_t mtime = info->get_modification_date_time().to_unix();
  PhotoID match = row("old-name.jpg", 0, size);
  PhotoTable::get_instance()->update_timestamp(match, mtime);
  PhotoID other = row("other.jpg", 0, size);  // same size, other time
  PhotoID gone = row("gone.jpg", 8, size + 1);
  PhotoTable::get_instance()->update_timestamp(gone, mtime);
  load();
  LibraryPhotoList masters, editables, developments;
  photos->fetch_by_matching_backing(info, masters, editables, developments);
  ASSERT_EQ(masters.size(), 1u);
  EXPECT_EQ(masters[0]->get_photo_id().id, match.id);
  EXPECT_TRUE(editables.empty());
  EXPECT_TRUE(developments.empty());
  (void)other;

  auto nothing = Gio::File::create_for_path(jpeg("small.jpg", "gold"))->query_info("standard::size,time::modified");
  nothing->set_size(1);
  masters.clear();
  photos->fetch_by_matching_backing(nothing, masters, editables, developments);
  EXPECT_TRUE(masters.empty());
}

// Many "image" changes before the main loop is idle draw the thumbnails once; a rotation turns the
// stored ones and draws nothing.
TEST_F(Library, ImageAlterationBurstRegeneratesThumbnailsOnce) {
  jpeg("a.jpg");
  jpeg("b.jpg", "gold");
  PhotoID a = row("a.jpg", 0, 100);
  PhotoID b = row("b.jpg", 0, 100);
  load();
  auto pa = photos->fetch(a);
  auto pb = photos->fetch(b);
  int thumbnail_notices = 0;
  Halcyra::ScopedConnection notices(pa->signal_thumbnail_altered().connect([&] { ++thumbnail_notices; }));
  for (int i = 0; i < 25; ++i) pa->notify_altered(Alteration::create("image", "test"));
  pb->notify_altered(Alteration::create("image", "test"));
  pb->notify_altered(Alteration::create("metadata", "name"));
  EXPECT_EQ(pa->internal_thumbnail_generations(), 0);
  run_until_idle();
  EXPECT_EQ(pa->internal_thumbnail_generations(), 1);
  EXPECT_EQ(pb->internal_thumbnail_generations(), 1);
  EXPECT_EQ(thumbnail_notices, 1);
  EXPECT_TRUE(ThumbnailCache::exists(*pa));

  pa->rotate(Rotation::CLOCKWISE);
  run_until_idle();
  EXPECT_EQ(pa->internal_thumbnail_generations(), 1);
  EXPECT_EQ(thumbnail_notices, 2);
  PixbufPtr rotated = ThumbnailCache::fetch(*pa, 128);
  EXPECT_GT(gdk_pixbuf_get_height(rotated.get()), gdk_pixbuf_get_width(rotated.get()));
}

TEST_F(Library, TrashAndOfflineMoveBetweenCollectionAndTanks) {
  PhotoID id = row("a.jpg");
  load();
  auto photo = photos->fetch(id);
  photo->trash();
  EXPECT_EQ(photos->fetch(id), nullptr);
  EXPECT_EQ(photos->get_trashed_by_file(file("a.jpg")), photo);
  photo->untrash();
  EXPECT_EQ(photos->fetch(id), photo);
  photo->mark_offline();
  EXPECT_EQ(photos->get_offline_by_file(file("a.jpg")), photo);
  photo->mark_online();
  EXPECT_EQ(photos->fetch(id), photo);
  photo->mark_flagged();
  EXPECT_TRUE(photo->is_flagged());
  EXPECT_EQ(PhotoTable::get_instance()->get_row(id)->flags, Photo::FLAG_FLAGGED);
  EXPECT_EQ(photos->get_flagged().size(), 1u);
}

TEST_F(Library, DestroyTakesRowAndThumbnails) {
  jpeg("a.jpg");
  PhotoID id = row("a.jpg", 0, 100);
  load();
  auto photo = photos->fetch(id);
  ThumbnailCache::import_from_source(*photo, true);
  const std::string thumb = ThumbnailCache::get_file_path(*photo, 128);
  ASSERT_TRUE(Gio::File::create_for_path(thumb)->query_exists());
  photos->destroy_marked(*photos->mark(photo), true);
  EXPECT_FALSE(PhotoTable::get_instance()->get_row(id));
  EXPECT_FALSE(Gio::File::create_for_path(thumb)->query_exists());
  EXPECT_FALSE(file("a.jpg")->query_exists());
}

TEST_F(Library, NontrashDuplicates) {
  PhotoID trashed = row("a.jpg", 4);
  load();
  EXPECT_FALSE(LibraryPhoto::has_nontrash_duplicate(file("a.jpg"), std::nullopt, std::nullopt, PhotoFileFormat::JFIF));
  PhotoID kept = row("b.jpg");
  auto b = LibraryPhoto::create(*PhotoTable::get_instance()->get_row(kept));
  photos->add(b);
  EXPECT_EQ(LibraryPhoto::get_nontrash_duplicate(file("b.jpg"), std::nullopt, std::nullopt, PhotoFileFormat::JFIF).id,
            kept.id);
  (void)trashed;
}

// A tag whose only photo waits in the trash is held and comes back with it; a tag that also has a
// photo in the library is a member and not held besides.
TEST_F(Library, TagsOfHeldPhotosAtStartUp) {
  exec_tags({"INSERT INTO TagTable (name, photo_id_list, time_created) VALUES ('Held', NULL, 1)",
             "INSERT INTO TagTable (name, photo_id_list, time_created) VALUES ('Travel', "
             "'thumb0000000000000003,', 1)"});
  PhotoID held = row("a.jpg", 4, 4242, std::string("tag=1|2\n"));
  row("b.jpg", 4, 4242, std::string("tag=2\n"));
  PhotoID member = row("c.jpg");
  load();
  auto tags = Tag::global();
  ASSERT_EQ(tags->get_holding_tank().size(), 1u);
  EXPECT_EQ(std::static_pointer_cast<Tag>(tags->get_holding_tank()[0])->get_path(), "Held");
  ASSERT_TRUE(tags->fetch_by_name("Travel", false));
  EXPECT_TRUE(tags->fetch_by_name("Travel", false)->contains(*photos->fetch(member)));

  auto photo = std::dynamic_pointer_cast<LibraryPhoto>(photos->get_trashcan().fetch_by_md5("md5-a.jpg"));
  photo->untrash();
  ASSERT_TRUE(tags->fetch_by_name("Held", false));
  EXPECT_TRUE(tags->fetch_by_name("Held", false)->contains(*photo));
  EXPECT_TRUE(tags->fetch_by_name("Travel", false)->contains(*photo));
  EXPECT_EQ(photos->fetch(held), photo);
}

// A copy is an independent library photo: its own master file and row, with the edits, rating,
// event, tags and thumbnails of the original, and no backlinks.
TEST_F(Library, DuplicateCopiesFilesRowTagsAndThumbnails) {
  jpeg("a.jpg");
  PhotoID id = row("a.jpg", 0, 100);
  load();
  auto original = photos->fetch(id);
  original->set_rating(Rating::FOUR);
  original->set_straighten(5.0);
  auto event = Event::create_empty_event(original);
  ASSERT_TRUE(original->set_event(event));
  Tag::for_path("/Trips")->attach(original);
  Tag::for_path("/Trips/Rome")->attach(original);
  ThumbnailCache::import_from_source(*original, true);

  std::shared_ptr<LibraryPhoto> copy = original->duplicate();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->get_photo_id().id, id.id);
  EXPECT_EQ(copy->get_master_file()->get_basename(), "a_1.jpg");
  EXPECT_TRUE(copy->get_master_file()->query_exists());
  EXPECT_EQ(photos->fetch(copy->get_photo_id()), copy);
  EXPECT_EQ(copy->get_rating(), Rating::FOUR);
  EXPECT_EQ(copy->get_straighten(), 5.0);
  EXPECT_EQ(copy->get_event(), event);
  EXPECT_EQ(event->get_media_count(), 2);
  Strings tags;
  auto sorted = Tag::global()->fetch_sorted_for_source(*copy);
  ASSERT_TRUE(sorted);
  for (const auto& tag : *sorted) tags.push_back(tag->get_path());
  EXPECT_EQ(tags, (Strings{"/Trips", "/Trips/Rome"}));
  EXPECT_TRUE(ThumbnailCache::exists(*copy));
  EXPECT_FALSE(PhotoTable::get_instance()->get_row(copy->get_photo_id())->backlinks);

  // A master that cannot be read is an error for the caller, and nothing joins the library.
  original->get_master_file()->remove();
  EXPECT_THROW(original->duplicate(), Glib::Error);
  EXPECT_EQ(photos->get_count(), 2);
}

// The tanks find their photos by editable copy too, and forget them when they leave.
TEST_F(Library, TankEditableMapsFollowTheirPhotos) {
  PhotoID id = row("a.jpg");
  editable(id, "a_modified.jpg", 10);
  load();
  auto photo = photos->fetch(id);
  photo->trash();
  LibraryPhotoSourceCollectionState state;
  EXPECT_EQ(photos->get_state_by_file(file("a_modified.jpg"), state), photo);
  EXPECT_EQ(state, LibraryPhotoSourceCollectionState::TRASH);
  photo->untrash();
  EXPECT_EQ(photos->get_trashed_by_file(file("a_modified.jpg")), nullptr);
  EXPECT_EQ(photos->get_state_by_file(file("a_modified.jpg"), state), photo);
  EXPECT_EQ(state, LibraryPhotoSourceCollectionState::EDITABLE);
}

// An import whose row the library refuses gives no photo; a failed import takes its row back.
TEST_F(Library, ImportCreateAndFailure) {
  load();
  PhotoImportParams params;
  params.row.master.filepath = dir + "/new.jpg";
  params.row.md5 = "new";
  params.keywords = Strings{"Beach"};
  std::shared_ptr<LibraryPhoto> photo;
  ASSERT_EQ(LibraryPhoto::import_create(params, photo), ImportResult::SUCCESS);
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->get_import_keywords(), Strings{"Beach"});
  EXPECT_EQ(photos->fetch(photo->get_photo_id()), nullptr);  // joins with its batch

  PhotoImportParams again = params;
  std::shared_ptr<LibraryPhoto> twice;
  EXPECT_EQ(LibraryPhoto::import_create(again, twice), ImportResult::DATABASE_ERROR);
  EXPECT_FALSE(twice);

  LibraryPhoto::import_failed(*photo);
  EXPECT_FALSE(PhotoTable::get_instance()->get_row(photo->get_photo_id()));
}

}  // namespace
