// The late binding of a library through generated stubs, against a small library of our own: the
// first call of any stub loads it and still gets the caller's arguments whole; later calls, taken
// addresses and a load ahead of any call work the same.
#include <gtest/gtest.h>

#include "platform/webkit-dom/engine/web-engine.h"
#include "tests/support/main-loop.h"

extern "C" {
double latefix_mix(int a, int b, int c, int d, int e, int f, int g, int h, double x0, double x1, double x2,
                   double x3, double x4, double x5, double x6, double x7, double x8);
double latefix_sum(int count, ...);
int latefix_negate(int x);
}

namespace {

double expected_mix(int a, int b, int c, int d, int e, int f, int g, int h, const double (&x)[9]) {
  double sum = a + 10.0 * b + 100.0 * c + 1e3 * d + 1e4 * e + 1e5 * f + 1e6 * g + 1e7 * h;
  for (int i = 0; i < 9; ++i) sum += (i + 1) * x[i];
  return sum;
}

TEST(LateBinding, TheFirstCallLoadsTheLibraryWithEveryArgumentIntact) {
  EXPECT_FALSE(WebKitDom::engine_loaded());
  const double x[9] = {0.5, 0.25, 0.125, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
  // Eight integers (two on the stack) and nine doubles (one on the stack), through the resolver.
  EXPECT_DOUBLE_EQ(latefix_mix(1, 2, 3, 4, 5, 6, 7, 8, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]),
                   expected_mix(1, 2, 3, 4, 5, 6, 7, 8, x));
  EXPECT_TRUE(WebKitDom::engine_loaded());
  // Resolved now: straight through.
  EXPECT_DOUBLE_EQ(latefix_mix(8, 7, 6, 5, 4, 3, 2, 1, x[8], x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0]),
                   expected_mix(8, 7, 6, 5, 4, 3, 2, 1, {x[8], x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0]}));
}

TEST(LateBinding, AVariadicFirstCallKeepsItsVectorCount) {
  EXPECT_DOUBLE_EQ(latefix_sum(5, 1.5, 2.5, 3.0, 4.0, 0.25), 11.25);
  EXPECT_DOUBLE_EQ(latefix_sum(0), 0.0);
}

TEST(LateBinding, AnAddressTakenBeforeTheLoadCallsTheFunction) {
  int (*negate)(int) = &latefix_negate;
  EXPECT_EQ(negate(41), -41);
  EXPECT_EQ(latefix_negate(-7), 7);
}

TEST(LateBinding, ALoadAheadLeavesTheCallsWorking) {
  Halcyra::Test::run_task(WebKitDom::load_engine_async());
  EXPECT_TRUE(WebKitDom::engine_loaded());
  // Once loaded, another load ahead is at once.
  Halcyra::Test::run_task(WebKitDom::load_engine_async());
  EXPECT_EQ(latefix_negate(3), -3);
}

// Loads ahead that overlap end together, also when a first call opened the library meanwhile: a caller
// left waiting would never make its views. Each case in a fresh process, before any load.
class OverlappingLoads : public testing::TestWithParam<bool> {};

TEST_P(OverlappingLoads, AllEnd) {
  const bool call_meanwhile = GetParam();
  if (WebKitDom::engine_loaded()) GTEST_SKIP() << "needs a process of its own: an earlier case loaded the library";
  int ended = 0;
  const auto load = [](int* count) -> Halcyra::Task<void> {
    co_await WebKitDom::load_engine_async();
    ++*count;
  };
  Halcyra::spawn(load(&ended), "first load");
  Halcyra::spawn(load(&ended), "second load");
  if (call_meanwhile) {
    EXPECT_EQ(latefix_negate(5), -5);
  }
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return ended == 2; }));
  EXPECT_TRUE(WebKitDom::engine_loaded());
  EXPECT_EQ(latefix_negate(2), -2);
}

INSTANTIATE_TEST_SUITE_P(LateBinding, OverlappingLoads, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithACallMeanwhile" : "Alone";
                         });

}  // namespace
