// The blacklist of the program's own writes: the delay after the release, one release however often
// it is asked for, and releases asked for from a worker thread.
#include <gtest/gtest.h>

#include <thread>

#include "photos/import/library-monitor.h"
#include "photos/threads/manual-clock.h"
#include "tests/support/log-capture.h"

namespace {

class Blacklist : public ::testing::Test {
 protected:
  void SetUp() override { LibraryMonitor::internal_reset(clock); }
  void TearDown() override { LibraryMonitor::internal_reset(); }

  // A new handle each time: membership goes by the path, not the object.
  static Glib::RefPtr<Gio::File> file(const std::string& name) { return Gio::File::create_for_path("/lib/" + name); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(Blacklist, AFileStaysBlacklistedForTheDelayAfterItsRelease) {
  EXPECT_FALSE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  LibraryMonitor::blacklist_file(file("a.jpg"), "test");
  LibraryMonitor::blacklist_file(file("b.jpg"), "test");
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  clock->advance(60'000);
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("a.jpg"))) << "nothing releases a file before it is unblacklisted";

  LibraryMonitor::unblacklist_file(file("a.jpg"));
  clock->advance(LibraryMonitor::UNBLACKLIST_DELAY_MSEC - 100);
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  clock->advance(1000);
  EXPECT_FALSE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("b.jpg")));
}

TEST_F(Blacklist, RepeatedReleasesQueueOnceAndASecondWriterKeepsItsOwnHold) {
  Halcyra::Test::LogCapture::install(true);
  LibraryMonitor::blacklist_file(file("a.jpg"), "test");
  LibraryMonitor::unblacklist_file(file("a.jpg"));
  clock->advance(3000);
  // A second release by the same writer does not move the release on; a second writer's hold
  // outlives the first writer's release.
  LibraryMonitor::unblacklist_file(file("a.jpg"));
  LibraryMonitor::blacklist_file(file("a.jpg"), "again");
  clock->advance(2500);
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("a.jpg"))) << "the second writer is still writing";
  LibraryMonitor::unblacklist_file(file("a.jpg"));
  clock->advance(LibraryMonitor::UNBLACKLIST_DELAY_MSEC - 100);
  EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  clock->advance(200);
  EXPECT_FALSE(LibraryMonitor::is_blacklisted(file("a.jpg")));
  clock->advance(20'000);
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("was not blacklisted but unblacklisted")) << "a file queued twice is released twice";

  // A file that was never blacklisted is not queued at all.
  LibraryMonitor::unblacklist_file(file("never.jpg"));
  clock->advance(20'000);
  EXPECT_FALSE(LibraryMonitor::is_blacklisted(file("never.jpg")));
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("was not blacklisted but unblacklisted"));
}

TEST_F(Blacklist, WritersOnWorkerThreadsBlacklistAndReleaseThroughTheMainLoop) {
  std::thread writer([] {
    for (int i = 0; i < 50; ++i) LibraryMonitor::blacklist_file(file("w" + std::to_string(i)), "worker");
    for (int i = 0; i < 50; ++i) LibraryMonitor::unblacklist_file(file("w" + std::to_string(i)));
  });
  writer.join();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(LibraryMonitor::is_blacklisted(file("w" + std::to_string(i))));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  clock->advance(LibraryMonitor::UNBLACKLIST_DELAY_MSEC + 1000);
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(LibraryMonitor::is_blacklisted(file("w" + std::to_string(i))));
}

}  // namespace
