/*
 * Exercises the small helpers of the core: progress monitors that turn partial counts into overall
 * ones, the collection of one element, the degree conversion and the cached cast. The monitor
 * cases record what reaches the host callback and compare it with figures worked out by hand. The
 * cast cases put dynamic_cast or a plain upcast beside the cached answer, over a class tree with
 * repeated and virtual bases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "photos/core/aggregate-progress-monitor.h"
#include "photos/core/core.h"
#include "photos/core/detail/cast.h"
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
  // The 5 reached by the first step stays as the base: 3 in the second step reports 8, and 7 would
  // make 12, which is cut to 10. The 99 passed as the step's own total is not reported.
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
  // From 4 to 2 the unsigned difference is 2^64 - 2, and 4 plus that wraps to 2. The callback
  // answers false from 10 on, so a count wrongly cut to the total would show up here.
  EXPECT_TRUE(back.monitor(2, 0));
  EXPECT_EQ(seen.back(), Report(2, 10));
}

TEST(UnknownTotalMonitor, ReportsAgainstTheHostTotal) {
  Report seen;
  UnknownTotalMonitor m(100, [&](uint64_t c, uint64_t t, bool) {
    seen = {c, t};
    return false;
  });
  // The total passed in, 0 here and 1 below, is replaced by the host's 100, and the callback's
  // false comes back by both routes.
  EXPECT_FALSE(m.monitor(5, 0));
  EXPECT_EQ(seen, Report(5, 100));
  EXPECT_FALSE(m.as_monitor()(6, 1, false));
  EXPECT_EQ(seen, Report(6, 100));
  EXPECT_TRUE(null_progress_monitor(1, 2));
}

TEST(SingletonCollection, HoldsOneByIdentity) {
  auto element = std::make_shared<int>(3);
  // Equal in value but at another address, so only a comparison of the pointers tells the two
  // apart.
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
  // Nothing is compared for these three; they only have to run through in this order.
  Core::preconfigure();
  Core::init();
  Core::terminate();
}

}  // namespace

// The cached cast answers as dynamic_cast does, also for a second object of a type it has seen, for
// the same type reached through another base subobject, and across a virtual base.
namespace cast_types {
struct Object {
  virtual ~Object() = default;
  int object_tag = 1;
};
struct Flag {
  virtual ~Flag() = default;
  int flag_tag = 2;
};
struct Shared : virtual Object {
  int shared_tag = 3;
};
struct Left : Shared {
  int left_tag = 4;
};
struct Right : Shared, Flag {
  int right_tag = 5;
};
// Shared is a plain base of Left and Right, so it occurs twice here, while the virtual Object
// occurs once. The language allows no static_cast from a virtual base down to a derived class, so
// casts from Object have to be resolved at run time.
struct Both : Left, Right {
  int both_tag = 6;
};
}  // namespace cast_types

TEST(CoreCast, AnswersAsDynamicCastForEveryTypeAndSubobject) {
  using namespace cast_types;
  Left left1, left2;
  Right right;
  Both both1, both2;
  // The second round repeats the casts once all these types have been seen, so remembered answers,
  // refusals included, must equal the first ones.
  for (int round = 0; round < 2; ++round) {
    for (Both* both : {&both1, &both2}) {
      // Two Shared subobjects, one Object: each path keeps its own answer.
      Shared* through_left = static_cast<Left*>(both);
      Shared* through_right = static_cast<Right*>(both);
      EXPECT_EQ(PhotosCoreDetail::cast<Flag>(through_left), dynamic_cast<Flag*>(through_left));
      EXPECT_EQ(PhotosCoreDetail::cast<Flag>(through_right), dynamic_cast<Flag*>(through_right));
      EXPECT_EQ(PhotosCoreDetail::cast<Both>(through_right), both);
      EXPECT_EQ(PhotosCoreDetail::cast<Left>(static_cast<Object*>(both)), static_cast<Left*>(both));
      EXPECT_EQ(PhotosCoreDetail::cast<const Right>(static_cast<const Flag*>(both)), static_cast<const Right*>(both));
    }
    for (Left* one : {&left1, &left2}) {
      Object* object = one;
      EXPECT_EQ(PhotosCoreDetail::cast<Left>(object), one);
      EXPECT_EQ(PhotosCoreDetail::cast<Flag>(object), nullptr);
      EXPECT_EQ(PhotosCoreDetail::cast<Right>(object), nullptr);
    }
    Object* object = &right;
    EXPECT_EQ(PhotosCoreDetail::cast<Flag>(object), static_cast<Flag*>(&right));
    // Reading the member shows that the pointer was moved to the Flag part; without that it would
    // not find the 2.
    EXPECT_EQ(PhotosCoreDetail::cast<Flag>(object)->flag_tag, 2);
    EXPECT_EQ(PhotosCoreDetail::cast<Left>(object), nullptr);
  }
  EXPECT_EQ(PhotosCoreDetail::cast<Left>(static_cast<Object*>(nullptr)), nullptr);
}
