#pragma once
// One row of the sidebar: the service's icon with its state icon on top, its title and its state.
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/overlay.h>

#include <string>

#include "service-state.h"

namespace Sharing::Widgets {

class ServiceEntry : public Gtk::ListBoxRow {
 public:
  ServiceEntry(std::string id, std::string title, std::string icon_name, ServiceState state);

  // Shows the state's icon and text, and keeps it.
  void update_state(ServiceState state);

  const std::string& get_id() const { return id_; }
  const std::string& get_title() const { return title_; }
  const std::string& get_icon_name() const { return icon_name_; }
  ServiceState get_service_state() const { return state_; }
  void set_service_state(ServiceState state) { update_state(state); }

  // What the row shows, for the tests.
  const Gtk::Label& state_label() const { return state_label_; }
  const Gtk::Image& state_icon() const { return state_icon_; }

 private:
  std::string id_, title_, icon_name_;
  ServiceState state_;
  Gtk::Grid grid_;
  Gtk::Overlay overlay_;
  Gtk::Image service_icon_, state_icon_;
  Gtk::Label title_label_, state_label_;
};

}  // namespace Sharing::Widgets
