#pragma once
// EXIF orientations (the tag's numbers 1 to 8) and the four user rotations, with the mapping of pixbufs,
// sizes, points and boxes between the stored image and its upright form.
#include <string>
#include <vector>

#include "photos/imaging/box.h"
#include "photos/imaging/dimensions.h"
#include "photos/imaging/gdk-types.h"
#include "photos/imaging/pixbuf-ptr.h"

enum class Orientation {
  TOP_LEFT = 1,
  TOP_RIGHT = 2,
  BOTTOM_RIGHT = 3,
  BOTTOM_LEFT = 4,
  LEFT_TOP = 5,
  RIGHT_TOP = 6,
  RIGHT_BOTTOM = 7,
  LEFT_BOTTOM = 8,
  MIN = TOP_LEFT,
  MAX = LEFT_BOTTOM,
};

// Mirror and upside-down are reflections, not rotations by 180 degrees.
enum class Rotation { CLOCKWISE = 0, COUNTERCLOCKWISE = 1, MIRROR = 2, UPSIDE_DOWN = 3 };

// Each returns the orientation after the action is applied to a photo of the given orientation.
Orientation orientation_rotate_clockwise(Orientation orientation);
Orientation orientation_rotate_counterclockwise(Orientation orientation);
Orientation orientation_flip_top_to_bottom(Orientation orientation);
Orientation orientation_flip_left_to_right(Orientation orientation);
Orientation orientation_perform(Orientation orientation, Rotation rotation);
// The rotations that, performed in order on top-left, give the orientation.
std::vector<Rotation> orientation_to_rotations(Orientation orientation);
std::string orientation_to_string(Orientation orientation);

Dimensions orientation_rotate_dimensions(Orientation orientation, const Dimensions& dim);
Dimensions orientation_derotate_dimensions(Orientation orientation, const Dimensions& dim);
// A new pixbuf displayed upright.
PixbufPtr orientation_rotate_pixbuf(Orientation orientation, GdkPixbuf* pixbuf);
// `space` is always the stored image's size; rotate maps stored to displayed, derotate back.
GdkPoint orientation_rotate_point(Orientation orientation, const Dimensions& space, GdkPoint point);
GdkPoint orientation_derotate_point(Orientation orientation, const Dimensions& space, GdkPoint point);
Box orientation_rotate_box(Orientation orientation, const Dimensions& space, const Box& box);
Box orientation_derotate_box(Orientation orientation, const Dimensions& space, const Box& box);

PixbufPtr rotation_perform(Rotation rotation, GdkPixbuf* pixbuf);
Rotation rotation_opposite(Rotation rotation);
