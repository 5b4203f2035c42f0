/*
 * Keeps at most one current library monitor for the whole process and swaps it when the import
 * directory changes. After init(), both the application's init-done signal and a changed import
 * directory lead to install_on_import_dir(), which hands a new monitor to replace(). That closes
 * the old monitor, announces its end, then announces the new one, whose discovery starts later
 * from a timer. terminate() closes the monitor and drops the pool.
 */
#include "photos/monitors/library-monitor-pool.h"

#include <glib.h>

#include "common/log.h"
#include "photos/config/config-facade.h"
#include "photos/import/library-monitor.h"
#include "photos/main/app-dirs.h"
#include "photos/main/application.h"
#include "photos/main/commandline-options.h"
#include "photos/threads/clock.h"

namespace {

std::shared_ptr<LibraryMonitorPool>& instance() {
  static std::shared_ptr<LibraryMonitorPool> pool;
  return pool;
}

std::shared_ptr<Clock>& pool_clock() {
  static std::shared_ptr<Clock> clock;
  return clock;
}

}  // namespace

std::shared_ptr<LibraryMonitorPool> LibraryMonitorPool::get_instance() {
  if (!instance()) instance().reset(new LibraryMonitorPool());
  return instance();
}

void LibraryMonitorPool::internal_set_clock(std::shared_ptr<Clock> clock) { pool_clock() = std::move(clock); }

LibraryMonitorPool::~LibraryMonitorPool() {
  if (start_timer_id_ && timer_clock_) timer_clock_->remove(start_timer_id_);
}

void LibraryMonitorPool::init() {
  auto pool = get_instance();
  std::weak_ptr<LibraryMonitorPool> weak = pool;
  if (Application::exists())
    pool->connections_.add(Application::get_instance()->signal_init_done().connect([weak] {
      if (auto self = weak.lock()) self->install_on_import_dir();
    }));
  pool->connections_.add(ConfigFacade::get_instance()->signal_import_directory_changed().connect([weak] {
    auto self = weak.lock();
    if (!self) return;
    auto root = AppDirs::get_import_dir();
    // A change that resolves to the folder already watched keeps the running monitor and its
    // discovered state.
    if (!self->monitor_ || !self->monitor_->get_root()->equal(root)) self->install_on_import_dir();
  }));
}

void LibraryMonitorPool::install_on_import_dir() {
  auto root = AppDirs::get_import_dir();
  replace(LibraryMonitor::create(root, true, !CommandlineOptions::no_runtime_monitoring, pool_clock()),
          START_DELAY_MSEC);
}

void LibraryMonitorPool::terminate() {
  if (!instance()) return;
  instance()->close();
  instance()->connections_.clear();
  instance().reset();
}

void LibraryMonitorPool::close() {
  if (!monitor_) return;
  // Moved out first, so monitor_ is already null while the old monitor closes, and `old` keeps it
  // alive for the destroyed_ handlers.
  std::shared_ptr<LibraryMonitor> old = std::move(monitor_);
  old->close();
  destroyed_.emit(old);
}

void LibraryMonitorPool::replace(const std::shared_ptr<LibraryMonitor>& replacement, int start_delay_msec) {
  if (!replacement) {
    HLOG_CRITICAL("library_monitor_pool_replace: assertion 'replacement != NULL' failed");
    return;
  }
  close();
  monitor_ = replacement;
  if (start_delay_msec > 0) {
    // A pending timer is reused, not restarted: with a 1000 ms delay, a second replacement at 600
    // ms starts 400 ms later. The callback reads monitor_ when it fires, so it starts the latest
    // one.
    if (!start_timer_id_) {
      // Remembered because the timer ID belongs to this clock, and internal_set_clock() may change
      // pool_clock() before the removal.
      timer_clock_ = pool_clock() ? pool_clock() : Clock::main_loop();
      std::weak_ptr<LibraryMonitorPool> weak = get_instance();
      // The timer holds the pool: after terminate it finds no monitor and does nothing.
      auto held = get_instance();
      start_timer_id_ = timer_clock_->add_timeout(G_PRIORITY_DEFAULT, unsigned(start_delay_msec), [held]() {
        held->start_timer_id_ = 0;
        // start_discovery() may run only once per monitor, hence the check.
        if (held->monitor_ && !held->monitor_->has_started()) held->monitor_->start_discovery();
        return false;
      });
    }
  } else if (start_timer_id_) {
    // The caller starts this monitor now; a pending start would start it a second time.
    timer_clock_->remove(start_timer_id_);
    start_timer_id_ = 0;
  }
  installed_.emit(replacement);
}
