#include "photos/media/event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "photos/core/event-view.h"
#include "photos/core/thumbnail-view.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/tests/media-fixture.h"
#include "photos/util/time-utilities.h"

namespace {

using namespace MediaTest;

// Seconds of a local wall-clock time in the test's zone.
int64_t local(int year, int month, int day, int hour, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

class EventLibrary : public Library {
 protected:
  void SetUp() override {
    // A zone with daylight saving, so day boundaries across a change are tested for real.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Library::SetUp();
    Event::init();
    events = Event::global();
    so_far = ViewCollection::create("BatchImportRoll generated events");
  }
  void TearDown() override {
    so_far.reset();
    events.reset();
    Event::internal_reset();
    Library::TearDown();
  }

  std::shared_ptr<Photo> dated(const std::string& name, int64_t time) {
    auto p = photo(name);
    p->set_exposure_time(time);
    photos->add(p);
    return p;
  }
  MediaSourceList in(const std::shared_ptr<Event>& event) const {
    return event ? event->get_media() : MediaSourceList();
  }
  // The events loaded afresh from their table, the media staying as they are.
  void reload() {
    so_far->close();
    events.reset();
    Event::internal_reset();
    Event::init();
    events = Event::global();
  }
  std::string names(const std::shared_ptr<Event>& event) const {
    std::string out;
    for (const auto& m : in(event)) out += (out.empty() ? "" : ",") + m->get_name();
    return out;
  }

  std::shared_ptr<EventSourceCollection> events;
  std::shared_ptr<ViewCollection> so_far;
};

TEST_F(EventLibrary, OneBatchIsGroupedByDaysThatStartAtFour) {
  auto late = dated("late", local(2024, 5, 5, 23));
  auto night = dated("night", local(2024, 5, 6, 1));
  auto morning = dated("morning", local(2024, 5, 6, 5));
  auto undated = dated("undated", 0);
  EXPECT_EQ(events->get_no_event_objects().size(), 4u);

  Event::generate_many_events({late, night, morning, undated}, *so_far);
  ASSERT_EQ(events->get_count(), 2);
  EXPECT_EQ(so_far->get_count(), 2);
  auto first = late->get_event();
  auto second = morning->get_event();
  EXPECT_EQ(names(first), "late,night");
  EXPECT_EQ(names(second), "morning");
  EXPECT_EQ(night->get_event(), first);
  EXPECT_EQ(undated->get_event(), nullptr);
  EXPECT_EQ(first->get_primary_source(), late);
  // The item that made the event is its key item, in the row too.
  EXPECT_EQ(EventTable::get_instance()->get_primary_source_id(first->get_event_id()), late->get_source_id());
  EXPECT_EQ(events->get_no_event_objects(), DataSourceList{undated});

  // A later batch on a day that already has an event forms an event of its own.
  auto again = dated("again", local(2024, 5, 5, 12));
  auto so_far_2 = ViewCollection::create("BatchImportRoll generated events");
  Event::generate_many_events({again}, *so_far_2);
  EXPECT_EQ(events->get_count(), 3);
  EXPECT_NE(again->get_event(), first);
  // Regrouping against every event joins the existing one instead.
  auto all_events = ViewCollection::create("all");
  for (const auto& e : events->get_all())
    all_events->add(EventView::create(std::static_pointer_cast<Event>(e)));
  auto moved = dated("moved", local(2024, 5, 6, 3, 30));
  Event::generate_single_event(moved, *all_events);
  EXPECT_EQ(moved->get_event(), first);

  // What is stored comes back: a fresh load finds the same events with the same members.
  EventID first_id = first->get_event_id();
  first.reset();
  second.reset();
  all_events.reset();
  so_far_2.reset();
  reload();
  ASSERT_EQ(events->get_count(), 3);
  auto reloaded = events->fetch(first_id);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(names(reloaded), "late,night,moved");
  EXPECT_EQ(reloaded->get_primary_source(), late);
}

// A fresh load gives each event the loaded media that name it, photos and videos alike, in time order.
TEST_F(EventLibrary, ALoadFindsTheMediaOfEachEvent) {
  auto v = video("v");
  v->set_exposure_time(local(2024, 5, 5, 9));
  videos->add(v);
  auto c = dated("c", local(2024, 5, 5, 12));
  auto a = dated("a", local(2024, 5, 5, 10));
  auto b = dated("b", local(2024, 5, 5, 11));
  auto other = dated("other", local(2024, 6, 1, 10));
  Event::generate_many_events({b, v, other, a, c}, *so_far);
  ASSERT_EQ(events->get_count(), 2);
  const EventID id = c->get_event()->get_event_id();
  EXPECT_NE(other->get_event()->get_event_id(), id);

  reload();
  ASSERT_EQ(events->get_count(), 2);
  EXPECT_EQ(names(events->fetch(id)), "v,a,b,c");
  EXPECT_EQ(names(events->fetch(other->get_event()->get_event_id())), "other");
}

// The event keeps its media in time order, ties in the order they joined, through loads, joins,
// leaves and changed times, with or without a page that mirrors it; the page sees that order.
TEST_F(EventLibrary, TheOrderOfTheMediaFollowsTheirTimesWithOrWithoutAPage) {
  const int64_t ten = local(2024, 5, 5, 10);
  auto a = dated("a", ten);
  auto b1 = dated("b1", ten + 60);
  auto b2 = dated("b2", ten + 60);
  auto c = dated("c", ten + 120);
  Event::generate_many_events({c, b2, a, b1}, *so_far);
  const EventID id = a->get_event()->get_event_id();
  reload();
  auto event = events->fetch(id);
  ASSERT_NE(event, nullptr);
  int time_changes = 0;
  Halcyra::ScopedConnection altered(events->signal_items_altered().connect([&](const AlterationMap& map) {
    for (const auto& [object, alteration] : map)
      if (object.get() == event.get() && alteration->has_detail("metadata", "time")) ++time_changes;
  }));
  auto page = [&] {
    auto view = ViewCollection::create("page");
    event->mirror_photos(*view, [](const std::shared_ptr<DataSource>& s) { return ThumbnailView::create(s); });
    std::string out;
    for (const auto& object : view->get_all())
      out += (out.empty() ? "" : ",") + static_cast<DataView&>(*object).get_source()->get_name();
    view->halt_mirroring();
    return out;
  };

  // Loaded by row id: b1 before b2.
  EXPECT_EQ(names(event), "a,b1,b2,c");
  c->set_exposure_time(ten - 60);
  EXPECT_EQ(names(event), "c,a,b1,b2");
  EXPECT_EQ(event->get_start_time(), ten - 60);
  EXPECT_EQ(event->get_end_time(), ten + 60);
  EXPECT_EQ(time_changes, 1);
  EXPECT_EQ(page(), "c,a,b1,b2");

  // With the page's view made, both keep step.
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* order;
  } steps[] = {
      {"a tie joins after those there", [&] { dated("b3", ten + 60)->set_event(event); }, "c,a,b1,b2,b3"},
      {"an earlier time moves to the front", [&] { b2->set_exposure_time(ten - 120); }, "b2,c,a,b1,b3"},
      {"back to a tie, behind the earlier joiner", [&] { b2->set_exposure_time(ten + 60); }, "c,a,b1,b2,b3"},
      {"one leaves", [&] { b1->set_event(nullptr); }, "c,a,b2,b3"},
      {"joining twice counts once", [&] { event->attach(a); }, "c,a,b2,b3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(names(event), step.order);
    EXPECT_EQ(page(), step.order);
    EXPECT_EQ(event->get_media_count(), static_cast<int>(in(event).size()));
  }
  // Joining and leaving change the event's times too.
  EXPECT_EQ(time_changes, 5);
}

TEST_F(EventLibrary, TheDayIsMeasuredInLocalTimeAcrossDaylightSavingChanges) {
  struct Case {
    const char* name;
    int64_t earliest;
    int64_t probe;
    bool joins;
  } cases[] = {
      {"same evening", local(2024, 5, 5, 10), local(2024, 5, 6, 3, 30), true},
      {"next morning", local(2024, 5, 5, 10), local(2024, 5, 6, 4), false},
      {"before four belongs to the day before", local(2024, 5, 5, 2), local(2024, 5, 4, 4), true},
      {"before four, the day's own morning", local(2024, 5, 5, 2), local(2024, 5, 5, 4), false},
      {"spring: a 23 hour day ends at four", local(2021, 3, 27, 10), local(2021, 3, 28, 4, 30), false},
      {"spring: half past three still counts", local(2021, 3, 27, 10), local(2021, 3, 28, 3, 30), true},
      {"autumn: a 25 hour day reaches half past three", local(2021, 10, 30, 10), local(2021, 10, 31, 3, 30),
       true},
      {"autumn: four is the next day", local(2021, 10, 30, 10), local(2021, 10, 31, 4), false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto item = dated(std::string("first ") + k.name, k.earliest);
    Event::generate_single_event(item, *so_far);
    auto event = item->get_event();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->is_in_starting_day(k.probe), k.joins);
    so_far = ViewCollection::create("BatchImportRoll generated events");
  }
}

TEST_F(EventLibrary, TrashingTheOnlyPhotoHoldsTheEventAndRestoringRelinksIt) {
  auto only = dated("only", local(2024, 5, 5, 10));
  Event::generate_single_event(only, *so_far);
  auto event = only->get_event();
  ASSERT_NE(event, nullptr);
  EventID id = event->get_event_id();
  so_far.reset();

  only->trash();
  EXPECT_EQ(events->get_count(), 0);
  EXPECT_TRUE(events->is_held(*event));
  EXPECT_EQ(event->get_media_count(), 0);
  EXPECT_EQ(only->get_event_id(), EventID());
  EXPECT_TRUE(EventTable::get_instance()->get_row(id).has_value());

  only->untrash();
  EXPECT_FALSE(events->is_held(*event));
  EXPECT_TRUE(events->contains(*event));
  EXPECT_EQ(only->get_event(), event);
  EXPECT_EQ(names(event), "only");
  EXPECT_EQ(event->get_primary_source(), only);

  // Emptying the trash with the photo in it destroys the held event with its row.
  only->trash();
  ASSERT_TRUE(events->is_held(*event));
  photos->remove_from_app({only}, false);
  EXPECT_FALSE(events->is_held(*event));
  EXPECT_TRUE(event->is_destroyed());
  EXPECT_FALSE(EventTable::get_instance()->get_row(id).has_value());
}

TEST_F(EventLibrary, TheKeyItemIsTheFirstUnrejectedItem) {
  auto a = dated("a", local(2024, 5, 5, 10));
  auto b = dated("b", local(2024, 5, 5, 11));
  auto c = dated("c", local(2024, 5, 5, 12));
  Event::generate_many_events({a, b, c}, *so_far);
  auto event = a->get_event();
  ASSERT_EQ(event->get_media_count(), 3);
  int thumbnails = 0;
  Halcyra::ScopedConnection counted(
      event->signal_thumbnail_altered().connect([&thumbnails] { ++thumbnails; }));

  a->set_rating(Rating::REJECTED);
  EXPECT_EQ(event->get_primary_source(), b);
  EXPECT_EQ(thumbnails, 1);
  // The key item's own thumbnail change is the event's.
  b->notify_thumbnail_altered();
  EXPECT_EQ(thumbnails, 2);

  b->set_event(nullptr);
  EXPECT_EQ(event->get_primary_source(), c);
  EXPECT_EQ(EventTable::get_instance()->get_primary_source_id(event->get_event_id()), c->get_source_id());
  // All rejected: the first one stands for the event.
  c->set_rating(Rating::REJECTED);
  EXPECT_EQ(event->get_primary_source(), a);

  // Removing the last items evaporates the event: nothing refers to it, so it is destroyed.
  EventID id = event->get_event_id();
  a->set_event(nullptr);
  c->set_event(nullptr);
  EXPECT_TRUE(event->is_destroyed());
  EXPECT_FALSE(EventTable::get_instance()->get_row(id).has_value());
  EXPECT_EQ(events->get_count(), 0);
}

TEST_F(EventLibrary, NamesAndDateRanges) {
  struct Case {
    const char* name;
    std::vector<int64_t> times;
    bool span;
  } cases[] = {
      {"one day", {local(2010, 1, 5, 10), local(2010, 1, 5, 20)}, false},
      {"two days", {local(2010, 1, 5, 10), local(2010, 1, 6, 20)}, true},
      {"same day a year later", {local(2010, 1, 5, 10), local(2011, 1, 5, 10)}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto first = dated(std::string(k.name) + " 0", k.times[0]);
    auto event = Event::create_empty_event(first);
    ASSERT_NE(event, nullptr);
    first->set_event(event);
    for (size_t i = 1; i < k.times.size(); ++i)
      dated(std::string(k.name) + std::to_string(i), k.times[i])->set_event(event);
    std::string single = format_local_date([&] {
      time_t t = k.times[0];
      std::tm tm{};
      localtime_r(&t, &tm);
      return tm;
    }());
    auto range = event->get_formatted_daterange();
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range == single, !k.span) << *range;
    EXPECT_EQ(event->get_name(), *range);

    // A name equal to the range is stored empty and the event keeps showing its dates.
    EXPECT_TRUE(event->rename(*range));
    EXPECT_FALSE(event->has_name());
    EXPECT_EQ(EventTable::get_instance()->get_name(event->get_event_id()).value_or(""), "");
    EXPECT_TRUE(event->rename(std::string("  Trip\n")));
    EXPECT_EQ(event->get_name(), "Trip");
    EXPECT_EQ(event->get_indexable_keywords(), std::optional<std::string>("trip"));
  }

  auto undated = dated("undated", 0);
  auto event = Event::create_empty_event(undated);
  undated->set_event(event);
  EXPECT_EQ(event->get_name(), "Event " + std::to_string(event->get_event_id().id));
  EXPECT_TRUE(event->set_comment(std::string(" a comment ")));
  EXPECT_EQ(event->get_comment(), std::optional<std::string>("a comment"));
}

}  // namespace

namespace {

TEST_F(EventLibrary, ADestroyedEventComesBackFromItsProxyUntilItsMediaGo) {
  auto a = dated("a", local(2024, 5, 5, 10));
  Event::generate_single_event(a, *so_far);
  so_far.reset();
  auto event = a->get_event();
  ASSERT_TRUE(event->rename(std::string("Trip")));
  auto proxy = event->get_proxy();

  a->set_event(nullptr);
  ASSERT_TRUE(event->is_destroyed());
  auto back = std::dynamic_pointer_cast<Event>(proxy->get_source());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(EventTable::get_instance()->get_row(back->get_event_id()).has_value());
  EXPECT_EQ(back->get_object_id(), event->get_object_id());
  EXPECT_TRUE(events->contains(*back));
  EXPECT_EQ(back->get_name(), "Trip");
  // The undo puts the media back itself.
  a->set_event(back);
  EXPECT_EQ(back->get_media_count(), 1);

  // Once a member is gone for good the snapshot is broken and nothing comes back.
  auto second = back->get_proxy();
  photos->remove_from_app({a}, false);
  EXPECT_TRUE(second->get_snapshot()->is_broken());
  EXPECT_EQ(second->get_source(), nullptr);
}

}  // namespace
