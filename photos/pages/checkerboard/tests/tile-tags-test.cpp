// A tile's tag line on a library with the tag unit loaded.
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include "photos/core/view-collection.h"
#include "photos/formats/photo-file-format.h"
#include "photos/pages/checkerboard/thumbnail.h"
#include "photos/photo/thumbnail-cache.h"
#include "photos/tags/tests/tag-fixture.h"
#include "tests/support/gtk-input.h"

namespace {

class TileTags : public TagTest::Tags {
 protected:
  void SetUp() override {
    Halcyra::Test::init_gtk();
    Tags::SetUp();
    // A shown tile asks the cache for its image; these test media have none.
    photos_init();
    ThumbnailCache::init(Glib::path_get_dirname(path) + "/cache");
    for (const char* name : {"p1", "p2"}) {
      auto p = photo(name);
      photos->add(p);
      media.push_back(p);
    }
    load();
  }
  void TearDown() override {
    ThumbnailCache::wait_for_idle();
    ThumbnailCache::terminate();
    Tags::TearDown();
  }
  MediaSourceList media;
};

// Only a shown tile follows tag changes; a hidden one has its height right (whether it has tags) and
// its list when it is shown again.
TEST_F(TileTags, AShownTileFollowsItsTagsAndAHiddenOneCatchesUpWhenShown) {
  auto tile = std::make_shared<Thumbnail>(media[0]);
  auto view = ViewCollection::create("tiles");
  view->add(tile);
  EXPECT_EQ(tile->get_subtitle(), "");

  tile->exposed();
  Tag::for_path("Dogs")->attach(media[0]);
  EXPECT_EQ(tile->get_subtitle(), "<small>Dogs</small>");
  // A change of another photo leaves it alone; a rename of its tag reaches it.
  Tag::for_path("Cats")->attach(media[1]);
  EXPECT_EQ(tile->get_subtitle(), "<small>Dogs</small>");
  ASSERT_TRUE(Tag::for_path("Dogs")->rename("Hounds"));
  EXPECT_EQ(tile->get_subtitle(), "<small>Hounds</small>");

  tile->unexposed();
  Tag::for_path("Birds")->attach(media[0]);
  tile->exposed();
  EXPECT_EQ(tile->get_subtitle(), "<small>Birds, Hounds</small>");
  Tag::for_path("Birds")->detach(*media[0]);
  EXPECT_EQ(tile->get_subtitle(), "<small>Hounds</small>");
}

}  // namespace
