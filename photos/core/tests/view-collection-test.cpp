/*
 * Tests the signal order and the counts of a ViewCollection as its views are selected, filtered,
 * altered, mirrored and fed from a monitored source collection, and checks that trackers keep up
 * with it. One fixture starts with four views, a to d, and logs collection signals and flag
 * changes as strings once record() is called; the other fills a library with three sources and
 * logs additions and removals of their views. Setup is done before recording or the log is
 * cleared, so an expected sequence covers just the step under test. Filters and managers have
 * their criteria changed in place, which reaches existing views only when a refresh or a source
 * alteration makes the collection ask again.
 */
#include "photos/core/view-collection.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "photos/core/core-tracker.h"
#include "test-objects.h"

namespace {

using namespace CoreTest;

// Hides the views whose source name is in the set; refresh() re-asks.
class NameFilter : public ViewFilter {
 public:
  // Changed in place by the tests. With {"b"} the predicate is false for b, which hides it, and
  // true for the others.
  std::set<std::string> hidden;
  bool predicate(DataView& view) override { return hidden.count(view.get_source()->get_name()) == 0; }
};

std::string view_names(const DataViewList& views) {
  std::string out;
  for (const auto& v : views) out += (out.empty() ? "" : ",") + v->get_source()->get_name();
  return out;
}

// The downcast is unchecked, so the list must hold nothing but DataViews, as the lists of a
// ViewCollection in these tests do.
std::string view_names(const DataObjectList& objects) {
  std::string out;
  for (const auto& o : objects)
    out += (out.empty() ? "" : ",") + static_cast<DataView&>(*o).get_source()->get_name();
  return out;
}

// The members are public because the case lambdas reach them through a ViewCollectionTest&, and a
// test class derived from the fixture could not use protected members that way.
class ViewCollectionTest : public ::testing::Test {
 public:
  // Does not empty sources, so a second run needs them cleared first; otherwise the ids go on from
  // 5 and view(0) looks for the earlier a.
  void SetUp() override {
    views = ViewCollection::create("Views");
    for (const char* name : {"a", "b", "c", "d"}) add(name);
  }

  // The id is the current size plus one, which gives a to d the ids 1 to 4 and stays unique as
  // long as sources only grows. The source is kept there even after its view is removed.
  std::shared_ptr<DataView> add(const std::string& name) {
    auto s = source(name, static_cast<int64_t>(sources.size()) + 1);
    sources.push_back(s);
    auto view = DataView::create(s);
    views->add(view);
    return view;
  }

  // The index is a place in sources, not a position in the collection, so view(1) is b even while
  // b is hidden and the visible positions have shifted.
  std::shared_ptr<DataView> view(int i) const { return views->get_view_for_source(*sources[i]); }

  // Every collection signal, and each view's own flag changes, in one log.
  void record() {
    auto& v = *views;
    c += v.signal_items_added().connect(
        [this](const DataObjectList& l) { push("items-added " + view_names(l)); });
    c += v.signal_items_removed().connect(
        [this](const DataObjectList& l) { push("items-removed " + view_names(l)); });
    c += v.signal_items_selected().connect(
        [this](const DataViewList& l) { push("items-selected " + view_names(l)); });
    c += v.signal_items_unselected().connect(
        [this](const DataViewList& l) { push("items-unselected " + view_names(l)); });
    c += v.signal_items_state_changed().connect(
        [this](const DataViewList& l) { push("items-state-changed " + view_names(l)); });
    c += v.signal_selection_group_altered().connect([this] { push("selection-group-altered"); });
    c += v.signal_items_shown().connect(
        [this](const DataViewList& l) { push("items-shown " + view_names(l)); });
    c += v.signal_items_hidden().connect(
        [this](const DataViewList& l) { push("items-hidden " + view_names(l)); });
    c += v.signal_items_visibility_changed().connect(
        [this](const DataViewList& l) { push("items-visibility-changed " + view_names(l)); });
    c += v.signal_item_view_altered().connect(
        [this](DataView& view) { push("item-view-altered " + view.get_source()->get_name()); });
    c += v.signal_views_altered().connect(
        [this](const DataViewList& l) { push("views-altered " + view_names(l)); });
    c += v.signal_view_filter_installed().connect([this](ViewFilter&) { push("view-filter-installed"); });
    c += v.signal_view_filter_removed().connect([this](ViewFilter&) { push("view-filter-removed"); });
    // Connects only to views present at this moment; one added later shows up through the
    // collection's signals alone. The name is captured by value, so a handler holds no pointer to
    // the view whose signal it serves.
    for (const auto& object : v.get_all_unfiltered()) {
      auto* view = static_cast<DataView*>(object.get());
      std::string name = view->get_source()->get_name();
      c += view->signal_state_changed().connect(
          [this, name](bool on) { push(name + " state-changed " + (on ? "true" : "false")); });
      c += view->signal_visibility_changed().connect(
          [this, name](bool on) { push(name + " visibility-changed " + (on ? "true" : "false")); });
    }
  }
  void push(std::string line) { events.push_back(std::move(line)); }

  std::shared_ptr<ViewCollection> views;
  std::vector<std::shared_ptr<Source>> sources;
  Events events;
  // Clearing this cuts the handlers off from the collection, which the case loop does before it
  // replaces the views.
  Halcyra::Connections c;
};

TEST_F(ViewCollectionTest, SelectionPassesAnnounceOnceInOrder) {
  // setup runs before record() and act after it, so expected lists only what act causes.
  struct Case {
    const char* name;
    std::function<void(ViewCollectionTest&)> setup;
    std::function<void(ViewCollectionTest&)> act;
    Events expected;
    int selected_count;
  } cases[] = {
      {"selecting only already selected views emits nothing",
       [](auto& t) { t.views->select_marked(*t.views->mark(t.view(0))); },
       [](auto& t) { t.views->select_marked(*t.views->mark(t.view(0))); },
       {},
       1},
      {"toggling a selected and an unselected view",
       [](auto& t) { t.views->select_marked(*t.views->mark(t.view(0))); },
       [](auto& t) {
         // a is selected and b is not, so their flags flip in the order they were marked. The
         // collection then announces once for the whole pass, with the selected list ahead of the
         // unselected one and the two joined as "b,a".
         t.views->toggle_marked(*t.views->mark_many({t.view(0), t.view(1)}));
       },
       {"a state-changed false", "b state-changed true", "items-selected b", "items-unselected a",
        "items-state-changed b,a", "selection-group-altered"},
       1},
      {"unselect all on an empty selection emits nothing",
       [](auto&) {},
       [](auto& t) { t.views->unselect_all(); },
       {},
       0},
      {"unselect and select in one announcement",
       [](auto& t) { t.views->select_marked(*t.views->mark(t.view(0))); },
       [](auto& t) {
         // Both markers are handled in one pass, so there is a single items-state-changed for c
         // and a and a single selection-group-altered.
         t.views->unselect_and_select_marked(*t.views->mark(t.view(0)), *t.views->mark(t.view(2)));
       },
       {"a state-changed false", "c state-changed true", "items-selected c", "items-unselected a",
        "items-state-changed c,a", "selection-group-altered"},
       1},
      {"removing a selected view unselects nothing and keeps its flag",
       [](auto& t) { t.views->select_all(); },
       [](auto& t) { t.views->remove_marked(*t.views->mark(t.view(1))); },
       {"selection-group-altered", "items-removed b"},
       3},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Builds a fresh fixture for each case. Connections go first so that the old collection can no
    // longer log, then the log and the sources are emptied so that ids start at 1 again and
    // view(0) is the new a. TearDown() is the base's empty one.
    TearDown();
    c.clear();
    events.clear();
    sources.clear();
    SetUp();
    k.setup(*this);
    record();
    k.act(*this);
    EXPECT_EQ(events, k.expected);
    // In the last case four views are selected and b is removed, so the count falls to 3 although
    // no unselect signal was logged.
    EXPECT_EQ(views->get_selected_count(), k.selected_count);
  }
}

TEST_F(ViewCollectionTest, AddingASelectedViewAnnouncesTheSelectionFirst) {
  record();
  auto s = source("e", 9);
  auto e = DataView::create(s);
  // The flag is raised while e belongs to no collection, so it is add() that has to notice the
  // selection.
  e->internal_set_selected(true);
  views->add(e);
  // The selection signals come ahead of items-added, so a selection listener can be handed a view
  // whose addition has not been announced yet.
  EXPECT_EQ(events, (Events{"items-selected e", "items-state-changed e", "selection-group-altered",
                            "items-added e"}));
  EXPECT_EQ(views->get_selected_count(), 1);
}

TEST_F(ViewCollectionTest, FilterHidingASelectedViewUnselectsItForGood) {
  views->select_marked(*views->mark(view(1)));
  record();
  auto filter = std::make_shared<NameFilter>();
  filter->hidden = {"b"};
  views->install_view_filter(filter);
  // The view's own flags change first, then the unselection is announced, then the hiding, and the
  // filter itself last. A listener on items-hidden therefore finds b already unselected.
  EXPECT_EQ(events, (Events{"b state-changed false", "b visibility-changed false", "items-unselected b",
                            "items-state-changed b", "selection-group-altered", "items-hidden b",
                            "items-visibility-changed b", "view-filter-installed"}));
  events.clear();
  // Installing the filter that is already in place must be silent.
  views->install_view_filter(filter);
  EXPECT_TRUE(events.empty());

  EXPECT_EQ(views->get_count(), 3);
  EXPECT_EQ(views->get_unfiltered_count(), 4);
  EXPECT_TRUE(views->are_items_filtered_out());
  // Positions and contains() follow the visible views only, while get_view_for_source() also finds
  // hidden ones.
  EXPECT_EQ(views->index_of(*view(1)), -1);
  EXPECT_FALSE(views->contains(*view(1)));
  // c stands at 2 in sources but at 1 here, because the hidden b no longer takes a position.
  EXPECT_EQ(views->index_of_source(*sources[2]), 1);
  EXPECT_EQ(views->get_view_for_source(*sources[1]), view(1));
  EXPECT_EQ(views->get_view_for_source_filtered(*sources[1]), nullptr);
  EXPECT_EQ(view_names(views->get_all()), "a,c,d");

  views->remove_view_filter(filter);
  EXPECT_EQ(events, (Events{"b visibility-changed true", "items-shown b", "items-visibility-changed b",
                            "view-filter-removed"}));
  EXPECT_FALSE(views->are_items_filtered_out());
  EXPECT_EQ(views->get_count(), 4);
  // Hiding took the flag away and showing does not restore it.
  EXPECT_FALSE(view(1)->is_selected());
  EXPECT_EQ(views->get_selected_count(), 0);
}

TEST_F(ViewCollectionTest, HiddenViewsKeepTheirSelectionOutOfTheSelectedSet) {
  auto filter = std::make_shared<NameFilter>();
  filter->hidden = {"c"};
  views->install_view_filter(filter);
  record();
  // A marker may hold a hidden view: its flag changes, the collection announces nothing.
  views->select_marked(*views->mark(view(2)));
  EXPECT_EQ(events, (Events{"c state-changed true"}));
  EXPECT_EQ(views->get_selected_count(), 0);
  events.clear();
  filter->hidden.clear();
  filter->refresh();
  EXPECT_EQ(events, (Events{"c visibility-changed true", "items-shown c", "items-visibility-changed c"}));
  // The flag raised while c was hidden starts to count once c is shown, so the count goes from 0
  // to 1 without an items-selected signal.
  EXPECT_EQ(views->get_selected_count(), 1);
  EXPECT_EQ(views->get_selected_at(0), view(2));

  // Unselecting a selected hidden view lists it, and the selected set is left as it was.
  views->select_marked(*views->mark(view(0)));
  filter->hidden = {"c"};
  filter->refresh();
  // Hiding c again cleared its flag, so it is raised directly on the hidden view. a is now the
  // only view in the selected set.
  view(2)->internal_set_selected(true);
  events.clear();
  views->unselect_marked(*views->mark(view(2)));
  EXPECT_EQ(events, (Events{"c state-changed false", "items-unselected c", "items-state-changed c",
                            "selection-group-altered"}));
  // The one left is a; c was announced as unselected but had not been counted.
  EXPECT_EQ(views->get_selected_count(), 1);

  // unselect_all_but leaves the exception and hidden views alone.
  view(2)->internal_set_selected(true);
  // Selects the visible a, b and d, while c has only the flag set by hand. After the next call
  // just b is counted, though c still carries its flag.
  views->select_all();
  views->unselect_all_but(*view(1));
  EXPECT_TRUE(view(1)->is_selected());
  EXPECT_TRUE(view(2)->is_selected());
  EXPECT_FALSE(view(0)->is_selected());
  EXPECT_EQ(views->get_selected_count(), 1);
}

TEST_F(ViewCollectionTest, NavigationWalksVisibleViewsAndWraps) {
  auto filter = std::make_shared<NameFilter>();
  filter->hidden = {"b"};
  views->install_view_filter(filter);
  struct Case {
    // These numbers are places in sources, with b as 1 and hidden. From a (0) the next is c (2),
    // and the previous wraps round to d (3); b itself has neither neighbour.
    int from;
    int next, previous;  // -1: null
  } cases[] = {{0, 2, 3}, {2, 3, 0}, {3, 0, 2}, {1, -1, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.from);
    auto expect = [this](int i) { return i < 0 ? nullptr : view(i); };
    EXPECT_EQ(views->get_next(*view(k.from)), expect(k.next));
    EXPECT_EQ(views->get_previous(*view(k.from)), expect(k.previous));
  }
  EXPECT_EQ(views->get_first(), view(0));
  EXPECT_EQ(views->get_last(), view(3));

  // Neighbours by type name: "d" is the only other "video".
  std::shared_ptr<DataSource> next, previous;
  auto vid = source("v", 20, nullptr, "video");
  views->add(DataView::create(vid));
  EXPECT_TRUE(views->get_immediate_neighbors(*sources[0], next, previous, std::string("video")));
  // v is the one source of type "video", as a to d are "thumb", so the search ends on it in both
  // directions.
  EXPECT_EQ(next, vid);
  EXPECT_EQ(previous, vid);
  // The result tells whether home has a view in the collection, not whether a neighbour was found:
  // an unmatched type gives true with both outputs null, while a source without a view gives
  // false.
  EXPECT_TRUE(views->get_immediate_neighbors(*sources[0], next, previous, std::string("tag")));
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(previous, nullptr);
  auto stranger = source("x", 30);
  EXPECT_FALSE(views->get_immediate_neighbors(*stranger, next, previous));
  // A hidden home has no neighbours among the visible views.
  EXPECT_TRUE(views->get_immediate_neighbors(*sources[1], next, previous));
  EXPECT_EQ(next, nullptr);

  // Three visible views: the extended neighbours never contain home.
  filter->hidden = {"b", "d"};
  filter->refresh();
  // a, c and v are visible now, so either home has exactly two others. Wrapping must stop before
  // it reaches home again.
  for (int i : {0, 2}) {
    DataSourceList around = views->get_extended_neighbors(*sources[i]);
    EXPECT_EQ(around.size(), 2u);
    for (const auto& s : around) EXPECT_NE(s, sources[i]);
  }
  auto single = ViewCollection::create("one");
  single->add(DataView::create(stranger));
  // With a single view the wrap leads back to the view itself rather than to null.
  EXPECT_EQ(single->get_next(*single->get_first()), single->get_first());
}

TEST_F(ViewCollectionTest, AppearanceReportsWhileFrozenComeOncePerViewAtThaw) {
  record();
  views->freeze_notifications();
  view(0)->notify_view_altered();
  view(1)->notify_view_altered();
  view(0)->notify_view_altered();
  EXPECT_TRUE(events.empty());
  views->thaw_notifications();
  // Three reports, two of them for a, become one line for each view in the order of first report,
  // followed by one combined views-altered.
  EXPECT_EQ(events, (Events{"item-view-altered a", "item-view-altered b", "views-altered a,b"}));
  events.clear();
  // Outside a freeze a report goes out at once, still followed by views-altered, with a list of
  // one.
  view(2)->notify_view_altered();
  EXPECT_EQ(events, (Events{"item-view-altered c", "views-altered c"}));
}

TEST_F(ViewCollectionTest, AlteredViewsAreRefilteredBetweenNormalAndAfterListeners) {
  auto filter = std::make_shared<NameFilter>();
  views->install_view_filter(filter);
  record();
  // view(0) finds a even after it is hidden, so both listeners can ask for its visibility at the
  // moment they run.
  c += views->signal_items_altered().connect([this](const AlterationMap&) {
    push(std::string("items-altered visible=") + (view(0)->is_visible() ? "yes" : "no"));
  });
  c += views->signal_items_altered_after().connect([this](const AlterationMap&) {
    push(std::string("after visible=") + (view(0)->is_visible() ? "yes" : "no"));
  });
  // The criteria change without a refresh; an alteration of the source makes the view re-asked.
  filter->hidden = {"a"};
  sources[0]->notify_altered(Alteration::create("metadata", "name"));
  EXPECT_EQ(events, (Events{"items-altered visible=yes", "a visibility-changed false", "items-hidden a",
                            "items-visibility-changed a", "after visible=no"}));
}

// Counts the objects it is fed; the tracker must keep it equal to a recount.
class Counter : public Core::TrackerAccumulator {
 public:
  // Addresses are compared and never followed, so an entry left behind for a removed view cannot
  // crash the test; the size check exposes it.
  std::set<const DataObject*> members;
  int alterations = 0;
  // False for an object already present, so the result tells whether the set changed. uninclude()
  // answers in the same way for an absent object.
  bool include(DataObject& o) override { return members.insert(&o).second; }
  bool uninclude(DataObject& o) override { return members.erase(&o) > 0; }
  // The comma expression counts the call and then returns false, as an alteration leaves the set
  // of members as it was.
  bool altered(DataObject&, const Alteration&) override { return ++alterations, false; }
};

TEST_F(ViewCollectionTest, ViewTrackerCountsMatchARecountAfterRandomChanges) {
  auto filter = std::make_shared<NameFilter>();
  filter->hidden = {"b"};
  views->install_view_filter(filter);
  views->select_marked(*views->mark_many({view(1), view(2)}));  // b is hidden: flag only
  auto all = std::make_shared<Counter>(), visible = std::make_shared<Counter>(),
       selected = std::make_shared<Counter>();
  Core::ViewTracker tracker(views);
  int updates = 0;
  // Connected before start(), so the update made by the start is counted: one in total, not one
  // for each accumulator.
  c += tracker.signal_updated().connect([&updates] { ++updates; });
  tracker.start(all, visible, selected);
  EXPECT_EQ(all->members.size(), 4u);
  EXPECT_EQ(visible->members.size(), 3u);
  // b carries the flag while hidden; only what the collection counts as selected is fed.
  EXPECT_EQ(selected->members.size(), 1u);
  EXPECT_EQ(updates, 1);

  // The seed is fixed and the raw output is reduced with %, so the steps repeat from run to run;
  // the standard fixes this engine's sequence but not that of its distributions.
  std::mt19937 random(42);
  // Draws from the unfiltered views, so hidden ones are removed, toggled and altered as well.
  // Returns null when none are left, which the callers check for.
  auto pick = [&]() -> std::shared_ptr<DataView> {
    const auto& all_views = views->get_all_unfiltered();
    if (all_views.empty()) return nullptr;
    return std::static_pointer_cast<DataView>(all_views[random() % all_views.size()]);
  };
  for (int step = 0; step < 1000; ++step) {
    switch (random() % 6) {
      case 0:
        // The step number makes the name new, and the hidden set holds only names of earlier
        // sources, so the view arrives visible.
        add("n" + std::to_string(step));
        break;
      case 1:
        if (auto v = pick()) views->remove_marked(*views->mark(v));
        break;
      case 2:
        if (auto v = pick()) views->toggle_marked(*views->mark(v));
        break;
      case 3:
        // Each source has about a one in three chance of being hidden. sources also keeps those
        // whose views were removed, so the set may name some that have no view.
        filter->hidden.clear();
        for (const auto& s : sources)
          if (random() % 3 == 0) filter->hidden.insert(s->get_name());
        filter->refresh();
        break;
      case 4:
        // Altering the source makes the filter be asked about its view again, and it also feeds
        // the alteration count checked at the end.
        if (auto v = pick()) v->get_source()->notify_altered(Alteration::create("metadata", "name"));
        break;
      case 5:
        views->select_all();
        break;
    }
    size_t n_visible = 0, n_selected = 0;
    for (const auto& o : views->get_all_unfiltered()) {
      auto& v = static_cast<DataView&>(*o);
      n_visible += v.is_visible();
      // Both flags are needed, because toggling a hidden view can leave it selected without being
      // counted.
      n_selected += v.is_selected() && v.is_visible();
      ASSERT_TRUE(all->members.count(&v));
      ASSERT_EQ(visible->members.count(&v), v.is_visible() ? 1u : 0u);
      ASSERT_EQ(selected->members.count(&v), v.is_selected() && v.is_visible() ? 1u : 0u) << step;
    }
    // The loop has shown that each current view is in its sets; equal sizes rule out leftovers, so
    // together they prove that the sets are the same.
    ASSERT_EQ(all->members.size(), static_cast<size_t>(views->get_unfiltered_count()));
    ASSERT_EQ(visible->members.size(), n_visible);
    ASSERT_EQ(selected->members.size(), n_selected) << step;
    // Ties the recount to the collection's own counters too, so a tracker and a collection that
    // drift together are still caught.
    ASSERT_EQ(static_cast<int>(n_visible), views->get_count());
    ASSERT_EQ(static_cast<int>(n_selected), views->get_selected_count());
  }
  // Guards against a run in which no alteration reached the accumulator.
  EXPECT_GT(all->alterations, 0);
}

TEST(TrackerStart, InitialGroupDecidesWhatCountsAtStart) {
  auto collection = DataCollection::create("c");
  collection->add(item("x", 1));
  collection->add(item("y", 2));
  struct Case {
    // No value means the whole collection: both items count, with one update. An empty list is a
    // real choice of nothing, so 0 items count and no update is sent. A list with x alone counts
    // 1.
    std::optional<DataObjectList> initial;
    size_t counted;
    int updates;
  } cases[] = {{std::nullopt, 2, 1}, {DataObjectList{}, 0, 0}, {DataObjectList{collection->get_at(0)}, 1, 1}};
  for (auto& k : cases) {
    Core::Tracker tracker(collection, k.initial);
    int updates = 0;
    // Declared after updates and the tracker, so it is destroyed before them and the handler
    // cannot outlive the counter it refers to.
    Halcyra::ScopedConnection conn(tracker.signal_updated().connect([&updates] { ++updates; }));
    auto counter = std::make_shared<Counter>();
    tracker.start(counter);
    EXPECT_EQ(counter->members.size(), k.counted);
    EXPECT_EQ(updates, k.updates);
  }
}

// Admits the sources whose instance id is at most `limit`.
class LimitManager : public ViewManager {
 public:
  explicit LimitManager(int64_t limit) : limit(limit) {}
  // Read at each question, so a new value affects a source already judged only when the collection
  // asks about it again.
  int64_t limit;
  bool include_in_view(DataSource& s) override { return s.get_instance_id() <= limit; }
  // Makes a new view at each call, so a source that leaves and is admitted again does not get its
  // old view back.
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& s) override {
    return DataView::create(s);
  }
};

class MonitoringTest : public ::testing::Test {
 protected:
  // The library is filled before any monitoring starts, and the ids match the names: a limit of 2
  // admits s1 and s2. The handlers are connected here too, so the first batch of a monitor is
  // logged.
  void SetUp() override {
    library = std::make_shared<Sources>("Library");
    for (int i = 1; i <= 3; ++i) {
      members.push_back(source("s" + std::to_string(i), i));
      library->add(members.back());
    }
    views = ViewCollection::create("Page");
    c += views->signal_items_added().connect(
        [this](const DataObjectList& l) { events.push_back("items-added " + view_names(l)); });
    c += views->signal_items_removed().connect(
        [this](const DataObjectList& l) { events.push_back("items-removed " + view_names(l)); });
  }
  std::string shown() const { return view_names(views->get_all()); }

  std::shared_ptr<Sources> library;
  DataSourceList members;
  std::shared_ptr<ViewCollection> views;
  Events events;
  Halcyra::Connections c;
};

TEST_F(MonitoringTest, ManagerAdmitsAndAlterationsMoveSourcesInAndOut) {
  auto manager = std::make_shared<LimitManager>(2);
  // Without a prereq, the "rating" alterations below are enough to have the manager asked again.
  auto monitor = views->monitor_source_collection(library, manager, nullptr);
  EXPECT_EQ(events, (Events{"items-added s1,s2"}));
  EXPECT_EQ(shown(), "s1,s2");

  // Holding the old view keeps its address from being reused, so the later comparison really tells
  // two views apart.
  auto old_view = views->get_view_for_source(*members[1]);
  old_view->internal_set_selected(true);
  // s2 has id 2, so a limit of 1 turns it out. With the limit at 3 it returns in a new view that
  // lacks the old one's selection, and s3 comes in beside it.
  manager->limit = 1;
  members[1]->notify_altered(Alteration::create("metadata", "rating"));
  EXPECT_EQ(shown(), "s1");
  manager->limit = 3;
  members[1]->notify_altered(Alteration::create("metadata", "rating"));
  members[2]->notify_altered(Alteration::create("metadata", "rating"));
  EXPECT_EQ(shown(), "s1,s2,s3");
  EXPECT_NE(views->get_view_for_source(*members[1]), old_view);
  EXPECT_FALSE(views->get_view_for_source(*members[1])->is_selected());

  // A clear is refused while monitoring.
  views->clear();
  EXPECT_EQ(views->get_count(), 3);

  // Halted: additions add nothing, removals still remove.
  views->halt_monitoring(monitor);
  auto extra = source("s4", 4);
  library->add(extra);
  EXPECT_FALSE(views->has_view_for_source(*extra));
  library->destroy_marked(*library->mark(members[0]), false);
  EXPECT_EQ(shown(), "s2,s3");
}

TEST_F(MonitoringTest, PrereqAndInitialSourcesAndSeveralManagers) {
  // Initial sources all get a view even if the manager would reject them.
  auto manager = std::make_shared<LimitManager>(1);
  // s2 is neither in the initial list nor within the limit of 1, so it gets no view, while s3 is
  // shown only because it is listed.
  views->monitor_source_collection(library, manager, Alteration::create("metadata", "event"),
                                   DataObjectList{members[0], members[2]});
  EXPECT_EQ(shown(), "s1,s3");
  // An alteration without the prereq's pair leaves the rejected view in place.
  members[2]->notify_altered(Alteration::create("metadata", "rating"));
  EXPECT_EQ(shown(), "s1,s3");
  // This pair matches the prereq, so the manager is asked at last, and 3 is over the limit of 1.
  members[2]->notify_altered(Alteration::create("metadata", "event"));
  EXPECT_EQ(shown(), "s1");
  // Later additions are admitted by the manager.
  library->add(source("s9", 9));
  EXPECT_EQ(shown(), "s1");

  // Two monitors: the first manager that admits a source makes its view.
  struct Tagged : LimitManager {
    using LimitManager::LimitManager;
    std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& s) override {
      auto view = DataView::create(s);
      // Uses the selection flag as a mark of who made the view: only the manager with limit 1
      // selects it.
      view->internal_set_selected(limit == 1);
      return view;
    }
  };
  auto second = ViewCollection::create("Two");
  second->monitor_source_collection(library, std::make_shared<Tagged>(1), nullptr);
  second->monitor_source_collection(library, std::make_shared<Tagged>(100), nullptr);
  // The library holds s1, s2, s3 and s9. The first monitor admits s1 alone and the second admits
  // the four of them, yet s1 is not given a second view and keeps the selected one.
  EXPECT_EQ(second->get_unfiltered_count(), 4);
  EXPECT_TRUE(second->get_view_for_source(*members[0])->is_selected());
  EXPECT_FALSE(second->get_view_for_source(*members[1])->is_selected());
}

TEST_F(MonitoringTest, ChangesMadeWhileTheSourcesAreFrozenAreFollowedAtThaw) {
  auto manager = std::make_shared<LimitManager>(2);
  views->monitor_source_collection(library, manager, nullptr);
  events.clear();
  int altered = 0;
  // Counts announcements rather than altered sources.
  c += library->signal_items_altered().connect([&altered](const AlterationMap&) { ++altered; });

  library->freeze_notifications();
  // Id 0 is within the limit of 2, so s0 is admitted without any change to the manager.
  auto added = source("s0", 0);
  library->add(added);                                 // admitted at once
  library->destroy_marked(*library->mark(members[0]), false);  // removed at once
  // Would let s3 in, but the manager hears about s3 again only when the held alterations are
  // released, so s3 is still missing before the thaw.
  manager->limit = 3;
  members[2]->notify_altered(Alteration::create("metadata", "rating"));
  members[2]->notify_altered(Alteration::create("metadata", "name"));
  members[1]->notify_altered(Alteration::create("metadata", "rating"));
  EXPECT_EQ(shown(), "s2,s0");
  EXPECT_EQ(altered, 0);
  library->thaw_notifications();
  // Three reports on two sources are released as one announcement. s2 was among them, but it is
  // still admitted and keeps its place.
  EXPECT_EQ(altered, 1);
  EXPECT_EQ(shown(), "s2,s0,s3");
  EXPECT_EQ(events, (Events{"items-added s0", "items-removed s1", "items-added s3"}));
}

TEST_F(MonitoringTest, MirrorFollowsAdditionsAndRemovalsOfVisibleViews) {
  views->monitor_source_collection(library, std::make_shared<LimitManager>(100), nullptr);
  auto filter = std::make_shared<NameFilter>();
  filter->hidden = {"s2"};
  views->install_view_filter(filter);

  auto mirror = ViewCollection::create("Mirror");
  // Starts out monitoring so that the call to mirror() has something to end; the check on
  // is_monitoring() depends on this.
  mirror->monitor_source_collection(library, std::make_shared<LimitManager>(100), nullptr);
  mirror->mirror(
      views, [](const std::shared_ptr<DataSource>& s) { return DataView::create(s); },
      [](DataSource& s) { return s.get_name() != "s3"; });
  EXPECT_FALSE(mirror->is_monitoring());
  // The filter on the mirrored collection hides s2 and the predicate turns down s3, which leaves
  // s1.
  EXPECT_EQ(view_names(mirror->get_all()), "s1");

  // Showing a hidden view there adds nothing here.
  filter->hidden.clear();
  filter->refresh();
  EXPECT_EQ(view_names(mirror->get_all()), "s1");
  // Library changes now reach the mirror by way of views: s4 is passed on when it appears there,
  // and s1 goes when its view does.
  library->add(source("s4", 4));
  library->destroy_marked(*library->mark(members[0]), false);
  EXPECT_EQ(view_names(mirror->get_all()), "s4");
  mirror->clear();
  // A clear is refused while mirroring, just as it is while monitoring.
  EXPECT_EQ(mirror->get_count(), 1);
  mirror->halt_mirroring();
  // After the halt s5 still enters views, which goes on monitoring, but it is not passed on.
  library->add(source("s5", 5));
  EXPECT_EQ(view_names(mirror->get_all()), "s4");

  auto copy = ViewCollection::create("Copy");
  copy->copy_into(
      *views, [](const std::shared_ptr<DataSource>& s) { return DataView::create(s); },
      [](DataSource&) { return true; });
  // No view is hidden by now, so the visible count covers s2, s3, s4 and s5, and the predicate
  // accepts each of them.
  EXPECT_EQ(copy->get_count(), views->get_count());
}

}  // namespace
