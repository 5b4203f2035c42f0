#include "session/skyrail/src/services/panel-settings.h"

namespace Skyrail::Services {

// Both live until the process ends.
PanelSettings& PanelSettings::get_default() {
  static PanelSettings* settings = new PanelSettings();
  return *settings;
}

InterfaceSettings& InterfaceSettings::get_default() {
  static InterfaceSettings* settings = new InterfaceSettings();
  return *settings;
}

}  // namespace Skyrail::Services
