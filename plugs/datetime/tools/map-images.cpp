// Draws the plug's map images from the zone table and a picture of the earth: "images/bg.png", an
// 800 × 409 map in the plug's projection with land, sea, coastlines, a graticule and every zone's
// location, and one "images/timezone_<offset>.png" per standard UTC offset, marking that offset's
// band and the zones that keep it. The earth picture is an equirectangular photograph of the whole
// globe (Debian's xplanet-images has one); its land and water are told apart by colour.
//   datetime-map-images ZONE_TAB EARTH_IMAGE OUTPUT_DIR
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Water is blue above all: deep sea dark blue, shallow sea and lakes turquoise. Forest, desert,
// rock and ice all have at least as much red as blue.
bool is_water(const guint8* p) { return p[2] > p[0] + 15 && p[2] + 10 >= p[1]; }

// The share of land under each pixel of the map, from 3 × 3 samples per pixel.
std::vector<float> land_cover(GdkPixbuf* earth) {
  const int ew = gdk_pixbuf_get_width(earth), eh = gdk_pixbuf_get_height(earth);
  const int stride = gdk_pixbuf_get_rowstride(earth), channels = gdk_pixbuf_get_n_channels(earth);
  const guint8* pixels = gdk_pixbuf_read_pixels(earth);
  std::vector<float> cover(size_t(MAP_WIDTH) * MAP_HEIGHT);
  for (int y = 0; y < MAP_HEIGHT; ++y) {
    for (int x = 0; x < MAP_WIDTH; ++x) {
      int land = 0;
      for (int sy = 0; sy < 3; ++sy) {
        for (int sx = 0; sx < 3; ++sx) {
          double lon = DateTime::x_to_longitude(x + (sx + 0.5) / 3, MAP_WIDTH);
          double lat = DateTime::y_to_latitude(y + (sy + 0.5) / 3, MAP_HEIGHT);
          int px = int((lon + 180) / 360 * ew) % ew;
          int py = std::clamp(int((90 - lat) / 180 * eh), 0, eh - 1);
          if (px < 0) px += ew;
          if (!is_water(pixels + size_t(py) * stride + size_t(px) * channels)) ++land;
        }
      }
      cover[size_t(y) * MAP_WIDTH + x] = land / 9.0f;
    }
  }
  return cover;
}

// Land and sea in flat colours, with the coast drawn darker where the cover changes.
void paint_land(cairo_surface_t* surface, const std::vector<float>& cover) {
  const double sea[3] = {0.64, 0.77, 0.88}, land[3] = {0.90, 0.88, 0.80}, coast[3] = {0.50, 0.50, 0.45};
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto at = [&](int x, int y) {
    return cover[size_t(std::clamp(y, 0, MAP_HEIGHT - 1)) * MAP_WIDTH + std::clamp(x, 0, MAP_WIDTH - 1)];
  };
  for (int y = 0; y < MAP_HEIGHT; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < MAP_WIDTH; ++x) {
      float c = at(x, y), lo = c, hi = c;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        lo = std::min(lo, at(x + dx, y + dy));
        hi = std::max(hi, at(x + dx, y + dy));
      }
      const double edge = std::min(1.0, (hi - lo) * 1.5);
      uint32_t pixel = 0xff000000u;
      for (int i = 0; i < 3; ++i) {
        double v = sea[i] + (land[i] - sea[i]) * c;
        v += (coast[i] - v) * edge;
        pixel |= uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)) << (16 - 8 * i);
      }
      row[x] = pixel;
    }
  }
  cairo_surface_mark_dirty(surface);
}

bool write(cairo_surface_t* surface, const std::string& path) {
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ZONE_TAB EARTH_IMAGE OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  auto parser = DateTime::Parser::from_file(argv[1]);
  GError* error = nullptr;
  GdkPixbuf* earth = gdk_pixbuf_new_from_file(argv[2], &error);
  if (!earth || gdk_pixbuf_get_bits_per_sample(earth) != 8 || gdk_pixbuf_get_n_channels(earth) < 3) {
    std::fprintf(stderr, "cannot read the earth picture %s: %s\n", argv[2], error ? error->message : "not 8-bit RGB");
    return 1;
  }
  std::string images = std::string(argv[3]) + "/images";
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
  paint_land(bg, land_cover(earth));
  g_object_unref(earth);
  cairo_t* cr = cairo_create(bg);
  cairo_set_source_rgba(cr, 0.4, 0.5, 0.6, 0.25);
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
