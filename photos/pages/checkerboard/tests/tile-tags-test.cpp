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

// A tile off screen reads no words, yet each of its lines already takes the room its words will:
// shown for the first time it keeps its size, so the grid does not shift under the user.
TEST_F(TileTags, ALineTakesItsRoomBeforeItsWordsAreRead) {
  Tag::for_path("Dogs")->attach(media[0]);
  ASSERT_TRUE(media[0]->set_comment(std::string("A walk")));
  auto rich = std::make_shared<Thumbnail>(media[0]);
  auto plain = std::make_shared<Thumbnail>(media[1]);
  auto view = ViewCollection::create("tiles");
  view->set_property("show-subtitles", true);
  view->add_many({rich, plain});

  const int line = CheckerboardItemText::get_one_line_height() + CheckerboardItem::LABEL_PADDING;
  EXPECT_EQ(rich->get_title(), "");
  EXPECT_EQ(rich->get_comment(), "");
  EXPECT_EQ(rich->get_subtitle(), "");
  EXPECT_EQ(rich->requisition.height, plain->requisition.height + 2 * line);
  EXPECT_EQ(rich->requisition.width, plain->requisition.width);

  struct Toggle {
    const char* property;
    int lines;
  };
  for (auto [property, lines] :
       {Toggle{"show-subtitles", 1}, Toggle{"show-comments", 1}, Toggle{"show-titles", 1}}) {
    const int before = rich->requisition.height;
    view->set_property(property, false);
    EXPECT_EQ(rich->requisition.height, before - lines * line) << property;
    view->set_property(property, true);
    EXPECT_EQ(rich->requisition.height, before) << property;
  }

  const Dimensions hidden = rich->requisition;
  rich->exposed();
  EXPECT_EQ(rich->get_title(), "p1");
  EXPECT_EQ(rich->get_comment(), "A walk");
  EXPECT_EQ(rich->get_subtitle(), "<small>Dogs</small>");
  EXPECT_EQ(rich->requisition, hidden);
  rich->unexposed();
  EXPECT_EQ(rich->requisition, hidden);
}

}  // namespace
