/*
 * Tests the minute tick and the clock-format setting without waiting for real time. A hand-moved
 * clock reaches the manager as three callbacks, so a test can see which delay was armed, fire it
 * with elapse() and compare the times the signal carried. The callbacks hold the fake's address
 * and the manager cancels through them when it is destroyed, so the fake has to outlive the
 * manager. The settings test works on a GSettings key instead, with further Gio::Settings objects
 * standing in for other programs.
 */
#include "clock.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using DateTime::CurrentTimeManager;

// A clock the test moves by hand, and a timer that fires when the test says so.
struct FakeClock {
  // 42.25 s into the minute leaves 17.75 s, which is the 17750 ms the first test expects.
  Glib::DateTime now = Glib::DateTime::create_utc(2026, 12, 27, 10, 15, 42.25);
  // Ids start at 1 so that 0 can mean that no timer is armed.
  unsigned next_id = 1, armed = 0, armed_ms = 0;
  std::function<void()> fire;
  std::vector<unsigned> cancelled;

  CurrentTimeManager::Clock clock() {
    CurrentTimeManager::Clock c;
    c.now = [this] { return now; };
    c.arm = [this](unsigned ms, std::function<void()> f) {
      armed = next_id++;
      armed_ms = ms;
      fire = std::move(f);
      return armed;
    };
    c.cancel = [this](unsigned id) {
      cancelled.push_back(id);
      if (id == armed) armed = 0;
    };
    return c;
  }
  // Moves the clock to when the pending timer is due and fires it.
  void elapse() {
    ASSERT_NE(armed, 0u);
    // DateTime::add() takes microseconds: 17750 ms becomes 17750000 and lands exactly on 10:16:00.
    now = now.add(armed_ms * gint64(1000));
    // Both the id and the callback are taken out before the call, because the callback arms the
    // next timer and so writes them again. Clearing them afterwards would wipe the new timer.
    armed = 0;
    auto f = std::move(fire);
    f();
  }
};

std::string hms(const Glib::DateTime& t) { return t.format("%H:%M:%S"); }

TEST(CurrentTimeManager, TicksOnEveryFullMinute) {
  FakeClock fake;
  CurrentTimeManager manager(fake.clock());
  std::vector<std::string> ticks;
  manager.signal_time_has_changed().connect([&](const Glib::DateTime& t) { ticks.push_back(hms(t)); });
  EXPECT_EQ(fake.armed_ms, 17750u);
  fake.elapse();
  EXPECT_EQ(fake.armed_ms, 60000u);
  fake.elapse();
  EXPECT_EQ(ticks, (std::vector<std::string>{"10:16:00", "10:17:00"}));
}

TEST(CurrentTimeManager, ADateChangeRestartsTheCountWithoutATick) {
  FakeClock fake;
  CurrentTimeManager manager(fake.clock());
  unsigned first = fake.armed;
  std::vector<std::string> ticks;
  manager.signal_time_has_changed().connect([&](const Glib::DateTime& t) { ticks.push_back(hms(t)); });
  // Only 0.1 s of the minute is left now, hence the 100 ms below.
  fake.now = Glib::DateTime::create_utc(2026, 12, 27, 10, 15, 59.9);
  manager.datetime_has_changed();
  EXPECT_EQ(fake.cancelled, std::vector<unsigned>{first});
  EXPECT_EQ(fake.armed_ms, 100u);
  EXPECT_TRUE(ticks.empty());
  fake.elapse();
  EXPECT_EQ(ticks, std::vector<std::string>{"10:16:00"});
}

TEST(CurrentTimeManager, AZoneChangeTicksAtOnceAndRearms) {
  FakeClock fake;
  CurrentTimeManager manager(fake.clock());
  std::vector<std::string> ticks;
  manager.signal_time_has_changed().connect([&](const Glib::DateTime& t) { ticks.push_back(hms(t)); });
  fake.now = Glib::DateTime::create_utc(2026, 12, 27, 10, 15, 50);
  manager.timezone_has_changed();
  EXPECT_EQ(ticks, std::vector<std::string>{"10:15:50"});
  EXPECT_EQ(fake.armed_ms, 10000u);
}

TEST(CurrentTimeManager, DestroyingTheManagerCancelsItsTimer) {
  FakeClock fake;
  unsigned armed = 0;
  {
    CurrentTimeManager manager(fake.clock());
    armed = fake.armed;
  }
  EXPECT_EQ(fake.cancelled, std::vector<unsigned>{armed});
}

TEST(ClockSettings, TheClockFormatRoundTripsThroughTheKey) {
  // Has to come before the first settings object in the process, since GLib looks up its schema
  // directories once.
  g_setenv("GSETTINGS_SCHEMA_DIR", DATETIME_TEST_SCHEMAS, TRUE);
  DateTime::Settings settings;
  EXPECT_FALSE(settings.has_user_value());
  int changes = 0;
  settings.signal_clock_format_changed().connect([&] { ++changes; });
  for (const char* format : {"12h", "24h"}) {
    settings.set_clock_format(format);
    EXPECT_EQ(settings.get_clock_format(), format);
    EXPECT_EQ(Gio::Settings::create("org.gnome.desktop.interface")->get_string("clock-format"), format);
  }
  EXPECT_TRUE(settings.has_user_value());
  // Changed elsewhere: the object follows and says so.
  Gio::Settings::create("org.gnome.desktop.interface")->set_string("clock-format", "12h");
  EXPECT_EQ(settings.get_clock_format(), "12h");
  // Two writes in the loop and one from outside make three.
  EXPECT_EQ(changes, 3);
}

}  // namespace
