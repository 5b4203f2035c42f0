#pragma once
// The sharing page of the settings host: a sidebar of the sharing services beside the selected
// service's page, replaced by an alert while the computer has no network.
#include <giomm/networkmonitor.h>
#include <gtkmm/grid.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/paned.h>
#include <gtkmm/stack.h>

#include <memory>

#include "common/connections.h"
#include "platform/obsidra/widgets/alert-view.h"
#include "settings-view.h"
#include "sidebar.h"

namespace Sharing {

class Plug {
 public:
  Plug();
  ~Plug();

  // The main stack, built on the first call.
  Gtk::Widget* get_widget();

  // The parts, for the tests; valid once the widget is built.
  Gtk::Stack& main_stack() { return *main_stack_; }
  Widgets::Sidebar& sidebar() { return *sidebar_; }
  Widgets::SettingsView& settings_view() { return *settings_view_; }
  Gtk::LinkButton& network_link() { return *network_link_; }
  Obsidra::Widgets::AlertView& network_alert() { return *network_alert_; }

 private:
  void update_content_view();

  // Declared so the pages, which own their sidebar rows, go before the sidebar.
  std::unique_ptr<Gtk::Stack> main_stack_;
  std::unique_ptr<Gtk::Paned> paned_;
  std::unique_ptr<Gtk::Grid> alert_grid_;
  std::unique_ptr<Obsidra::Widgets::AlertView> network_alert_;
  std::unique_ptr<Gtk::LinkButton> network_link_;
  std::unique_ptr<Widgets::Sidebar> sidebar_;
  std::unique_ptr<Widgets::SettingsView> settings_view_;
  Glib::RefPtr<Gio::NetworkMonitor> monitor_;
  Halcyra::Connections connections_;
};

}  // namespace Sharing
