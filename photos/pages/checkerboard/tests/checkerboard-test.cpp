// The thumbnail grid as a user meets it: a page of real photos with prebuilt thumbnails in a window,
// laid out in the columns its width allows, fetching images only for the tiles on screen, selected by
// clicks, a rubber band and keys, narrowed by its search filter, counted by its tracker and read by a
// screen reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <set>

#include "photos/pages/checkerboard/media-view-tracker.h"
#include "photos/pages/checkerboard/tests/grid-fixture.h"
#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace GridTest {
namespace {

using Halcyra::Test::run_until;

struct Grid : ::testing::Test {
  Grid() {
    Halcyra::Test::init_gtk();
    dir = Halcyra::Test::make_temp_subdir("grid");
    library = std::make_unique<Library>(dir);
  }
  ~Grid() override {
    grid.reset();
    library.reset();
  }

  GridWindow& show(int width, int height) {
    grid = std::make_unique<GridWindow>(*library, width, height);
    EXPECT_TRUE(run_until([&] { return grid->layout().get_visible_page().width == width && grid->layout().get_columns() > 0; }, 10000))
        << "visible width " << grid->layout().get_visible_page().width;
    return *grid;
  }

  // A pointer event on the grid, at content coordinates, as the X server delivers it.
  void pointer(GdkEventType type, double x, double y, unsigned state = 0, guint button = 1) {
    GdkWindow* window = grid->layout().get_window()->gobj();
    GdkEvent* event = gdk_event_new(type);
    GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(window));
      event->motion.send_event = TRUE;
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = x;
      event->motion.y = y;
      event->motion.state = state | GDK_BUTTON1_MASK;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.state = state;
      event->button.button = button;
    }
    gdk_event_set_device(event, device);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  void click(const CheckerboardItem& item, unsigned state = 0) {
    double x = item.allocation.x + item.allocation.width / 2.0, y = item.allocation.y + 40;
    pointer(GDK_BUTTON_PRESS, x, y, state);
    pointer(GDK_BUTTON_RELEASE, x, y, state);
  }
  void key(guint keyval, guint state = 0) { Halcyra::Test::press_key(grid->window, keyval, state); }

  std::shared_ptr<CheckerboardItem> tile(int column, int row) { return grid->layout().get_item_at_coordinate(column, row); }
  std::set<std::string> selected() {
    std::set<std::string> out;
    for (const auto& object : grid->page.get_view()->get_selected())
      out.insert(static_cast<Thumbnail&>(*object).get_media_source()->get_name());
    return out;
  }

  std::string dir;
  std::unique_ptr<Library> library;
  std::unique_ptr<GridWindow> grid;
};

TEST_F(Grid, ColumnsFollowTheWidthAndRowsShareTheBottomOfTheirImages) {
  library->add({.photos = 1000});
  show(600, 500);
  // (width, columns) at the default scale of 128: tiles 144 wide, 24 between them and at the sides.
  for (auto [width, columns] : {std::pair{600, 3}, {520, 2}, {800, 4}, {1000, 5}, {1280, 7}, {300, 1}, {170, 1}}) {
    grid->window.resize(width, 500);
    ASSERT_TRUE(run_until([&] { return grid->layout().get_visible_page().width == width && grid->layout().get_columns() == columns; }, 10000))
        << "width " << width << ": " << grid->layout().get_columns() << " columns at visible width "
        << grid->layout().get_visible_page().width;
    EXPECT_EQ(grid->layout().get_rows(), 1000 / columns + 1) << width;
    auto first = tile(0, 0), last = tile(columns - 1, 0), below = tile(0, 1);
    ASSERT_TRUE(first && last && below);
    EXPECT_EQ(first->allocation.y, CheckerboardLayout::TOP_PADDING);
    EXPECT_EQ(last->allocation.y, first->allocation.y);
    EXPECT_EQ(first->allocation.width, 144);
    EXPECT_EQ(below->allocation.y, first->allocation.y + first->allocation.height + 24) << width;
    EXPECT_EQ(tile(columns, 0), nullptr);
  }
}

// A tile that joins a page on screen takes the page's lines and its place in the grid, though it
// reports no change of its own when it joins.
TEST_F(Grid, ATileThatJoinsAShownPageTakesItsLinesAndItsPlace) {
  library->add({.photos = 5});
  show(800, 600);
  ASSERT_EQ(grid->layout().get_columns(), 4);
  auto view = grid->page.get_view();
  const int tall = tile(0, 0)->requisition.height;
  view->set_property("show-titles", false);
  const int low = tile(0, 0)->requisition.height;
  EXPECT_LT(low, tall);

  library->add({.photos = 4});
  ASSERT_TRUE(
      run_until([&] { return view->get_count() == 9 && tile(0, 2) && tile(0, 2)->allocation.height > 0; }));
  for (const auto& object : view->get_all()) {
    const auto& item = static_cast<const CheckerboardItem&>(*object);
    EXPECT_EQ(item.requisition.height, low) << item.get_row();
    EXPECT_EQ(item.allocation.height, low) << item.get_row();
  }
  EXPECT_EQ(tile(0, 2)->allocation.y,
            tile(0, 1)->allocation.y + low + CheckerboardLayout::ROW_GUTTER_PADDING);
}

TEST_F(Grid, OnlyTilesOnScreenFetchTheirThumbnailsAndTheyBecomeSharp) {
  library->add({.photos = 1000});
  const uint64_t before = Thumbnail::get_fetch_count();
  show(600, 500);
  ASSERT_TRUE(grid->wait_sharp());
  const auto exposed = grid->exposed();
  const size_t on_screen = grid->layout().get_visible_items().size();
  EXPECT_EQ(exposed.size(), on_screen);
  EXPECT_GT(on_screen, 3u);
  EXPECT_LT(on_screen, 30u);
  // One cheap fetch and one sharp one for each tile on screen, none for the others.
  EXPECT_EQ(Thumbnail::get_fetch_count() - before, 2 * on_screen);
  int with_image = 0;
  for (const auto& object : grid->page.get_view()->get_all())
    with_image += static_cast<CheckerboardItem&>(*object).has_image();
  EXPECT_EQ(with_image, static_cast<int>(on_screen));

  // A page further down: the tiles that left drop their images, the new ones fetch theirs.
  const uint64_t at_rest = Thumbnail::get_fetch_count();
  grid->page.get_vadjustment()->set_value(5000);
  ASSERT_TRUE(run_until([&] { return grid->sharp() && grid->layout().get_visible_items().front()->allocation.y > 4000; }));
  for (const auto& old : exposed) {
    EXPECT_FALSE(old->is_exposed());
    EXPECT_FALSE(old->has_image());
    EXPECT_TRUE(old->requisition.has_area());
  }
  EXPECT_EQ(Thumbnail::get_fetch_count() - at_rest, 2 * grid->layout().get_visible_items().size());

  // A zoom step: a tile on screen shows at once the image it holds, rescaled to its new size, and
  // then fetches the sharp one; a tile that was shown before holds none.
  grid->page.get_view()->set_property("thumbnail-size", 200);
  const auto zoomed = grid->exposed();
  ASSERT_FALSE(zoomed.empty());
  for (const auto& tile : zoomed) {
    ASSERT_TRUE(tile->has_image());
    EXPECT_EQ(Dimensions::for_pixbuf(tile->get_image().get()), tile->get_dimensions());
    EXPECT_FALSE(tile->is_high_quality());
  }
  for (const auto& old : exposed) EXPECT_FALSE(old->has_image());
  ASSERT_TRUE(grid->wait_sharp());
  for (const auto& tile : grid->exposed()) EXPECT_EQ(tile->get_dimensions().major_axis(), 200);
}

TEST_F(Grid, ClicksWithModifiersSelectAndAPlainClickActivates) {
  library->add({.photos = 30});
  show(800, 700);
  auto a = tile(0, 0), b = tile(1, 0), c = tile(2, 0), d = tile(0, 1);
  ASSERT_TRUE(a && b && c && d);

  // A plain click activates the tile on release and leaves the selection empty.
  click(*a);
  EXPECT_EQ(grid->page.activations, std::vector<std::string>{"Photo 0 by mouse"});
  EXPECT_TRUE(selected().empty());

  click(*b, GDK_CONTROL_MASK);
  click(*d, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 1", "Photo 4"}));
  EXPECT_EQ(grid->page.anchor, d);
  // Control on a selected tile unselects it; anchor and cursor stay.
  click(*b, GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 4"});
  EXPECT_EQ(grid->page.anchor, d);
  EXPECT_EQ(grid->page.cursor, d);

  // Shift selects from the anchor, in view order, alone; Shift and Control add the range.
  click(*b, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 1", "Photo 2", "Photo 3", "Photo 4"}));
  grid->page.anchor = tile(3, 1);
  click(*tile(1, 2), GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 1", "Photo 2", "Photo 3", "Photo 4", "Photo 7", "Photo 8",
                                               "Photo 9"}));
  // A plain click on the cursor tile keeps only it selected.
  click(*tile(1, 2));
  EXPECT_EQ(grid->page.activations.back(), "Photo 9 by mouse");
  EXPECT_EQ(selected().size(), 7u);

  // The selection button, with its 3-pixel margin, toggles like Control.
  grid->page.get_view()->unselect_all();
  pointer(GDK_BUTTON_PRESS, c->allocation.x + 26, c->allocation.y + 5);
  pointer(GDK_BUTTON_RELEASE, c->allocation.x + 26, c->allocation.y + 5);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 2"});
  EXPECT_EQ(grid->page.activations.size(), 2u);

  // Hovering brightens the tile and shows the hand, off the selection button.
  ASSERT_TRUE(grid->wait_sharp());
  pointer(GDK_MOTION_NOTIFY, a->allocation.x + 60, a->allocation.y + 60, 0);
  EXPECT_TRUE(a->is_brightened());
  EXPECT_EQ(grid->page.page_cursor, Gdk::HAND1);
  pointer(GDK_MOTION_NOTIFY, b->allocation.x + 60, b->allocation.y + 60, 0);
  EXPECT_FALSE(a->is_brightened());
  EXPECT_TRUE(b->is_brightened());
}

TEST_F(Grid, ARubberBandSelectsWhatItCoversAndWithControlInvertsIt) {
  library->add({.photos = 30});
  show(800, 700);
  ASSERT_TRUE(grid->wait_sharp());
  auto a = tile(0, 0), b = tile(1, 1);
  // From the top-left margin to the middle of the second tile of the second row.
  auto drag = [&](unsigned state) {
    pointer(GDK_BUTTON_PRESS, 4, 4, state);
    pointer(GDK_MOTION_NOTIFY, b->allocation.x + 20, b->allocation.y + 20, state);
    pointer(GDK_BUTTON_RELEASE, b->allocation.x + 20, b->allocation.y + 20, state);
  };
  drag(0);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 0", "Photo 1", "Photo 4", "Photo 5"}));
  EXPECT_FALSE(grid->layout().is_drag_select_active());
  EXPECT_EQ(grid->page.anchor, grid->page.cursor);

  // Control keeps the selection outside the band and inverts the one inside.
  click(*a, GDK_CONTROL_MASK);
  click(*tile(2, 0), GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 1", "Photo 2", "Photo 4", "Photo 5"}));
  drag(GDK_CONTROL_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 0", "Photo 2"}));

  // A plain press off the tiles clears the selection.
  pointer(GDK_BUTTON_PRESS, 4, 4);
  pointer(GDK_BUTTON_RELEASE, 4, 4);
  EXPECT_TRUE(selected().empty());
}

TEST_F(Grid, KeysMoveTheCursorSelectRangesAndActivate) {
  library->add({.photos = 10});
  show(800, 700);
  ASSERT_EQ(grid->layout().get_columns(), 4);
  grid->layout().grab_focus();
  // The first key puts the cursor on the first tile.
  key(GDK_KEY_Right);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 0"});
  key(GDK_KEY_Right);
  key(GDK_KEY_Down);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 5"});
  // Down from the row above a short last row lands on the last tile; East there stays.
  key(GDK_KEY_Down);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 9"});
  key(GDK_KEY_Right);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 9"});
  // Shift extends from the anchor; West wraps to the end of the row above.
  key(GDK_KEY_Left, GDK_SHIFT_MASK);
  key(GDK_KEY_Left, GDK_SHIFT_MASK);
  EXPECT_EQ(selected(), (std::set<std::string>{"Photo 7", "Photo 8", "Photo 9"}));
  key(GDK_KEY_Home);
  EXPECT_EQ(selected(), std::set<std::string>{"Photo 0"});
  key(GDK_KEY_End, GDK_SHIFT_MASK);
  EXPECT_EQ(selected().size(), 10u);
  // Return activates only a single selected tile.
  key(GDK_KEY_Return);
  EXPECT_TRUE(grid->page.activations.empty());
  key(GDK_KEY_Up);
  key(GDK_KEY_Return);
  EXPECT_EQ(grid->page.activations, std::vector<std::string>{"Photo 5 by key"});
}

TEST_F(Grid, TheSearchTextAndTheRatingNarrowTheGridAndSayWhenNothingMatches) {
  library->add({.photos = 40, .videos = 2});
  show(800, 700);
  auto view = grid->page.get_view();
  auto filter = grid->page.filter;
  // A new filter hides rejected media only: none are rejected here.
  EXPECT_EQ(view->get_count(), 42);

  // Each word on its own: "photo" and a "1" anywhere in "photo 1", "photo 10" .. "photo 19", "photo 21",
  // "photo 31".
  filter->set_search_filter("PHOTO 1");
  filter->refresh();
  EXPECT_EQ(view->get_count(), 13);
  ASSERT_TRUE(run_until([&] { return grid->layout().get_rows() == 13 / 4 + 1; }));
  filter->set_search_filter("photo 1 7");
  filter->refresh();
  EXPECT_EQ(view->get_count(), 1);
  EXPECT_EQ(static_cast<Thumbnail&>(*view->get_at(0)).get_media_source()->get_name(), "Photo 17");

  // Every fifth photo is rated (N mod 6) stars: 0 none, 5 five, 10 four, 15 three, ..., 35 five.
  filter->clear_search_filter();
  filter->set_rating_filter(RatingFilter::FOUR_OR_HIGHER);
  filter->refresh();
  std::set<std::string> titles;
  for (const auto& object : view->get_all())
    titles.insert(static_cast<Thumbnail&>(*object).get_media_source()->get_name());
  EXPECT_EQ(titles, (std::set<std::string>{"Photo 5", "Photo 10", "Photo 35"}));
  ASSERT_TRUE(run_until([&] { return grid->sharp() && grid->layout().get_visible_items().size() == 3; }));

  filter->set_search_filter("harbour");
  filter->refresh();
  EXPECT_EQ(view->get_count(), 0);
  EXPECT_EQ(grid->layout().get_message(), std::optional<std::string>("No photos/videos found"));
  filter->set_search_filter(std::nullopt);
  filter->set_rating_filter(RatingFilter::UNRATED_OR_HIGHER);
  filter->refresh();
  EXPECT_EQ(grid->layout().get_message(), std::nullopt);
  EXPECT_EQ(view->get_count(), 42);
}

TEST(SearchFilter, RatingFiltersAndMediaKinds) {
  struct Case {
    RatingFilter filter;
    std::set<int> passing;  // of -1 .. 5
  };
  const Case cases[] = {
      {RatingFilter::UNRATED_OR_HIGHER, {0, 1, 2, 3, 4, 5}}, {RatingFilter::REJECTED_OR_HIGHER, {-1, 0, 1, 2, 3, 4, 5}},
      {RatingFilter::REJECTED_ONLY, {-1}},                    {RatingFilter::THREE_OR_HIGHER, {3, 4, 5}},
      {RatingFilter::TWO_ONLY, {2}},                          {RatingFilter::NO_FILTER, {0, 1, 2, 3, 4, 5}},
      {static_cast<RatingFilter>(99), {0, 1, 2, 3, 4, 5}},
  };
  MediaTest::VideoStore store;
  Halcyra::Test::init_gtk();
  std::string dir = Halcyra::Test::make_temp_subdir("filter");
  Library library(dir);
  library.add({.photos = 1});
  auto photo = library.photos[0];
  Thumbnail tile(photo);
  for (const Case& c : cases) {
    AllCriteriaFilter filter;
    filter.set_rating_filter(c.filter);
    std::set<int> passing;
    for (int rating = -1; rating <= 5; ++rating) {
      photo->set_rating(rating_unserialize(rating));
      if (filter.predicate(tile)) passing.insert(rating);
    }
    EXPECT_EQ(passing, c.passing) << to_string(c.filter);
  }

  // Two spaces make an empty word between the others, which matches any keywords.
  AllCriteriaFilter filter;
  filter.set_search_filter("Pho  0");
  EXPECT_EQ(filter.get_search_filter_words(), (std::vector<std::string>{"pho", "", "0"}));
  EXPECT_TRUE(filter.predicate(tile));
  filter.set_search_filter("photo 7");
  EXPECT_FALSE(filter.predicate(tile));

  // Media kinds: all on or all off restrict nothing.
  filter.clear_search_filter();
  filter.set_show_media_photos(false);
  EXPECT_FALSE(filter.predicate(tile));
  filter.set_show_media_video(false);
  filter.set_show_media_raw(false);
  EXPECT_FALSE(filter.filter_by_media_type());
  EXPECT_TRUE(filter.predicate(tile));

  DisabledViewFilter disabled;
  EXPECT_EQ(disabled.get_criteria(), SEARCH_FILTER_CRITERIA_RATING);
}

TEST(Tile, MeasuresItselfWhenItJoinsAViewAndFollowsTheZoom) {
  Halcyra::Test::init_gtk();
  std::string dir = Halcyra::Test::make_temp_subdir("tile");
  Library library(dir);
  library.add({.photos = 3});
  auto tile = std::make_shared<Thumbnail>(library.photos[0]);
  EXPECT_EQ(tile->get_dimensions(), Dimensions(128, 96));
  auto view = ViewCollection::create("tiles");
  view->add(tile);
  const int title_height = tile->requisition.height - 96 - 4 - 16;
  EXPECT_GT(title_height, 0);
  EXPECT_EQ(tile->requisition.width, 144);

  tile->set_comment("two\nlines");
  EXPECT_EQ(tile->get_comment(), "two lines");
  EXPECT_EQ(tile->requisition.height, 96 + 2 * (title_height + 4) + 16);
  view->set_property("show-comments", false);
  EXPECT_EQ(tile->requisition.height, 96 + title_height + 4 + 16);

  // A zoom step off screen takes the new size without an image.
  view->set_property("thumbnail-size", 92);
  EXPECT_EQ(tile->get_dimensions(), Dimensions(92, 69));
  EXPECT_EQ(tile->requisition.width, 108);
  EXPECT_FALSE(tile->has_image());

  // Equal names sort by photo id; the descending order turns the tie-break round too.
  library.photos[1]->set_title(std::string("Same"));
  library.photos[2]->set_title(std::string("Same"));
  Thumbnail first(library.photos[1]), second(library.photos[2]);
  EXPECT_LT(Thumbnail::title_ascending_comparator(first, second), 0);
  EXPECT_GT(Thumbnail::title_descending_comparator(first, second), 0);
  EXPECT_LT(Thumbnail::title_ascending_comparator(*tile, first), 0);
}

// The tracker's counts against a recount of the view, after each of many random changes.
TEST_F(Grid, TheTrackerCountsWhatARecountFinds) {
  library->add({.photos = 60, .raw = 15, .videos = 10});
  show(800, 700);
  auto view = grid->page.get_view();
  MediaViewTracker tracker(view);
  auto recount = [](const DataObjectList& objects) {
    MediaAccumulator count;
    for (const auto& object : objects) {
      auto& media = *static_cast<Thumbnail&>(*object).get_media_source();
      ++count.total;
      if (auto* photo = dynamic_cast<GridPhoto*>(&media)) {
        bool raw = photo->get_master_file_format() == PhotoFileFormat::RAW;
        count.raw += raw;
        count.photos += !raw;
        count.flagged += photo->is_flagged();
      } else {
        ++count.videos;
        count.flagged += dynamic_cast<Flaggable&>(media).is_flagged();
      }
    }
    return count.to_string() + " of " + std::to_string(count.total);
  };
  auto counted = [](const MediaAccumulator& acc) { return acc.to_string() + " of " + std::to_string(acc.total); };
  EXPECT_EQ(counted(tracker.get_all()), "60 photos/10 videos/15 raw/25 flagged of 85");

  std::mt19937 random(98);
  const RatingFilter filters[] = {RatingFilter::UNRATED_OR_HIGHER, RatingFilter::ONE_OR_HIGHER,
                                  RatingFilter::REJECTED_OR_HIGHER, RatingFilter::FIVE_ONLY};
  for (int step = 0; step < 300; ++step) {
    const DataObjectList all = view->get_all_unfiltered();
    auto some = all[random() % all.size()];
    auto& media = *static_cast<Thumbnail&>(*some).get_media_source();
    switch (random() % 6) {
      case 0:
      case 1:
        if (view->contains(*some)) view->toggle_marked(*view->mark(some));
        break;
      case 2:
        if (auto* flaggable = dynamic_cast<Flaggable*>(&media))
          flaggable->is_flagged() ? flaggable->mark_unflagged() : flaggable->mark_flagged();
        break;
      case 3:
        media.set_rating(rating_unserialize(static_cast<int>(random() % 7) - 1));
        break;
      case 4:
        grid->page.filter->set_rating_filter(filters[random() % std::size(filters)]);
        grid->page.filter->refresh();
        break;
      case 5:
        grid->page.filter->set_search_filter(random() % 2 ? std::optional<std::string>("1") : std::nullopt);
        grid->page.filter->refresh();
        break;
    }
    ASSERT_EQ(counted(tracker.get_all()), recount(view->get_all_unfiltered())) << "step " << step;
    ASSERT_EQ(counted(tracker.get_visible()), recount(view->get_all())) << "step " << step;
    ASSERT_EQ(counted(tracker.get_selected()), recount(view->get_selected())) << "step " << step;
  }
}

TEST_F(Grid, AScreenshotOfThePageShowsTheThumbnails) {
  library->add({.photos = 1000});
  show(800, 600);
  ASSERT_TRUE(grid->wait_sharp());
  grid->page.get_view()->toggle_marked(*grid->page.get_view()->mark(tile(1, 0)));
  Halcyra::Test::drain_main_loop();
  const int width = grid->window.get_allocated_width(), height = grid->window.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* ctx = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(grid->window.gobj()), ctx);
  cairo_destroy(ctx);
  std::filesystem::create_directories(ARTIFACT_DIR);
  const std::string path = std::string(ARTIFACT_DIR) + "/checkerboard-page.png";
  ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
  // The middle of each tile's image has the colour of its thumbnail.
  for (int i = 0; i < 8; ++i) {
    auto item = std::static_pointer_cast<CheckerboardItem>(grid->page.get_view()->get_at(i));
    int x = item->allocation.x + 8 + 64, y = item->allocation.y + 8 + 48;
    const uint32_t pixel =
        *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4);
    const uint32_t expected = Library::COLORS[i % 4] >> 8;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((pixel >> shift) & 0xff), int((expected >> shift) & 0xff), 8) << "tile " << i << " at " << path << " pixel " << std::hex << pixel << " at " << std::dec << x << "," << y;
  }
  cairo_surface_destroy(surface);
}

// Before the toolkit starts: the case is read through the accessibility bus.
struct AccessibilityBridge {
  AccessibilityBridge() {
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
  }
};

struct AccessibleGrid : AccessibilityBridge, Grid {
  std::string read(const std::string& until) {
    Halcyra::Test::ChildProcess::Options options;
    options.stdout_pipe = true;
    Halcyra::Test::ChildProcess reader({SYSTEM_PYTHON, READ_ACCESSIBLES, std::to_string(getpid()), "--until", until},
                                       options);
    EXPECT_TRUE(run_until([&] { return !reader.running(); }, 60000));
    std::string text;
    while (auto line = reader.read_line(std::chrono::seconds(5))) text += *line + "\n";
    return text;
  }
};

TEST_F(AccessibleGrid, TilesOnScreenReadAsTheirTitleDateAndRating) {
  if (!Halcyra::Test::first_case_of_process())
    GTEST_SKIP() << "the toolkit joins the accessibility bus at its start, which an earlier case made without it";
  library->add({.photos = 200});
  show(800, 600);
  ASSERT_TRUE(grid->wait_sharp());
  const std::string date0 = Glib::DateTime::create_now_local(int64_t(1600000000)).format("%Y-%m-%d");
  const std::string date5 = Glib::DateTime::create_now_local(int64_t(1600000000 + 5 * 86400)).format("%Y-%m-%d");
  std::string text = read("icon|Photo 5,");
  EXPECT_NE(text.find("icon|Photo 0, " + date0 + ", Unrated|showing\n"), std::string::npos) << text;
  EXPECT_NE(text.find("icon|Photo 5, " + date5 + ", 5 stars|showing\n"), std::string::npos) << text;
  // Only the tiles on screen are there.
  EXPECT_EQ(text.find("icon|Photo 150,"), std::string::npos) << text;
}

}  // namespace
}  // namespace GridTest
