#pragma once
// The integer rectangle of the photo program (crop boxes, repaint regions, canvas rectangles). Right and
// bottom are inclusive. The normalising constructor keeps left, top >= 0 and a box of at least 2 x 2.
#include <string>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/gdk-types.h"

enum class BoxLocation {
  OUTSIDE = 0,
  INSIDE = 1,
  TOP_SIDE = 2,
  LEFT_SIDE = 3,
  RIGHT_SIDE = 4,
  BOTTOM_SIDE = 5,
  TOP_LEFT = 6,
  BOTTOM_LEFT = 7,
  TOP_RIGHT = 8,
  BOTTOM_RIGHT = 9,
};

enum class BoxComplements { NONE = 0, VERTICAL = 1, HORIZONTAL = 2, BOTH = 3 };

BoxComplements box_complements_derive(bool has_horizontal, bool has_vertical);

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  // All fields zero, not normalised: what a failed operation returns.
  Box() = default;
  // Normalises: left and top clamped at 0, then right and bottom pushed past them when not beyond.
  Box(int left, int top, int right, int bottom);

  static Box from_rectangle(const GdkRectangle& rectangle);
  static Box from_allocation(const GdkRectangle& allocation);
  static Box from_points(GdkPoint corner1, GdkPoint corner2);
  // An even side yields a box one pixel larger than asked.
  static Box from_center(GdkPoint center, int width, int height);

  int get_width() const;
  int get_height() const;
  bool is_valid() const;
  bool equals(const Box& other) const;
  bool operator==(const Box& other) const { return equals(other); }
  Dimensions get_dimensions() const;
  void get_points(GdkPoint* top_left, GdkPoint* bottom_right) const;
  GdkRectangle get_rectangle() const;
  GdkPoint get_center() const;
  bool contains(GdkPoint point) const;
  bool intersects(const Box& other) const;
  std::string to_string() const;
  BoxLocation approx_location(int x, int y) const;

  Box get_offset(int dx, int dy) const;
  Box get_reduced(int amount) const;
  Box get_expanded(int amount) const;
  Box get_scaled_similar(const Dimensions& original, const Dimensions& scaled) const;
  Box get_scaled(const Dimensions& scaled) const;
  // `space` is the size of the rotated result.
  Box rotate_clockwise(const Dimensions& space) const;
  Box rotate_counterclockwise(const Dimensions& space) const;
  Box flip_left_to_right(const Dimensions& space) const;
  Box flip_top_to_bottom(const Dimensions& space) const;
  Box rubber_band(GdkPoint point) const;

  // Keep the centre; written without normalising.
  void adjust_width(int width);
  void adjust_height(int height);

  // This box is the old one; the strips say what to repaint. Every output may be null.
  BoxComplements resized_complements(const Box& resized, Box* horizontal, bool* horizontal_enlarged, Box* vertical,
                                     bool* vertical_enlarged) const;
  BoxComplements shifted_complements(const Box& shifted, Box* horizontal_this, Box* vertical_this,
                                     Box* horizontal_shifted, Box* vertical_shifted) const;
};
