/*
 * Wraps an indicator's widget in a popover at least 256 pixels wide, its height left to the
 * content, and keeps a reference without owning the widget.
 */
#include "session/skyrail/src/widgets/indicator-popover.h"

namespace Skyrail::Widgets {

IndicatorPopover::IndicatorPopover(const std::string& code_name, Gtk::Widget& indicator_widget,
                                   Gtk::Widget& relative_to)
    : Gtk::Popover(relative_to), indicator_widget_(indicator_widget) {
  set_size_request(256, -1);
  set_name(code_name + "/popover");
  indicator_widget_.set_margin_top(3);
  indicator_widget_.set_margin_bottom(3);
  add(indicator_widget_);
}

IndicatorPopover::~IndicatorPopover() = default;

}  // namespace Skyrail::Widgets
