// The media page as the user drives it: zoom by keys, by the slider and by Ctrl + wheel with the
// slider's mapping, rating, filtering and flagging by keys, trashing with the cursor moving on, and
// the actions' sensitivity and labels that follow the selection.
#include <gtest/gtest.h>

#include "photos/pages/media/tests/media-page-fixture.h"

namespace MediaPageTest {
namespace {

// The slider counts in steps of 4 from 92: 128 gives (128 - 92) / 4 = 9, and 131 gives 9 too
// because the remainder is dropped. Scales outside 92 to 360 are clamped, so 40 gives 0 and 999
// gives 67. The way back is 92 + 4 * value, so 131 would return as 128.
TEST(ZoomSlider, MapsScalesToSliderValuesAndBack) {
  for (auto [scale, value] : {std::pair{92, 0}, {128, 9}, {131, 9}, {360, 67}, {40, 0}, {999, 67}})
    EXPECT_EQ(MediaPageZoomSliderAssembly::scale_to_slider(scale), value) << scale;
  for (auto [value, scale] : {std::pair{0, 92}, {9, 128}, {10, 132}, {67, 360}})
    EXPECT_EQ(MediaPageZoomSliderAssembly::slider_to_scale(value), scale) << value;
}

// One zoom step is 16, and it is cut short at the ends: 350 + 16 would be 366 but stops at 360,
// and 100 - 16 would be 84 but stops at 92. At an end the action for that direction turns
// insensitive.
TEST_F(MediaPageWindow, KeysAndWheelZoomWithinTheScaleRange) {
  open({4, 0, 0});
  EXPECT_EQ(page->get_thumb_size(), 128);
  key(GDK_KEY_plus);
  EXPECT_EQ(page->get_thumb_size(), 144);
  EXPECT_EQ(std::any_cast<int>(page->get_view()->get_property("thumbnail-size")), 144);
  key(GDK_KEY_minus);
  EXPECT_EQ(page->get_thumb_size(), 128);

  page->set_thumb_size(350);
  key(GDK_KEY_KP_Add);
  EXPECT_EQ(page->get_thumb_size(), 360);
  EXPECT_FALSE(sensitive("IncreaseSize"));
  page->set_thumb_size(100);
  key(GDK_KEY_underscore);
  EXPECT_EQ(page->get_thumb_size(), 92);
  EXPECT_FALSE(sensitive("DecreaseSize"));
  EXPECT_TRUE(sensitive("IncreaseSize"));

  // Ctrl + wheel over the grid zooms; the plain wheel scrolls.
  GdkEvent* scroll = gdk_event_new(GDK_SCROLL);
  // gdk_event_free releases the event's window, so the event needs a reference of its own.
  scroll->scroll.window = GDK_WINDOW(g_object_ref(page->get_checkerboard_layout().get_window()->gobj()));
  scroll->scroll.direction = GDK_SCROLL_UP;
  scroll->scroll.state = GDK_CONTROL_MASK;
  gdk_event_set_device(scroll, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(scroll);
  gdk_event_free(scroll);
  settle();
  // 92 + 16: the wheel moves by the same step as the keys.
  EXPECT_EQ(page->get_thumb_size(), 108);
  EXPECT_EQ(ConfigFacade::get_instance()->get_photo_thumbnail_scale(), 128) << "without a slider nothing is saved";

  // Out of view nothing changes.
  page->switching_from();
  page->set_thumb_size(200);
  EXPECT_EQ(page->get_thumb_size(), 108);
  // Brought back into view because ~PageHost will call switching_from on this page again.
  page->switched_to();
}

TEST_F(MediaPageWindow, SliderStepsTheZoomAndSavesIt) {
  open({2, 0, 0});
  MediaPageZoomSliderAssembly slider;
  page->connect_slider(slider);
  // Connecting gives the slider the page's present size: 128 shows as 9.
  EXPECT_EQ(slider.get_slider().get_value(), 9);
  key(GDK_KEY_equal);
  EXPECT_EQ(page->get_thumb_size(), 144);
  EXPECT_EQ(slider.get_slider().get_value(), 13);
  EXPECT_EQ(ConfigFacade::get_instance()->get_photo_thumbnail_scale(), 144);
  slider.snap_to_max();
  EXPECT_EQ(page->get_thumb_size(), 360);
  // The slider is a local and dies before the fixture's page, so the page has to let go of it
  // here.
  page->disconnect_slider();
}

TEST_F(MediaPageWindow, RatingAndFilterKeys) {
  open({6, 0, 0});
  select({1, 2});
  key(GDK_KEY_3);
  EXPECT_EQ(tile(1)->get_media_source()->get_rating(), Rating::THREE);
  EXPECT_EQ(tile(2)->get_media_source()->get_rating(), Rating::THREE);
  key(GDK_KEY_period);
  EXPECT_EQ(tile(1)->get_media_source()->get_rating(), Rating::FOUR);
  // Rejected photos leave the view under the page's filter: read them from the library.
  key(GDK_KEY_9);
  EXPECT_EQ(library->photos[2]->get_rating(), Rating::REJECTED);
  // One undo takes back the rejection alone, which leaves the rating at four and not at three.
  ASSERT_TRUE(AppWindow::get_command_manager()->undo());
  EXPECT_EQ(library->photos[2]->get_rating(), Rating::FOUR);

  const RatingFilter before = page->filter->get_rating_filter();
  key(GDK_KEY_exclam);
  EXPECT_EQ(page->filter->get_rating_filter(), before) << "Shift+1 alone filters nothing";
  key(GDK_KEY_exclam, GDK_CONTROL_MASK);
  EXPECT_EQ(page->filter->get_rating_filter(), RatingFilter::ONE_OR_HIGHER);
  key(GDK_KEY_asterisk, GDK_CONTROL_MASK);
  EXPECT_EQ(page->filter->get_rating_filter(), RatingFilter::REJECTED_ONLY);
}

TEST_F(MediaPageWindow, FlagLabelFollowsTheSelection) {
  open({3, 0, 0});
  // Photo 0 is flagged, photo 1 is not.
  select({0, 1});
  // A mixed selection offers flagging, so the first slash flags both photos; with both flagged,
  // the second one clears them.
  EXPECT_EQ(label("Flag"), "_Flag");
  key(GDK_KEY_slash);
  EXPECT_TRUE(library->photos[1]->is_flagged());
  EXPECT_EQ(label("Flag"), "Un_flag");
  key(GDK_KEY_slash);
  EXPECT_FALSE(library->photos[0]->is_flagged());
  EXPECT_FALSE(library->photos[1]->is_flagged());
}

TEST_F(MediaPageWindow, RatingSensitivitiesAndDeveloperMenuFollowTheSelection) {
  open({3, 1, 0});
  select({0, 1});
  EXPECT_FALSE(sensitive("RawDeveloper")) << "JPEG photos only";
  EXPECT_TRUE(sensitive("Rate"));
  library->photos[0]->set_rating(Rating::FIVE);
  library->photos[1]->set_rating(Rating::FIVE);
  // Called directly, so that the expectations do not depend on whether a rating set outside the
  // page schedules an update.
  page->update_rating_sensitivities();
  EXPECT_FALSE(sensitive("IncreaseRating"));
  EXPECT_TRUE(sensitive("DecreaseRating"));
  select({3});
  EXPECT_TRUE(sensitive("RawDeveloper"));
  page->get_view()->unselect_all();
  settle();
  EXPECT_FALSE(sensitive("Rate"));
  EXPECT_FALSE(sensitive("MoveToTrash"));
}

TEST_F(MediaPageWindow, TrashMovesTheCursorToTheFollowingTile) {
  open({4, 0, 0});
  page->set_cursor(tile(1));
  select({1});
  // Fetched before Delete, since index 2 need not name the same tile once photo 1 has left the
  // view.
  auto following = tile(2);
  key(GDK_KEY_Delete);
  EXPECT_TRUE(library->photos[1]->is_trashed());
  EXPECT_EQ(page->cursor, following);
}

TEST_F(MediaPageWindow, DisplayTogglesAreStoredAndSortFollowsTheMenu) {
  // Set before open, so that the page starts with ratings hidden and the key has something to
  // change.
  ConfigFacade::get_instance()->set_display_photo_ratings(false);
  open({3, 0, 0});
  EXPECT_FALSE(std::any_cast<bool>(page->get_view()->get_property("show-ratings")));
  key(GDK_KEY_N, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  EXPECT_TRUE(ConfigFacade::get_instance()->get_display_photo_ratings());
  EXPECT_TRUE(std::any_cast<bool>(page->get_view()->get_property("show-ratings")));

  page->set_menu_sort_by(MediaPageSortBy::TITLE);
  page->set_menu_sort_order(false);
  EXPECT_EQ(page->sort, MediaPageSortBy::TITLE);
  EXPECT_FALSE(page->sort_ascending);
  EXPECT_EQ(tile(0)->get_media_source()->get_title(), "Photo 2");
  EXPECT_EQ(MediaPage::get_sortby_path(7), "/MediaViewMenu/SortPhotos/SortByTitle");
}

}  // namespace
}  // namespace MediaPageTest
