#pragma once
// The panel widget: the application launcher on the left, the clock in the centre, every other
// indicator sorted on the right. It follows the indicator manager and restyles itself on every
// background state the background manager reports.
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <memory>
#include <vector>

#include "common/connections.h"
#include "session/skyrail/src/services/background-manager.h"
#include "session/skyrail/src/widgets/menu-bar.h"

namespace Skyrail {
class Indicator;
namespace Services {
class PopoverManager;
}
}  // namespace Skyrail

namespace Skyrail::Widgets {

class IndicatorEntry;

class Panel : public Gtk::Box {
 public:
  explicit Panel(Services::PopoverManager& popover_manager);
  ~Panel() override;

  Services::PopoverManager& get_popover_manager() const { return popover_manager_; }

  MenuBar& get_left_bar() { return left_; }
  MenuBar& get_center_bar() { return center_; }
  IndicatorMenuBar& get_right_bar() { return right_; }

 private:
  void add_indicator(const std::shared_ptr<Indicator>& indicator);
  void remove_indicator(const std::shared_ptr<Indicator>& indicator);
  void update_background(Services::BackgroundState state, unsigned animation_duration);

  Services::PopoverManager& popover_manager_;
  MenuBar left_;
  MenuBar center_;
  IndicatorMenuBar right_;
  // The entries of all three bars; declared after them, so they leave first.
  std::vector<std::unique_ptr<IndicatorEntry>> entries_;
  Glib::RefPtr<Gtk::CssProvider> style_provider_;
  Halcyra::Connections connections_;
};

}  // namespace Skyrail::Widgets
