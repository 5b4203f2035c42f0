#pragma once
// One indicator in the panel: a menu item carrying the indicator's bar widget in a revealer and, when
// the indicator has popover content, a popover that a press on the item opens and closes.
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <optional>

#include "common/connections.h"

namespace Skyrail {
class Indicator;
namespace Services {
class PopoverManager;
}
}  // namespace Skyrail

namespace Skyrail::Widgets {

class IndicatorMenuBar;
class IndicatorPopover;

class IndicatorEntry : public Gtk::MenuItem {
 public:
  IndicatorEntry(std::shared_ptr<Indicator> base_indicator, Services::PopoverManager& popover_manager);
  ~IndicatorEntry() override;

  void set_transition_type(Gtk::RevealerTransitionType type);
  void set_reveal(bool reveal);
  bool get_reveal() const { return revealer_ && revealer_->get_reveal_child(); }
  IndicatorPopover* get_popover() const { return popover_; }

  const std::shared_ptr<Indicator> base_indicator;
  // The bar the entry was sorted into (an observer; null for the left and centre bars).
  IndicatorMenuBar* menu_bar = nullptr;

 private:
  void toggle_popover();
  void on_indicator_visibility();
  // Hands an event to the indicator's bar widget; the event goes on propagating.
  bool forward(GdkEvent* event);

  Services::PopoverManager& popover_manager_;
  Gtk::Widget* display_widget_ = nullptr;
  std::optional<Gtk::Revealer> revealer_;
  // Owned by the toolkit through this entry, which it is shown against: it goes with the entry.
  IndicatorPopover* popover_ = nullptr;
  Halcyra::Connections connections_;
  Halcyra::ScopedConnection relayout_timer_;
};

}  // namespace Skyrail::Widgets
