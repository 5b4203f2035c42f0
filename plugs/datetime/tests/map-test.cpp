/*
 * Tests the map from its arithmetic up to the drawn widget. The geometry tests call the projection
 * functions directly, while the widget tests put a TimeMap in an offscreen window, send it button
 * events and read back the pixels it draws. Both kinds share one layout: in a 1000x600 window the
 * 800x409 map sits at (100, 95), and points are found by projecting a longitude and latitude and
 * adding that offset. init_gtk() has to run before a MapWindow is made.
 */
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include <clocale>

#include "map-projection.h"
#include "tests/support/log-capture.h"
#include "tests/support/main-loop.h"
#include "time-map.h"
#include "time-service.h"
#include "timedated-mock.h"

namespace {

using namespace DateTime;

// The static's initialiser runs once per process, so any test can call this first, whether it runs
// alone or after others.
void init_gtk() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

// A map that fits keeps 800x409 and is centred with halves dropped: 1000x600 gives (1000 - 800) /
// 2 = 100 and (600 - 409) / 2 = 95. A smaller space scales it by the tighter side: 400 wide gives
// 400 * 409 / 800 = 204 high and a top of (409 - 204) / 2 = 102, and 200 high gives a width of
// 391.
TEST(MapGeometry, CentresOrScalesTheMap) {
  struct Case {
    int w, h;
    MapGeometry expected;
  } cases[] = {
      {800, 409, {0, 0, 800, 409, false}},    {1000, 600, {100, 95, 800, 409, false}},
      {400, 409, {0, 102, 400, 204, true}},   {800, 200, {204, 0, 391, 200, true}},
      {1001, 410, {100, 0, 800, 409, false}},
  };
  for (const auto& c : cases) {
    auto g = map_geometry(c.w, c.h);
    EXPECT_EQ(
        std::tie(g.left, g.top, g.width, g.height, g.scaled),
        std::tie(c.expected.left, c.expected.top, c.expected.width, c.expected.height, c.expected.scaled))
        << c.w << "x" << c.h;
  }
}

// The left edge is the meridian at -168 and the width covers 360 degrees, so longitude 0 lies at
// 168 / 360 * 800 = 373.3, which is the same as 400 - 800 / 30. The equator lies at about 261.4 of
// 409, below the middle. The top and bottom latitudes are rounded figures, hence the tolerance of
// half a pixel.
TEST(MapGeometry, ProjectsLongitudeAndLatitude) {
  EXPECT_NEAR(longitude_to_x(-168, 800), 0, 1e-9);
  EXPECT_NEAR(longitude_to_x(0, 800), 400 - 800 / 30.0, 1e-9);
  EXPECT_NEAR(latitude_to_y(0, 409), 2.0730712890419998 / 3.2440206748395277 * 409, 1e-9);
  EXPECT_NEAR(latitude_to_y(85.55, 409), 0, 0.5);
  EXPECT_NEAR(latitude_to_y(-59, 409), 409, 0.5);
}

TEST(MapGeometry, OffsetNamesUseADotInEveryLocale) {
  // A locale with a decimal comma, where the machine has one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // Without that locale setlocale() changes nothing and the checks still run, only with the dot
  // already in force. Whole offsets carry no decimals.
  EXPECT_EQ(offset_name(5.5f), "5.5");
  EXPECT_EQ(offset_name(-3.f), "-3");
  EXPECT_EQ(offset_name(0.f), "0");
  EXPECT_EQ(offset_name(5.75f), "5.75");
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, "C");
}

// The map in a window of its natural size, drawn.
struct MapWindow {
  explicit MapWindow(std::shared_ptr<Parser> parser) : map(std::move(parser), DATETIME_BUILD_DATA) {
    window.add(map);
    window.set_default_size(1000, 600);
    window.show_all();
    // The map needs its GDK window before press() can name it in an event, and its final width
    // before the geometry for 1000x600 applies.
    Halcyra::Test::run_until([&] { return map.get_realized() && map.get_allocated_width() == 1000; });
    Halcyra::Test::drain_main_loop();
  }
  bool press(double x, double y, GdkEventType type = GDK_BUTTON_PRESS, guint button = 1) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free() drops a reference to the event's window, so the event must be given one of
    // its own.
    event->button.window = GDK_WINDOW(g_object_ref(map.get_window()->gobj()));
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    // A new event has no device, so it gets the seat's pointer, as a real press would.
    gdk_event_set_device(event,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // Goes straight to the widget and not through the event queue, so the handlers have run by the
    // time this returns and the result tells whether one of them took the press.
    gboolean handled = gtk_widget_event(GTK_WIDGET(map.gobj()), event);
    gdk_event_free(event);
    return handled;
  }
  // The colour drawn at (x, y) of the map widget.
  guint32 pixel(int x, int y) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, map.get_allocated_width(),
                                               map.get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(map.gobj()), cr->cobj());
    // Cairo may hold back drawing, so the surface is flushed before its memory is read.
    surface->flush();
    // Rows are found by the stride, which is in bytes and may exceed width * 4. An ARGB32 pixel is
    // one native 32-bit number, so masking off the alpha leaves 0xRRGGBB on any byte order.
    return *reinterpret_cast<guint32*>(surface->get_data() + y * surface->get_stride() + x * 4) & 0xffffff;
  }
  // Declared before the map, so the map is destroyed first, while its window still exists.
  Gtk::OffscreenWindow window;
  TimeMap map;
};

// Packs the file's separate red, green and blue bytes into the 0xRRGGBB form that pixel() returns,
// so the two can be compared directly.
guint32 image_pixel(const std::string& name, int x, int y) {
  auto image = Gdk::Pixbuf::create_from_file(std::string(DATETIME_BUILD_DATA) + "/images/" + name);
  const guint8* p = image->get_pixels() + y * image->get_rowstride() + x * image->get_n_channels();
  return (p[0] << 16) | (p[1] << 8) | p[2];
}

TEST(TimeMap, PickingBuenosAiresOnTheMapSetsItsZoneOnTheService) {
  init_gtk();
  DateTimeTest::Timedated mock("{\"Timezone\": \"Europe/Paris\"}");
  auto service = DateTime1::create();
  MapWindow w(Parser::get_default());
  // The map only reports the picked zone; this handler is what sends it to the service.
  w.map.signal_map_selected().connect([&](const std::string& zone) { service->set_timezone(zone, true); });
  auto point = parse_coordinates("-3436-05827");  // Buenos Aires in the machine's zone table
  auto g = map_geometry(1000, 600);
  EXPECT_TRUE(w.press(g.left + longitude_to_x(point->longitude, g.width),
                      g.top + latitude_to_y(point->latitude, g.height)));
  auto calls = mock.calls("SetTimezone");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].print(), "('America/Argentina/Buenos_Aires', true)");
}

TEST(TimeMap, OnlyASinglePrimaryPressInsideTheMapPicks) {
  init_gtk();
  // With a single zone in the table every accepted press yields Paris, however far away it lands,
  // so the list below counts accepted presses.
  MapWindow w(Parser::from_text("FR\t+4852+00220\tEurope/Paris\n"));
  std::vector<std::string> picked;
  w.map.signal_map_selected().connect([&](const std::string& zone) { picked.push_back(zone); });
  // The map covers x from 100 to 899 and y from 95 to 503 here, so (50, 300) is in the left margin
  // and (500, 20) is above it.
  struct Case {
    double x, y;
    GdkEventType type;
    guint button;
    bool handled;
  } cases[] = {
      {500, 300, GDK_BUTTON_PRESS, 3, false}, {500, 300, GDK_2BUTTON_PRESS, 1, false},
      {50, 300, GDK_BUTTON_PRESS, 1, false},  {500, 20, GDK_BUTTON_PRESS, 1, false},
      {100, 95, GDK_BUTTON_PRESS, 1, true},  // the corner is inside
  };
  for (const auto& c : cases) EXPECT_EQ(w.press(c.x, c.y, c.type, c.button), c.handled) << c.x << "," << c.y;
  // Only the corner press picked, and Paris is the table's only zone.
  EXPECT_EQ(picked, std::vector<std::string>{"Europe/Paris"});
}

TEST(TimeMap, DrawsTheMapAndTheZonesHighlight) {
  init_gtk();
  Halcyra::Test::LogCapture::install(true);
  MapWindow w(Parser::get_default());
  auto g = map_geometry(1000, 600);
  // A point of Buenos Aires' band, away from the frame.
  int x = int(longitude_to_x(-45, g.width)), y = 200;
  // At its natural size the map is drawn one to one, so a widget pixel matches the image pixel
  // once the offset is taken off: -45 degrees gives x = 273 in the image and 373 in the widget.
  EXPECT_EQ(w.pixel(g.left + x, g.top + y), image_pixel("bg.png", x, y));
  w.map.switch_to_tz(-3);
  EXPECT_TRUE(w.map.has_highlight());
  guint32 highlighted = w.pixel(g.left + x, g.top + y);
  EXPECT_NE(highlighted, image_pixel("bg.png", x, y));
  // A missing offset keeps the previous highlight and says why.
  w.map.switch_to_tz(99);
  EXPECT_TRUE(Halcyra::Test::LogCapture::contains("timezone_99.png", G_LOG_LEVEL_CRITICAL));
  EXPECT_EQ(w.pixel(g.left + x, g.top + y), highlighted);
}

// A person aims at a country: the drawn map shows land where the continents are and sea between
// them, told apart the way an eye does, by the land's warm and the sea's blue colour.
TEST(TimeMap, ShowsLandAndSea) {
  init_gtk();
  MapWindow w(Parser::get_default());
  auto g = map_geometry(1000, 600);
  struct Place {
    const char* name;
    double latitude, longitude;
    bool land;
  } places[] = {
      {"Sahara", 23, 12, true},          {"Amazonia", -8, -50, true},        {"Australia", -24, 125, true},
      {"Siberia", 64, 100, true},        {"Great Plains", 40, -100, true},   {"Spain", 38.5, -5.5, true},
      {"North Atlantic", 25, -45, false}, {"South Pacific", -40, -120, false}, {"Indian Ocean", -35, 80, false},
      {"North Pacific", 35, -150, false}, {"Mediterranean", 34, 18, false},    {"Gulf of Guinea", 0, 0, false},
  };
  for (const auto& p : places) {
    guint32 px = w.pixel(g.left + int(longitude_to_x(p.longitude, g.width)),
                         g.top + int(latitude_to_y(p.latitude, g.height)));
    // The shift alone yields the red byte because pixel() has already cleared the alpha. A colour
    // such as 0xC0A060 has red 192 over blue 96 and counts as land.
    int r = px >> 16, b = px & 0xff;
    EXPECT_EQ(r > b, p.land) << p.name << " " << std::hex << px;
  }
}

// Checks that each inverse undoes its projection. Longitude 179.5 lies past the date line's usual
// break but still at x = 772.2 on this map, while x = 800 stands for -168 + 360 = 192, which must
// come back as -168.
TEST(MapGeometry, PlacesOfTheMapLeadBackToTheirPoints) {
  for (double lon : {-168.0, -100.0, 0.0, 2.35, 150.0, 179.5})
    EXPECT_NEAR(x_to_longitude(longitude_to_x(lon, 800), 800), lon, 1e-9) << lon;
  for (double lat : {-59.0, -33.9, 0.0, 48.85, 85.0})
    EXPECT_NEAR(y_to_latitude(latitude_to_y(lat, 409), 409), lat, 1e-9) << lat;
  // The right edge wraps round to the left one's meridian.
  EXPECT_NEAR(x_to_longitude(800, 800), -168, 1e-9);
}

}  // namespace
