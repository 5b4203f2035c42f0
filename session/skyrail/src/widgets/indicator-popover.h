#pragma once
// The popover of one indicator entry, holding the indicator's own widget (which stays the indicator's).
#include <gtkmm/popover.h>

#include <string>

namespace Skyrail::Widgets {

class IndicatorPopover : public Gtk::Popover {
 public:
  IndicatorPopover(const std::string& code_name, Gtk::Widget& indicator_widget, Gtk::Widget& relative_to);
  ~IndicatorPopover() override;

 private:
  Gtk::Widget& indicator_widget_;
};

}  // namespace Skyrail::Widgets
