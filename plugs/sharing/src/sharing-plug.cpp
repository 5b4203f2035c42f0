#include "sharing-plug.h"

#include <glib/gi18n-lib.h>
#include <gtkmm/stylecontext.h>

#include "host-settings.h"

namespace Sharing {

Plug::Plug() = default;

Plug::~Plug() {
  // Handlers first: nothing may reach a half-destroyed page.
  connections_.clear();
}

Gtk::Widget* Plug::get_widget() {
  if (main_stack_) return main_stack_.get();
  main_stack_ = std::make_unique<Gtk::Stack>();
  paned_ = std::make_unique<Gtk::Paned>(Gtk::ORIENTATION_HORIZONTAL);
  sidebar_ = std::make_unique<Widgets::Sidebar>();
  settings_view_ = std::make_unique<Widgets::SettingsView>();

  network_alert_ = std::make_unique<Obsidra::Widgets::AlertView>(
      _("Network Is Not Available"),
      _("While disconnected from the network, sharing services are not available."), "network-error");
  network_alert_->get_style_context()->remove_class("view");
  network_link_ = std::make_unique<Gtk::LinkButton>("", _("Network settings…"));
  network_link_->set_halign(Gtk::ALIGN_END);
  network_link_->set_valign(Gtk::ALIGN_END);
  network_link_->set_vexpand(true);
  alert_grid_ = std::make_unique<Gtk::Grid>();
  alert_grid_->set_margin_top(24);
  alert_grid_->set_margin_bottom(24);
  alert_grid_->set_margin_start(24);
  alert_grid_->set_margin_end(24);
  alert_grid_->attach(*network_alert_, 0, 0);
  alert_grid_->attach(*network_link_, 0, 1);

  for (auto* page : settings_view_->get_settings_pages())
    sidebar_->add_service_entry(page->get_service_entry());

  paned_->pack1(*sidebar_, false, false);
  paned_->pack2(*settings_view_, true, false);
  main_stack_->add(*paned_, "main-container");
  main_stack_->add(*alert_grid_, "network-alert-view");
  main_stack_->show_all();

  // The monitor is GIO's, which keeps it; giomm's get_default() hands out GIO's own reference, whose
  // release would free the monitor under GIO, so this takes a reference of its own.
  monitor_ = Glib::wrap(g_network_monitor_get_default(), true);
  connections_ += monitor_->signal_network_changed().connect([this](bool) { update_content_view(); });
  // The network manager's monitor tells of a change through its properties alone.
  connections_ +=
      monitor_->property_network_available().signal_changed().connect([this] { update_content_view(); });
  connections_ +=
      monitor_->property_network_metered().signal_changed().connect([this] { update_content_view(); });
  connections_ += sidebar_->signal_selected_service_changed().connect(
      [this](const std::string& id) { settings_view_->show_service_settings(id); });
  // Before the link's own handler, which would open its address.
  connections_ +=
      network_link_->signal_activate_link().connect([] { return open_host_settings("network"); }, false);

  update_content_view();
  if (auto* row = dynamic_cast<Widgets::ServiceEntry*>(sidebar_->list_box().get_selected_row()))
    settings_view_->show_service_settings(row->get_id());
  return main_stack_.get();
}

void Plug::update_content_view() {
  bool online = monitor_->get_network_available() || monitor_->get_network_metered();
  main_stack_->set_visible_child(online ? "main-container" : "network-alert-view");
}

}  // namespace Sharing
