// The events section on a real library: the year, month and undated directories with "No Event",
// their order both ways, events moving between directories when their time changes, renaming an
// event from its entry and dropping photos on it, both undoable.
#include <cstdlib>

#include "photos/commands/command-manager.h"
#include "photos/commands/event-commands.h"
#include "photos/config/config-facade.h"
#include "photos/library-photo/tests/library-fixture.h"
#include "photos/library/events-branch.h"
#include "photos/media/event-source-collection.h"
#include "photos/windows/tests/test-window.h"
#include "tests/support/gtk-input.h"

namespace {

using Lines = std::vector<std::string>;

// Gives noon UTC of the date as seconds since 1970. `tm` counts years from 1900 and months from 0,
// so utc(2014, 3, 15) fills in 114, 2, 15 and 12 hours and returns 1394884800.
int64_t utc(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  return static_cast<int64_t>(timegm(&tm));
}

// Each test calls `make` once to fill the library and build the tree, then changes photos, events
// or settings and reads the tree back as lists of labels.
class EventsBranchTest : public LibraryTest::Library {
 protected:
  void SetUp() override {
    // The tests compare English month names and sort photos into days, so zone and locale are
    // fixed before the library or a label exists. `tzset` makes the C library take the new TZ at
    // once.
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "C");
    Halcyra::Test::init_gtk();
    Library::SetUp();
  }
  void TearDown() override {
    // The branch and the window are released while the library is still up. Left to the fixture's
    // destructor, they would go only after Library::TearDown had run.
    branch.reset();
    window.reset();
    Library::TearDown();
  }

  // Library photos, one per time (0: undated), loaded; then one event for each group of indexes.
  void make(const std::vector<int64_t>& times, const std::vector<std::vector<int>>& groups) {
    for (size_t i = 0; i < times.size(); ++i) {
      PhotoRow r;
      r.master.filepath = dir + "/p" + std::to_string(i) + ".jpg";
      r.master.filesize = 100;
      r.master.dim = Dimensions(40, 30);
      r.exposure_time = times[i];
      r.md5 = "md5-" + std::to_string(i);
      r.import_id = ImportID(1700000000);
      ASSERT_TRUE(PhotoTable::get_instance()->add(r).is_valid());
    }
    load();
    // The stored default is newest first.
    ConfigFacade::get_instance()->set_events_sort_ascending(true);
    window = std::make_unique<PhotosWindowsTest::TestWindow>();
    for (const auto& object : photos->get_all()) all.push_back(std::dynamic_pointer_cast<LibraryPhoto>(object));
    // Sorting by name makes all[i] the photo of times[i], which the groups' indexes rely on. Names
    // sort as text, so this holds for up to ten photos: p10 would come before p2.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->get_name() < b->get_name(); });
    for (const auto& group : groups) {
      // The event is created from the group's first photo, so a group can't be empty. events[g] is
      // then the event of groups[g].
      auto event = Event::create_empty_event(all[group.front()]);
      for (int i : group) all[i]->set_event(event);
      events.push_back(event);
    }
    // Built last, so the tree starts from events that already have their photos; what a test
    // changes later must reach it while it is live.
    branch = std::make_unique<EventsBranch>();
  }
  Lines under(SidebarEntry& parent) {
    Lines names;
    // An entry without children may give no list at all, which reads here as an empty one.
    if (auto children = branch->get_children(parent))
      for (const auto& e : *children) names.push_back(e->get_sidebar_name());
    return names;
  }
  Lines root() { return under(*branch->get_root()); }
  SidebarEntry& child(SidebarEntry& parent, const std::string& name) {
    auto found = branch->find_first_child(parent, [&](SidebarEntry& e) { return e.get_sidebar_name() == name; });
    if (!found) ADD_FAILURE() << "no " << name << " under " << parent.get_sidebar_name();
    // A miss is recorded as a failure and the parent stands in, so the caller still gets a valid
    // reference and the test runs on.
    return found ? *found : parent;
  }
  // Read afresh at each call, because an unnamed event's name changes with the dates of its
  // photos.
  std::string name_of(int event) { return events[event]->get_name(); }

  std::vector<std::shared_ptr<LibraryPhoto>> all;
  std::vector<std::shared_ptr<Event>> events;
  std::unique_ptr<PhotosWindowsTest::TestWindow> window;
  std::unique_ptr<EventsBranch> branch;
};

TEST_F(EventsBranchTest, AnEmptyLibraryHasOnlyTheRoot) {
  make({}, {});
  EXPECT_EQ(branch->get_root()->get_sidebar_name(), "Events");
  EXPECT_TRUE(branch->is_startup_expand_to_first_child());
  EXPECT_EQ(root(), Lines{});
}

TEST_F(EventsBranchTest, YearsMonthsAndEventsInOrderBothWays) {
  // 0: 15 March 2014, 1: 2 March 2014, 2: June 2013, 3 and 4: undated events, 5: no event.
  make({utc(2014, 3, 15), utc(2014, 3, 2), utc(2013, 6, 1), 0, 0, utc(2013, 1, 1)}, {{0}, {1}, {2}, {3}, {4}});
  events[3]->rename(std::string("Beta"));
  events[4]->rename(std::string("Alpha"));
  // Built again so that the undated events are placed by the names they have just been given.
  branch = std::make_unique<EventsBranch>();
  EXPECT_EQ(root(), (Lines{"2013", "2014", "Undated", "No Event"}));
  SidebarEntry& march = child(child(*branch->get_root(), "2014"), "March");
  EXPECT_EQ(under(march), (Lines{name_of(1), name_of(0)}));
  // Photo 5 is from January 2013 but has no event: it brings up "No Event" and adds no January
  // here.
  EXPECT_EQ(under(child(*branch->get_root(), "2013")), Lines{"June"});
  // Both events lack a time, so their names decide, although Beta was made first.
  EXPECT_EQ(under(*branch->get_undated_entry()), (Lines{"Alpha", "Beta"}));
  auto* year = dynamic_cast<EventsYearDirectoryEntry*>(&child(*branch->get_root(), "2014"));
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->get_year(), 2014);
  EXPECT_EQ(dynamic_cast<EventsMonthDirectoryEntry&>(march).get_month(), 3);

  // `march` is used again below: the change of order has to rearrange the existing entries, not
  // replace them. Undated and "No Event" stay last either way.
  ConfigFacade::get_instance()->set_events_sort_ascending(false);
  EXPECT_EQ(root(), (Lines{"2014", "2013", "Undated", "No Event"}));
  EXPECT_EQ(under(march), (Lines{name_of(0), name_of(1)}));
  EXPECT_EQ(under(*branch->get_undated_entry()), (Lines{"Beta", "Alpha"}));
}

TEST_F(EventsBranchTest, AnEventFollowsItsTimeAndEmptyDirectoriesGo) {
  make({utc(2014, 3, 15), utc(2014, 3, 20)}, {{0}, {1}});
  SidebarEntry& year = child(*branch->get_root(), "2014");
  // Event 0 moves to a new April while event 1, on 20 March, keeps March in place.
  all[0]->set_exposure_time(utc(2014, 4, 2));
  EXPECT_EQ(under(year), (Lines{"March", "April"}));
  all[1]->set_exposure_time(utc(2014, 4, 10));
  EXPECT_EQ(under(year), Lines{"April"}) << "the emptied month is pruned";
  EXPECT_EQ(under(child(year, "April")), (Lines{name_of(0), name_of(1)}));

  all[0]->set_exposure_time(utc(2015, 1, 1));
  // Time 0 means undated. Event 1 was the last one in 2014, so that directory goes and `year` must
  // not be used from here on.
  all[1]->set_exposure_time(0);
  EXPECT_EQ(root(), (Lines{"2015", "Undated"})) << "the emptied year is pruned";

  // The last event of a directory going takes the directory with it.
  all[0]->set_event(nullptr);
  EXPECT_EQ(root(), (Lines{"Undated", "No Event"}));
  all[0]->set_event(events[1]);
  EXPECT_EQ(root(), (Lines{"2015"})) << "the undated event took a dated photo; none is left without an event";
}

TEST_F(EventsBranchTest, AnUnnamedEventsLabelFollowsItsDates) {
  make({utc(2014, 3, 15), utc(2014, 3, 18)}, {{0}, {1}});
  auto entry = branch->get_entry_for_event(*events[0]);
  Lines labels;
  entry->signal_sidebar_name_changed().connect([&](const std::string& name) { labels.push_back(name); });
  const std::string before = name_of(0);
  // Event 0 now runs from 15 to 18 March instead of a single day, and its entry must announce the
  // new label exactly once.
  all[1]->set_event(events[0]);
  EXPECT_NE(name_of(0), before) << "the name is the date range";
  EXPECT_EQ(labels, Lines{name_of(0)});
}

TEST_F(EventsBranchTest, RenamingAnEntryIsUndoableAndTakesOnlyValidText) {
  make({utc(2014, 3, 15)}, {{0}});
  auto entry = branch->get_entry_for_event(*events[0]);
  ASSERT_NE(entry, nullptr);
  Lines labels;
  entry->signal_sidebar_name_changed().connect([&](const std::string& name) { labels.push_back(name); });
  const std::string before = name_of(0);

  // The spaces and the line break around the text are stripped before it becomes the name.
  entry->rename("  Trip\n");
  EXPECT_EQ(events[0]->get_name(), "Trip");
  EXPECT_EQ(labels, Lines{"Trip"});
  auto manager = AppWindow::get_command_manager();
  EXPECT_EQ(manager->get_undo_description()->get_name(), "Rename Event");
  manager->undo();
  EXPECT_EQ(events[0]->get_name(), before);

  // These bytes are not valid UTF-8. The rename above has already been undone, so any undo entry
  // found now could only come from this call.
  entry->rename("\xff\xfe");
  EXPECT_EQ(events[0]->get_name(), before);
  EXPECT_FALSE(manager->can_undo()) << "an invalid name leaves no undo entry";
}

TEST_F(EventsBranchTest, DroppingPhotosOnAnEventMovesThemWithOneCommand) {
  make({utc(2014, 3, 15), utc(2014, 5, 1), utc(2014, 5, 2), utc(2014, 5, 3)}, {{0}, {1, 2, 3}});
  auto entry = branch->get_entry_for_event(*events[0]);
  // Leaves out photo 0, which is in the target event already, so the command below counts three
  // photos and not four.
  std::vector<std::shared_ptr<MediaSource>> media(all.begin() + 1, all.end());
  EXPECT_TRUE(entry->internal_drop_received(media));
  for (const auto& p : all) EXPECT_EQ(p->get_event(), events[0]);
  auto manager = AppWindow::get_command_manager();
  auto* command = dynamic_cast<const SetEventCommand*>(manager->get_undo_description().get());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->get_real_command().get_source_count(), 3);
  // Event 1 has lost all its photos, and May goes with it until Undo brings both back.
  EXPECT_EQ(under(child(*branch->get_root(), "2014")), Lines{"March"});
  manager->undo();
  EXPECT_EQ(under(child(*branch->get_root(), "2014")), (Lines{"March", "May"}));
  // Empty selection data carries no photos, so the drop is refused.
  EXPECT_FALSE(entry->internal_drop_received_arbitrary(Gtk::SelectionData()));
}

}  // namespace
