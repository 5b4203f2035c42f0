#pragma once
// How an image is to be sized for a purpose, turned into target dimensions or a scaled pixbuf.
#include <string>

#include "photos/imaging/dimensions.h"
#include "photos/imaging/pixbuf-ptr.h"

struct Scaling {
  ScaleConstraint constraint = ScaleConstraint::ORIGINAL;
  int scale = 0;
  Dimensions viewport;
  bool scale_up = false;

  static Scaling for_original();
  static Scaling for_best_fit(int pixels, bool scale_up);
  static Scaling for_viewport(const Dimensions& viewport, bool scale_up);
  // The toolkit layer passes the size of the window's screen and the widget's allocated size.
  static Scaling for_screen(const Dimensions& screen, bool scale_up);
  static Scaling for_widget(const Dimensions& allocation, bool scale_up);
  static Scaling to_fill_viewport(const Dimensions& viewport);
  static Scaling to_fill_screen(const Dimensions& screen);
  static Scaling for_constraint(ScaleConstraint constraint, int scale, bool scale_up);

  bool is_unscaled() const { return constraint == ScaleConstraint::ORIGINAL; }
  bool is_best_fit(const Dimensions& original, int* pixels) const;
  bool is_best_fit_dimensions(const Dimensions& original, Dimensions* scaled) const;
  bool is_for_viewport(const Dimensions& original, Dimensions* scaled) const;
  bool is_fill_viewport(const Dimensions& original, Dimensions* scaled) const;
  Dimensions get_scaled_dimensions(const Dimensions& original) const;
  PixbufPtr perform_on_pixbuf(GdkPixbuf* pixbuf, GdkInterpType interp, bool scale_up) const;
  std::string to_string() const;
  // The scale-up flag is not compared.
  bool equals(const Scaling& other) const;
};
