/*
 * Binds a progress bar to one monitor at a time, turning its start, update and finish signals into
 * fractions.
 */
#include "mail/client/components/monitored-progress-bar.h"

#include "mail/engine/api/progress-monitor.h"

void MonitoredProgressBar::set_progress_monitor(std::shared_ptr<Mirel::ProgressMonitor> monitor) {
  if (!monitor) return;
  // An earlier account's monitor would otherwise keep moving the bar.
  connections_.clear();
  monitor_ = std::move(monitor);
  connections_.add(monitor_->signal_start().connect([this] { set_fraction(0.0); }));
  connections_.add(monitor_->signal_update().connect(
      [this](double total, double, Mirel::ProgressMonitor&) { set_fraction(total); }));
  connections_.add(monitor_->signal_finish().connect([this] { set_fraction(1.0); }));
  // The monitor may already be part way when it is bound, so the bar takes its present value
  // without waiting for a signal.
  set_fraction(monitor_->get_progress());
}
