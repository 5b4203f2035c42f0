#pragma once
// The map's projection: 800 × 409 pixels, Miller cylindrical from about 85.5° N down to 59° S, its left edge
// at 168° W. The widget and the program that draws its images share it.
#include <string>

namespace DateTime {

inline constexpr int MAP_WIDTH = 800;
inline constexpr int MAP_HEIGHT = 409;

struct MapGeometry {
  int left, top, width, height;
  bool scaled;
};

// Where the map is drawn in a widget of `width` × `height`.
MapGeometry map_geometry(int width, int height);
// A point's place on a map `w` wide and `h` high, from its top-left corner.
double longitude_to_x(double longitude, double w);
double latitude_to_y(double latitude, double h);
// The inverse: the point under a place of the map, longitudes in [-180, 180).
double x_to_longitude(double x, double w);
double y_to_latitude(double y, double h);
// "%g" of the offset with "." whatever the locale: 5.5 → "5.5", -3 → "-3".
std::string offset_name(float hours);

}  // namespace DateTime
