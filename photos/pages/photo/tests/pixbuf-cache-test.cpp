#include "photos/pages/photo/pixbuf-cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <glib/gstdio.h>

#include "photos/pages/photo/tests/photo-library.h"
#include "photos/threads/workers.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace {

using PhotoPageTest::Gate;
using PhotoPageTest::LibraryPhoto;
using Halcyra::Test::run_until;

class PixbufCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Halcyra::Test::LogCapture::install(true);
    for (int i = 0; i < 7; ++i) photos.push_back(library.add("p" + std::to_string(i) + ".jpg", 80, 60, i));
  }
  // No read outlives the library.
  void TearDown() override { PixbufCache::terminate(); }

  std::shared_ptr<PixbufCache> make(PixbufCache::PhotoType type = PixbufCache::PhotoType::BASELINE,
                                    PixbufCache::PrefetchFilter filter = {}) {
    auto cache = PixbufCache::create(library.sources, type, Scaling::for_original(), 5, std::move(filter));
    cache->signal_fetched().connect([this](const std::shared_ptr<Photo>& photo, const PixbufPtr& pixbuf,
                                           const std::exception_ptr& error) {
      fetched.push_back({photo.get(), bool(pixbuf), bool(error)});
    });
    return cache;
  }

  // Prefetches and waits for the read to be reported.
  void load(PixbufCache& cache, const std::shared_ptr<LibraryPhoto>& photo, bool force = false) {
    size_t before = fetched.size();
    cache.prefetch(photo, BackgroundJob::NORMAL, force);
    ASSERT_TRUE(run_until([&] { return fetched.size() > before; }));
  }

  // Starts a read of the photo that waits at the gate answered, closed, until it is opened.
  std::shared_ptr<Gate> read_held(PixbufCache& cache, const std::shared_ptr<LibraryPhoto>& photo) {
    auto gate = std::make_shared<Gate>();
    gate->close();
    photo->gate = gate;
    cache.prefetch(photo);
    gate->wait_for_waiting(1);
    return gate;
  }

  struct Fetched {
    Photo* photo;
    bool pixbuf;
    bool error;
  };
  PhotoPageTest::Library library{Halcyra::Test::make_temp_subdir("cache")};
  std::vector<std::shared_ptr<LibraryPhoto>> photos;
  std::vector<Fetched> fetched;
};

TEST_F(PixbufCacheTest, KeepsTheMostRecentlyUsedAndEvictsTheOldest) {
  auto cache = make();
  for (int i = 0; i < 5; ++i) load(*cache, photos[i]);
  EXPECT_EQ(cache->get_lru().front(), photos[4].get());
  // Using photo 0 (ready, then fetched) saves it from the eviction that takes photo 1 instead.
  EXPECT_TRUE(cache->get_ready_pixbuf(*photos[0]));
  EXPECT_TRUE(cache->fetch(photos[2]));
  load(*cache, photos[5]);
  std::vector<Photo*> expected{photos[5].get(), photos[2].get(), photos[0].get(), photos[4].get(), photos[3].get()};
  EXPECT_EQ(cache->get_lru(), expected);
  EXPECT_FALSE(cache->is_cached(*photos[1]));
  EXPECT_FALSE(cache->get_ready_pixbuf(*photos[1]));
  // A cached photo's fetch reads nothing.
  int reads = photos[2]->reads;
  cache->fetch(photos[2]);
  EXPECT_EQ(photos[2]->reads, reads);
}

TEST_F(PixbufCacheTest, PrefetchSkipsWhatIsCachedInFlightOrFilteredUnlessForced) {
  auto cache = make(PixbufCache::PhotoType::BASELINE, [this](Photo& photo) { return &photo != photos[3].get(); });
  load(*cache, photos[0]);
  load(*cache, photos[1]);
  cache->prefetch(photos[0]);
  EXPECT_FALSE(cache->is_in_flight(*photos[0]));
  EXPECT_EQ(cache->get_lru().front(), photos[0].get());

  cache->prefetch(photos[3]);
  EXPECT_FALSE(cache->is_in_flight(*photos[3]));

  auto gate = std::make_shared<Gate>();
  gate->close();
  photos[1]->gate = gate;
  PixbufPtr old = cache->get_ready_pixbuf(*photos[1]);
  cache->prefetch(photos[1], BackgroundJob::NORMAL, true);
  EXPECT_TRUE(cache->is_in_flight(*photos[1]));
  cache->prefetch(photos[1], BackgroundJob::NORMAL, true);  // in flight: nothing more
  // The old image is served until the new one arrives.
  EXPECT_EQ(cache->get_ready_pixbuf(*photos[1]).get(), old.get());
  gate->open();
  size_t before = fetched.size();
  ASSERT_TRUE(run_until([&] { return fetched.size() > before; }));
  EXPECT_EQ(fetched.size(), before + 1);
  EXPECT_NE(cache->get_ready_pixbuf(*photos[1]).get(), old.get());
  EXPECT_EQ(photos[1]->reads, 2);
  EXPECT_FALSE(cache->cancel_prefetch(*photos[1]));
}

// The user's file gone is said as a warning, not as a fault of the program's.
TEST_F(PixbufCacheTest, AVanishedFileIsDroppedAndItsReadFails) {
  auto cache = make();
  load(*cache, photos[0]);
  ASSERT_EQ(g_remove(photos[0]->get_file()->get_path().c_str()), 0);
  photos[0]->discard_prefetched(true);
  load(*cache, photos[0]);
  EXPECT_FALSE(cache->is_cached(*photos[0]));
  EXPECT_TRUE(fetched.back().error);
  EXPECT_FALSE(fetched.back().pixbuf);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("Unable to readahead", G_LOG_LEVEL_WARNING));
  EXPECT_FALSE(Halcyra::Test::LogCapture::contains("Unable to readahead", G_LOG_LEVEL_CRITICAL));
  EXPECT_THROW(cache->fetch(photos[0]), Glib::Error);
}

TEST_F(PixbufCacheTest, AChangedPictureIsReadAgainInTheShownKindOnly) {
  auto baseline = make();
  auto master = make(PixbufCache::PhotoType::MASTER);
  load(*baseline, photos[0]);
  load(*master, photos[0]);
  int reads = photos[0]->reads;
  library.sources->internal_notify_altered(*photos[0], Alteration::create("image", "orientation"));
  EXPECT_TRUE(baseline->is_in_flight(*photos[0]));
  EXPECT_FALSE(baseline->is_cached(*photos[0]));
  EXPECT_TRUE(master->is_cached(*photos[0]));
  ASSERT_TRUE(run_until([&] { return baseline->is_cached(*photos[0]); }));
  EXPECT_EQ(photos[0]->reads, reads + 1);
  // A metadata change reads nothing.
  library.sources->internal_notify_altered(*photos[0], Alteration::create("metadata", "name"));
  EXPECT_FALSE(baseline->is_in_flight(*photos[0]));
}

// An outside editor's save announces its picture more than once: a change that comes while the read
// of the last one runs is read too, so that the page showing the photo gets the picture it now has.
TEST_F(PixbufCacheTest, AChangeDuringTheReadOfTheLastIsReadToo) {
  auto baseline = make();
  load(*baseline, photos[0]);
  library.sources->internal_notify_altered(*photos[0], Alteration::create("image", "editable"));
  ASSERT_TRUE(baseline->is_in_flight(*photos[0]));
  library.sources->internal_notify_altered(*photos[0], Alteration::create("image", "baseline"));
  EXPECT_TRUE(baseline->is_in_flight(*photos[0]));
  int fetched = 0;
  baseline->signal_fetched().connect(
      [&](const std::shared_ptr<Photo>&, const PixbufPtr& pixbuf, const std::exception_ptr&) { fetched += bool(pixbuf); });
  EXPECT_TRUE(run_until([&] { return baseline->is_cached(*photos[0]); }));
  EXPECT_EQ(fetched, 1);
}

TEST_F(PixbufCacheTest, RemovedPhotosAreForgotten) {
  auto cache = make();
  load(*cache, photos[0]);
  library.sources->destroy_marked(*library.sources->mark(photos[0]), false);
  EXPECT_FALSE(cache->is_cached(*photos[0]));
  EXPECT_TRUE(cache->get_lru().empty());
}

TEST_F(PixbufCacheTest, FetchWaitsForTheReadRunningOnAWorker) {
  auto cache = make();
  auto gate = read_held(*cache, photos[0]);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate->open();
  });
  PixbufPtr pixbuf = cache->fetch(photos[0]);
  opener.join();
  EXPECT_TRUE(pixbuf);
  EXPECT_EQ(photos[0]->reads, 1);

}

// The page about to draw its first frame takes the read at its end at once, and hears of it once.
TEST_F(PixbufCacheTest, AReadDeliveredByADeadlineIsReportedAtOnceAndOnlyOnce) {
  auto cache = make();
  auto gate = read_held(*cache, photos[0]);
  // A read still under way at the deadline is left to the main loop.
  EXPECT_FALSE(cache->deliver_by(*photos[0], std::chrono::steady_clock::now()));
  EXPECT_TRUE(fetched.empty());
  EXPECT_TRUE(cache->is_in_flight(*photos[0]));

  gate->open();
  ASSERT_TRUE(cache->deliver_by(*photos[0], std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].photo, photos[0].get());
  EXPECT_TRUE(fetched[0].pixbuf);
  EXPECT_TRUE(cache->is_cached(*photos[0]));
  EXPECT_FALSE(cache->is_in_flight(*photos[0]));
  Halcyra::Test::drain_main_loop();
  EXPECT_EQ(fetched.size(), 1u);
  // Nothing in flight: nothing to wait for.
  EXPECT_FALSE(cache->deliver_by(*photos[1], std::chrono::steady_clock::now() + std::chrono::seconds(60)));
}

// With every worker held by other photos' reads, the photo the page needs now must not wait behind
// them: its queued read is done on the spot.
TEST_F(PixbufCacheTest, FetchDoesNotWaitBehindQueuedReads) {
  auto cache = make();
  auto gate = std::make_shared<Gate>();
  gate->close();
  const int threads = PixbufCache::get_workers().get_max_threads();
  std::vector<std::shared_ptr<LibraryPhoto>> blockers;
  for (int i = 0; i < threads; ++i) {
    blockers.push_back(library.add("blocker" + std::to_string(i) + ".jpg", 40, 30, i));
    blockers.back()->gate = gate;
    cache->prefetch(blockers.back(), BackgroundJob::HIGHEST);
  }
  gate->wait_for_waiting(threads);
  cache->prefetch(photos[0], BackgroundJob::LOWEST);
  ASSERT_TRUE(cache->is_in_flight(*photos[0]));

  // Opens the gate only if the fetch is still stuck after a long while, so that a fault fails the
  // test instead of hanging it.
  std::atomic<bool> returned{false}, rescued{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!returned) rescued = true;
    gate->open();
  });
  PixbufPtr pixbuf = cache->fetch(photos[0]);
  returned = true;
  watchdog.join();
  EXPECT_FALSE(rescued) << "the fetch waited for the queued reads ahead of it";
  EXPECT_TRUE(pixbuf);
  EXPECT_TRUE(cache->is_cached(*photos[0]));
  EXPECT_FALSE(cache->is_in_flight(*photos[0]));
  EXPECT_EQ(photos[0]->reads, 1);
  // The queued job that was taken over reports nothing.
  ASSERT_TRUE(run_until([&] { return fetched.size() == size_t(threads); }));
  Halcyra::Test::drain_main_loop();
  for (const auto& f : fetched) EXPECT_NE(f.photo, photos[0].get());
}

}  // namespace
