#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "photos/core/aggregate-progress-monitor.h"
#include "photos/core/core.h"
#include "photos/core/singleton-collection.h"
#include "photos/core/unknown-total-monitor.h"

namespace {

using Report = std::pair<uint64_t, uint64_t>;

TEST(AggregateProgressMonitor, StepsAddUpAndClampToTheTotal) {
  std::vector<Report> seen;
  AggregateProgressMonitor m(10, [&](uint64_t c, uint64_t t, bool) {
    seen.emplace_back(c, t);
    return true;
  });
  m.next_step("photos");
  m.monitor(2, 99);
  m.monitor(5, 99);
  m.next_step("videos");
  m.monitor(3, 99);
  m.monitor(7, 99);
  EXPECT_EQ(seen, (std::vector<Report>{{2, 10}, {5, 10}, {8, 10}, {10, 10}}));

  // A count that goes backwards: the unsigned difference wraps and so does the sum, which lands on
  // the true figure rather than on a false "done".
  seen.clear();
  AggregateProgressMonitor back(10, [&](uint64_t c, uint64_t t, bool) {
    seen.emplace_back(c, t);
    return c < 10;
  });
  back.next_step("a");
  back.monitor(4, 0);
  EXPECT_TRUE(back.monitor(2, 0));
  EXPECT_EQ(seen.back(), Report(2, 10));
}

TEST(UnknownTotalMonitor, ReportsAgainstTheHostTotal) {
  Report seen;
  UnknownTotalMonitor m(100, [&](uint64_t c, uint64_t t, bool) {
    seen = {c, t};
    return false;
  });
  EXPECT_FALSE(m.monitor(5, 0));
  EXPECT_EQ(seen, Report(5, 100));
  EXPECT_FALSE(m.as_monitor()(6, 1, false));
  EXPECT_EQ(seen, Report(6, 100));
  EXPECT_TRUE(null_progress_monitor(1, 2));
}

TEST(SingletonCollection, HoldsOneByIdentity) {
  auto element = std::make_shared<int>(3);
  auto equal_but_other = std::make_shared<int>(3);
  SingletonCollection<std::shared_ptr<int>> c(element);
  EXPECT_EQ(c.size(), 1);
  EXPECT_TRUE(c.contains(element));
  EXPECT_FALSE(c.contains(equal_but_other));
  EXPECT_FALSE(c.add(equal_but_other));
  int walked = 0;
  for (const auto& x : c) walked += *x;
  EXPECT_EQ(walked, 3);
  EXPECT_FALSE(c.remove(equal_but_other));
  EXPECT_TRUE(c.remove(element));
  EXPECT_EQ(c.size(), 0);
  EXPECT_EQ(c.begin(), c.end());
}

TEST(CoreUtilities, DegreesToRadiansAndUnitOperations) {
  EXPECT_DOUBLE_EQ(degrees_to_radians(180), M_PI);
  EXPECT_DOUBLE_EQ(degrees_to_radians(90), M_PI / 2);
  Core::preconfigure();
  Core::init();
  Core::terminate();
}

}  // namespace
