#pragma once
// The photos and videos of one event, and the page of those that belong to no event. The event page
// follows its event's renames, makes a photo the event's key photo and starts renaming the event in
// the sidebar; its header has the way back to all events.
#include <gtkmm/button.h>

#include <memory>

#include "common/connections.h"
#include "photos/pages/collection/collection-page.h"

class Event;

class EventPage : public CollectionPage {
 public:
  explicit EventPage(const std::shared_ptr<Event>& event);
  ~EventPage() override;

  const std::shared_ptr<Event>& get_event() const { return event_; }
  Gtk::Widget* get_header_buttons() override;

 protected:
  void init_collect_ui_filenames(std::vector<std::string>& files) override;
  void init_collect_action_entries(std::vector<ActionEntry>& entries) override;
  void update_actions(int selected_count, int count) override;
  bool on_app_key_pressed(GdkEventKey* event) override;
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override;
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override;

 private:
  void on_make_primary();

  std::shared_ptr<Event> event_;
  std::unique_ptr<Gtk::Button> back_button_;
  Halcyra::Connections connections_;
};

class NoEventPage : public CollectionPage {
 public:
  NoEventPage();

 protected:
  void get_config_photos_sort(bool& ascending, MediaPageSortBy& sort_by) override;
  void set_config_photos_sort(bool ascending, MediaPageSortBy sort_by) override;
};

// The event pages' UI files, registered before a page merges them.
namespace EventsUi {
void ensure_registered();
}
