/*
 * Works out the scale and the viewport center for content of a given size, then derives which part
 * is visible in zoomed, screen and pixbuf coordinates. The factors have to be computed before the
 * center, since centering and clamping read the zoomed size. Rescaling and panning copy a state,
 * change the copy and settle its center anew. The screen and pixbuf rectangles both start from the
 * content rectangle, so a change there moves all three.
 */
#include "photos/imaging/zoom-state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/log.h"

ZoomState::ZoomState(const Dimensions& content_dimensions, const Dimensions& viewport_dimensions,
                     double interpolation_factor, std::optional<GdkPoint> viewport_center)
    : content_dimensions_(content_dimensions),
      viewport_dimensions_(viewport_dimensions),
      interpolation_factor_(interpolation_factor) {
  compute_factors();
  // A center of (0, 0) counts as not given, and at interpolation 0 the whole image is in view, so
  // both cases fall back to the middle of the content.
  if (viewport_center && (viewport_center->x != 0 || viewport_center->y != 0) && interpolation_factor != 0.0)
    viewport_center_ = clamp_center(*viewport_center);
  else
    center_on_content();
}

// Interpolates between the smallest and largest factor on a logarithmic scale, so equal steps
// multiply the zoom equally. For 4000 x 3000 content in a 1000 x 750 viewport the ratio is 0.25:
// interpolation 0 gives 0.25, 0.5 gives 0.25 * sqrt(8), about 0.71, and 1 gives 2.
void ZoomState::compute_factors() {
  max_factor_ = 2.0;
  double ratio = std::min(static_cast<double>(viewport_dimensions_.width) / content_dimensions_.width,
                          static_cast<double>(viewport_dimensions_.height) / content_dimensions_.height);
  // An image that fits with room to spare starts at its own size, never enlarged.
  if (ratio > 1.0) {
    min_factor_ = 1.0;
    zoom_factor_ = std::pow(2.0, interpolation_factor_);
  } else {
    min_factor_ = ratio;
    zoom_factor_ = ratio * std::pow(2.0 / ratio, interpolation_factor_);
  }
}

void ZoomState::center_on_content() {
  viewport_center_.x = get_zoomed_width() / 2;
  viewport_center_.y = get_zoomed_height() / 2;
}

// Keeps half a viewport between the center and each edge: at zoomed width 2000 and viewport width
// 1000, x stays within 500..1499. An axis where the image is narrower than the viewport has no
// such range; the viewing rectangle ignores the center there.
GdkPoint ZoomState::clamp_center(GdkPoint center) const {
  int zoomed_width = get_zoomed_width();
  int zoomed_height = get_zoomed_height();
  int half_width = viewport_dimensions_.width / 2;
  int half_height = viewport_dimensions_.height / 2;
  GdkPoint clamped = center;
  if (clamped.x >= zoomed_width - half_width)
    clamped.x = zoomed_width - half_width - 1;
  else
    clamped.x = std::max(clamped.x, half_width);
  if (clamped.y >= zoomed_height - half_height)
    clamped.y = zoomed_height - half_height - 1;
  else
    clamped.y = std::max(clamped.y, half_height);
  return clamped;
}

// Divides the old center by the old factor to get a content position and scales that by the new
// one: 500 at factor 0.5 becomes 1000 at 1.0. Clamping follows because zooming out can leave it
// too near an edge.
ZoomState ZoomState::init_rescale(const ZoomState& existing, double new_interpolation_factor) {
  ZoomState state = existing;
  state.interpolation_factor_ = new_interpolation_factor;
  state.compute_factors();
  if (new_interpolation_factor == 0.0) {
    state.center_on_content();
  } else {
    GdkPoint moved;
    moved.x = static_cast<int>(existing.viewport_center_.x / existing.zoom_factor_ * state.zoom_factor_);
    moved.y = static_cast<int>(state.zoom_factor_ * (existing.viewport_center_.y / existing.zoom_factor_));
    state.viewport_center_ = state.clamp_center(moved);
  }
  return state;
}

ZoomState ZoomState::init_rescale_to_isomorphic(const ZoomState& existing) {
  // Solves min * (max / min)^t = 1 for t. With min 0.25 and max 2 that is ln 4 / ln 8, about
  // 0.667; with min 1 it is 0.
  double interpolation =
      std::log(1.0 / existing.min_factor_) / std::log(existing.max_factor_ / existing.min_factor_);
  return init_rescale(existing, interpolation);
}

ZoomState ZoomState::init_pan(const ZoomState& existing, GdkPoint new_viewport_center) {
  ZoomState state = existing;
  state.viewport_center_ = state.clamp_center(new_viewport_center);
  return state;
}

// At least one pixel: fitting a very tall or very wide image into the window can leave its short side
// below one, and the projection divides by these.
int ZoomState::get_zoomed_width() const {
  return std::max(static_cast<int>(content_dimensions_.width * zoom_factor_), 1);
}
int ZoomState::get_zoomed_height() const {
  return std::max(static_cast<int>(content_dimensions_.height * zoom_factor_), 1);
}

GdkRectangle ZoomState::get_viewing_rectangle_wrt_content() const {
  int zoomed_width = get_zoomed_width();
  int zoomed_height = get_zoomed_height();
  int vw = viewport_dimensions_.width;
  int vh = viewport_dimensions_.height;
  GdkRectangle r;
  // Where the viewport covers the axis, the center plays no part and the negative offset is raised
  // to 0: zoomed width 600 in a viewport of 1000 gives x 0 and width 600.
  r.x = vw < zoomed_width ? viewport_center_.x - vw / 2 : (zoomed_width - vw) / 2;
  r.x = std::max(r.x, 0);
  r.y = vh < zoomed_height ? viewport_center_.y - vh / 2 : (zoomed_height - vh) / 2;
  r.y = std::max(r.y, 0);
  r.width = std::max(std::min(r.x + vw, zoomed_width) - r.x, 1);
  r.height = std::max(std::min(r.y + vh, zoomed_height) - r.y, 1);
  return r;
}

GdkRectangle ZoomState::get_viewing_rectangle_wrt_screen() const {
  GdkRectangle content = get_viewing_rectangle_wrt_content();
  GdkRectangle r;
  r.width = content.width;
  r.height = content.height;
  // Centers the visible part in the window: width 600 in a viewport of 1000 leaves 200 on the
  // left.
  r.x = std::max(viewport_dimensions_.width / 2 - r.width / 2, 0);
  r.y = std::max(viewport_dimensions_.height / 2 - r.height / 2, 0);
  return r;
}

GdkRectangle ZoomState::get_viewing_rectangle_projection(GdkPixbuf* for_pixbuf) const {
  if (!for_pixbuf) {
    HLOG_CRITICAL("zoom_state_get_viewing_rectangle_projection: assertion 'for_pixbuf != NULL' failed");
    return GdkRectangle{0, 0, 0, 0};
  }
  int pixbuf_width = gdk_pixbuf_get_width(for_pixbuf);
  int pixbuf_height = gdk_pixbuf_get_height(for_pixbuf);
  // Each axis by its own ratio: where the zoomed short side was cut to a whole pixel, one mean ratio
  // would show only part of a very tall or very wide image.
  const double x_ratio = static_cast<double>(pixbuf_width) / get_zoomed_width();
  const double y_ratio = static_cast<double>(pixbuf_height) / get_zoomed_height();
  GdkRectangle content = get_viewing_rectangle_wrt_content();
  // Scales both edges and subtracts afterwards, so that each stays inside the pixbuf. With a 500
  // wide pixbuf for zoomed width 2000, x 500 and width 1000 become the edges 125 and 375.
  int left = std::clamp(static_cast<int>(content.x * x_ratio), 0, pixbuf_width);
  int top = std::clamp(static_cast<int>(content.y * y_ratio), 0, pixbuf_height);
  int right = std::clamp(static_cast<int>((content.x + content.width) * x_ratio), 0, pixbuf_width);
  int bottom = std::clamp(static_cast<int>((content.y + content.height) * y_ratio), 0, pixbuf_height);
  // Something is always visible: at least one pixel of the image on each axis.
  auto at_least_one = [](int& low, int& high, int size) {
    if (high > low || size <= 0) return;
    // A start on the far border is pulled back so the added pixel exists: 5 of 5 becomes 4..5.
    low = std::min(low, size - 1);
    high = low + 1;
  };
  at_least_one(left, right, pixbuf_width);
  at_least_one(top, bottom, pixbuf_height);
  return GdkRectangle{left, top, right - left, bottom - top};
}

bool ZoomState::equals(const ZoomState& other) const {
  return content_dimensions_.equals(other.content_dimensions_) &&
         viewport_dimensions_.equals(other.viewport_dimensions_) && zoom_factor_ == other.zoom_factor_ &&
         min_factor_ == other.min_factor_ && max_factor_ == other.max_factor_ &&
         viewport_center_.x == other.viewport_center_.x && viewport_center_.y == other.viewport_center_.y;
}

std::string ZoomState::to_string() const {
  std::vector<const char*> modes;
  if (is_min()) modes.push_back("MIN");
  if (is_default()) modes.push_back("DEFAULT");
  if (is_isomorphic()) modes.push_back("ISOMORPHIC");
  if (is_max()) modes.push_back("MAX");
  std::string named;
  for (const char* mode : modes) {
    if (!named.empty()) named += ", ";
    named += mode;
  }
  if (named.empty()) named = "(none)";
  GdkRectangle r = get_viewing_rectangle_wrt_content();
  return Halcyra::format(
      "ZoomState {\n    content dimensions = %d x %d;\n    viewport dimensions = %d x %d;\n    min factor = "
      "%f;\n"
      "    max factor = %f;\n    current factor = %f;\n    zoomed width = %d;\n    zoomed height = %d;\n"
      "    named modes = %s;\n    viewing rectangle = { x: %d, y: %d, width: %d, height: %d };\n"
      "    viewport center = (%d, %d);\n}\n",
      content_dimensions_.width, content_dimensions_.height, viewport_dimensions_.width,
      viewport_dimensions_.height, min_factor_, max_factor_, zoom_factor_, get_zoomed_width(),
      get_zoomed_height(), named.c_str(), r.x, r.y, r.width, r.height, viewport_center_.x,
      viewport_center_.y);
}
