/*
 * Builds the events tree of the sidebar and keeps it matched to the global event collection. An
 * event enters through add_event, which picks a month directory by local start time, or the
 * undated one when that time is zero, and creates missing directories on the way. Time changes go
 * through move_event, and both moving and removing prune directories left empty. The comparators
 * share one process-wide sort flag, so it has to be updated before entries are reordered.
 * entry_map_ leads from an event to its entry and must change together with the tree.
 */
#include "photos/library/events-branch.h"

#include <glib/gi18n-lib.h>

#include <map>
#include <string>

#include "common/log.h"
#include "photos/commands/command-manager.h"
#include "photos/commands/event-commands.h"
#include "photos/config/config-facade.h"
#include "photos/core/data-view.h"
#include "photos/media/event-source-collection.h"
#include "photos/media/event.h"
#include "photos/pages/events/event-page.h"
#include "photos/pages/events/events-directory-page.h"
#include "photos/windows/app-window.h"

#define BRANCH_ASSERT(expr)                                                  \
  do {                                                                       \
    if (!(expr)) HLOG_FATAL("%s: assertion failed: (%s)", G_STRFUNC, #expr); \
  } while (0)

namespace {

// One icon of each name for all entries: the branch asks for one per event, a thousand in a large
// library, and an icon never changes.
SidebarIcon themed(const char* name) {
  static std::map<std::string, SidebarIcon> icons;
  // The first request for a name inserts an empty icon, which the next line fills through this
  // reference; later requests find it filled.
  SidebarIcon& icon = icons[name];
  if (!icon) icon = Gio::ThemedIcon::create(name);
  return icon;
}

// A copy of the setting, read when the first branch is made and whenever the setting changes.
bool& sort_ascending() {
  // The initializer runs once per process, so later values have to be assigned through the
  // returned reference.
  static bool ascending = ConfigFacade::get_instance()->get_events_sort_ascending();
  return ascending;
}

// Reduces a 64-bit difference to -1, 0 or 1 before it becomes an int. A difference of 4294967296
// would be cut to 0 by a plain 32-bit conversion and read as equal.
int sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The two entries as the comparator's type, swapped when the order is descending.
template <class T>
std::pair<T*, T*> in_order(SidebarEntry& a, SidebarEntry& b) {
  SidebarEntry* first = &a;
  SidebarEntry* second = &b;
  // Swapping the operands reverses whatever is computed from them, so the comparators spell out
  // the ascending rule alone. For 2023 and 2024 the subtraction gives -1 when ascending and, after
  // the swap, 1 when descending.
  if (!sort_ascending()) std::swap(first, second);
  auto* typed_first = dynamic_cast<T*>(first);
  auto* typed_second = dynamic_cast<T*>(second);
  // Siblings compared this way must all be of type T; an entry of another type casts to null and
  // trips the assertion.
  BRANCH_ASSERT(typed_first && typed_second);
  return {typed_first, typed_second};
}

}  // namespace

// Entries.

SidebarIcon EventsDirectoryEntry::get_sidebar_open_icon() { return themed("folder-open"); }
SidebarIcon EventsDirectoryEntry::get_sidebar_closed_icon() { return themed("folder"); }

std::string EventsMasterDirectoryEntry::get_sidebar_name() { return _("Events"); }
SidebarIcon EventsMasterDirectoryEntry::get_sidebar_icon() { return themed("office-calendar"); }
std::unique_ptr<Page> EventsMasterDirectoryEntry::create_page() { return std::make_unique<MasterEventsDirectoryPage>(); }

std::unique_ptr<Page> EventsYearDirectoryEntry::create_page() {
  return std::make_unique<SubEventsDirectoryPage>(SubEventsDirectoryPage::DirectoryType::YEAR, get_time());
}

std::unique_ptr<Page> EventsMonthDirectoryEntry::create_page() {
  return std::make_unique<SubEventsDirectoryPage>(SubEventsDirectoryPage::DirectoryType::MONTH, get_time());
}

std::string EventsUndatedDirectoryEntry::get_sidebar_name() { return _("Undated"); }
// This directory has no time of its own, so the page is given time 0, the same value that marks an
// event as undated.
std::unique_ptr<Page> EventsUndatedDirectoryEntry::create_page() {
  return std::make_unique<SubEventsDirectoryPage>(SubEventsDirectoryPage::DirectoryType::UNDATED,
                                                  EventsCalendar::local_time(0));
}

std::string EventsEventEntry::get_sidebar_name() { return event_->get_name(); }
SidebarIcon EventsEventEntry::get_sidebar_icon() { return themed("office-calendar"); }
std::unique_ptr<Page> EventsEventEntry::create_page() { return std::make_unique<EventPage>(event_); }

void EventsEventEntry::rename(const std::string& new_name) {
  const auto prepared = Event::prep_event_name(new_name);
  if (!prepared) return;
  // The label follows when the event reports its new name.
  if (auto manager = AppWindow::get_command_manager())
    manager->execute(std::make_shared<RenameEventCommand>(*event_, *prepared));
}

bool EventsEventEntry::internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) {
  DataViewList views;
  // The command takes views rather than sources, so each dropped source is wrapped first.
  for (const auto& source : media) views.push_back(DataView::create(source));
  if (auto manager = AppWindow::get_command_manager())
    manager->execute(std::make_shared<SetEventCommand>(views, event_));
  return true;
}

std::string EventsNoEventEntry::get_sidebar_name() { return _("No Event"); }
SidebarIcon EventsNoEventEntry::get_sidebar_icon() { return themed("office-calendar"); }
std::unique_ptr<Page> EventsNoEventEntry::create_page() { return std::make_unique<NoEventPage>(); }

// The branch.

bool EventsBranch::is_sort_ascending() { return sort_ascending(); }

// The comparator captures this because year_comparator has to recognise this branch's own undated_
// and no_event_ entries. Those members are constructed after the base class, so nothing may be
// compared before the constructor body runs.
EventsBranch::EventsBranch()
    : SidebarBranch(std::make_shared<EventsMasterDirectoryEntry>(),
                    SidebarBranchOptions{SidebarBranchOptions::STARTUP_EXPAND_TO_FIRST_CHILD},
                    [this](SidebarEntry& a, SidebarEntry& b) { return year_comparator(a, b); }) {
  master_ = std::dynamic_pointer_cast<EventsMasterDirectoryEntry>(get_root());
  // The flag may still hold the value an earlier branch left, and the events grafted below are
  // placed according to it.
  sort_ascending() = ConfigFacade::get_instance()->get_events_sort_ascending();
  auto events = Event::global();
  // Without a global collection the section stays a bare root and connects to no signals.
  if (!events) return;
  for (const auto& object : events->get_all())
    if (auto event = std::dynamic_pointer_cast<Event>(object)) add_event(event);
  show_no_events(!events->get_no_event_objects().empty());
  connections_ += events->signal_contents_altered().connect(
      [this](const DataObjectList* added, const DataObjectList* removed) { on_events_added_removed(added, removed); });
  connections_ +=
      events->signal_items_altered().connect([this](const AlterationMap& altered) { on_events_altered(altered); });
  connections_ += events->signal_no_event_collection_altered().connect(
      [this] { show_no_events(!Event::global()->get_no_event_objects().empty()); });
  connections_ += ConfigFacade::get_instance()->signal_events_sort_ascending_changed().connect(
      [this] { on_config_changed(); });
}

EventsBranch::~EventsBranch() { connections_.clear(); }

std::shared_ptr<EventsEventEntry> EventsBranch::get_entry_for_event(const Event& event) const {
  auto it = entry_map_.find(&event);
  return it == entry_map_.end() ? nullptr : it->second;
}

// Comparators.

int EventsBranch::year_comparator(SidebarEntry& a, SidebarEntry& b) {
  if (&a == &b) return 0;
  // Undated after the years, "No Event" after everything.
  if (&a == no_event_.get()) return 1;
  if (&b == no_event_.get()) return -1;
  if (&a == undated_.get()) return 1;
  if (&b == undated_.get()) return -1;
  const auto [first, second] = in_order<EventsYearDirectoryEntry>(a, b);
  const int result = first->get_year() - second->get_year();
  // month_for reuses an existing year directory, so two different entries with the same year mean
  // the tree is broken.
  BRANCH_ASSERT(result != 0);
  return result;
}

// Looks at the month number alone, because the entries it compares sit under the same year
// directory.
int EventsBranch::month_comparator(SidebarEntry& a, SidebarEntry& b) {
  if (&a == &b) return 0;
  const auto [first, second] = in_order<EventsMonthDirectoryEntry>(a, b);
  const int result = first->get_month() - second->get_month();
  BRANCH_ASSERT(result != 0);
  return result;
}

// Orders by start time, then by id for events that start at the same moment. With starts 100 and
// 200 in descending order, in_order swaps the two, 200 - 100 gives 1, and the event at 200 is
// placed first.
int EventsBranch::event_comparator(SidebarEntry& a, SidebarEntry& b) {
  if (&a == &b) return 0;
  const auto [first, second] = in_order<EventsEventEntry>(a, b);
  const Event& event_a = *first->get_event();
  const Event& event_b = *second->get_event();
  if (int result = sign(event_a.get_start_time() - event_b.get_start_time())) return result;
  const int result = sign(event_a.get_event_id().id - event_b.get_event_id().id);
  BRANCH_ASSERT(result != 0);
  return result;
}

int EventsBranch::undated_event_comparator(SidebarEntry& a, SidebarEntry& b) {
  if (&a == &b) return 0;
  const auto [first, second] = in_order<EventsEventEntry>(a, b);
  const std::string name_a = first->get_event()->get_name(), name_b = second->get_event()->get_name();
  // Undated events all have start time zero, so the name decides, compared by the rules of the
  // user's locale.
  if (int result = g_utf8_collate(name_a.c_str(), name_b.c_str())) return result;
  // Namesakes: the larger id first.
  return static_cast<int32_t>(second->get_event()->get_event_id().id - first->get_event()->get_event_id().id);
}

// Tree shape.

std::pair<std::shared_ptr<EventsMonthDirectoryEntry>, std::shared_ptr<EventsYearDirectoryEntry>>
EventsBranch::find_event_month(const std::tm& time) {
  // The result tells month_for what is missing: two nulls when there is no year, a null month
  // beside the year when only the month is absent. A time in March 2024 has tm_year 124 and tm_mon
  // 2, which are matched as 2024 and 3.
  auto year = std::dynamic_pointer_cast<EventsYearDirectoryEntry>(find_first_child(*get_root(), [&](SidebarEntry& e) {
    if (&e == undated_.get() || &e == no_event_.get()) return false;
    auto* y = dynamic_cast<EventsYearDirectoryEntry*>(&e);
    return y && y->get_year() == time.tm_year + 1900;
  }));
  if (!year) return {nullptr, nullptr};
  auto month = std::dynamic_pointer_cast<EventsMonthDirectoryEntry>(find_first_child(*year, [&](SidebarEntry& e) {
    auto* m = dynamic_cast<EventsMonthDirectoryEntry*>(&e);
    return m && m->get_month() == time.tm_mon + 1;
  }));
  return {month, year};
}

std::shared_ptr<EventsMonthDirectoryEntry> EventsBranch::month_for(const std::tm& time) {
  auto [month, year] = find_event_month(time);
  if (month) return month;
  if (!year) {
    year = std::make_shared<EventsYearDirectoryEntry>(EventsCalendar::format(_("%Y"), time), time);
    // The comparator passed here orders the children of the new entry, not the entry itself:
    // months inside a year, and below, events inside a month. The year's own place among its
    // siblings comes from year_comparator.
    graft(*get_root(), year, month_comparator);
  }
  month = std::make_shared<EventsMonthDirectoryEntry>(EventsCalendar::format(_("%B"), time), time);
  graft(*year, month, event_comparator);
  return month;
}

void EventsBranch::graft_undated() {
  // undated_ is a single object that is pruned when it empties and grafted again when needed, so
  // the tree is asked first whether it is there.
  if (!has_entry(*undated_)) graft(*get_root(), undated_, undated_event_comparator);
}

void EventsBranch::add_event(const EventPtr& event) {
  auto entry = std::make_shared<EventsEventEntry>(event);
  // The raw pointer is a sound key because the mapped entry shares ownership of the event, so the
  // address cannot be reused while it is in the map.
  entry_map_[event.get()] = entry;
  const int64_t start = event->get_start_time();
  // Zero stands for "no date", so it must not reach month_for, which would file the event under a
  // calendar month around the epoch.
  if (start == 0) {
    graft_undated();
    graft(*undated_, entry);
    return;
  }
  auto month = month_for(EventsCalendar::local_time(start));
  graft(*month, entry);
}

// The target directory is made before the event leaves its old one. When the only event of a year
// moves from March to April, the year already holds April by the time March is pruned, so the year
// entry survives.
void EventsBranch::move_event(const EventPtr& event) {
  const int64_t start = event->get_start_time();
  if (start == 0) {
    graft_undated();
    reparent_event(event, *undated_);
    return;
  }
  auto month = month_for(EventsCalendar::local_time(start));
  reparent_event(event, *month);
}

// Climbs from the given entry towards the root, removing directories without children and stopping
// at the first that still has one. If May 2021 loses its last event, May goes, and 2021 follows if
// it had no other month. The root stays even when empty.
void EventsBranch::prune_empty_from(EntryPtr entry) {
  while (entry && entry != get_root() && get_child_count(*entry) == 0) {
    // The parent has to be read while the entry is still in the tree, as the climb continues from
    // it.
    EntryPtr parent = get_parent(*entry);
    BRANCH_ASSERT(parent);
    prune(*entry);
    entry = parent;
  }
}

void EventsBranch::reparent_event(const EventPtr& event, SidebarEntry& new_parent) {
  auto entry = get_entry_for_event(*event);
  BRANCH_ASSERT(entry);
  EntryPtr old_parent = get_parent(*entry);
  BRANCH_ASSERT(old_parent);
  // In the same directory a new start time can still change the place among the siblings, so the
  // entry is sorted again and no directory can have become empty.
  if (old_parent.get() == &new_parent) {
    reorder(*entry);
    return;
  }
  reparent(new_parent, *entry);
  prune_empty_from(old_parent);
}

void EventsBranch::remove_event(const EventPtr& event) {
  auto it = entry_map_.find(event.get());
  BRANCH_ASSERT(it != entry_map_.end());
  // This copy keeps the entry alive once the map has dropped its own pointer; the parent is
  // likewise fetched before the prune.
  auto entry = it->second;
  entry_map_.erase(it);
  EntryPtr parent = get_parent(*entry);
  BRANCH_ASSERT(parent);
  prune(*entry);
  prune_empty_from(parent);
}

// Repeating a call with the same value changes nothing, since entries are grafted or pruned only
// when the tree disagrees with show.
void EventsBranch::show_no_events(bool show) {
  if (show && !has_entry(*no_event_))
    graft(*get_root(), no_event_);
  else if (!show && has_entry(*no_event_))
    prune(*no_event_);
}

void EventsBranch::on_events_added_removed(const DataObjectList* added, const DataObjectList* removed) {
  // Either list may be null, and objects that are not events are skipped.
  if (added)
    for (const auto& object : *added)
      if (auto event = std::dynamic_pointer_cast<Event>(object)) add_event(event);
  if (removed)
    for (const auto& object : *removed)
      if (auto event = std::dynamic_pointer_cast<Event>(object)) remove_event(event);
}

void EventsBranch::on_events_altered(const AlterationMap& altered) {
  for (const auto& [object, alteration] : altered) {
    auto event = std::dynamic_pointer_cast<Event>(object);
    if (!event) continue;
    const bool time = alteration->has_detail("metadata", "time");
    // A new time can put the event in another month or year, or in or out of "Undated", so its
    // place is settled before its label is refreshed.
    if (time) move_event(event);
    // An event without a name of its own shows its dates, which follow its time.
    if (alteration->has_detail("metadata", "name") || (time && !event->has_name())) {
      auto entry = get_entry_for_event(*event);
      BRANCH_ASSERT(entry);
      entry->signal_sidebar_name_changed().emit(event->get_name());
      entry->signal_sidebar_tooltip_changed().emit(event->get_name());
    }
  }
}

void EventsBranch::on_config_changed() {
  // Written before reorder_all, because the comparators read the flag while sorting; the other way
  // round the tree would keep the old direction.
  sort_ascending() = ConfigFacade::get_instance()->get_events_sort_ascending();
  reorder_all();
}
