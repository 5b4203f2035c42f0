// UPower as the plug sees it, against the mocked service on a private system bus.
#include <gtest/gtest.h>

#include "power-fixture.h"
#include "power-services.h"
#include "tests/support/log-capture.h"

namespace {

// Services is the first of the objects built in each of these tests, so the private bus is up
// before the plug's objects look for devices. Locals are destroyed in reverse order, so it also
// outlives them.
TEST(PowerServices, FindTheBatteryAndTheMainsDevice) {
  PowerTest::Services services;  // line power first, then battery_BAT0
  Power::Battery battery;
  EXPECT_TRUE(battery.get_laptop());
  EXPECT_EQ(battery.get_device_path(), "/org/freedesktop/UPower/devices/battery_BAT0");
  EXPECT_TRUE(battery.check_present());
  Power::PowerSupply supply;
  EXPECT_EQ(supply.get_device_path(), "/org/freedesktop/UPower/devices/line_power_AC");
}

// Mains presence refreshes the device first; a device that cannot refresh counts as no mains.
TEST(PowerServices, MainsPresenceNeedsARefreshedOnlineSupply) {
  PowerTest::Services services;
  Power::PowerSupply supply;
  ASSERT_TRUE(supply.has_mains_device());
  // This check has to come before AddMethod below, because the mock keeps the method once it is
  // added.
  EXPECT_FALSE(supply.check_present());  // the mocked device has no Refresh
  // The first two strings name the interface and the method to add, so the mocked device gains
  // Device.Refresh.
  auto args = Glib::VariantContainerBase::create_tuple(
      {Glib::Variant<Glib::ustring>::create("org.freedesktop.UPower.Device"),
       Glib::Variant<Glib::ustring>::create("Refresh"), Glib::Variant<Glib::ustring>::create(""),
       Glib::Variant<Glib::ustring>::create(""), Glib::Variant<Glib::ustring>::create("")});
  services.system_bus->call_sync("/org/freedesktop/UPower/devices/line_power_AC", "org.freedesktop.DBus.Mock",
                                 "AddMethod", args, "org.freedesktop.UPower");
  // The same supply object now answers differently, which shows that presence is asked again at
  // the call and not kept from the first answer.
  EXPECT_TRUE(supply.check_present());
}

// A battery does exist here; the default fixture differs only in its name, BAT0 in place of BAT1.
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
  // Installed before the battery and the supply are built, so messages logged during their
  // construction are captured too.
  Halcyra::Test::LogCapture::install();
  Power::Battery battery;
  EXPECT_FALSE(battery.get_laptop());
  EXPECT_FALSE(battery.check_present());
  Power::PowerSupply supply;
  EXPECT_FALSE(supply.has_mains_device());
  EXPECT_FALSE(supply.check_present());
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("acpi couldn't get upower devices", G_LOG_LEVEL_CRITICAL));
  EXPECT_TRUE(
      Halcyra::Test::LogCapture::contains("power supply couldn't get upower devices", G_LOG_LEVEL_CRITICAL));
}

}  // namespace
