#pragma once
// Coordinates the popovers of one panel window: at most one is open; an open one holds a GTK grab on
// the window so a click elsewhere closes it; moving onto another indicator while one is open switches
// to that indicator's popover; Escape closes the open one; the window grows to the monitor height while
// a popover may show.
#include <map>
#include <memory>
#include <string>

#include "common/connections.h"

typedef struct _GdkEventButton GdkEventButton;
typedef struct _GdkEventFocus GdkEventFocus;
typedef struct _GdkEventKey GdkEventKey;

namespace Skyrail {
class PanelWindow;
}
namespace Skyrail::Widgets {
class IndicatorEntry;
class IndicatorPopover;
}  // namespace Skyrail::Widgets

namespace Skyrail::Services {

class PopoverManager {
 public:
  explicit PopoverManager(PanelWindow& owner);
  ~PopoverManager();
  PopoverManager(const PopoverManager&) = delete;
  PopoverManager& operator=(const PopoverManager&) = delete;

  // A second registration of one entry keeps the first.
  void register_popover(Widgets::IndicatorEntry& entry, Widgets::IndicatorPopover& popover);
  void unregister_popover(Widgets::IndicatorEntry& entry);
  void close();
  void set_popover_visible(const std::string& code_name, bool visible);
  void toggle_popover_visible(const std::string& code_name);
  Widgets::IndicatorPopover* get_visible_popover() const { return visible_popover_; }
  bool has_visible_popover() const { return visible_popover_ != nullptr; }
  bool get_grabbed() const { return grabbed_; }
  bool is_registered(const Widgets::IndicatorEntry& entry) const;

 private:
  struct Registration {
    Widgets::IndicatorPopover* popover;
    Halcyra::Connections connections;
  };

  void hide_popover();
  void make_modal(Widgets::IndicatorPopover* popover, bool modal);
  std::vector<Widgets::IndicatorPopover*> popovers_of(const std::string& code_name) const;
  void on_show(Widgets::IndicatorEntry& entry, Widgets::IndicatorPopover& popover);
  void on_closed(Widgets::IndicatorPopover& popover);
  bool on_entry_enter(Widgets::IndicatorEntry& entry);
  bool on_focus_out(GdkEventFocus* event);
  bool on_click(GdkEventButton* event);
  bool on_key_press(GdkEventKey* event);

  PanelWindow& owner_;
  std::map<const Widgets::IndicatorEntry*, std::unique_ptr<Registration>> entry_to_popover_;
  std::map<const Widgets::IndicatorPopover*, Widgets::IndicatorEntry*> popover_to_entry_;
  Widgets::IndicatorPopover* visible_popover_ = nullptr;
  bool grabbed_ = false;
  bool switching_ = false;
  Halcyra::Connections owner_connections_;
};

}  // namespace Skyrail::Services
