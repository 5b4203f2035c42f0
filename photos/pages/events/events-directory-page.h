#pragma once
// Pages whose tiles are events: each tile shows a square crop of the event's key photo, its name,
// how many photos and videos it holds and its dates. The page of all events, and pages of one year,
// one month or the undated events. Activating a tile opens its event; the page renames one event,
// merges several and shows or hides their comments.
#include <gtkmm/radioaction.h>
#include <gtkmm/separatortoolitem.h>
#include <gtkmm/toolbutton.h>

#include <ctime>
#include <memory>

#include "common/connections.h"
#include "photos/core/view-manager.h"
#include "photos/pages/checkerboard/checkerboard-item.h"
#include "photos/pages/checkerboard/checkerboard-page.h"
#include "photos/pages/checkerboard/search-view-filter.h"

class Event;
class MediaSource;

class EventDirectoryItem : public CheckerboardItem {
 public:
  // 128 + (360 - 128) / 2: halfway between the cache's two sizes.
  static constexpr int CROPPED_SCALE = 244;

  explicit EventDirectoryItem(const std::shared_ptr<Event>& event);
  ~EventDirectoryItem() override;

  const std::shared_ptr<Event>& get_event() const { return event_; }
  // The middle square of the media scaled to fill the tile.
  static GdkRectangle get_center_square_rect(MediaSource& media);
  // "<b>name</b>\ncount[\ndates]", the dates only when they are not the name.
  static std::string get_formatted_title(Event& event);

  void exposed() override;
  void unexposed() override;
  void notify_thumbnail_altered() override;
  // The title's lines as plain text, joined by commas.
  std::string get_accessible_name() const override;

 private:
  void set_cropped_image();
  void update_comment();

  std::shared_ptr<Event> event_;
  GdkRectangle rect_{0, 0, 0, 0};
  Halcyra::ScopedConnection altered_;
};

class EventsDirectorySearchViewFilter : public SearchViewFilter {
 public:
  int get_criteria() override { return SEARCH_FILTER_CRITERIA_TEXT; }
  bool predicate(DataView& view) override;
};

class EventDirectoryManager : public ViewManager {
 public:
  std::shared_ptr<DataView> create_view(const std::shared_ptr<DataSource>& source) override;
};

class EventsDirectoryPage : public CheckerboardPage {
 public:
  ~EventsDirectoryPage() override;

  Gtk::Toolbar* get_toolbar() override;
  std::string get_view_empty_message() override;
  std::string get_filter_no_match_message() override;
  void on_item_activated(CheckerboardItem& item, Activator activator, const KeyboardModifiers& modifiers) override;
  std::shared_ptr<SearchViewFilter> get_search_view_filter() override { return search_filter_; }

  // Re-sort only when an event's time changed.
  static bool event_comparator_predicate(const DataObject& object, const Alteration& alteration);
  void set_sort_ascending(bool ascending);

  void on_rename();
  void on_merge();

 protected:
  EventsDirectoryPage(const std::string& page_name, std::shared_ptr<EventDirectoryManager> manager,
                      const std::optional<DataObjectList>& initial_events);

  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void init_collect_toggle_action_entries(std::vector<ToggleActionEntry>& entries) override;
  void init_actions(int selected_count, int count) override;
  void update_actions(int selected_count, int count) override;

 private:
  std::shared_ptr<EventDirectoryManager> view_manager_;
  std::shared_ptr<EventsDirectorySearchViewFilter> search_filter_ = std::make_shared<EventsDirectorySearchViewFilter>();
  std::unique_ptr<Gtk::ToolButton> merge_button_;
  std::unique_ptr<Gtk::SeparatorToolItem> separator_, drawn_separator_;
  std::unique_ptr<Gtk::ToolButton> sidebar_button_;
  Halcyra::ScopedConnection sort_changed_;
};

class MasterEventsDirectoryPage : public EventsDirectoryPage {
 public:
  MasterEventsDirectoryPage();
};

class SubEventsDirectoryPage : public EventsDirectoryPage {
 public:
  enum class DirectoryType { YEAR = 0, MONTH = 1, UNDATED = 2 };

  // `time` is a local broken-down time.
  SubEventsDirectoryPage(DirectoryType type, const std::tm& time);

  int get_year() const { return year_; }
  int get_month() const { return month_; }
  DirectoryType get_event_directory_type() const { return type_; }

 private:
  DirectoryType type_;
  int year_;
  int month_;
};

// Calendar helpers shared with the events branch.
namespace EventsCalendar {
std::tm local_time(int64_t seconds);
// The C library's formatting into 64 bytes; empty when longer.
std::string format(const char* format, const std::tm& time);
}  // namespace EventsCalendar
