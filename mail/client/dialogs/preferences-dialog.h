#pragma once
// The five settings a user may change, as switches bound both ways to their keys: a change takes
// effect at once and there is nothing to apply.
#include <giomm/settings.h>
#include <gtkmm/dialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <vector>

#include "common/task.h"

class AutostartManager;

class PreferencesDialog {
 public:
  PreferencesDialog(Gtk::Window& parent, Glib::RefPtr<Gio::Settings> settings, AutostartManager& autostart);
  ~PreferencesDialog();

  // Reads the autostart file's presence into its setting, shows the dialog, waits until it is closed
  // and destroys it.
  Halcyra::Task<void> run_async();

  // The dialog until it has run, and the switch of a key.
  Gtk::Dialog* get_dialog() const { return dialog_.get(); }
  Gtk::Switch* get_switch(const std::string& key) const;

 private:
  Glib::RefPtr<Gio::Settings> settings_;
  AutostartManager& autostart_;
  std::unique_ptr<Gtk::Dialog> dialog_;
  Gtk::Grid grid_;
  std::vector<std::unique_ptr<Gtk::Label>> labels_;
  std::vector<std::pair<std::string, std::unique_ptr<Gtk::Switch>>> switches_;
};
