#pragma once
// The time and date service mocked on a private system bus, with what was called on it.
#include <glibmm/variant.h>

#include <memory>
#include <string>
#include <vector>

#include "mock-bus.h"

namespace DateTimeTest {

class Timedated {
 public:
  // `parameters`: the template's JSON ("Timezone", "NTP").
  explicit Timedated(const std::string& parameters = "{}");
  // The arguments of every call of `method`, oldest first.
  std::vector<Glib::VariantContainerBase> calls(const std::string& method);
  // Sets a property of the mock, as the service itself would.
  void set_property(const std::string& name, const Glib::VariantBase& value);
  // From now on `method` (of `signature`) fails as a refused authorisation does.
  void refuse(const std::string& method, const std::string& signature);
  PlugTest::PrivateSystemBus bus;

 private:
  std::unique_ptr<Halcyra::Test::ChildProcess> mock_;
};

}  // namespace DateTimeTest
