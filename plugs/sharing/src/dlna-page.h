#pragma once
// Sharing the media libraries to devices on the network through the media server: the page switch
// starts or stops the server, and one row per media type chooses whether and from which folder it
// is shared. Every change is saved to the server's configuration at once.
#include <gtkmm/filechooserbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>
#include <vector>

#include "common/connections.h"
#include "rygel-config-file.h"
#include "rygel-startup-manager.h"
#include "settings-page.h"

namespace Sharing::Widgets {

class DLNAPage : public SettingsPage {
 public:
  DLNAPage();
  ~DLNAPage() override;

  struct MediaRow {
    std::string media_id;
    Gtk::Label label;
    Gtk::FileChooserButton chooser;
    Gtk::Switch media_switch;
    MediaRow(std::string id, const Glib::ustring& name);
  };
  // The rows of music, videos and pictures, in that order.
  MediaRow& row(std::size_t index) { return *rows_.at(index); }

 private:
  void add_media_entry(const std::string& media_id, const Glib::ustring& name);
  void switch_state_changed(bool state);

  std::shared_ptr<Backend::RygelStartupManager> startup_manager_;
  Backend::RygelConfigFile config_file_;
  std::vector<std::unique_ptr<MediaRow>> rows_;
  Halcyra::Connections connections_;
};

}  // namespace Sharing::Widgets
