#pragma once
// The photo program's preferences window, one for the whole run: built on the first opening and
// hidden, not destroyed, when closed. Its Library page sets the library folder, automatic import
// from it, metadata write-back, lowercase file names and the default RAW developer; its Plugins page
// holds the plug-in list. The switches and the RAW developer are stored at once and follow changes
// made elsewhere; the library folder when the window closes, and only when the user picked one.
#include <gtkmm/builder.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechooserbutton.h>
#include <gtkmm/switch.h>

#include <memory>
#include <optional>

#include "common/connections.h"
#include "photos/plugins/manifest-widget-mediator.h"

class PreferencesDialog {
 public:
  // Builds the window on the first call, then refreshes and presents it.
  static void show();
  // The one window, or null before the first opening.
  static PreferencesDialog* get_instance();
  // Destroys the window, at the library window's end and between tests.
  static void internal_reset();

  ~PreferencesDialog();
  PreferencesDialog(const PreferencesDialog&) = delete;
  PreferencesDialog& operator=(const PreferencesDialog&) = delete;

  void populate_preference_options();

  Gtk::Dialog& get_dialog() { return *dialog_; }
  Gtk::FileChooserButton* get_library_dir_button() const { return library_dir_button_; }
  Gtk::Switch* get_lowercase_switch() const { return lowercase_; }
  Gtk::Switch* get_switch(const char* id) const;
  Gtk::ComboBoxText* get_raw_developer_combo() const { return raw_developer_combo_; }
  Gtk::Button& get_close_button() { return *close_button_; }
  Plugins::ManifestWidgetMediator& get_plugins_mediator() { return *plugins_mediator_; }

 private:
  PreferencesDialog();
  void on_close();
  bool on_delete(GdkEventAny*);
  void store();
  void on_library_dir_set();
  void on_raw_developer_changed();

  Glib::RefPtr<Gtk::Builder> builder_;
  std::unique_ptr<Gtk::Dialog> dialog_;
  Gtk::FileChooserButton* library_dir_button_ = nullptr;
  // The folder the user picked in the button since the last store, if any.
  std::optional<std::string> library_dir_;
  Gtk::Switch* lowercase_ = nullptr;
  Gtk::Button* close_button_ = nullptr;
  Gtk::ComboBoxText* raw_developer_combo_ = nullptr;
  std::unique_ptr<Plugins::ManifestWidgetMediator> plugins_mediator_;
  Halcyra::Connections connections_;
};
