// UPower as the plug sees it, against the mocked service on a private system bus.
#include <gtest/gtest.h>

#include "power-fixture.h"
#include "power-services.h"

namespace {

TEST(PowerServices, FindTheBatteryAndTheMainsDevice) {
  PowerTest::Services services;  // line power first, then battery_BAT0
  Power::Battery battery;
  EXPECT_TRUE(battery.get_laptop());
  EXPECT_EQ(battery.get_device_path(), "/org/freedesktop/UPower/devices/battery_BAT0");
  EXPECT_TRUE(battery.check_present());
  Power::PowerSupply supply;
  EXPECT_EQ(supply.get_device_path(), "/org/freedesktop/UPower/devices/line_power_AC");
}

TEST(PowerServices, OnlyBat0IsTheLaptopBattery) {
  PowerTest::Options o;
  o.battery = "battery_BAT1";
  PowerTest::Services services(o);
  Power::Battery battery;
  EXPECT_FALSE(battery.get_laptop());
  EXPECT_FALSE(battery.check_present());
}

TEST(PowerServices, WithoutUpowerNothingIsALaptop) {
  PowerTest::Options o;
  o.upower = false;
  PowerTest::Services services(o);
  Power::Battery battery;
  EXPECT_FALSE(battery.get_laptop());
  EXPECT_FALSE(battery.check_present());
  Power::PowerSupply supply;
  EXPECT_FALSE(supply.has_mains_device());
  EXPECT_FALSE(supply.check_present());
}

}  // namespace
