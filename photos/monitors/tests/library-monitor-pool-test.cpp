// The pool that holds the running library monitor: the order of its announcements, one delayed start
// however often it is replaced, and a replacement started by its caller while a start is pending.
#include <gtest/gtest.h>

#include "photos/import/library-monitor.h"
#include "photos/monitors/library-monitor-pool.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

// The pool and its monitors run on one manual clock, so delays pass only when a test advances it.
class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryMonitorPool::internal_set_clock(clock);
    root = Gio::File::create_for_path(Halcyra::Test::make_temp_subdir("pool"));
  }
  void TearDown() override {
    // The pool goes before its clock is taken back, so no pending start is left on a clock the
    // next test does not control.
    LibraryMonitorPool::terminate();
    LibraryMonitorPool::internal_set_clock(nullptr);
  }
  std::shared_ptr<LibraryMonitor> make(const std::string& name) {
    auto monitor = LibraryMonitor::create(root, true, false, clock);
    monitor->signal_closed().connect([this, name] { events.push_back("closed " + name); });
    // The pool's signals pass only the monitor, so the handlers look its name up by address.
    names[monitor.get()] = name;
    return monitor;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Glib::RefPtr<Gio::File> root;
  std::vector<std::string> events;
  std::map<const LibraryMonitor*, std::string> names;
};

TEST_F(Pool, ReplacementsAnnounceInOrderAndStartOnceAfterTheDelay) {
  auto pool = LibraryMonitorPool::get_instance();
  pool->signal_monitor_installed().connect(
      [this](const std::shared_ptr<LibraryMonitor>& m) { events.push_back("installed " + names[m.get()]); });
  pool->signal_monitor_destroyed().connect(
      [this](const std::shared_ptr<LibraryMonitor>& m) { events.push_back("destroyed " + names[m.get()]); });
  auto first = make("first"), second = make("second");
  pool->replace(first, LibraryMonitorPool::START_DELAY_MSEC);
  clock->advance(500);
  pool->replace(second, LibraryMonitorPool::START_DELAY_MSEC);
  // The old monitor is closed and announced as destroyed before the new one is announced, so
  // listeners never see two installed at once.
  EXPECT_EQ(events, (std::vector<std::string>{"installed first", "closed first", "destroyed first", "installed second"}));
  // This makes 999 ms since the first replacement, and the next millisecond completes the delay. A
  // delay counted anew from the second replacement would end only at 1500 ms.
  clock->advance(499);
  EXPECT_FALSE(second->has_started());
  clock->advance(1);
  EXPECT_FALSE(first->has_started());
  EXPECT_TRUE(second->has_started()) << "the first timer starts whichever monitor is installed then";
  EXPECT_EQ(pool->get_monitor(), second);

  LibraryMonitorPool::terminate();
  // Asking again after terminate yields a pool with no monitor installed.
  EXPECT_FALSE(LibraryMonitorPool::get_instance()->get_monitor());
}

TEST_F(Pool, AReplacementItsCallerStartsWithdrawsThePendingStart) {
  auto pool = LibraryMonitorPool::get_instance();
  pool->replace(make("first"), LibraryMonitorPool::START_DELAY_MSEC);
  auto now = make("now");
  // With a delay of 0 the pool starts nothing itself; that is left to the caller.
  pool->replace(now, 0);
  now->start_discovery();
  // Before the mend the pending timer started it a second time, which ends the process.
  clock->advance(5000);
  EXPECT_TRUE(now->has_started());
  // Lets the discovery finish before TearDown ends the pool.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return !now->is_discovering(); }));
}

}  // namespace
