#pragma once
// The panel's settings ("org.halcyra.desktop.skyrail") and the desktop interface settings, each one
// process-wide instance made on first use.
#include "platform/obsidra/services/settings.h"

namespace Skyrail::Services {

class PanelSettings : public Obsidra::Services::Settings {
 public:
  static PanelSettings& get_default();
  bool get_use_transparency() const { return use_transparency; }

  Key<bool> use_transparency{*this, "use-transparency"};

 private:
  PanelSettings() : Settings("org.halcyra.desktop.skyrail") {}
};

class InterfaceSettings : public Obsidra::Services::Settings {
 public:
  static InterfaceSettings& get_default();

  Key<Glib::ustring> gtk_theme{*this, "gtk-theme"};

 private:
  InterfaceSettings() : Settings("org.gnome.desktop.interface") {}
};

}  // namespace Skyrail::Services
