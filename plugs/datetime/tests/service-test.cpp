/*
 * Tests the D-Bus client for the time service against the mock. Setters are checked by the calls
 * the mock records, and getters by the properties it holds. Calls report failure by throwing,
 * while property changes arrive later as signals and need the main loop to run.
 */
#include <gtest/gtest.h>

#include "tests/support/main-loop.h"
#include "time-service.h"
#include "timedated-mock.h"

namespace DateTimeTest {

namespace {

TEST(TimeService, ReadsTheServicesStateAndFollowsItsChanges) {
  Timedated mock("{\"Timezone\": \"Europe/Paris\", \"NTP\": true}");
  auto service = DateTime::DateTime1::create();
  EXPECT_EQ(service->get_timezone(), "Europe/Paris");
  EXPECT_TRUE(service->get_ntp());
  // The parameters name neither of the next two properties, so these are the mock's own defaults.
  EXPECT_TRUE(service->get_can_ntp());
  EXPECT_FALSE(service->get_local_rtc());
  service->set_ntp(false, true);
  // The setter returns before the changed property has to be visible here, so the getter is polled
  // while the main loop runs.
  EXPECT_TRUE(Halcyra::Test::run_until([&] { return !service->get_ntp(); }));
  service->set_timezone("America/Argentina/Buenos_Aires", true);
  EXPECT_TRUE(
      Halcyra::Test::run_until([&] { return service->get_timezone() == "America/Argentina/Buenos_Aires"; }));
}

TEST(TimeService, SendsEachCallWithItsArguments) {
  Timedated mock;
  auto service = DateTime::DateTime1::create();
  // The time is in microseconds and far beyond 32 bits, so it must travel as the 64-bit type x.
  service->set_time(1798365600000000, false, true);
  service->set_timezone("America/Argentina/Buenos_Aires", true);
  service->set_ntp(true, true);
  service->set_ntp(false, true);
  service->set_local_rtc(true, false, true);
  // Compares the type string as well as the values, because a 32-bit and a 64-bit integer print
  // alike and only the signature tells them apart.
  auto expect_calls = [&](const char* method, const std::vector<std::string>& args) {
    std::vector<std::string> got;
    for (const auto& call : mock.calls(method)) got.push_back(call.get_type_string() + " " + call.print());
    EXPECT_EQ(got, args) << method;
  };
  expect_calls("SetTime", {"(xbb) (1798365600000000, false, true)"});
  expect_calls("SetTimezone", {"(sb) ('America/Argentina/Buenos_Aires', true)"});
  expect_calls("SetNTP", {"(bb) (true, true)", "(bb) (false, true)"});
  expect_calls("SetLocalRTC", {"(bbb) (true, false, true)"});
}

TEST(TimeService, ARefusalComesBackAsAnError) {
  Timedated mock;
  auto service = DateTime::DateTime1::create();
  mock.refuse("SetTimezone", "sb");
  try {
    service->set_timezone("Europe/Paris", true);
    // Reached only if the call above did not throw.
    ADD_FAILURE() << "the refusal was not reported";
  } catch (const Glib::Error& e) {
    EXPECT_NE(std::string(e.what()).find("not authorized"), std::string::npos) << e.what();
  }
}

// Reading without a service gives quiet defaults, but a change that can't be carried out throws,
// so the caller learns that nothing was set.
TEST(TimeService, AnUnreachableServiceReadsAsFalseAndEmpty) {
  PlugTest::PrivateSystemBus bus;  // nobody owns the name
  auto service = DateTime::DateTime1::create();
  EXPECT_FALSE(service->get_can_ntp());
  EXPECT_FALSE(service->get_ntp());
  EXPECT_EQ(service->get_timezone(), "");
  EXPECT_THROW(service->set_ntp(true, true), Glib::Error);
}

}  // namespace
}  // namespace DateTimeTest
