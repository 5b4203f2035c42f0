#pragma once
// A spinner that spins, and is shown, only while an engine progress monitor is in progress.
#include <gtkmm/spinner.h>

#include <memory>

#include "common/connections.h"

namespace Mirel {
class ProgressMonitor;
}

class MonitoredSpinner : public Gtk::Spinner {
 public:
  MonitoredSpinner() = default;
  // None releases the monitor, stops and hides. A monitor's present state shows from its next signal
  // or show; the one bound before is no longer followed.
  void set_progress_monitor(std::shared_ptr<Mirel::ProgressMonitor> monitor);

 protected:
  void on_show() override;

 private:
  std::shared_ptr<Mirel::ProgressMonitor> monitor_;
  Halcyra::Connections connections_;
};
