// Draws the plug's map images from the zone table: "images/bg.png", an 800 × 409 map in the plug's
// projection with a graticule and every zone's location, and one "images/timezone_<offset>.png" per
// standard UTC offset, marking that offset's band and the zones that keep it.
//   datetime-map-images ZONE_TAB OUTPUT_DIR
#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "map-projection.h"
#include "parser.h"

namespace {

using DateTime::MAP_HEIGHT;
using DateTime::MAP_WIDTH;

// The zone's offset outside daylight-saving time, in hours, this year.
double standard_offset(const std::string& zone) {
  GTimeZone* tz = g_time_zone_new_identifier(zone.c_str());
  if (!tz) return NAN;
  GDateTime* now = g_date_time_new_now_utc();
  int year = g_date_time_get_year(now);
  g_date_time_unref(now);
  double offset = NAN;
  for (int month : {1, 7}) {
    GDateTime* t = g_date_time_new(tz, year, month, 1, 0, 0, 0);
    if (!t) continue;
    if (!g_date_time_is_daylight_savings(t)) offset = g_date_time_get_utc_offset(t) / 3600e6;
    g_date_time_unref(t);
  }
  g_time_zone_unref(tz);
  return offset;
}

bool write(cairo_surface_t* surface, const std::string& path) {
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ZONE_TAB OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  auto parser = DateTime::Parser::from_file(argv[1]);
  std::string images = std::string(argv[2]) + "/images";
  g_mkdir_with_parents(images.c_str(), 0755);

  struct Point {
    double x, y, offset;
  };
  std::vector<Point> points;
  std::set<double> offsets;
  for (int h = -12; h <= 14; ++h) offsets.insert(h);
  for (const auto& line : parser->lines()) {
    auto c = DateTime::parse_coordinates(line.coordinates);
    if (!c) continue;
    double offset = standard_offset(line.zone);
    points.push_back({DateTime::longitude_to_x(c->longitude, MAP_WIDTH),
                      DateTime::latitude_to_y(c->latitude, MAP_HEIGHT), offset});
    if (!std::isnan(offset)) offsets.insert(offset);
  }

  cairo_surface_t* bg = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, MAP_WIDTH, MAP_HEIGHT);
  cairo_t* cr = cairo_create(bg);
  cairo_set_source_rgb(cr, 0.80, 0.87, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 0.4, 0.5, 0.6, 0.5);
  cairo_set_line_width(cr, 1);
  for (int lon = -180; lon <= 180; lon += 30) {
    double x = DateTime::longitude_to_x(lon, MAP_WIDTH);
    cairo_move_to(cr, x + 0.5, 0);
    cairo_line_to(cr, x + 0.5, MAP_HEIGHT);
  }
  for (int lat = -60; lat <= 90; lat += 30) {
    double y = DateTime::latitude_to_y(lat, MAP_HEIGHT);
    cairo_move_to(cr, 0, y + 0.5);
    cairo_line_to(cr, MAP_WIDTH, y + 0.5);
  }
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.35, 0.45, 0.35);
  for (const auto& p : points) {
    cairo_arc(cr, p.x, p.y, 2, 0, 2 * G_PI);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  bool ok = write(bg, images + "/bg.png");
  cairo_surface_destroy(bg);

  for (double offset : offsets) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, MAP_WIDTH, MAP_HEIGHT);
    cr = cairo_create(s);
    // The offset's nominal band: 15° of longitude per hour, centred on its meridian.
    double x0 = DateTime::longitude_to_x(offset * 15 - 7.5, MAP_WIDTH);
    double x1 = DateTime::longitude_to_x(offset * 15 + 7.5, MAP_WIDTH);
    cairo_set_source_rgba(cr, 1.0, 0.85, 0.3, 0.35);
    cairo_rectangle(cr, x0, 0, x1 - x0, MAP_HEIGHT);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.85, 0.35, 0.1, 0.9);
    for (const auto& p : points) {
      if (p.offset != offset) continue;
      cairo_arc(cr, p.x, p.y, 4, 0, 2 * G_PI);
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    ok = write(s, images + "/timezone_" + DateTime::offset_name(float(offset)) + ".png") && ok;
    cairo_surface_destroy(s);
  }
  return ok ? 0 : 1;
}
