#pragma once
// The events section of the sidebar: the library's events as a calendar tree under "Events", one
// directory per year that has events and inside it one per month, the events without a date under
// "Undated", and "No Event" while some photos or videos belong to no event. It follows the global
// event collection and the sort direction setting, so the tree always mirrors the library. An event
// entry is renamed in place and takes media dropped on it, which moves them into its event.
#include <giomm/themedicon.h>

#include <ctime>
#include <memory>
#include <unordered_map>

#include "common/connections.h"
#include "photos/core/data-collection.h"
#include "photos/sidebar/sidebar-branch.h"

class Event;

class EventsDirectoryEntry : public SidebarSimplePageEntry, public SidebarExpandableEntry {
 public:
  SidebarIcon get_sidebar_icon() override { return {}; }
  SidebarIcon get_sidebar_open_icon() override;
  SidebarIcon get_sidebar_closed_icon() override;
  bool expand_on_select() override { return true; }
};

class EventsMasterDirectoryEntry : public EventsDirectoryEntry {
 public:
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;
  SidebarIcon get_sidebar_open_icon() override { return get_sidebar_icon(); }
  SidebarIcon get_sidebar_closed_icon() override { return get_sidebar_icon(); }

 protected:
  std::unique_ptr<Page> create_page() override;
};

// A year or a month, named once from the first event that made it.
class EventsCalendarDirectoryEntry : public EventsDirectoryEntry {
 public:
  EventsCalendarDirectoryEntry(std::string name, const std::tm& time) : name_(std::move(name)), time_(time) {}
  std::string get_sidebar_name() override { return name_; }
  const std::tm& get_time() const { return time_; }
  // The calendar year (1900 and on).
  int get_year() const { return time_.tm_year + 1900; }

 private:
  std::string name_;
  std::tm time_;
};

class EventsYearDirectoryEntry : public EventsCalendarDirectoryEntry {
 public:
  using EventsCalendarDirectoryEntry::EventsCalendarDirectoryEntry;

 protected:
  std::unique_ptr<Page> create_page() override;
};

class EventsMonthDirectoryEntry : public EventsCalendarDirectoryEntry {
 public:
  using EventsCalendarDirectoryEntry::EventsCalendarDirectoryEntry;
  // 1 to 12.
  int get_month() const { return get_time().tm_mon + 1; }

 protected:
  std::unique_ptr<Page> create_page() override;
};

class EventsUndatedDirectoryEntry : public EventsDirectoryEntry {
 public:
  std::string get_sidebar_name() override;

 protected:
  std::unique_ptr<Page> create_page() override;
};

class EventsEventEntry : public SidebarSimplePageEntry,
                         public SidebarRenameableEntry,
                         public SidebarInternalDropTargetEntry {
 public:
  explicit EventsEventEntry(std::shared_ptr<Event> event) : event_(std::move(event)) {}

  const std::shared_ptr<Event>& get_event() const { return event_; }
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;
  // Undoable; a text that is not valid UTF-8 changes nothing.
  void rename(const std::string& new_name) override;
  // Moves the media into the event, undoably.
  bool internal_drop_received(const std::vector<std::shared_ptr<MediaSource>>& media) override;
  bool internal_drop_received_arbitrary(const Gtk::SelectionData&) override { return false; }

 protected:
  std::unique_ptr<Page> create_page() override;

 private:
  std::shared_ptr<Event> event_;
};

class EventsNoEventEntry : public SidebarSimplePageEntry {
 public:
  std::string get_sidebar_name() override;
  SidebarIcon get_sidebar_icon() override;

 protected:
  std::unique_ptr<Page> create_page() override;
};

class EventsBranch : public SidebarBranch {
 public:
  EventsBranch();
  ~EventsBranch() override;

  // The entry of the event, or null.
  std::shared_ptr<EventsEventEntry> get_entry_for_event(const Event& event) const;
  const std::shared_ptr<EventsMasterDirectoryEntry>& get_master_entry() const { return master_; }
  const std::shared_ptr<EventsUndatedDirectoryEntry>& get_undated_entry() const { return undated_; }
  const std::shared_ptr<EventsNoEventEntry>& get_no_event_entry() const { return no_event_; }

  // The order every comparator of the section reads when it compares.
  static bool is_sort_ascending();

 private:
  using EventPtr = std::shared_ptr<Event>;

  int year_comparator(SidebarEntry& a, SidebarEntry& b);
  static int month_comparator(SidebarEntry& a, SidebarEntry& b);
  static int event_comparator(SidebarEntry& a, SidebarEntry& b);
  static int undated_event_comparator(SidebarEntry& a, SidebarEntry& b);

  std::pair<std::shared_ptr<EventsMonthDirectoryEntry>, std::shared_ptr<EventsYearDirectoryEntry>> find_event_month(
      const std::tm& time);
  // The month directory for the time, made (with its year) when missing.
  std::shared_ptr<EventsMonthDirectoryEntry> month_for(const std::tm& time);
  void graft_undated();
  void add_event(const EventPtr& event);
  void move_event(const EventPtr& event);
  void reparent_event(const EventPtr& event, SidebarEntry& new_parent);
  void remove_event(const EventPtr& event);
  void prune_empty_from(EntryPtr entry);
  void show_no_events(bool show);
  void on_events_added_removed(const DataObjectList* added, const DataObjectList* removed);
  void on_events_altered(const AlterationMap& altered);
  void on_config_changed();

  std::shared_ptr<EventsMasterDirectoryEntry> master_;
  std::shared_ptr<EventsUndatedDirectoryEntry> undated_ = std::make_shared<EventsUndatedDirectoryEntry>();
  std::shared_ptr<EventsNoEventEntry> no_event_ = std::make_shared<EventsNoEventEntry>();
  std::unordered_map<const Event*, std::shared_ptr<EventsEventEntry>> entry_map_;
  Halcyra::Connections connections_;
};
