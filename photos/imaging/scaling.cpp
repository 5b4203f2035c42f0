/*
 * Builds sizing requests and works out the size each one gives for a particular original. The
 * constraint decides first: ORIGINAL leaves the size alone and FILL_VIEWPORT uses the viewport.
 * For the other constraints a non-zero scale means a best fit to that many pixels, and scale 0
 * means a fit to the viewport. The is_ methods test for one of these cases each and reset their
 * output when it does not apply; get_scaled_dimensions() and perform_on_pixbuf() try them in turn.
 */
#include "photos/imaging/scaling.h"

#include "common/log.h"
#include "photos/imaging/image-utilities.h"

namespace {
Scaling make(ScaleConstraint constraint, int scale, const Dimensions& viewport, bool scale_up) {
  Scaling s;
  s.constraint = constraint;
  s.scale = scale;
  s.viewport = viewport;
  s.scale_up = scale_up;
  return s;
}

bool is_neither_original_nor_fill(ScaleConstraint c) {
  return c != ScaleConstraint::ORIGINAL && c != ScaleConstraint::FILL_VIEWPORT;
}
}  // namespace

Scaling Scaling::for_original() { return make(ScaleConstraint::ORIGINAL, 0, Dimensions(), false); }

Scaling Scaling::for_best_fit(int pixels, bool scale_up) {
  g_assert(pixels > 0);
  return make(ScaleConstraint::DIMENSIONS, pixels, Dimensions(), scale_up);
}

Scaling Scaling::for_viewport(const Dimensions& viewport, bool scale_up) {
  // An empty viewport ends the program here, whereas for_widget() and to_fill_viewport() answer a
  // side of 1 or less with the original size.
  g_assert(viewport.has_area());
  return make(ScaleConstraint::DIMENSIONS, 0, viewport, scale_up);
}

Scaling Scaling::for_screen(const Dimensions& screen, bool scale_up) { return for_viewport(screen, scale_up); }

Scaling Scaling::for_widget(const Dimensions& allocation, bool scale_up) {
  // A widget not yet allocated reports 1 x 1.
  if (allocation.width <= 1 || allocation.height <= 1) return for_original();
  return make(ScaleConstraint::DIMENSIONS, 0, allocation, scale_up);
}

Scaling Scaling::to_fill_viewport(const Dimensions& viewport) {
  if (viewport.width <= 1 || viewport.height <= 1) return for_original();
  return make(ScaleConstraint::FILL_VIEWPORT, 0, viewport, true);
}

Scaling Scaling::to_fill_screen(const Dimensions& screen) { return to_fill_viewport(screen); }

// Nothing is checked here and the viewport keeps its default. Outside ORIGINAL and FILL_VIEWPORT
// the size methods therefore need a positive scale: 0 leads them to the viewport, and a negative
// one stops at the assertion in is_best_fit().
Scaling Scaling::for_constraint(ScaleConstraint constraint, int scale, bool scale_up) {
  return make(constraint, scale, Dimensions(), scale_up);
}

bool Scaling::is_best_fit(const Dimensions&, int* pixels) const {
  if (scale == 0 || !is_neither_original_nor_fill(constraint)) {
    if (pixels) *pixels = 0;
    return false;
  }
  g_assert(scale > 0);
  if (pixels) *pixels = scale;
  return true;
}

bool Scaling::is_best_fit_dimensions(const Dimensions& original, Dimensions* scaled) const {
  int pixels = 0;
  if (!is_best_fit(original, &pixels)) {
    if (scaled) *scaled = Dimensions();
    return false;
  }
  if (scaled) *scaled = original.get_scaled_by_constraint(pixels, constraint);
  return true;
}

bool Scaling::is_for_viewport(const Dimensions& original, Dimensions* scaled) const {
  // This is the counterpart of the test in is_best_fit(): once ORIGINAL and FILL_VIEWPORT are
  // ruled out, exactly one of the two applies, which the callers assert.
  if (scale != 0 || !is_neither_original_nor_fill(constraint)) {
    if (scaled) *scaled = Dimensions();
    return false;
  }
  g_assert(viewport.has_area());
  if (scaled) {
    // Without scale_up one side reaching the viewport is enough to scale: for a viewport of 1000 x
    // 500, 800 x 600 is fitted but 800 x 400 is kept.
    if (scale_up || original.width >= viewport.width || original.height >= viewport.height)
      *scaled = original.get_scaled_proportional(viewport);
    else
      *scaled = original;
  }
  return true;
}

bool Scaling::is_fill_viewport(const Dimensions& original, Dimensions* scaled) const {
  if (constraint != ScaleConstraint::FILL_VIEWPORT) {
    if (scaled) *scaled = Dimensions();
    return false;
  }
  g_assert(viewport.has_area());
  if (scaled) *scaled = original.get_scaled_to_fill_viewport(viewport);
  return true;
}

Dimensions Scaling::get_scaled_dimensions(const Dimensions& original) const {
  if (is_unscaled()) return original;
  Dimensions scaled;
  if (is_fill_viewport(original, &scaled)) return scaled;
  if (is_best_fit_dimensions(original, &scaled)) return scaled;
  // The call stands outside g_assert because it fills scaled, and GLib can compile assertions out.
  bool for_viewport = is_for_viewport(original, &scaled);
  g_assert(for_viewport);
  return scaled;
}

PixbufPtr Scaling::perform_on_pixbuf(GdkPixbuf* pixbuf, GdkInterpType interp, bool scale_up) const {
  if (!pixbuf) {
    HLOG_CRITICAL("scaling_perform_on_pixbuf: assertion 'pixbuf != NULL' failed");
    return {};
  }
  // No new pixbuf is made here; the result refers to the one passed in.
  if (is_unscaled()) return PixbufPtr::share(pixbuf);
  Dimensions original = Dimensions::for_pixbuf(pixbuf);
  int pixels = 0;
  // The scale_up argument counts only for a best fit; a viewport fit goes by the member of the
  // same name.
  if (is_best_fit(original, &pixels)) return scale_pixbuf(pixbuf, pixels, interp, scale_up);
  Dimensions scaled;
  if (!is_fill_viewport(original, &scaled)) {
    bool for_viewport = is_for_viewport(original, &scaled);
    g_assert(for_viewport);
  }
  return resize_pixbuf(pixbuf, scaled, interp);
}

std::string Scaling::to_string() const {
  if (constraint == ScaleConstraint::ORIGINAL) return "scaling: UNSCALED";
  if (constraint == ScaleConstraint::FILL_VIEWPORT)
    return Halcyra::format("scaling: fill viewport %s", viewport.to_string().c_str());
  const char* up = scale_up ? "scaled up" : "not scaled up";
  // Unlike the size methods, this accepts a negative scale and prints it as 0.
  if (scale != 0)
    return Halcyra::format("scaling: best-fit (%s %d pixels %s)", scale_constraint_to_string(constraint).c_str(),
                           scale < 0 ? 0 : scale, up);
  return Halcyra::format("scaling: viewport %s (%s)", viewport.to_string().c_str(), up);
}

bool Scaling::equals(const Scaling& other) const {
  return constraint == other.constraint && scale == other.scale && viewport.width == other.viewport.width &&
         viewport.height == other.viewport.height;
}
