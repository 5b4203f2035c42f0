/*
 * Keeps the last state reported over the bus and emits it, or MAXIMIZED when transparency is off.
 * Reports and settings changes both pass through state_updated, so listeners have one signal to
 * follow. Focus requests go out through the same bus object, and their replies come back to
 * report_failure.
 */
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
    // Leaves bus_ null, which the public calls test before doing anything. The settings are not
    // watched either, so nothing is ever emitted.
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
  // current_state_ keeps the real report even while it is masked. After a TRANSLUCENT report,
  // switching transparency off emits MAXIMIZED, and switching it on again emits TRANSLUCENT
  // without a new report.
  state_changed_.emit(use_transparency_ ? current_state_ : BackgroundState::MAXIMIZED, animation_duration);
}

void BackgroundManager::report_failure(const char* what, const Glib::Error* error) {
  if (!error) {
    window_manager_silent_ = false;
    return;
  }
  // A window manager that stopped answering would otherwise fill the log with one line per popover.
  const bool timed_out = error->domain() == G_IO_ERROR && error->code() == G_IO_ERROR_TIMED_OUT;
  if (timed_out && window_manager_silent_) return;
  // A reply or a different error re-arms the warning: of two time-outs in a row only the first is
  // logged, but a time-out after a reply is logged again.
  window_manager_silent_ = timed_out;
  HLOG_WARNING("%s failed: %s", what, error->what().c_str());
}

void BackgroundManager::initialize(int monitor, int panel_height) {
  if (!bus_) return;
  bus_->initialize(monitor, panel_height,
                   [this](const Glib::Error* e) { report_failure("Initializing background manager", e); });
  // Listens whether or not the call fails; a repeated initialize replaces the one listener.
  state_connection_ = bus_->signal_state_changed().connect([this](int state, unsigned duration) {
    // The number is cast unchecked, so a switch over the state needs an answer for unknown values,
    // as to_string has with its empty string.
    current_state_ = static_cast<BackgroundState>(state);
    state_updated(duration);
  });
}

void BackgroundManager::remember_window() {
  if (!bus_) return;
  bus_->remember_focused_window(
      [this](const Glib::Error* e) { report_failure("Remembering focused window", e); });
}

void BackgroundManager::restore_window() {
  if (!bus_) return;
  bus_->restore_focused_window(
      [this](const Glib::Error* e) { report_failure("Restoring last focused window", e); });
}

}  // namespace Skyrail::Services
