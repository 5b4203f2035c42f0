#include "map-projection.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace DateTime {

namespace {
// The Miller ordinate of the map's top edge and the span down to its bottom edge (59° S).
constexpr double TOP_ORDINATE = 2.0730712890419998;
constexpr double ORDINATE_SPAN = 3.2440206748395277;
}  // namespace

MapGeometry map_geometry(int width, int height) {
  if (width >= MAP_WIDTH && height >= MAP_HEIGHT)
    return {(width - MAP_WIDTH) / 2, (height - MAP_HEIGHT) / 2, MAP_WIDTH, MAP_HEIGHT, false};
  double scale = std::min(double(width) / MAP_WIDTH, double(height) / MAP_HEIGHT);
  int w = int(MAP_WIDTH * scale), h = int(MAP_HEIGHT * scale);
  return {(width - w) / 2, (height - h) / 2, w, h, true};
}

double longitude_to_x(double longitude, double w) { return (longitude + 180) * w / 360 + w * (-6) / 180; }

double latitude_to_y(double latitude, double h) {
  double ordinate = 1.25 * std::log(std::tan(G_PI * (latitude / 180) * 0.4 + G_PI / 4));
  return std::fabs(ordinate - TOP_ORDINATE) / ORDINATE_SPAN * h;
}

double x_to_longitude(double x, double w) {
  double longitude = x * 360 / w + 12 - 180;
  return longitude >= 180 ? longitude - 360 : longitude;
}

double y_to_latitude(double y, double h) {
  // Below the top edge the ordinate only falls, so the absolute value of the forward form opens.
  double ordinate = TOP_ORDINATE - y / h * ORDINATE_SPAN;
  return (std::atan(std::exp(ordinate / 1.25)) - G_PI / 4) / 0.4 * 180 / G_PI;
}

std::string offset_name(float hours) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_formatd(buffer, sizeof buffer, "%g", hours);
}

}  // namespace DateTime
