/*
 * Runs a chain of transformations over the pixels of a pixbuf or a float cache. The attached list
 * is reduced to an optimized list and then to plain steps on the first use after a change;
 * attaching, detaching or replacing discards both. 8-bit pixels go through a per-thread table of
 * results, tied to its chain by a number. Images can be split into row bands, each run on its own
 * copy of the transformer, because the deferred build changes the transformer without a lock.
 */
#include "photos/imaging/pixel-transformer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "common/log.h"

namespace {

// Pixels near each other in a photo often share their colour: each result is remembered under its
// colour, so that a colour met again, in this band of rows or the next one of the same chain, is not
// run through the chain again. Held per thread, for the chain it last ran, rather than per
// transformer, so that every photo's transformer does not keep a table of its own.
struct Remembered {
  // A packed colour has only 24 bits, so this value matches no pixel and marks the entry as
  // unused.
  uint32_t colour = UINT32_MAX;
  unsigned char result[3] = {0, 0, 0};
};
// Large enough for the grain of a camera's picture, whose many colours a smaller table kept
// pushing out of each other's places.
constexpr int kRememberedBits = 18;
struct RememberedColours {
  // Chain numbers are handed out from 1, so 0 makes a new thread fill its table before the first
  // lookup.
  uint64_t chain = 0;
  std::vector<Remembered> entries;
};
thread_local RememberedColours remembered_colours;
// Atomic because the transformers of several bands may build their chains at the same moment, and
// two chains with one number would share wrong results.
std::atomic<uint64_t> chains_built{0};

}  // namespace

// Copies only the attached list. The copy builds its own steps and gets its own chain number, so
// it can run on another thread than the original.
std::shared_ptr<PixelTransformer> PixelTransformer::copy() const {
  auto copy = create();
  copy->transformations_ = transformations_;
  return copy;
}

void PixelTransformer::attach_transformation(std::shared_ptr<PixelTransformation> transformation) {
  if (!transformation) {
    HLOG_CRITICAL("pixel_transformer_attach_transformation: assertion 'transformation != NULL' failed");
    return;
  }
  transformations_.push_back(std::move(transformation));
  discard_optimized();
}

// Compares pointers, not values, and removes the first match; a victim that is not attached leaves
// the list unchanged.
void PixelTransformer::detach_transformation(const std::shared_ptr<PixelTransformation>& victim) {
  if (!victim) {
    HLOG_CRITICAL("pixel_transformer_detach_transformation: assertion 'victim != NULL' failed");
    return;
  }
  auto it = std::find(transformations_.begin(), transformations_.end(), victim);
  if (it != transformations_.end()) transformations_.erase(it);
  discard_optimized();
}

// The new transformation takes the old one's place in the order. Unlike in detach_transformation,
// an old one that is not attached is fatal.
void PixelTransformer::replace_transformation(const std::shared_ptr<PixelTransformation>& old_trans,
                                              std::shared_ptr<PixelTransformation> new_trans) {
  if (!old_trans || !new_trans) {
    HLOG_CRITICAL("pixel_transformer_replace_transformation: assertion '%s' failed",
                  old_trans ? "new_trans != NULL" : "old_trans != NULL");
    return;
  }
  auto it = std::find(transformations_.begin(), transformations_.end(), old_trans);
  if (it == transformations_.end())
    HLOG_FATAL("PixelTransformer: replace_transformation( ): old_trans is not present in transformation collection");
  *it = std::move(new_trans);
  discard_optimized();
}

// steps_ holds raw pointers to objects that optimized_ owns, so the two are emptied together.
void PixelTransformer::discard_optimized() {
  optimized_.clear();
  steps_.clear();
  optimized_built_ = false;
}

// Drops identities and folds neighbours of the same composition mode into one, which keeps the
// order of application. With two matrix adjustments, an HSV one and a third matrix, the first two
// merge, but the third stays separate because the HSV step lies between them.
void PixelTransformer::build_optimized_transformations() {
  optimized_.clear();
  steps_.clear();
  for (const auto& t : transformations_) {
    if (t->is_identity()) continue;
    // Composable steps are copied so that folding never changes a shared transformation.
    std::shared_ptr<PixelTransformation> c = t->get_composition_mode() != CompositionMode::NONE ? t->copy() : t;
    if (!optimized_.empty() && c->get_composition_mode() != CompositionMode::NONE &&
        c->get_composition_mode() == optimized_.back()->get_composition_mode()) {
      // The last entry has a composition mode here, so it is a private copy and may be changed.
      optimized_.back()->compose_with(*c);
      continue;
    }
    optimized_.push_back(std::move(c));
  }
  for (const auto& t : optimized_) {
    Step step;
    step.hsv = t->get_preferred_format() == PixelFormat::HSV;
    // The casts are done once per chain instead of once per pixel. apply_chain picks the pointer
    // by step.hsv, so a transformation with a remap table must prefer HSV and an RGBTransformation
    // must prefer RGB; otherwise it would find other null.
    if (auto* hsv = dynamic_cast<const HSVTransformation*>(t.get()); hsv && hsv->get_remap_table())
      step.table = hsv->get_remap_table();
    else if (auto* rgb = dynamic_cast<const RGBTransformation*>(t.get()))
      step.matrix = rgb;
    else
      step.other = t.get();
    steps_.push_back(step);
  }
  // A fresh number makes the tables that threads filled for an earlier chain count as stale.
  chain_ = ++chains_built;
  optimized_built_ = true;
}

const std::vector<std::shared_ptr<PixelTransformation>>& PixelTransformer::get_optimized_transformations() {
  if (!optimized_built_) build_optimized_transformations();
  return optimized_;
}

// Requires built steps. Converts only when the next step needs the other colour space, and in_hsv
// tells which of the two variables is current: steps RGB, HSV, HSV, RGB cost one conversion each
// way.
RGBAnalyticPixel PixelTransformer::apply_chain(RGBAnalyticPixel rgb) const {
  HSVAnalyticPixel hsv;
  bool in_hsv = false;
  for (const Step& step : steps_) {
    if (step.hsv) {
      if (!in_hsv) {
        hsv = rgb.to_hsv();
        in_hsv = true;
      }
      if (step.table)
        hsv = HSVTransformation::remap(*step.table, hsv);
      else
        hsv = step.other->transform_pixel_hsv(hsv);
    } else {
      if (in_hsv) {
        rgb = hsv.to_rgb();
        in_hsv = false;
      }
      rgb = step.matrix ? step.matrix->apply(rgb) : step.other->transform_pixel_rgb(rgb);
    }
  }
  if (in_hsv) rgb = hsv.to_rgb();
  return rgb;
}

void PixelTransformer::transform_pixbuf(GdkPixbuf* pixbuf, const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  transform_to_other_pixbuf(pixbuf, pixbuf, cancellable);
}

void PixelTransformer::transform_to_other_pixbuf(GdkPixbuf* source, GdkPixbuf* dest,
                                                 const Glib::RefPtr<Gio::Cancellable>& cancellable) {
  if (!source || !dest) {
    HLOG_CRITICAL("pixel_transformer_transform_to_other_pixbuf: assertion '%s' failed",
                  source ? "dest != NULL" : "source != NULL");
    return;
  }
  if (gdk_pixbuf_get_width(source) != gdk_pixbuf_get_width(dest))
    HLOG_FATAL("PixelTransformer: source and destination pixbufs must have the same width");
  if (gdk_pixbuf_get_height(source) != gdk_pixbuf_get_height(dest))
    HLOG_FATAL("PixelTransformer: source and destination pixbufs must have the same height");
  if (gdk_pixbuf_get_n_channels(source) != gdk_pixbuf_get_n_channels(dest))
    HLOG_FATAL("PixelTransformer: source and destination pixbufs must have the same number of channels");
  if (!optimized_built_) build_optimized_transformations();

  int width = gdk_pixbuf_get_width(source);
  int height = gdk_pixbuf_get_height(source);
  int channels = gdk_pixbuf_get_n_channels(source);
  int source_stride = gdk_pixbuf_get_rowstride(source);
  // Each image is addressed with its own row stride: two pixbufs of one size may still pad rows apart.
  int dest_stride = gdk_pixbuf_get_rowstride(dest);
  // gdk_pixbuf_get_pixels may replace read-only data with a writable copy. When working in place
  // both pointers therefore come from it, as one read beforehand could point to the old data.
  const guchar* source_pixels = source == dest ? gdk_pixbuf_get_pixels(dest) : gdk_pixbuf_read_pixels(source);
  guchar* dest_pixels = gdk_pixbuf_get_pixels(dest);
  RememberedColours& memo = remembered_colours;
  if (memo.chain != chain_) {
    // Allocates 262144 entries for the thread, or clears the results of another chain.
    memo.entries.assign(size_t(1) << kRememberedBits, Remembered{});
    memo.chain = chain_;
  }
  Remembered* const remembered = memo.entries.data();
  for (int y = 0; y < height; ++y) {
    const guchar* in = source_pixels + static_cast<size_t>(y) * source_stride;
    guchar* out = dest_pixels + static_cast<size_t>(y) * dest_stride;
    for (int x = 0; x < width; ++x, in += channels, out += channels) {
      const uint32_t colour = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
      // The 32-bit product wraps and its top 18 bits are the index, 0 to 262143. Different colours
      // can share an entry, so the stored colour is compared and a newcomer overwrites the old
      // result.
      Remembered& r = remembered[(colour * 2654435761u) >> (32 - kRememberedBits)];
      if (r.colour != colour) {
        RGBAnalyticPixel p = apply_chain(RGBAnalyticPixel::init_from_quantized_components(in[0], in[1], in[2]));
        r.colour = colour;
        r.result[0] = p.quantized_red();
        r.result[1] = p.quantized_green();
        r.result[2] = p.quantized_blue();
      }
      // Only three channels are written, so an alpha channel in dest keeps the value it had.
      out[0] = r.result[0];
      out[1] = r.result[1];
      out[2] = r.result[2];
    }
    // Checked after each row: on cancellation the rows done so far stay transformed and those
    // below are left as they were.
    if (cancellable && cancellable->is_cancelled()) return;
  }
}

// Reads three floats per pixel with no padding between rows, so a 4 x 2 destination needs at least
// 24. The results table is not used, since its key holds only 8-bit components.
void PixelTransformer::transform_from_fp(std::span<const float> fp_pixel_cache, GdkPixbuf* dest) {
  if (!dest) {
    HLOG_CRITICAL("pixel_transformer_transform_from_fp: assertion 'dest != NULL' failed");
    return;
  }
  if (!optimized_built_) build_optimized_transformations();
  int width = gdk_pixbuf_get_width(dest);
  int height = gdk_pixbuf_get_height(dest);
  int channels = gdk_pixbuf_get_n_channels(dest);
  int stride = gdk_pixbuf_get_rowstride(dest);
  if (fp_pixel_cache.size() < static_cast<size_t>(width) * height * 3) {
    HLOG_CRITICAL("pixel_transformer_transform_from_fp: the pixel cache is smaller than the destination");
    return;
  }
  guchar* pixels = gdk_pixbuf_get_pixels(dest);
  const float* in = fp_pixel_cache.data();
  for (int y = 0; y < height; ++y) {
    guchar* out = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x, in += 3, out += channels) {
      RGBAnalyticPixel p = apply_chain(RGBAnalyticPixel::init_from_components(in[0], in[1], in[2]));
      out[0] = p.quantized_red();
      out[1] = p.quantized_green();
      out[2] = p.quantized_blue();
    }
  }
}

// Returns after all bands are done. With several bands the callback runs on several threads at
// once, so it may write only what belongs to its own rows.
void transform_in_bands(const PixelTransformer& transformer, int height,
                        const std::function<void(PixelTransformer&, int first_row, int rows)>& band) {
  constexpr int kMinRowsPerBand = 64;
  // hardware_concurrency may return 0 when the count is unknown.
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  // With four cores, 100 rows give one band and 200 rows give three, of 67, 67 and 66 rows.
  const int bands = std::clamp(height / kMinRowsPerBand, 1, std::min(cores, 8));
  if (bands == 1) {
    auto copy = transformer.copy();
    band(*copy, 0, height);
    return;
  }
  std::vector<std::thread> threads;
  // Rounded up so that the leftover rows do not need an extra thread.
  const int rows_per_band = (height + bands - 1) / bands;
  for (int first = 0; first < height; first += rows_per_band) {
    const int rows = std::min(rows_per_band, height - first);
    // The transformer is copied on the calling thread, before the new one starts. band is captured
    // by reference, which holds because the threads are joined before returning.
    threads.emplace_back([&band, copy = transformer.copy(), first, rows] { band(*copy, first, rows); });
  }
  for (auto& thread : threads) thread.join();
}

// The result shares the pixels of the original, so writes reach it; the caller owns the returned
// reference and must release it.
GdkPixbuf* pixbuf_rows(GdkPixbuf* pixbuf, int first, int rows) {
  return gdk_pixbuf_new_subpixbuf(pixbuf, 0, first, gdk_pixbuf_get_width(pixbuf), rows);
}

// The bands cover separate rows, so the threads write to different parts of the shared pixels.
void transform_pixbuf_in_bands(const PixelTransformer& transformer, GdkPixbuf* pixbuf) {
  transform_in_bands(transformer, gdk_pixbuf_get_height(pixbuf), [pixbuf](PixelTransformer& t, int first, int rows) {
    GdkPixbuf* band = pixbuf_rows(pixbuf, first, rows);
    t.transform_pixbuf(band);
    g_object_unref(band);
  });
}
