/*
 * Checks when TimedQueue and HashTimedQueue release their items. A queue looks at its items on a
 * repeating heartbeat, so a release falls on a beat: the expected times follow from the hold, the
 * spacing between releases and the beat derived from them. Tests move a ManualClock by hand and
 * compare the item names and times the callback noted, counted from the fixture's start. The last
 * test runs a queue on the default clock and the real main loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/time-scale.h"
#include "photos/threads/hash-timed-queue.h"
#include "photos/threads/manual-clock.h"
#include "photos/threads/timed-queue.h"
#include "tests/support/main-loop.h"

namespace {

// What a queue released, with the clock reading (relative to the start) at each release.
struct Releases {
  std::vector<std::pair<std::string, uint64_t>> seen;
};

class TimedQueueTest : public testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  const uint64_t start = clock->now_ms();
  Releases releases;

  TimedQueue<std::string>::Callback record() {
    return [this](const std::string& item) { releases.seen.emplace_back(item, clock->now_ms() - start); };
  }
  std::vector<uint64_t> times() const {
    std::vector<uint64_t> out;
    for (auto& [item, at] : releases.seen) out.push_back(at);
    return out;
  }
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    for (auto& [item, at] : releases.seen) out.push_back(item);
    return out;
  }
};

TEST_F(TimedQueueTest, HeartbeatPeriodFollowsSpacingOrHold) {
  struct Case {
    unsigned hold, spacing, beat;
  };
  // The beat is half the spacing, or a tenth of the hold when there is no spacing, and at least 10
  // ms: 50 / 2 = 25 and 5000 / 10 = 500, while 50 / 10 = 5 and 15 / 2 = 7 are both raised to 10.
  for (Case c : {Case{3000, 50, 25}, Case{5000, 0, 500}, Case{50, 0, 10}, Case{20, 0, 10}, Case{1000, 15, 10},
                 Case{0, 0, 10}}) {
    TimedQueue<std::string> queue(c.hold, record(), {}, G_PRIORITY_DEFAULT, clock);
    queue.set_dequeue_spacing_msec(c.spacing);
    EXPECT_EQ(queue.get_heartbeat_timeout(), c.beat) << c.hold << "/" << c.spacing;
  }
}

// An item goes at the first beat at or after its ready time, never before.
TEST_F(TimedQueueTest, ReleasedAtTheFirstBeatAfterTheHold) {
  struct Case {
    unsigned hold;
    uint64_t enqueued_at;
    uint64_t released_at;
  };
  // A hold of 105 gives a beat of 10; queued at 3, the item is ready at 108 and goes at 110. A
  // hold of 5000 beats every 500, so an item queued at 1 misses the beat at 5000 by 1 ms and goes
  // at 5500.
  for (Case c : {Case{100, 0, 100}, Case{105, 3, 110}, Case{5000, 0, 5000}, Case{5000, 1, 5500}}) {
    releases.seen.clear();
    // Beats count from the queue's construction and the clock runs on from case to case, so each
    // case measures from its own start.
    auto clock_start = clock->now_ms() - start;
    TimedQueue<std::string> queue(c.hold, record(), {}, G_PRIORITY_LOW, clock);
    clock->advance(c.enqueued_at);
    queue.enqueue("x");
    // Stops 1 ms short of the expected release.
    clock->advance(c.released_at - c.enqueued_at - 1);
    EXPECT_TRUE(releases.seen.empty()) << c.hold << " released early";
    clock->advance(1);
    ASSERT_EQ(releases.seen.size(), 1u) << c.hold;
    EXPECT_EQ(releases.seen[0].second - clock_start, c.released_at) << c.hold;
    EXPECT_EQ(queue.get_size(), 0);
  }
}

TEST_F(TimedQueueTest, WithoutSpacingEverythingReadyGoesInOneBeatInQueueOrder) {
  TimedQueue<std::string> queue(100, record(), {}, G_PRIORITY_DEFAULT, clock);
  queue.enqueue("a");
  queue.enqueue_many({"b", "c"});
  queue.enqueue("d");
  clock->advance(5);
  queue.enqueue("later");
  clock->advance(95);
  EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(times(), (std::vector<uint64_t>{100, 100, 100, 100}));
  // Queued at 5, it is ready at 105 and has to wait for the beat at 110.
  clock->advance(10);
  EXPECT_EQ(items().back(), "later");
  EXPECT_FALSE(queue.enqueue_many({}));
}

// The metadata writer's figures: hold 3000 ms, 50 ms between writes.
TEST_F(TimedQueueTest, SpacedReleasesComeOnePerBeatAtLeastTheSpacingApart) {
  TimedQueue<std::string> queue(3000, record(), {}, G_PRIORITY_DEFAULT, clock);
  queue.set_dequeue_spacing_msec(50);
  queue.enqueue_many({"a", "b", "c"});
  clock->advance(3200);
  EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "c"}));
  // The beat is 25 ms: all three are ready at 3000, but the beats at 3025 and 3075 come too soon
  // after the last release.
  EXPECT_EQ(times(), (std::vector<uint64_t>{3000, 3050, 3100}));

  // After a quiet spell the next item goes at once.
  queue.enqueue("d");
  clock->advance(3000);
  // Queued at 3200, so ready at 6200, which is a beat; the last release at 3100 is too far back to
  // delay it.
  EXPECT_EQ(times().back(), 6200u);
}

TEST_F(TimedQueueTest, PauseHoldsReadyItemsAndSignalsOnlyChanges) {
  std::vector<bool> signalled;
  TimedQueue<std::string> queue(100, record(), {}, G_PRIORITY_DEFAULT, clock);
  queue.signal_paused().connect([&](bool paused) { signalled.push_back(paused); });
  queue.pause();
  queue.pause();
  EXPECT_TRUE(queue.is_paused());
  queue.enqueue_many({"a", "b", "c"});
  clock->advance(500);
  EXPECT_TRUE(releases.seen.empty());
  queue.unpause();
  queue.unpause();
  EXPECT_EQ(signalled, (std::vector<bool>{true, false}));
  clock->advance(10);
  // Ready since 100, but unpausing at 500 releases nothing by itself; the next beat, at 510, takes
  // all three.
  EXPECT_EQ(times(), (std::vector<uint64_t>{510, 510, 510}));

  // With a spacing the backlog drains one item per beat, the spacing apart (20 ms spacing: a beat
  // every 10 ms, a release every other beat).
  releases.seen.clear();
  queue.set_dequeue_spacing_msec(20);
  queue.pause();
  queue.enqueue_many({"d", "e"});
  clock->advance(300);
  queue.unpause();
  clock->advance(40);
  // Unpaused at 810: the beat at 820 releases the first, 830 is within the spacing, and 840
  // releases the second.
  EXPECT_EQ(times(), (std::vector<uint64_t>{820, 840}));
}

TEST_F(TimedQueueTest, RemoveFirstTakesTheEarliestOfEqualItems) {
  TimedQueue<std::string> queue(100, record(), {}, G_PRIORITY_DEFAULT, clock);
  queue.enqueue("a");
  clock->advance(30);
  queue.enqueue("a");
  EXPECT_TRUE(queue.remove_first("a"));
  EXPECT_TRUE(queue.contains("a"));
  EXPECT_FALSE(queue.remove_first("zzz"));
  clock->advance(100);
  // The copy queued at 30 is the one left, so it goes at 130; had that one been removed, the other
  // would have gone at 100.
  EXPECT_EQ(times(), (std::vector<uint64_t>{130}));
  EXPECT_FALSE(queue.contains("a"));
}

TEST_F(TimedQueueTest, HashQueueCountsCopiesUntilTheLastGoes) {
  std::vector<bool> contained_in_callback;
  // Declared before it is filled because the callback asks the queue itself whether a copy is
  // left.
  std::unique_ptr<HashTimedQueue<std::string>> queue;
  queue = std::make_unique<HashTimedQueue<std::string>>(
      100,
      [&](const std::string& item) {
        contained_in_callback.push_back(queue->contains(item));
        releases.seen.emplace_back(item, clock->now_ms() - start);
      },
      HashTimedQueue<std::string>::HashFunc{}, HashTimedQueue<std::string>::EqualFunc{}, G_PRIORITY_DEFAULT,
      clock);
  queue->enqueue("a");
  clock->advance(50);
  queue->enqueue_many({"a", "b"});
  EXPECT_EQ(queue->get_count("a"), 2);
  EXPECT_FALSE(queue->enqueue_many({}));
  EXPECT_EQ(queue->get_count("a"), 2);

  // A writer restarting an item's delay: take it out and queue it again.
  EXPECT_TRUE(queue->remove_first("b"));
  EXPECT_FALSE(queue->contains("b"));
  // Still at 50 ms, so its new hold ends at 150 together with the second copy of the other item,
  // which stays ahead of it in the queue.
  queue->enqueue("b");

  clock->advance(50);
  EXPECT_EQ(items(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(contained_in_callback, (std::vector<bool>{true}));  // another copy still waits
  clock->advance(50);
  EXPECT_EQ(items(), (std::vector<std::string>{"a", "a", "b"}));
  // The count drops before the callback runs, so the callback for the last copy no longer finds
  // the item.
  EXPECT_EQ(contained_in_callback, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(queue->get_count("a"), 0);

  queue->enqueue("c");
  queue->clear();
  // clear() has to empty the counts along with the items, or this would still find one.
  EXPECT_FALSE(queue->contains("c"));
  EXPECT_EQ(queue->get_size(), 0);
}

TEST_F(TimedQueueTest, CallbackMayRequeueAndTheRequeuedItemWaitsAFullHold) {
  std::unique_ptr<TimedQueue<std::string>> queue;
  queue = std::make_unique<TimedQueue<std::string>>(
      100,
      [&](const std::string& item) {
        releases.seen.emplace_back(item, clock->now_ms() - start);
        if (item == "again") queue->enqueue("requeued");
      },
      TimedQueue<std::string>::EqualFunc{}, G_PRIORITY_DEFAULT, clock);
  queue->enqueue("again");
  clock->advance(300);
  // Requeued during the beat at 100, the item is ready at 200 and is not released in the same
  // beat.
  EXPECT_EQ(times(), (std::vector<uint64_t>{100, 200}));
}

TEST_F(TimedQueueTest, SpacingUnchangedKeepsTheHeartbeatAndDestroyingTheQueueStopsIt) {
  auto queue = std::make_unique<TimedQueue<std::string>>(100, record(), TimedQueue<std::string>::EqualFunc{},
                                                         G_PRIORITY_DEFAULT, clock);
  EXPECT_EQ(clock->get_timer_count(), 1);
  clock->advance(5);
  queue->set_dequeue_spacing_msec(0);
  // Setting the spacing it already has leaves the beat due at 10; restarting at 5 would have moved
  // it to 15.
  EXPECT_EQ(*clock->next_due() - start, 10u);
  queue->set_dequeue_spacing_msec(40);
  // A spacing of 40 gives a beat of 20, and the change restarts it from the present 5 ms.
  EXPECT_EQ(*clock->next_due() - start, 25u);
  EXPECT_EQ(clock->get_timer_count(), 1);

  // Destroyed from inside its own release: nothing after it runs.
  queue->enqueue_many({"a", "b"});
  queue->set_dequeue_spacing_msec(0);
  TimedQueue<std::string>* raw = queue.get();
  std::unique_ptr<TimedQueue<std::string>> doomed;
  doomed = std::make_unique<TimedQueue<std::string>>(
      10,
      [&](const std::string& item) {
        releases.seen.emplace_back(item, 0);
        doomed.reset();
      },
      TimedQueue<std::string>::EqualFunc{}, G_PRIORITY_DEFAULT, clock);
  doomed->enqueue_many({"x", "y"});
  clock->advance(200);
  EXPECT_EQ(doomed, nullptr);
  // The second queue releases its first item at 15 and is gone before the other one; the first
  // queue, untouched by that, releases its two after their 100 ms hold.
  EXPECT_EQ(items(), (std::vector<std::string>{"x", "a", "b"}));
  EXPECT_EQ(raw->get_size(), 0);
  queue.reset();
  EXPECT_EQ(clock->get_timer_count(), 0);
}

// The default clock: the wall clock with GLib timers at the suite's time scale.
TEST(TimedQueueMainLoop, ReleasesOnTheMainLoop) {
  Halcyra::set_time_scale(0.001);
  std::vector<std::string> seen;
  TimedQueue<std::string> queue(0, [&](const std::string& item) { seen.push_back(item); });
  queue.enqueue("a");
  // Even with a hold of 0 nothing is released from inside enqueue(); the item waits for a beat.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
}

}  // namespace
