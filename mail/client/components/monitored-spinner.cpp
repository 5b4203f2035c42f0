/*
 * Shows and spins a spinner between the start and finish signals of the one monitor it is bound
 * to.
 */
#include "mail/client/components/monitored-spinner.h"

#include "mail/engine/api/progress-monitor.h"

void MonitoredSpinner::set_progress_monitor(std::shared_ptr<Mirel::ProgressMonitor> monitor) {
  connections_.clear();
  monitor_ = std::move(monitor);
  if (!monitor_) {
    stop();
    hide();
    return;
  }
  connections_.add(monitor_->signal_start().connect([this] {
    start();
    show();
  }));
  connections_.add(monitor_->signal_finish().connect([this] {
    stop();
    hide();
  }));
}

// The base handler sets the visible flag, so skipping it leaves the spinner hidden. The start
// handler's show() comes through here too, so the monitor must report progress by the time it
// signals start.
void MonitoredSpinner::on_show() {
  // A show-all of the container must not show an idle spinner.
  if (monitor_ && monitor_->get_is_in_progress()) Gtk::Spinner::on_show();
}
