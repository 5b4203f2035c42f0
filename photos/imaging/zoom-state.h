#pragma once
// Zoom and pan of the single-photo view: a factor between fit-to-window and a fixed maximum,
// interpolated logarithmically, and the centre of the visible part. Immutable: changes make new states.
#include <optional>
#include <string>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/gdk-types.h"

class ZoomState {
 public:
  ZoomState() = default;
  ZoomState(const Dimensions& content_dimensions, const Dimensions& viewport_dimensions,
            double interpolation_factor, std::optional<GdkPoint> viewport_center = std::nullopt);
  static ZoomState init_rescale(const ZoomState& existing, double new_interpolation_factor);
  static ZoomState init_rescale_to_isomorphic(const ZoomState& existing);
  static ZoomState init_pan(const ZoomState& existing, GdkPoint new_viewport_center);

  double get_zoom_factor() const { return zoom_factor_; }
  double get_interpolation_factor() const { return interpolation_factor_; }
  GdkPoint get_viewport_center() const { return viewport_center_; }
  int get_zoomed_width() const;
  int get_zoomed_height() const;
  GdkRectangle get_viewing_rectangle_wrt_content() const;
  GdkRectangle get_viewing_rectangle_wrt_screen() const;
  GdkRectangle get_viewing_rectangle_projection(GdkPixbuf* for_pixbuf) const;

  bool is_min() const { return zoom_factor_ == min_factor_; }
  bool is_default() const { return is_min(); }
  bool is_max() const { return zoom_factor_ == max_factor_; }
  bool is_isomorphic() const { return zoom_factor_ == 1.0; }
  // The interpolation factor is not compared.
  bool equals(const ZoomState& other) const;
  std::string to_string() const;

 private:
  void compute_factors();
  void center_on_content();
  GdkPoint clamp_center(GdkPoint center) const;

  Dimensions content_dimensions_;
  Dimensions viewport_dimensions_;
  double zoom_factor_ = 1.0;
  double interpolation_factor_ = 0.0;
  double min_factor_ = 1.0;
  double max_factor_ = 2.0;
  GdkPoint viewport_center_{0, 0};
};
