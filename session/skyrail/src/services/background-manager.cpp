#include "session/skyrail/src/services/background-manager.h"

#include "common/log.h"
#include "platform/velter-bus/skyrail-interface.h"
#include "session/skyrail/src/services/interface-bus.h"
#include "session/skyrail/src/services/panel-settings.h"

namespace Skyrail::Services {

const char* to_string(BackgroundState state) {
  switch (state) {
    case BackgroundState::LIGHT:
      return "light";
    case BackgroundState::DARK:
      return "dark";
    case BackgroundState::MAXIMIZED:
      return "maximized";
    case BackgroundState::TRANSLUCENT:
      return "translucent";
  }
  return "";
}

BackgroundManager& BackgroundManager::get_default() {
  static BackgroundManager* manager = new BackgroundManager();  // lives until the process ends
  return *manager;
}

BackgroundManager::BackgroundManager() {
  try {
    bus_ = std::make_unique<InterfaceBus>();
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Connecting to \"%s\" failed: %s", Velter::SKYRAIL_INTERFACE_NAME, e.what().c_str());
    return;
  }
  auto& settings = PanelSettings::get_default();
  connections_ += settings.use_transparency.signal_notify().connect([this] {
    use_transparency_ = PanelSettings::get_default().use_transparency;
    state_updated(0);
  });
  use_transparency_ = settings.use_transparency;
  state_updated(0);
}

BackgroundManager::~BackgroundManager() = default;

void BackgroundManager::state_updated(unsigned animation_duration) {
  state_changed_.emit(use_transparency_ ? current_state_ : BackgroundState::MAXIMIZED, animation_duration);
}

void BackgroundManager::initialize(int monitor, int panel_height) {
  if (!bus_) return;
  try {
    bus_->initialize(monitor, panel_height);
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Initializing background manager failed: %s", e.what().c_str());
  }
  // Listens whether or not the call failed; a repeated initialize replaces the one listener.
  state_connection_ = bus_->signal_state_changed().connect([this](int state, unsigned duration) {
    current_state_ = static_cast<BackgroundState>(state);
    state_updated(duration);
  });
}

void BackgroundManager::remember_window() {
  if (!bus_) return;
  try {
    bus_->remember_focused_window();
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Remembering focused window failed: %s", e.what().c_str());
  }
}

void BackgroundManager::restore_window() {
  if (!bus_) return;
  try {
    bus_->restore_focused_window();
  } catch (const Glib::Error& e) {
    HLOG_WARNING("Restoring last focused window failed: %s", e.what().c_str());
  }
}

}  // namespace Skyrail::Services
