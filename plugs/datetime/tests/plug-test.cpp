/*
 * Tests the whole date and time page against a mock time service, and then the built module inside
 * a separate host process. Page starts the mock, builds the plug with a clock the test controls
 * and shows it in a window; tests then work the widgets and read which D-Bus calls reached the
 * mock. The direction matters throughout: state from the service fills the widgets without being
 * sent back, while a user's change goes out as a call. One test runs on a bus without the service
 * to see the page in its disabled state.
 */
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <string>
#include <vector>

#include "datetime-plug.h"
#include "host-output.h"
#include "map-projection.h"
#include "mock-bus.h"
#include "tests/support/main-loop.h"
#include "tests/support/process.h"
#include "timedated-mock.h"

namespace {

using DateTime::Plug;

// Initialised before main() runs the tests, so the variable is set before any settings object
// makes GLib look up its schema directories. The bool exists only to hold the call.
const bool schemas_set = g_setenv("GSETTINGS_SCHEMA_DIR", DATETIME_TEST_SCHEMAS, TRUE);

// The page in a window, its minute tick on a clock stopped at 13:00 local time.
struct Page {
  // The mock is a member declared before the plug, so the service is already up when the plug is
  // built and is still there when the plug is destroyed.
  explicit Page(const std::string& parameters) : mock(parameters) {
    static bool done = [] {
      gtk_init(nullptr, nullptr);
      Gtk::Main::init_gtkmm_internals();
      return true;
    }();
    (void)done;
    Plug::Options options;
    options.data_dir = DATETIME_BUILD_DATA;
    // Reads the member at each call, so a test can change page.now after the plug is built.
    options.clock.now = [this] { return now; };
    // Drops the callback and returns a non-zero id: the tick never fires, so it can't move the
    // pickers in the middle of a test.
    options.clock.arm = [](unsigned, std::function<void()>) { return 1u; };
    options.clock.cancel = [](unsigned) {};
    plug = std::make_unique<Plug>(options);
    window = std::make_unique<Gtk::Window>();
    window->add(*plug->get_widget());
    window->set_default_size(1000, 700);
    window->show_all();
    // Tests that aim at a point on the map need its final allocation, which comes only once the
    // main loop has laid out the window.
    Halcyra::Test::run_until(
        [&] { return plug->map().get_mapped() && plug->map().get_allocated_width() > 800; });
  }
  // Gives each recorded call's arguments as GVariant text, such as "(false, true)", in the order
  // the mock lists them.
  std::vector<std::string> calls(const char* method) {
    std::vector<std::string> out;
    for (const auto& c : mock.calls(method)) out.push_back(c.print());
    return out;
  }
  Glib::DateTime now = Glib::DateTime::create_now_local().add_seconds(0);
  DateTimeTest::Timedated mock;
  std::unique_ptr<Plug> plug;
  std::unique_ptr<Gtk::Window> window;
};

TEST(DateTimePage, NetworkTimeOnAtStartLocksThePickersAndOpeningThePageSetsNothing) {
  Page page("{\"Timezone\": \"Europe/Paris\", \"NTP\": true}");
  EXPECT_TRUE(page.plug->ntp_switch().get_active());
  EXPECT_FALSE(page.plug->time_picker().get_sensitive());
  EXPECT_FALSE(page.plug->date_picker().get_sensitive());
  EXPECT_FALSE(page.plug->service_label().get_visible());
  // Setting a widget from the service's state emits the same signals as a user's change, so this
  // catches a page that echoes what it has just read.
  for (const char* setter : {"SetNTP", "SetTime", "SetTimezone", "SetLocalRTC"})
    EXPECT_EQ(page.calls(setter), std::vector<std::string>{}) << setter;
  // Only the user's change goes to the service.
  page.plug->ntp_switch().set_active(false);
  EXPECT_TRUE(page.plug->time_picker().get_sensitive());
  EXPECT_TRUE(page.plug->date_picker().get_sensitive());
  EXPECT_EQ(page.calls("SetNTP"), std::vector<std::string>{"(false, true)"});
  // The page shows the service's zone.
  EXPECT_EQ(page.plug->continent_label().get_text(), "Europe");
  EXPECT_EQ(page.plug->city_label().get_text(), "Paris");
}

TEST(DateTimePage, PickingBuenosAiresOnThePagesMapSetsTheZone) {
  Page page("{\"Timezone\": \"Europe/Paris\"}");
  auto& map = page.plug->map();
  // Uses the size the page's layout really gave the map, since the other widgets take part of the
  // window.
  auto g = DateTime::map_geometry(map.get_allocated_width(), map.get_allocated_height());
  auto point = DateTime::parse_coordinates("-3436-05827");
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // The event owns a reference to its window, which gdk_event_free() releases.
  event->button.window = GDK_WINDOW(g_object_ref(map.get_window()->gobj()));
  event->button.x = g.left + DateTime::longitude_to_x(point->longitude, g.width);
  event->button.y = g.top + DateTime::latitude_to_y(point->latitude, g.height);
  event->button.button = 1;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  EXPECT_TRUE(gtk_widget_event(GTK_WIDGET(map.gobj()), event));
  gdk_event_free(event);
  EXPECT_EQ(page.calls("SetTimezone"), std::vector<std::string>{"('America/Argentina/Buenos_Aires', true)"});
  EXPECT_EQ(page.plug->continent_label().get_text(), "America");
  EXPECT_EQ(page.plug->city_label().get_text(), "Argentina, Buenos Aires");
  EXPECT_TRUE(page.plug->map().has_highlight());
  // The zone already set goes to the service no more. The page's proxy hears of the change no later
  // than one made after it on the same connection.
  auto service = DateTime::DateTime1::create();
  page.mock.set_property("Timezone", Glib::Variant<Glib::ustring>::create("Europe/Paris"));
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return service->get_timezone() == "Europe/Paris"; }));
  // Lets the page's own proxy handle whatever is still queued, so that the page knows the zone is
  // Paris before it is asked for Paris.
  Halcyra::Test::drain_main_loop();
  page.plug->change_tz("Europe/Paris");
  // Still the one call from the press on the map; the repeated zone added none.
  EXPECT_EQ(page.calls("SetTimezone").size(), 1u);
}

TEST(DateTimePage, PickingATimeSendsTheInstantInMicroseconds) {
  Page page("{}");
  page.now = Glib::DateTime::create_local(2026, 6, 10, 13, 0, 0);
  // Each picker change can send a call of its own, so only the last one counts. Setting 5 minutes
  // and then 14 hours moves 13:00 to 14:05, which is the 65 minutes added below.
  page.plug->time_picker().get_minute_button().set_value(5);
  page.plug->time_picker().get_hour_button().set_value(14);
  auto expected = page.now.to_utc().add_minutes(65).to_unix() * 1000000;
  auto calls = page.calls("SetTime");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "(" + std::to_string(expected) + ", false, true)");
  // A date picked moves the instant by whole days.
  page.plug->date_picker().set_date(page.now);
  page.plug->date_picker().get_calendar().select_day(12);
  calls = page.calls("SetTime");
  // Day 12 is two days after the 10th. The instant is counted from page.now, so it is 13:00 again
  // and the 65 minutes picked above do not carry over.
  EXPECT_EQ(calls.back(),
            "(" + std::to_string(page.now.to_utc().add_days(2).to_unix() * 1000000) + ", false, true)");
}

// The box has its own ids: "ampm" stands for the key's "12h", while "24h" is the same in both. The
// key is set before the page is built to check the starting state, and then each side is changed
// in turn.
TEST(DateTimePage, TheClockFormatBoxAndTheKeyFollowEachOther) {
  auto interface = Gio::Settings::create("org.gnome.desktop.interface");
  interface->set_string("clock-format", "12h");
  Page page("{}");
  EXPECT_EQ(page.plug->format_box().get_active_id(), "ampm");
  interface->set_string("clock-format", "24h");
  EXPECT_EQ(page.plug->format_box().get_active_id(), "24h");
  page.plug->format_box().set_active_id("ampm");
  EXPECT_EQ(interface->get_string("clock-format"), "12h");
  page.plug->format_box().set_active_id("24h");
  EXPECT_EQ(interface->get_string("clock-format"), "24h");
}

TEST(DateTimePage, WithoutTheTimeServiceThePageSaysSoAndItsControlsAreInsensitive) {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
  // Made before the plug, so that the plug's proxy connects to this empty bus.
  PlugTest::PrivateSystemBus bus;  // with nothing on it
  Plug::Options options;
  options.data_dir = DATETIME_BUILD_DATA;
  Plug plug(options);
  Gtk::Window window;
  window.add(*plug.get_widget());
  window.show_all();
  EXPECT_TRUE(plug.service_label().get_visible());
  EXPECT_NE(plug.service_label().get_text().raw().find("not running"), std::string::npos);
  // The list's type is spelled out because pointers to different widget classes have no common
  // type to deduce. is_sensitive() also counts the parents, so it holds whether a control or a box
  // around it is disabled.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&plug.ntp_switch(), &plug.time_picker(),
                                                           &plug.date_picker(), &plug.tz_button(), &plug.map()})
    EXPECT_FALSE(w->is_sensitive()) << w->get_name();
  EXPECT_TRUE(plug.format_box().is_sensitive());  // a desktop setting, not the service's
}

}  // namespace

namespace {

// The module as a host written in C loads it: its entry, its properties, its page and its search.
TEST(DateTimeModule, TheHostLoadsThePlugAndSearchesIt) {
  // The mock stays in this process and the host reaches it from a child process, through the bus
  // address passed on its command line. The env command sets the variables for the child alone, so
  // fatal warnings do not apply to this test program.
  DateTimeTest::Timedated mock("{\"Timezone\": \"America/Argentina/Buenos_Aires\"}");
  // A warning or a critical from loading, showing, searching or unloading ends the host.
  auto r = Halcyra::Test::run_command(
      {"env", "DBUS_SYSTEM_BUS_ADDRESS=" + Glib::getenv("DBUS_SYSTEM_BUS_ADDRESS"), "G_DEBUG=fatal-warnings", SETTARA_TEST_HOST,
       "--screenshot", std::string(DATETIME_TEST_OUTPUT) + "/datetime-plug.png", "--search", "time", "--location",
       "time", DATETIME_PLUG_MODULE});
  // Without a clean exit the output checks below would say little, so the test stops here and
  // prints what the host wrote.
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  // What the page shows, map included, is kept for a person to look at.
  EXPECT_TRUE(PlugTest::has_line(r.out, "screenshot: " + std::string(DATETIME_TEST_OUTPUT) + "/datetime-plug.png"));
  // The result lists the expected lines that were not found, so an empty list means all are there
  // and a failure names the absent ones.
  EXPECT_EQ(PlugTest::missing_lines(r.out, {"plug: system-halcyra-datetime (DateTimePlug) category 3",
                                            "display-name: Date & Time", "label: Time Zone:",
                                            "label: Argentina, Buenos Aires", "search \"time\": 5 results"}),
            std::vector<std::string>{})
      << r.out;
  // These are the five results counted above.
  for (const char* entry : {"Date", "Network Time", "Time", "Time Format", "Time Zone"})
    EXPECT_TRUE(PlugTest::has_line(r.out, std::string("  Date & Time → ") + entry + " -> ")) << entry << "\n"
                                                                                             << r.out;
}

}  // namespace
