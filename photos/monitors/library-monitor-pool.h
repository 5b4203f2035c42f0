#pragma once
// The process-wide holder of the one running library monitor. Replacing closes the monitor held
// before, announces the change and starts the new monitor's discovery after a delay, so start-up
// finishes before the folder walk begins. Listeners follow "monitor-installed" and
// "monitor-destroyed" instead of holding a monitor themselves.
//
// init() also installs a monitor on the import folder when the application has finished its start
// ("init-done") and again whenever the import folder changes. Main loop only.
#include <sigc++/signal.h>

#include <memory>

#include "common/connections.h"

class Clock;
class LibraryMonitor;

class LibraryMonitorPool {
 public:
  static constexpr int START_DELAY_MSEC = 1000;

  // Created on the first call.
  static std::shared_ptr<LibraryMonitorPool> get_instance();
  // Follows the application's start and the import folder (see above).
  static void init();
  // Closes the installed monitor and drops the singleton.
  static void terminate();
  // Test-only: a clock for the start timer and the monitors installed by init (the main loop's when null).
  static void internal_set_clock(std::shared_ptr<Clock> clock);

  ~LibraryMonitorPool();

  std::shared_ptr<LibraryMonitor> get_monitor() const { return monitor_; }
  // With a delay of 0 or less the caller starts discovery; a start still pending is withdrawn then.
  void replace(const std::shared_ptr<LibraryMonitor>& replacement, int start_delay_msec);

  sigc::signal<void(const std::shared_ptr<LibraryMonitor>&)>& signal_monitor_installed() { return installed_; }
  sigc::signal<void(const std::shared_ptr<LibraryMonitor>&)>& signal_monitor_destroyed() { return destroyed_; }

 private:
  LibraryMonitorPool() = default;
  void close();
  void install_on_import_dir();

  std::shared_ptr<LibraryMonitor> monitor_;
  unsigned start_timer_id_ = 0;
  std::shared_ptr<Clock> timer_clock_;
  sigc::signal<void(const std::shared_ptr<LibraryMonitor>&)> installed_;
  sigc::signal<void(const std::shared_ptr<LibraryMonitor>&)> destroyed_;
  Halcyra::Connections connections_;
};
