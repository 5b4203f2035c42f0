/*
 * Checks how a view keeps its own flags, takes its name from its source and passes on reports of
 * change. A change starts at the source, reaches the subscribed views, and goes from each to the
 * collection holding it. Handlers and collections write to one shared `events` list, so the tests
 * can compare the order of reports as well as their content.
 */
#include "photos/core/data-view.h"

#include <gtest/gtest.h>

#include "photos/core/thumbnail-view.h"
#include "photos/core/view-collection.h"
#include "test-objects.h"

namespace {

using namespace CoreTest;

// The least of a view collection: it records the reports views hand it.
class Views : public ViewCollection {
 public:
  explicit Views(Events& events) : ViewCollection("Views"), events_(events) {}
  void internal_notify_view_altered(DataView& view) override {
    events_.push_back("collection-view-altered " + view.get_name());
  }
  void internal_notify_geometry_altered(DataView& view) override {
    events_.push_back("collection-geometry-altered " + view.get_name());
  }

 private:
  // A reference, so the list has to outlive the collection.
  Events& events_;
};

class DataViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = source("beach", 1);
    view = DataView::create(s);
    c += view->signal_state_changed().connect(
        [this](bool on) { events.push_back(on ? "state-changed true" : "state-changed false"); });
    c += view->signal_visibility_changed().connect(
        [this](bool on) { events.push_back(on ? "visible true" : "visible false"); });
    c += view->signal_view_altered().connect([this] { events.push_back("view-altered"); });
    c += view->signal_geometry_altered().connect([this] { events.push_back("geometry-altered"); });
  }
  Events events;
  std::shared_ptr<Source> s;
  std::shared_ptr<DataView> view;
  // Declared last and so destroyed first, while the `events` list its handlers write to still
  // exists.
  Halcyra::Connections c;
};

TEST_F(DataViewTest, FlagsAnnounceOnlyChangesButToggleAlways) {
  EXPECT_FALSE(view->is_selected());
  EXPECT_TRUE(view->is_visible());
  // Both calls set the value the flag already has, so nothing is announced.
  view->internal_set_selected(false);
  view->internal_set_visible(true);
  EXPECT_TRUE(events.empty());
  view->internal_set_selected(true);
  // Toggling returns the new state: selected was true, so the first call gives false and the
  // second true, with one event for each.
  EXPECT_TRUE(view->internal_toggle() == false);
  EXPECT_TRUE(view->internal_toggle());
  view->internal_set_visible(false);
  EXPECT_EQ(events,
            (Events{"state-changed true", "state-changed false", "state-changed true", "visible false"}));
}

TEST_F(DataViewTest, NamesFollowTheSource) {
  EXPECT_EQ(view->get_name(), "View of beach");
  EXPECT_EQ(view->to_string(), "DataView View of beach [DataSource Source beach]");
  EXPECT_EQ(view->get_source(), s);
}

TEST_F(DataViewTest, AppearanceAndGeometryReports) {
  struct Case {
    const char* where;
    bool visible;
    bool frozen;
    // A visible view signals on itself first and then tells its view collection. Freezing that
    // collection silences the view's own signals, yet the collection still gets both reports.
    Events expected;
  } cases[] = {
      {"no collection", true, false, {"view-altered", "geometry-altered"}},
      {"hidden", false, false, {}},
      {"view collection",
       true,
       false,
       {"view-altered", "collection-view-altered View of beach", "geometry-altered",
        "collection-geometry-altered View of beach"}},
      {"frozen view collection",
       true,
       true,
       {"collection-view-altered View of beach", "collection-geometry-altered View of beach"}},
  };
  for (const auto& c : cases) {
    auto views = std::make_shared<Views>(events);
    if (std::string(c.where) != "no collection") views->add(view);
    view->internal_set_visible(c.visible);
    if (c.frozen) views->freeze_notifications();
    // Hiding the view logs an event of its own, so the list is emptied after the row is set up and
    // before the reports under test.
    events.clear();
    view->notify_view_altered();
    view->notify_geometry_altered();
    EXPECT_EQ(events, c.expected) << c.where;
    // Takes the view out again so that the next row can add it to a new collection.
    if (view->has_membership()) views->clear();
  }
  // A plain collection is no view collection: the view reports on itself.
  auto plain = std::make_shared<DataCollection>("plain");
  view->internal_set_visible(true);
  plain->add(view);
  events.clear();
  view->notify_view_altered();
  EXPECT_EQ(events, Events{"view-altered"});
}

TEST(DataViewPath, SourceAlterationsReachViewsAndTheirCollections) {
  Events events;
  Recorder recorder(events);
  auto photos = std::make_shared<Sources>("Photos");
  auto page = std::make_shared<DataCollection>("Page");
  recorder.watch(*photos);
  recorder.watch(*page);
  auto s = source("beach", 1);
  photos->add(s);
  auto v = DataView::create(s);
  page->add(v);
  events.clear();
  // One call gives two entries: the first from `page`, which holds the view, and the second from
  // `photos`, which holds the source.
  s->notify_altered(Alteration::create("metadata", "title"));
  // Views first, then the source's own collection.
  EXPECT_EQ(events,
            (Events{"items-altered View of beach=metadata:title", "items-altered beach=metadata:title"}));

  // A held source is out of sight of its views.
  auto tank = SourceHoldingTank::create(*photos, [](DataSource&, const Alteration&) { return true; });
  tank->unlink_and_hold({s});
  events.clear();
  s->notify_altered(Alteration::create("metadata", "title"));
  EXPECT_TRUE(events.empty());
}

TEST(ThumbnailView, ThumbnailNotice) {
  auto s = source("beach", 1);
  auto v = ThumbnailView::create(s);
  int told = 0;
  Halcyra::ScopedConnection c(v->signal_thumbnail_altered().connect([&] { ++told; }));
  // The cast is valid because the one view subscribed to this source was created as a
  // `ThumbnailView`; with a plain `DataView` subscribed too it would be undefined behaviour.
  s->contact_subscribers(
      [](DataView& view) { static_cast<ThumbnailView&>(view).notify_thumbnail_altered(); });
  EXPECT_EQ(told, 1);
}

}  // namespace
