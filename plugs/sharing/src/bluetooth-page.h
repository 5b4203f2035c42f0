#pragma once
// Receiving files over Bluetooth: the page switch, whether to notify about received files and from
// whom to accept them, all kept in the desktop's file-sharing settings. The page is not available
// while Bluetooth is off.
#include <giomm/settings.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include "common/connections.h"
#include "settings-page.h"

namespace Sharing::Widgets {

class BluetoothPage : public SettingsPage {
 public:
  BluetoothPage();

  Gtk::Switch& notify_switch() { return notify_switch_; }
  Gtk::ComboBoxText& accept_combo() { return accept_combo_; }

 private:
  void set_service_state();

  Glib::RefPtr<Gio::Settings> bluetooth_settings_, sharing_settings_;
  Gtk::Label notify_label_, accept_label_;
  Gtk::Switch notify_switch_;
  Gtk::ComboBoxText accept_combo_;
  Halcyra::Connections connections_;
};

}  // namespace Sharing::Widgets
