#pragma once
// The drop-down boxes of the power page: an action for an enumeration key, a duration for an
// integer key, and a lid-close action kept through the helper.
#include <giomm/settings.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "cli-communicator.h"
#include "common/connections.h"

namespace Power {

// "Do nothing", "Suspend", "Hibernate" for the enumeration values 0, 1, 2 of `key`.
class ActionComboBox : public Gtk::ComboBoxText {
 public:
  ActionComboBox(const Glib::ustring& label_text, const std::string& key,
                 Glib::RefPtr<Gio::Settings> settings);
  Gtk::Label label;

 private:
  void update_combo();
  void update_settings();
  Glib::RefPtr<Gio::Settings> settings_;
  std::string key_;
  Halcyra::Connections connections_;
};

// Durations from "Never" to "2 hours", stored in seconds in the integer `key`.
class TimeoutComboBox : public Gtk::ComboBoxText {
 public:
  TimeoutComboBox(Glib::RefPtr<Gio::Settings> settings, const std::string& key);
  // The seconds each entry stands for.
  static constexpr int seconds[] = {0, 300, 600, 900, 1800, 2700, 3600, 7200};

 private:
  void update_combo();
  void update_settings();
  Glib::RefPtr<Gio::Settings> settings_;
  std::string key_;
  Halcyra::Connections connections_;
};

// The action on closing the lid (or on closing it while docked), changed through the helper.
class LidCloseActionComboBox : public Gtk::ComboBoxText {
 public:
  LidCloseActionComboBox(const Glib::ustring& label_text, std::shared_ptr<CliCommunicator> communicator,
                         bool docked);
  ~LidCloseActionComboBox() override;
  Gtk::Label label;

  // Selects the entry of `action` without storing anything.
  void set_active_item(Action action);

 private:
  void fill();
  void set_current_action();
  void update_action();
  std::shared_ptr<CliCommunicator> communicator_;
  bool docked_;
  sigc::connection changed_;
  Halcyra::Connections connections_;
  // Cleared at destruction, so a store that ends later does not touch a dead box.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Power
