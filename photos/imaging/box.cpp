/*
 * Computes with rectangles whose last column and row belong to them, which is where the + 1 and -
 * 1 terms come from. Most operations work out four raw edges and hand them to the four-argument
 * constructor, so its normalising also applies to moved, shrunk and rotated boxes and can change
 * their size. The adjust functions write the fields directly and skip it. The two complement
 * functions compare an old box with a new one and return which of their strips count.
 */
#include "photos/imaging/box.h"

#include <algorithm>

#include "common/log.h"

using ImagingDetail::round_to_int;

namespace {
// Compared strictly, so a point up to 11 pixels to either side of an edge still grabs it.
constexpr int kHandleBand = 12;

template <typename T>
void put(T* out, const T& value) {
  if (out) *out = value;
}
}  // namespace

BoxComplements box_complements_derive(bool has_horizontal, bool has_vertical) {
  if (has_horizontal && has_vertical) return BoxComplements::BOTH;
  if (has_horizontal) return BoxComplements::HORIZONTAL;
  if (has_vertical) return BoxComplements::VERTICAL;
  return BoxComplements::NONE;
}

// The far edges are checked against the clamped near ones, so the order matters. Edges -5 and -2
// become 0 and 1, and four zeros become 0,0 1,1.
Box::Box(int left, int top, int right, int bottom) {
  this->left = std::max(left, 0);
  this->top = std::max(top, 0);
  this->right = this->left >= right ? this->left + 1 : right;
  this->bottom = this->top >= bottom ? this->top + 1 : bottom;
}

Box Box::from_rectangle(const GdkRectangle& r) {
  // x = 10 with width 5 covers 10 to 14. A width of 1 is widened to 2 by the constructor.
  return Box(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
}

Box Box::from_allocation(const GdkRectangle& allocation) { return from_rectangle(allocation); }

Box Box::from_points(GdkPoint a, GdkPoint b) {
  return Box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Odd sides come out exact: width 5 about 10 gives 8 to 12.
Box Box::from_center(GdkPoint center, int width, int height) {
  int half_width = width / 2;
  int half_height = height / 2;
  return Box(center.x - half_width, center.y - half_height, center.x + half_width, center.y + half_height);
}

int Box::get_width() const {
  g_assert(right >= left);
  return right - left + 1;
}

int Box::get_height() const {
  g_assert(bottom >= top);
  return bottom - top + 1;
}

// Accepts a side of one pixel, so a default-made box of zeros counts as valid although the other
// constructor would never produce it.
bool Box::is_valid() const { return left >= 0 && top >= 0 && right >= left && bottom >= top; }

bool Box::equals(const Box& o) const {
  return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
}

Dimensions Box::get_dimensions() const { return Dimensions(get_width(), get_height()); }

void Box::get_points(GdkPoint* top_left, GdkPoint* bottom_right) const {
  put(top_left, GdkPoint{left, top});
  put(bottom_right, GdkPoint{right, bottom});
}

GdkRectangle Box::get_rectangle() const { return GdkRectangle{left, top, get_width(), get_height()}; }

// Halves are cut off: edges 0 and 9 have their centre at 4.
GdkPoint Box::get_center() const { return GdkPoint{(left + right) / 2, (top + bottom) / 2}; }

bool Box::contains(GdkPoint p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }

// Sharing a single row or column of pixels is enough.
bool Box::intersects(const Box& o) const {
  return std::min(right, o.right) >= std::max(left, o.left) &&
         std::min(bottom, o.bottom) >= std::max(top, o.top);
}

std::string Box::to_string() const {
  return Halcyra::format("%d,%d %d,%d (%s)", left, top, right, bottom, get_dimensions().to_string().c_str());
}

// Corners are tested before sides, and left before right and top before bottom, which settles the
// answer when a box is so small that the bands overlap.
BoxLocation Box::approx_location(int x, int y) const {
  auto near = [](int value, int edge) { return edge - kHandleBand < value && value < edge + kHandleBand; };
  bool in_horizontal_range = left - kHandleBand < x && x < right + kHandleBand;
  bool in_vertical_range = top - kHandleBand < y && y < bottom + kHandleBand;
  if (near(x, left) && in_vertical_range) {
    // With top 100 and bottom 200, y from 89 to 111 is the top corner, 112 to 188 the side and 189
    // to 211 the bottom corner.
    if (y < top + kHandleBand) return BoxLocation::TOP_LEFT;
    if (y <= bottom - kHandleBand) return BoxLocation::LEFT_SIDE;
    return BoxLocation::BOTTOM_LEFT;
  }
  if (near(x, right) && in_vertical_range) {
    if (y < top + kHandleBand) return BoxLocation::TOP_RIGHT;
    if (y <= bottom - kHandleBand) return BoxLocation::RIGHT_SIDE;
    return BoxLocation::BOTTOM_RIGHT;
  }
  if (near(y, top) && in_horizontal_range) return BoxLocation::TOP_SIDE;
  if (near(y, bottom) && in_horizontal_range) return BoxLocation::BOTTOM_SIDE;
  // Points close to an edge have already returned, so this is the interior away from the handles.
  if (left < x && x < right && top < y && y < bottom) return BoxLocation::INSIDE;
  return BoxLocation::OUTSIDE;
}

// Moving past the origin shrinks the box instead of keeping its size: 5 to 20 moved by -10 becomes
// 0 to 10.
Box Box::get_offset(int dx, int dy) const { return Box(left + dx, top + dy, right + dx, bottom + dy); }

// Reducing by too much does not fail: 10 to 20 reduced by 8 gives 18 and 12, which the constructor
// turns into 18 to 19.
Box Box::get_reduced(int amount) const {
  return Box(left + amount, top + amount, right - amount, bottom - amount);
}

Box Box::get_expanded(int amount) const {
  return Box(left - amount, top - amount, right + amount, bottom + amount);
}

Box Box::get_scaled_similar(const Dimensions& original, const Dimensions& scaled) const {
  double x_scale = 0, y_scale = 0;
  original.get_scale_ratios(scaled, &x_scale, &y_scale);
  int l = round_to_int(left * x_scale);
  int t = round_to_int(top * y_scale);
  // Rounding could push the far edge out of the scaled picture. From width 100 to 50, right = 99
  // gives 49.5, rounds to 50 and is held at 49.
  int r = std::min(round_to_int(right * x_scale), scaled.width - 1);
  int b = std::min(round_to_int(bottom * y_scale), scaled.height - 1);
  return Box(l, t, r, b);
}

// The ratio comes from this box's own size, and the corner is moved by it as well. A box from 10
// to 29 scaled to width 40 becomes 20 to 59.
Box Box::get_scaled(const Dimensions& scaled) const {
  double x_scale = 0, y_scale = 0;
  get_dimensions().get_scale_ratios(scaled, &x_scale, &y_scale);
  int l = round_to_int(left * x_scale);
  int t = round_to_int(top * y_scale);
  // A side of one pixel comes out as two, the least a box holds; that is no reason to abort.
  return Box(l, t, l + scaled.width - 1, t + scaled.height - 1);
}

// The old bottom edge becomes the left one. Turning a 100 x 60 picture gives a space of 60 x 100,
// and the box 10,5 30,20 becomes 39,10 54,30.
Box Box::rotate_clockwise(const Dimensions& space) const {
  return Box(space.width - bottom - 1, left, space.width - top - 1, right);
}

Box Box::rotate_counterclockwise(const Dimensions& space) const {
  return Box(top, space.height - right - 1, bottom, space.height - left - 1);
}

// The two edges trade places so that left stays the smaller: in width 100, 10 to 30 becomes 69 to
// 89.
Box Box::flip_left_to_right(const Dimensions& space) const {
  return Box(space.width - right - 1, top, space.width - left - 1, bottom);
}

Box Box::flip_top_to_bottom(const Dimensions& space) const {
  return Box(left, space.height - bottom - 1, right, space.height - top - 1);
}

// Only ever grows the box, just enough to take in the point.
Box Box::rubber_band(GdkPoint p) const {
  g_assert(p.x >= 0);
  g_assert(p.y >= 0);
  return Box(std::min(p.x, left), std::min(p.y, top), std::max(right, p.x), std::max(bottom, p.y));
}

// An even width comes out one larger: centre 50 and width 20 give 40 to 60, which is 21 pixels.
// Left can become negative here.
void Box::adjust_width(int width) {
  int center = (left + right) / 2;
  right = center + width / 2;
  left = center - width / 2;
}

void Box::adjust_height(int height) {
  int center = (top + bottom) / 2;
  bottom = center + height / 2;
  top = center - height / 2;
}

BoxComplements Box::resized_complements(const Box& resized, Box* horizontal, bool* horizontal_enlarged,
                                        Box* vertical, bool* vertical_enlarged) const {
  // The constructor makes this 0,0 1,1, not an empty area, so callers must use the returned value
  // to tell which strips are real.
  const Box empty(0, 0, 0, 0);
  Box h = empty, v = empty;
  bool h_enlarged = false, v_enlarged = false, has_h = true, has_v = true;

  // One horizontal edge is considered, top before bottom. A strip gained spans the new box's
  // width, and a strip lost spans the old one's. Moving top from 10 to 4 gives rows 4 to 10,
  // marked as enlarged.
  if (resized.top < top) {
    h = Box(resized.left, resized.top, resized.right, top);
    h_enlarged = true;
  } else if (resized.top > top) {
    h = Box(left, top, right, resized.top);
  } else if (resized.bottom < bottom) {
    h = Box(left, resized.bottom, right, bottom);
  } else if (resized.bottom > bottom) {
    h = Box(resized.left, bottom, resized.right, resized.bottom);
    h_enlarged = true;
  } else {
    has_h = false;
  }

  if (resized.left < left) {
    v = Box(resized.left, resized.top, left, resized.bottom);
    v_enlarged = true;
  } else if (resized.left > left) {
    v = Box(left, top, resized.left, bottom);
  } else if (resized.right < right) {
    v = Box(resized.right, top, right, bottom);
  } else if (resized.right > right) {
    v = Box(right, resized.top, resized.right, resized.bottom);
    v_enlarged = true;
  } else {
    has_v = false;
  }

  put(horizontal, h);
  put(horizontal_enlarged, h_enlarged);
  put(vertical, v);
  put(vertical_enlarged, v_enlarged);
  return box_complements_derive(has_h, has_v);
}

BoxComplements Box::shifted_complements(const Box& shifted, Box* horizontal_this, Box* vertical_this,
                                        Box* horizontal_shifted, Box* vertical_shifted) const {
  g_assert(get_width() == shifted.get_width());
  g_assert(get_height() == shifted.get_height());
  const Box empty(0, 0, 0, 0);
  Box h_this = empty, h_shifted = empty, v_this = empty, v_shifted = empty;
  bool has_h = true, has_v = true;

  // The strip of this box is what the move uncovers, and the shifted one is what it newly covers.
  // Moving rows 10 to 50 down by 5 takes the second branch and gives 10 to 15 and 50 to 55.
  if (shifted.top < top && shifted.bottom > top) {
    h_this = Box(left, shifted.bottom, right, bottom);
    h_shifted = Box(shifted.left, shifted.top, shifted.right, top);
  } else if (shifted.top > top && shifted.top < bottom) {
    h_this = Box(left, top, right, shifted.top);
    h_shifted = Box(shifted.left, bottom, shifted.right, shifted.bottom);
  } else {
    // Reached when the box did not move along this axis, and also when it moved so far that the
    // two no longer overlap on it.
    has_h = false;
  }

  if (shifted.left > left && shifted.left < right) {
    v_this = Box(left, top, shifted.left, bottom);
    v_shifted = Box(right, shifted.top, shifted.right, shifted.bottom);
  } else if (shifted.left < left && left < shifted.right) {
    v_this = Box(shifted.right, top, right, bottom);
    v_shifted = Box(shifted.left, shifted.top, left, shifted.bottom);
  } else {
    has_v = false;
  }

  put(horizontal_this, h_this);
  put(vertical_this, v_this);
  put(horizontal_shifted, h_shifted);
  put(vertical_shifted, v_shifted);
  return box_complements_derive(has_h, has_v);
}
