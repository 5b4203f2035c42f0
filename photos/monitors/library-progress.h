/*
 * Translates signals into calls on the display and keeps no progress state of its own. One set of
 * connections watches the writer and the pool for this object's lifetime; a second set belongs to
 * the monitor followed now and is emptied at each install or removal. The display is held by
 * reference, so it must outlive this object.
 */
#pragma once
// Reports the library's background work on a window's progress display: the metadata writer's
// writes, and the discovery, verification and auto-import of the library monitor the pool holds now
// and of each one it installs later. `Display` is the window's top display (start and stop a pulse,
// update and clear, each at a priority).
#include <glib/gi18n-lib.h>

#include "common/connections.h"
#include "common/log.h"
#include "photos/import/library-monitor.h"
#include "photos/monitors/library-monitor-pool.h"
#include "photos/monitors/metadata-writer.h"

template <class Display>
class LibraryProgress {
 public:
  // A total of 19 clears the bar and a total of 20 shows it. Auto-import progress is not held to
  // this limit.
  static constexpr int PROGRESS_THRESHOLD = 20;

  explicit LibraryProgress(Display& display) : display_(display) {
    // The writer must exist by now: one created later is not picked up, unlike a monitor.
    if (auto writer = MetadataWriter::get_instance())
      connections_.add(writer->signal_progress().connect([this](unsigned completed, unsigned total) {
        // The writer's pause emits 0 of 0, which falls below the threshold and so clears the bar.
        if (total < PROGRESS_THRESHOLD)
          display_.clear_background_progress_bar(Display::METADATA_WRITER_PRIORITY);
        else
          display_.update_background_progress_bar(_("Writing metadata to files…"), Display::METADATA_WRITER_PRIORITY,
                                                  completed, total);
      }));
    auto pool = LibraryMonitorPool::get_instance();
    // A monitor installed before this point has already been announced, so the signal connected
    // below would not report it.
    if (auto monitor = pool->get_monitor()) follow(*monitor);
    connections_.add(pool->signal_monitor_installed().connect(
        [this](const std::shared_ptr<LibraryMonitor>& monitor) { follow(*monitor); }));
    connections_.add(pool->signal_monitor_destroyed().connect([this](const std::shared_ptr<LibraryMonitor>& monitor) {
      HLOG_DEBUG("Library monitor removed from %s", monitor->get_root()->get_path().c_str());
      monitor_connections_.clear();
    }));
  }

 private:
  void follow(LibraryMonitor& monitor) {
    HLOG_DEBUG("Library monitor installed on %s", monitor.get_root()->get_path().c_str());
    // Without this, following a second monitor would leave the first one's handlers driving the
    // same bars.
    monitor_connections_.clear();
    monitor_connections_.add(monitor.signal_discovery_started().connect([this] {
      display_.start_pulse_background_progress_bar(_("Updating library…"), Display::DISCOVERY_PRIORITY);
    }));
    // Bound to closing as well as completion, so a monitor closed in mid-discovery does not leave
    // the pulse running.
    auto stop = [this] { display_.stop_pulse_background_progress_bar(Display::DISCOVERY_PRIORITY, true); };
    monitor_connections_.add(monitor.signal_discovery_completed().connect(stop));
    monitor_connections_.add(monitor.signal_closed().connect(stop));
    monitor_connections_.add(monitor.signal_auto_update_progress().connect([this](int completed, int total) {
      if (total < PROGRESS_THRESHOLD)
        display_.clear_background_progress_bar(Display::AUTO_UPDATE_PRIORITY);
      else
        display_.update_background_progress_bar(_("Updating library…"), Display::AUTO_UPDATE_PRIORITY, completed, total);
    }));
    monitor_connections_.add(monitor.signal_auto_import_preparing().connect([this] {
      display_.start_pulse_background_progress_bar(_("Preparing to auto-import photos…"), Display::AUTO_IMPORT_PRIORITY);
    }));
    monitor_connections_.add(monitor.signal_auto_import_progress().connect([this](uint64_t completed, uint64_t total) {
      display_.update_background_progress_bar(_("Auto-importing photos…"), Display::AUTO_IMPORT_PRIORITY,
                                              double(completed), double(total));
    }));
  }

  Display& display_;
  Halcyra::Connections connections_;
  Halcyra::Connections monitor_connections_;
};
