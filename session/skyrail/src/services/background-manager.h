#pragma once
// Turns the window manager's reports into the look the panel takes, and forwards the panel's focus
// requests to it. With transparency switched off in the panel's settings, the panel is always told
// "maximized". Without a session bus the manager stays silent and makes no calls.
#include <sigc++/signal.h>

#include <memory>

#include "common/connections.h"

namespace Skyrail::Services {

class InterfaceBus;

enum class BackgroundState { LIGHT = 0, DARK = 1, MAXIMIZED = 2, TRANSLUCENT = 3 };
const char* to_string(BackgroundState state);

class BackgroundManager {
 public:
  static BackgroundManager& get_default();

  void initialize(int monitor, int panel_height);
  void remember_window();
  void restore_window();

  // (state, animation duration in milliseconds). The state may be a value outside the enumeration when
  // the window manager sends one.
  sigc::signal<void(BackgroundState, unsigned)>& signal_background_state_changed() { return state_changed_; }

  ~BackgroundManager();
  BackgroundManager(const BackgroundManager&) = delete;
  BackgroundManager& operator=(const BackgroundManager&) = delete;

 private:
  BackgroundManager();
  void state_updated(unsigned animation_duration);

  std::unique_ptr<InterfaceBus> bus_;
  BackgroundState current_state_ = BackgroundState::LIGHT;
  bool use_transparency_ = true;
  sigc::signal<void(BackgroundState, unsigned)> state_changed_;
  Halcyra::Connections connections_;
  Halcyra::ScopedConnection state_connection_;
};

}  // namespace Skyrail::Services
