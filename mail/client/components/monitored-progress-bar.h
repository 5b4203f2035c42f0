#pragma once
// A progress bar that follows an engine progress monitor.
#include <gtkmm/progressbar.h>

#include <memory>

#include "common/connections.h"

namespace Mirel {
class ProgressMonitor;
}

class MonitoredProgressBar : public Gtk::ProgressBar {
 public:
  MonitoredProgressBar() = default;
  // Follows `monitor` from now on, and no longer the one bound before.
  void set_progress_monitor(std::shared_ptr<Mirel::ProgressMonitor> monitor);

 private:
  std::shared_ptr<Mirel::ProgressMonitor> monitor_;
  Halcyra::Connections connections_;
};
