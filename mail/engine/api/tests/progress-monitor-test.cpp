/*
 * Checks how the progress monitors turn starts, increments and finishes into signals and fractions
 * between 0 and 1. Outside the death test, a Watch is attached to a monitor, the monitor is driven
 * by hand, and the recorded signals are compared with worked values. A Watch sees just what
 * happens after it is built, so its place among the setup lines decides what is counted. The
 * aggregate tests drive member monitors and watch the aggregate that follows them.
 */
#include <gtest/gtest.h>

#include "mail/engine/api/aggregate-progress-monitor.h"
#include "mail/engine/api/interval-progress-monitor.h"
#include "mail/engine/api/reentrant-progress-monitor.h"
#include "mail/engine/api/simple-progress-monitor.h"
#include "tests/support/log-capture.h"

namespace Mirel {
namespace {

// `change` is the step from the previous total to this one. `source` is compared for identity and
// never dereferenced here.
struct Update {
  double total, change;
  ProgressMonitor* source;
};

// Everything one monitor reports.
struct Watch {
  int starts = 0, finishes = 0;
  std::vector<Update> updates;
  Halcyra::Connections c;
  // The handlers capture `this`, so a Watch must stay where it was built for as long as the
  // monitor can emit.
  explicit Watch(ProgressMonitor& m) {
    c += m.signal_start().connect([this] { ++starts; });
    c += m.signal_finish().connect([this] { ++finishes; });
    c += m.signal_update().connect([this](double t, double d, ProgressMonitor& s) {
      updates.push_back({t, d, &s});
    });
  }
};

TEST(ProgressMonitor, SimpleMonitorCapsAtOneAndKeepsProgressAfterFinish) {
  auto m = SimpleProgressMonitor::create(ProgressType::DB_VACUUM);
  Watch w(*m);
  EXPECT_EQ(to_string(m->get_progress_type()), "db-vacuum");
  m->notify_start();
  EXPECT_TRUE(m->get_is_in_progress());
  m->increment(0.75);
  // 0.75 + 0.5 would be 1.25; the total is capped at 1.0, and the reported change is the 0.25
  // really gained, not the 0.5 asked for.
  m->increment(0.5);
  ASSERT_EQ(w.updates.size(), 2u);
  EXPECT_DOUBLE_EQ(w.updates[1].total, 1.0);
  EXPECT_DOUBLE_EQ(w.updates[1].change, 0.25);
  EXPECT_EQ(w.updates[1].source, m.get());
  m->notify_finish();
  EXPECT_EQ(w.starts, 1);
  EXPECT_EQ(w.finishes, 1);
  EXPECT_DOUBLE_EQ(m->get_progress(), 1.0);  // untouched by finishing
  // The reset to 0 comes with the next start, so a finished monitor can still show its final
  // value.
  m->notify_start();
  EXPECT_DOUBLE_EQ(m->get_progress(), 0.0);
}

TEST(ProgressMonitor, ReentrantMonitorCountsNestedStarts) {
  auto m = ReentrantProgressMonitor::create(ProgressType::ACTIVITY);
  Watch w(*m);
  // Three starts give one signal, and it takes three finishes to give the matching one.
  for (int i = 0; i < 3; ++i) m->notify_start();
  EXPECT_EQ(w.starts, 1);
  m->notify_finish();
  m->notify_finish();
  EXPECT_EQ(w.finishes, 0);
  m->notify_finish();
  EXPECT_EQ(w.finishes, 1);
  m->notify_finish();  // unmatched: nothing
  EXPECT_EQ(w.finishes, 1);
  // Had the extra finish taken the count to -1, this start would only bring it back to 0 and no
  // second signal would come.
  m->notify_start();  // and the count did not go negative
  EXPECT_EQ(w.starts, 2);
}

TEST(ProgressMonitor, IntervalMonitorMapsCountsToFractions) {
  auto m = IntervalProgressMonitor::create(ProgressType::SEARCH_INDEX, 0, 0);
  // The interval is set before the start because it may not change while the monitor runs; the
  // death test at the end checks that.
  m->set_interval(0, 200);
  Watch w(*m);
  m->notify_start();
  // 50 of 200 is 0.25, and the second 50 makes 100 of 200, or 0.5.
  m->increment(50);
  m->increment(50);
  ASSERT_EQ(w.updates.size(), 2u);
  EXPECT_DOUBLE_EQ(w.updates[0].total, 0.25);
  EXPECT_DOUBLE_EQ(w.updates[0].change, 0.25);
  EXPECT_DOUBLE_EQ(w.updates[1].total, 0.5);
  EXPECT_DOUBLE_EQ(w.updates[1].change, 0.25);
  m->notify_finish();
  m->notify_start();  // the running count starts over
  // 100 of 200 gives 0.5; had the earlier 100 been kept, this would read 1.0.
  m->increment(100);
  EXPECT_DOUBLE_EQ(m->get_progress(), 0.5);
}

// The running count, not the fraction, is what must stay within the interval, whatever its bounds.
TEST(ProgressMonitor, IntervalMonitorKeepsTheRunningCountWithinItsBounds) {
  // Installed before the monitors run, so that the critical message provoked at the end can be
  // looked up.
  Halcyra::Test::LogCapture::install(true);
  // The running count starts at 0, not at `min`. For 5 to 10, the increments 5, 1, 4 give counts
  // 5, 6, 10 and so fractions 0/5, 1/5, 5/5. For -10 to 10, the first 5 is already 15/20 = 0.75.
  struct Case {
    int32_t min, max;
    std::vector<int32_t> increments;
    std::vector<double> totals;
  } cases[] = {
      {5, 10, {5, 1, 4}, {0.0, 0.2, 1.0}},
      {100, 200, {150, 25, 25}, {0.5, 0.75, 1.0}},
      {-10, 10, {5, 5}, {0.75, 1.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.min);
    auto m = IntervalProgressMonitor::create(ProgressType::SEARCH_INDEX, c.min, c.max);
    Watch w(*m);
    m->notify_start();
    for (int32_t count : c.increments) m->increment(count);
    ASSERT_EQ(w.updates.size(), c.totals.size());
    for (size_t i = 0; i < c.totals.size(); ++i) EXPECT_DOUBLE_EQ(w.updates[i].total, c.totals[i]);
  }

  // Counting past the end is a caller's slip: reported, and the progress stays as it was.
  auto m = IntervalProgressMonitor::create(ProgressType::SEARCH_INDEX, 0, 10);
  Watch w(*m);
  m->notify_start();
  m->increment(10);
  // A count of 11 would pass the end at 10, so the increment is dropped whole and no update is
  // sent.
  m->increment(1);
  EXPECT_EQ(w.updates.size(), 1u);
  EXPECT_DOUBLE_EQ(m->get_progress(), 1.0);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("within the interval", G_LOG_LEVEL_CRITICAL));
}

TEST(ProgressMonitor, AggregateFollowsItsMembersAndNeverFalls) {
  auto agg = AggregateProgressMonitor::create();
  auto a = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  auto b = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  agg->add(a);
  agg->add(b);
  // If the repeat counted, the average after the next increment would be taken over three members
  // and come to 0.33 instead of 0.25.
  agg->add(a);  // once only
  Watch w(*agg);
  a->notify_start();
  b->notify_start();
  EXPECT_EQ(w.starts, 1);
  // The mean of 0.5 and 0 is 0.25. The update names the member that moved as its source, not the
  // aggregate.
  a->increment(0.5);
  ASSERT_EQ(w.updates.size(), 1u);
  EXPECT_DOUBLE_EQ(w.updates[0].total, 0.25);
  EXPECT_DOUBLE_EQ(w.updates[0].change, 0.25);
  EXPECT_EQ(w.updates[0].source, a.get());
  // A member that starts over pulls the average down; the aggregate holds its ground.
  a->notify_finish();
  EXPECT_EQ(w.finishes, 0);  // b still runs
  a->notify_start();
  // The restart put `a` back to 0, so the plain mean is (0 + 0.1) / 2 = 0.05. The aggregate stays
  // at 0.25 and still sends an update, with a change of 0.
  b->increment(0.1);
  ASSERT_EQ(w.updates.size(), 2u);
  EXPECT_DOUBLE_EQ(w.updates[1].change, 0.0);
  EXPECT_DOUBLE_EQ(agg->get_progress(), 0.25);
  a->notify_finish();
  b->notify_finish();
  EXPECT_EQ(w.finishes, 1);
  EXPECT_FALSE(agg->get_is_in_progress());
}

TEST(ProgressMonitor, AggregateRemovalAndMembersAlreadyRunning) {
  auto agg = AggregateProgressMonitor::create();
  auto idle = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  auto running = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  agg->add(idle);
  Watch w(*agg);
  agg->remove(idle);  // idle member: nothing
  EXPECT_EQ(w.starts + w.finishes, 0);

  // A member added while it runs starts the aggregate, so its finish is matched.
  running->notify_start();
  agg->add(running);
  EXPECT_TRUE(agg->get_is_in_progress());
  running->notify_finish();
  EXPECT_EQ(w.finishes, 1);

  // Removing the only running member finishes the aggregate, and the member is no longer followed.
  running->notify_start();
  // The first start came from adding a running member, the second from that member starting again.
  EXPECT_EQ(w.starts, 2);
  agg->remove(running);
  EXPECT_EQ(w.finishes, 2);
  running->increment(0.5);
  EXPECT_TRUE(w.updates.empty());
}

TEST(ProgressMonitorDeathTest, BrokenPreconditionsEndTheProcess) {
  // In this style each death check runs the test again in a fresh process instead of going on from
  // a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto m = SimpleProgressMonitor::create(ProgressType::ACTIVITY);
  EXPECT_DEATH(m->notify_finish(), "get_is_in_progress");
  // The death above happened in a child process, so here `m` is still not started. That is what
  // makes this increment fatal: the same 0.1 is accepted from a running monitor in the aggregate
  // test.
  EXPECT_DEATH(m->increment(0.1), "value > 0.0");
  m->notify_start();
  EXPECT_DEATH(m->notify_start(), "get_is_in_progress");
  auto i = IntervalProgressMonitor::create(ProgressType::ACTIVITY, 0, 10);
  i->notify_start();
  EXPECT_DEATH(i->set_interval(0, 20), "get_is_in_progress");
}

}  // namespace
}  // namespace Mirel
