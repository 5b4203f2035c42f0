/*
 * Maps between a stored image and its upright display, and applies further turns and flips either
 * to an orientation value or to pixels. Changing an orientation is a table lookup that touches no
 * pixels; the pixbuf functions do the matching work through gdk-pixbuf. The tables and the
 * switches for pixbufs, points and rotation lists each spell out the same eight mappings by hand,
 * so a change to one case has to be matched in the others.
 */
#include "photos/imaging/orientation.h"

#include <algorithm>
#include <array>

#include "common/log.h"

namespace {
using O = Orientation;

// Guards the table indexes: an enum can hold a cast number such as 0 or 9, which would read
// outside the eight entries.
bool in_range(Orientation o) { return static_cast<int>(o) >= 1 && static_cast<int>(o) <= 8; }

// Rows indexed by orientation - 1.
constexpr std::array<O, 8> kClockwise{O::RIGHT_TOP,   O::RIGHT_BOTTOM, O::LEFT_BOTTOM, O::LEFT_TOP,
                                      O::TOP_RIGHT,   O::BOTTOM_RIGHT, O::BOTTOM_LEFT, O::TOP_LEFT};
// The inverse of the clockwise table: TOP_LEFT goes to LEFT_BOTTOM here, and LEFT_BOTTOM goes back
// to TOP_LEFT there.
constexpr std::array<O, 8> kCounterclockwise{O::LEFT_BOTTOM, O::LEFT_TOP,     O::RIGHT_TOP, O::RIGHT_BOTTOM,
                                             O::BOTTOM_LEFT, O::TOP_LEFT,     O::TOP_RIGHT, O::BOTTOM_RIGHT};
// Its own inverse, like the left-to-right table: TOP_LEFT becomes BOTTOM_LEFT and BOTTOM_LEFT
// becomes TOP_LEFT.
constexpr std::array<O, 8> kTopToBottom{O::BOTTOM_LEFT, O::BOTTOM_RIGHT, O::TOP_RIGHT, O::TOP_LEFT,
                                        O::LEFT_BOTTOM, O::RIGHT_BOTTOM, O::RIGHT_TOP, O::LEFT_TOP};
constexpr std::array<O, 8> kLeftToRight{O::TOP_RIGHT, O::TOP_LEFT,     O::BOTTOM_LEFT, O::BOTTOM_RIGHT,
                                        O::RIGHT_TOP, O::LEFT_TOP,     O::LEFT_BOTTOM, O::RIGHT_BOTTOM};

Orientation look_up(const std::array<O, 8>& table, Orientation o, const char* what) {
  if (!in_range(o)) HLOG_FATAL("%s: %d", what, static_cast<int>(o));
  return table[static_cast<int>(o) - 1];
}

// Takes over the new reference that gdk-pixbuf's rotate and flip return. When they return null the
// result is an empty PixbufPtr, which callers have to test for.
PixbufPtr checked(GdkPixbuf* result) {
  if (!result) HLOG_CRITICAL("out of memory while rotating an image");
  return PixbufPtr::adopt(result);
}
}  // namespace

Orientation orientation_rotate_clockwise(Orientation o) { return look_up(kClockwise, o, "rotate_clockwise"); }

Orientation orientation_rotate_counterclockwise(Orientation o) {
  return look_up(kCounterclockwise, o, "rotate_counterclockwise");
}

Orientation orientation_flip_top_to_bottom(Orientation o) {
  return look_up(kTopToBottom, o, "flip_top_to_bottom");
}

Orientation orientation_flip_left_to_right(Orientation o) {
  return look_up(kLeftToRight, o, "flip_left_to_right");
}

// Changes only the orientation value; rotation_perform makes the matching change to pixels. From
// TOP_LEFT, four CLOCKWISE steps pass RIGHT_TOP, BOTTOM_RIGHT and LEFT_BOTTOM and end at TOP_LEFT
// again.
Orientation orientation_perform(Orientation o, Rotation rotation) {
  switch (rotation) {
    case Rotation::CLOCKWISE: return orientation_rotate_clockwise(o);
    case Rotation::COUNTERCLOCKWISE: return orientation_rotate_counterclockwise(o);
    case Rotation::MIRROR: return orientation_flip_left_to_right(o);
    case Rotation::UPSIDE_DOWN: return orientation_flip_top_to_bottom(o);
  }
  HLOG_FATAL("perform: %d", static_cast<int>(rotation));
}

// Order matters where a quarter turn is paired with a flip: for LEFT_TOP, COUNTERCLOCKWISE leads
// to LEFT_BOTTOM and UPSIDE_DOWN from there to LEFT_TOP, whereas the reverse order would end at
// RIGHT_BOTTOM.
std::vector<Rotation> orientation_to_rotations(Orientation o) {
  using R = Rotation;
  switch (o) {
    case O::TOP_LEFT: return {};
    case O::TOP_RIGHT: return {R::MIRROR};
    case O::BOTTOM_RIGHT: return {R::MIRROR, R::UPSIDE_DOWN};
    case O::BOTTOM_LEFT: return {R::UPSIDE_DOWN};
    case O::LEFT_TOP: return {R::COUNTERCLOCKWISE, R::UPSIDE_DOWN};
    case O::RIGHT_TOP: return {R::CLOCKWISE};
    case O::RIGHT_BOTTOM: return {R::CLOCKWISE, R::UPSIDE_DOWN};
    case O::LEFT_BOTTOM: return {R::COUNTERCLOCKWISE};
  }
  HLOG_FATAL("to_rotations: %d", static_cast<int>(o));
}

// Accepts a number outside 1 to 8 and puts it in the text, where look_up treats it as fatal.
std::string orientation_to_string(Orientation o) {
  static constexpr const char* kNames[] = {"top-left",  "top-right",  "bottom-right", "bottom-left",
                                           "left-top",  "right-top",  "right-bottom", "left-bottom"};
  if (!in_range(o)) return Halcyra::format("unknown orientation %d", static_cast<int>(o));
  return kNames[static_cast<int>(o) - 1];
}

Dimensions orientation_rotate_dimensions(Orientation o, const Dimensions& dim) {
  if (!in_range(o)) HLOG_FATAL("rotate_dimensions: %d", static_cast<int>(o));
  // Orientations 1 to 4 keep the axes and 5 to 8 exchange them: 4000 x 3000 with RIGHT_TOP becomes
  // 3000 x 4000.
  if (static_cast<int>(o) <= 4) return dim;
  return Dimensions(dim.height, dim.width);
}

// Exchanging width and height is its own inverse, so one function serves both directions.
Dimensions orientation_derotate_dimensions(Orientation o, const Dimensions& dim) {
  return orientation_rotate_dimensions(o, dim);
}

PixbufPtr orientation_rotate_pixbuf(Orientation o, GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("orientation_rotate_pixbuf: assertion 'pixbuf != NULL' failed");
    return {};
  }
  // gdk-pixbuf turns counter-clockwise: 90 is counter-clockwise, 270 clockwise.
  auto rotate_then_flip = [pixbuf](GdkPixbufRotation angle) {
    // The flip works on the already turned image, so top and bottom mean those of the turned
    // image, not the stored one.
    PixbufPtr rotated = checked(gdk_pixbuf_rotate_simple(pixbuf, angle));
    if (!rotated) return rotated;
    return checked(gdk_pixbuf_flip(rotated.get(), FALSE));
  };
  switch (o) {
    // No pixels are copied here: the result is another reference to the caller's pixbuf, so
    // writing through it changes that image too.
    case O::TOP_LEFT: return PixbufPtr::share(pixbuf);
    // The flip's second argument picks the axis: TRUE exchanges left and right, FALSE top and
    // bottom.
    case O::TOP_RIGHT: return checked(gdk_pixbuf_flip(pixbuf, TRUE));
    case O::BOTTOM_RIGHT: return checked(gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_UPSIDEDOWN));
    case O::BOTTOM_LEFT: return checked(gdk_pixbuf_flip(pixbuf, FALSE));
    case O::LEFT_TOP: return rotate_then_flip(GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE);
    case O::RIGHT_TOP: return checked(gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_CLOCKWISE));
    case O::RIGHT_BOTTOM: return rotate_then_flip(GDK_PIXBUF_ROTATE_CLOCKWISE);
    case O::LEFT_BOTTOM: return checked(gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE));
  }
  HLOG_FATAL("rotate_pixbuf: %d", static_cast<int>(o));
}

// Needs a point inside the stored image. xr and yr are the coordinates counted from the far edges,
// and orientations 5 to 8 exchange the axes. In a 4 x 3 image with RIGHT_TOP the point (0, 0) has
// yr = 2 and moves to (2, 0), the top right corner of the 3 x 4 display.
GdkPoint orientation_rotate_point(Orientation o, const Dimensions& space, GdkPoint p) {
  g_assert(space.has_area());
  g_assert(p.x >= 0 && p.x < space.width);
  g_assert(p.y >= 0 && p.y < space.height);
  int xr = space.width - 1 - p.x;
  int yr = space.height - 1 - p.y;
  switch (o) {
    case O::TOP_LEFT: return p;
    case O::TOP_RIGHT: return GdkPoint{xr, p.y};
    case O::BOTTOM_RIGHT: return GdkPoint{xr, yr};
    case O::BOTTOM_LEFT: return GdkPoint{p.x, yr};
    case O::LEFT_TOP: return GdkPoint{p.y, p.x};
    case O::RIGHT_TOP: return GdkPoint{yr, p.x};
    case O::RIGHT_BOTTOM: return GdkPoint{yr, xr};
    case O::LEFT_BOTTOM: return GdkPoint{p.y, xr};
  }
  HLOG_FATAL("rotate_point: %d", static_cast<int>(o));
}

// Solves each case of orientation_rotate_point for the stored coordinates. Since space is the
// stored size, a displayed x is subtracted from the height when the axes are exchanged: with
// RIGHT_TOP in a 4 x 3 image, (2, 0) gives (0, 3 - 1 - 2), which is (0, 0) again. The point's
// range is not checked, so a point outside the display comes out outside the image.
GdkPoint orientation_derotate_point(Orientation o, const Dimensions& space, GdkPoint p) {
  g_assert(space.has_area());
  int w = space.width;
  int h = space.height;
  switch (o) {
    case O::TOP_LEFT: return p;
    case O::TOP_RIGHT: return GdkPoint{w - 1 - p.x, p.y};
    case O::BOTTOM_RIGHT: return GdkPoint{w - 1 - p.x, h - 1 - p.y};
    case O::BOTTOM_LEFT: return GdkPoint{p.x, h - 1 - p.y};
    case O::LEFT_TOP: return GdkPoint{p.y, p.x};
    case O::RIGHT_TOP: return GdkPoint{p.y, h - 1 - p.x};
    case O::RIGHT_BOTTOM: return GdkPoint{w - 1 - p.y, h - 1 - p.x};
    case O::LEFT_BOTTOM: return GdkPoint{w - 1 - p.y, p.x};
  }
  HLOG_FATAL("rotate_point: %d", static_cast<int>(o));
}

Box orientation_rotate_box(Orientation o, const Dimensions& space, const Box& box) {
  GdkPoint top_left, bottom_right;
  box.get_points(&top_left, &bottom_right);
  // Clamped first so that a box reaching past the image never breaks the point's range check.
  auto clamp = [&space](GdkPoint p) {
    // std::clamp requires a lower bound no greater than the upper one, so space must be at least 1
    // x 1.
    return GdkPoint{std::clamp(p.x, 0, space.width - 1), std::clamp(p.y, 0, space.height - 1)};
  };
  // The mapped corners may no longer be top left and bottom right: after a mirror, the former left
  // corner has the larger x.
  return Box::from_points(orientation_rotate_point(o, space, clamp(top_left)),
                          orientation_rotate_point(o, space, clamp(bottom_right)));
}

// The corners are not clamped here, so one past the display's edge is mapped past the stored
// image's edge.
Box orientation_derotate_box(Orientation o, const Dimensions& space, const Box& box) {
  GdkPoint top_left, bottom_right;
  box.get_points(&top_left, &bottom_right);
  return Box::from_points(orientation_derotate_point(o, space, top_left),
                          orientation_derotate_point(o, space, bottom_right));
}

PixbufPtr rotation_perform(Rotation rotation, GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    HLOG_CRITICAL("rotation_perform: assertion 'pixbuf != NULL' failed");
    return {};
  }
  switch (rotation) {
    case Rotation::CLOCKWISE: return checked(gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_CLOCKWISE));
    case Rotation::COUNTERCLOCKWISE:
      return checked(gdk_pixbuf_rotate_simple(pixbuf, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE));
    case Rotation::MIRROR: return checked(gdk_pixbuf_flip(pixbuf, TRUE));
    case Rotation::UPSIDE_DOWN: return checked(gdk_pixbuf_flip(pixbuf, FALSE));
  }
  HLOG_FATAL("Unknown rotation: %d", static_cast<int>(rotation));
}

// Gives the action that undoes the given one; each of the two flips undoes itself.
Rotation rotation_opposite(Rotation rotation) {
  switch (rotation) {
    case Rotation::CLOCKWISE: return Rotation::COUNTERCLOCKWISE;
    case Rotation::COUNTERCLOCKWISE: return Rotation::CLOCKWISE;
    case Rotation::MIRROR: return Rotation::MIRROR;
    case Rotation::UPSIDE_DOWN: return Rotation::UPSIDE_DOWN;
  }
  HLOG_FATAL("Unknown rotation: %d", static_cast<int>(rotation));
}
