#pragma once
// The panel's only top-level window: a borderless dock at the top of the primary monitor, as wide as
// it, that reserves its strip with a partial strut, slides in from above once the panel is realised,
// and grows to the monitor's height while a popover is open or the pointer rests on an indicator.
#include <gtkmm/window.h>

#include <memory>

#include "common/connections.h"

namespace Gtk {
class Application;
}

namespace Skyrail {

namespace Services {
class PopoverManager;
}
namespace Widgets {
class Panel;
}

class PanelWindow : public Gtk::Window {
 public:
  explicit PanelWindow(Gtk::Application& application);
  ~PanelWindow() override;

  // Immediate when growing; shrinking waits 300 ms, and an expand meanwhile cancels it.
  void set_expanded(bool expanded);

  std::unique_ptr<Services::PopoverManager> popover_manager;

  Widgets::Panel& get_panel() { return *panel_; }
  int get_panel_displacement() const { return panel_displacement_; }
  bool is_sliding_in() const { return slide_timer_.connected(); }

 private:
  void update_visual();
  void update_dimensions();
  void write_strut();
  void on_panel_realize();

  std::unique_ptr<Widgets::Panel> panel_;
  int monitor_number_ = 0;
  int monitor_width_ = 0;
  int monitor_height_ = 0;
  int monitor_x_ = 0;
  int monitor_y_ = 0;
  int panel_height_ = 0;
  int panel_displacement_ = 0;
  Halcyra::ScopedConnection shrink_timer_;
  Halcyra::ScopedConnection slide_timer_;
  Halcyra::Connections connections_;
};

}  // namespace Skyrail
