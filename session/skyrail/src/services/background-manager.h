#pragma once
// Turns the window manager's reports into the look the panel takes, and forwards the panel's focus
// requests to it. With transparency switched off in the panel's settings, the panel is always told
// "maximized". Without a session bus the manager stays silent and makes no calls. The calls never
// wait; a failed one is logged, and a window manager that stops answering is logged once.
#include <glibmm/error.h>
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
  // Logs the failure of `what` ("Remembering focused window"), or notes a reply (null).
  void report_failure(const char* what, const Glib::Error* error);

  std::unique_ptr<InterfaceBus> bus_;
  BackgroundState current_state_ = BackgroundState::LIGHT;
  bool use_transparency_ = true;
  // The last call timed out, and no reply came since.
  bool window_manager_silent_ = false;
  sigc::signal<void(BackgroundState, unsigned)> state_changed_;
  Halcyra::Connections connections_;
  Halcyra::ScopedConnection state_connection_;
};

}  // namespace Skyrail::Services
