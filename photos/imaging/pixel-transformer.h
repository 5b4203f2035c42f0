#pragma once
// Runs an ordered chain of colour transformations over a pixbuf. Before its first use the chain is
// collapsed: identities are dropped and neighbouring matrices multiplied into one, and pixels change
// colour space only where the chain does. One transformer serves one thread at a time (copy it).
#include <giomm/cancellable.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "photos/imaging/hsv-transformation.h"
#include "photos/imaging/pixel-transformation.h"
#include "photos/imaging/rgb-transformation.h"

class PixelTransformer {
 public:
  PixelTransformer() = default;
  static std::shared_ptr<PixelTransformer> create() { return std::make_shared<PixelTransformer>(); }
  // The same transformation objects in the same order.
  std::shared_ptr<PixelTransformer> copy() const;

  void attach_transformation(std::shared_ptr<PixelTransformation> transformation);
  void detach_transformation(const std::shared_ptr<PixelTransformation>& victim);
  // Replaces the first element that is the very object `old_trans`; ends the program when there is none.
  void replace_transformation(const std::shared_ptr<PixelTransformation>& old_trans,
                              std::shared_ptr<PixelTransformation> new_trans);

  // In place. Rows are done from the top; a cancel leaves the rows not yet reached untouched.
  void transform_pixbuf(GdkPixbuf* pixbuf, const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // Source and destination must have the same size and channel count; alpha is left as it was.
  void transform_to_other_pixbuf(GdkPixbuf* source, GdkPixbuf* dest,
                                 const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  // From three floats (red, green, blue) per destination pixel, row after row without padding.
  void transform_from_fp(std::span<const float> fp_pixel_cache, GdkPixbuf* dest);

  // The chain with the optimisations applied (built on demand); for inspection.
  const std::vector<std::shared_ptr<PixelTransformation>>& get_optimized_transformations();

 private:
  void build_optimized_transformations();
  void discard_optimized();
  RGBAnalyticPixel apply_chain(RGBAnalyticPixel pixel) const;

  std::vector<std::shared_ptr<PixelTransformation>> transformations_;
  std::vector<std::shared_ptr<PixelTransformation>> optimized_;
  bool optimized_built_ = false;
  // The optimised chain as plain data for the inner loop: a remap table or a matrix per step.
  struct Step {
    const HSVTransformation::Table* table = nullptr;
    const RGBTransformation* matrix = nullptr;
    const PixelTransformation* other = nullptr;
    bool hsv = false;
  };
  std::vector<Step> steps_;
  // Which build of the chain this is, of all transformers: the colours a thread remembers belong to one.
  uint64_t chain_ = 0;
};

// Runs `band` over the rows of a picture `height` rows high, shared out in bands over a few threads
// when it is tall enough, each with its own copy of `transformer` (a transformer serves one thread at
// a time). All are joined before this returns.
void transform_in_bands(const PixelTransformer& transformer, int height,
                        const std::function<void(PixelTransformer&, int first_row, int rows)>& band);
// Rows [first, first + rows) of `pixbuf`, sharing its pixels (a new reference).
GdkPixbuf* pixbuf_rows(GdkPixbuf* pixbuf, int first, int rows);
// transform_pixbuf in bands.
void transform_pixbuf_in_bands(const PixelTransformer& transformer, GdkPixbuf* pixbuf);
