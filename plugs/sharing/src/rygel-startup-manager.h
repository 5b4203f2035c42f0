#pragma once
// Whether the media server runs at login, and starting or stopping it now: its per-user autostart
// entry "rygel.desktop", bus activation to start it, and its "Shutdown" method to stop it.
#include <string>

#include "common/task.h"

namespace Sharing::Backend {

class RygelStartupManager {
 public:
  // Makes the autostart folder under the user's configuration folder when it is missing.
  RygelStartupManager();

  // Whether the autostart entry exists and says it is enabled.
  bool get_service_enabled() const;
  // Starts (through bus activation) or shuts down the server, then writes the autostart state. Every
  // failure is logged; none reaches the caller.
  Halcyra::Task<void> set_service_enabled(bool enable);

  const std::string& autostart_path() const { return autostart_file_; }

 private:
  void write_autostart(bool enable);

  std::string autostart_dir_;
  std::string autostart_file_;
};

}  // namespace Sharing::Backend
