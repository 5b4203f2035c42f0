#pragma once
// What every service page has: its icon, title and a status line for the current state, the switch
// that turns the service on and off, a grid of options below, and an alert shown instead of all this
// while the service is not available.
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>

#include "platform/obsidra/widgets/alert-view.h"
#include "service-entry.h"

namespace Sharing::Widgets {

class SettingsPage : public Gtk::Grid {
 public:
  ~SettingsPage() override;

  // The page's sidebar row, made on the first call with the page's current state.
  ServiceEntry& get_service_entry();
  // Shows the alert (not available) or the page for the state, and mirrors it in the sidebar row.
  void update_state(ServiceState state);

  const std::string& get_id() const { return id_; }
  const std::string& get_title() const { return title_; }
  const std::string& get_icon_name() const { return icon_name_; }
  const std::string& get_enabled_description() const { return enabled_description_; }
  const std::string& get_disabled_description() const { return disabled_description_; }
  ServiceState get_service_state() const { return state_; }

  // The switch changed to the given state (the switch follows).
  sigc::signal<void(bool)>& signal_switch_state_changed() { return switch_state_changed_; }

  // What the page shows, for its subclasses and the tests.
  Gtk::Switch service_switch;
  Gtk::Grid content_grid;
  Gtk::Grid main_grid;
  Gtk::LinkButton link_button;
  Obsidra::Widgets::AlertView& alert_view() { return *alert_view_; }
  Gtk::Stack& stack() { return stack_; }
  const Gtk::Label& status_label() const { return status_label_; }

 protected:
  SettingsPage(std::string id, std::string title, std::string icon_name, std::string enabled_description,
               std::string disabled_description);
  // The alert shown while the service is not available.
  void set_alert(const Glib::ustring& title, const Glib::ustring& description,
                 const Glib::ustring& icon_name);
  // A note that the status line shows instead of the state's description (empty: none).
  void set_status_note(const Glib::ustring& note);

 private:
  void show_status();

  std::string id_, title_, icon_name_, enabled_description_, disabled_description_;
  ServiceState state_ = ServiceState::DISABLED;
  Glib::ustring status_note_;
  Gtk::Image icon_;
  Gtk::Label title_label_, status_label_;
  std::unique_ptr<Obsidra::Widgets::AlertView> alert_view_;
  Gtk::Stack stack_;
  std::unique_ptr<ServiceEntry> entry_;
  sigc::signal<void(bool)> switch_state_changed_;
};

}  // namespace Sharing::Widgets
