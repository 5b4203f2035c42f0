#pragma once
// What the event pages ask of the library window, which is built above them: the window installs
// these. An unset entry does nothing.
#include <functional>
#include <memory>

class Event;

struct EventsNavigation {
  std::function<void()> switch_to_event_directory;
  std::function<void(const std::shared_ptr<Event>& event)> switch_to_event;
  std::function<void(const std::shared_ptr<Event>& event)> rename_event_in_sidebar;

  static EventsNavigation& get();
};
