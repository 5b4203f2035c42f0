/*
 * Keeps colour adjustments in a map keyed by type and converts them between transformation
 * objects, text entries for storage and a ready pixel transformer. Walking the map gives ascending
 * type order, which generate_transformer relies on for the order of application. set_to_identity
 * and load fill all seven types, and save requires them all. A single process-wide slot holds the
 * adjustments copied for pasting.
 */
#include "photos/imaging/pixel-transformation-bundle.h"

#include <glib.h>

#include <cmath>

#include "common/log.h"
#include "photos/imaging/expansion-transformation.h"
#include "photos/imaging/exposure-transformation.h"
#include "photos/imaging/highlight-detail-transformation.h"
#include "photos/imaging/saturation-transformation.h"
#include "photos/imaging/shadow-detail-transformation.h"
#include "photos/imaging/temperature-transformation.h"
#include "photos/imaging/tint-transformation.h"

namespace {
// The function-local static is built on first use, and returning a reference lets the setter and
// the getters below work on the same slot.
std::shared_ptr<PixelTransformationBundle>& copied_slot() {
  static std::shared_ptr<PixelTransformationBundle> slot;
  return slot;
}

// The key-value maps' float form: "%g" with a decimal point whatever the locale.
std::string float_text(float value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  // The format keeps six significant digits, so a third is stored as 0.333333 and a reloaded value
  // can differ slightly from the one saved.
  return g_ascii_formatd(buffer, sizeof buffer, "%g", value);
}

// The maps' float reading: a C-locale number up to the first character that does not fit, 0 when none.
// A stored "nan" would poison every pixel, so anything not finite takes the default as a missing key does.
float read_float(const PixelTransformationBundle::Entries& entries, const char* key, float fallback) {
  auto it = entries.find(key);
  if (it == entries.end()) return fallback;
  // Trailing text is ignored: 12abc reads as 12, while abc reads as 0 and not as the fallback.
  float value = static_cast<float>(g_ascii_strtod(it->second.c_str(), nullptr));
  return std::isfinite(value) ? value : fallback;
}

// The assertion fails for a missing type, since dynamic_cast of null is null, and for an object of
// another class alike. In save the returned reference stays valid because the bundle's map still
// owns the object.
template <typename T>
const T& require(const std::shared_ptr<PixelTransformation>& t) {
  const T* typed = dynamic_cast<const T*>(t.get());
  g_assert(typed != nullptr);
  return *typed;
}
}  // namespace

void PixelTransformationBundle::set(std::shared_ptr<PixelTransformation> transformation) {
  if (!transformation) {
    HLOG_CRITICAL("pixel_transformation_bundle_set: assertion 'transformation != NULL' failed");
    return;
  }
  // Read first, because the move on the next line empties the pointer.
  PixelTransformationType type = transformation->get_transformation_type();
  map_[type] = std::move(transformation);
}

std::shared_ptr<PixelTransformation> PixelTransformationBundle::get_transformation(PixelTransformationType type) const {
  auto it = map_.find(type);
  return it == map_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<PixelTransformation>> PixelTransformationBundle::get_transformations() const {
  std::vector<std::shared_ptr<PixelTransformation>> out;
  for (const auto& [type, t] : map_) out.push_back(t);
  return out;
}

void PixelTransformationBundle::set_to_identity() {
  set(ExpansionTransformation::create_from_extrema(0, 255));
  set(ShadowDetailTransformation::create(0.0f));
  set(HighlightDetailTransformation::create(0.0f));
  set(TemperatureTransformation::create(0.0f));
  set(TintTransformation::create(0.0f));
  set(SaturationTransformation::create(0.0f));
  set(ExposureTransformation::create(0.0f));
}

// An empty bundle counts as identity too.
bool PixelTransformationBundle::is_identity() const {
  for (const auto& [type, t] : map_)
    if (!t->is_identity()) return false;
  return true;
}

// Only the pointers are copied, so a later set on either bundle leaves the other as it was.
std::shared_ptr<PixelTransformationBundle> PixelTransformationBundle::copy() const {
  auto copy = create();
  copy->map_ = map_;
  return copy;
}

// Identity adjustments are attached as well; the transformer leaves them out when it builds its
// steps.
std::shared_ptr<PixelTransformer> PixelTransformationBundle::generate_transformer() const {
  auto transformer = PixelTransformer::create();
  for (const auto& [type, t] : map_) transformer->attach_transformation(t);
  return transformer;
}

PixelTransformationBundle::Entries PixelTransformationBundle::save() const {
  using T = PixelTransformationType;
  Entries entries;
  entries["expansion"] = require<ExpansionTransformation>(get_transformation(T::TONE_EXPANSION)).to_string();
  entries["shadows"] = float_text(require<ShadowDetailTransformation>(get_transformation(T::SHADOWS)).get_parameter());
  entries["highlights"] =
      float_text(require<HighlightDetailTransformation>(get_transformation(T::HIGHLIGHTS)).get_parameter());
  entries["temperature"] =
      float_text(require<TemperatureTransformation>(get_transformation(T::TEMPERATURE)).get_parameter());
  entries["tint"] = float_text(require<TintTransformation>(get_transformation(T::TINT)).get_parameter());
  entries["saturation"] =
      float_text(require<SaturationTransformation>(get_transformation(T::SATURATION)).get_parameter());
  entries["exposure"] = float_text(require<ExposureTransformation>(get_transformation(T::EXPOSURE)).get_parameter());
  return entries;
}

// Replaces all seven types whatever the entries hold, so no adjustment set earlier survives a
// load.
void PixelTransformationBundle::load(const Entries& entries) {
  auto expansion = entries.find("expansion");
  // An absent expansion is treated like a stored "-", which selects the full range 0 to 255.
  std::string expansion_text = expansion == entries.end() ? "-" : expansion->second;
  if (expansion_text == "-")
    set(ExpansionTransformation::create_from_extrema(0, 255));
  else
    set(ExpansionTransformation::create_from_string(expansion_text));
  set(ShadowDetailTransformation::create(read_float(entries, "shadows", 0.0f)));
  set(HighlightDetailTransformation::create(read_float(entries, "highlights", 0.0f)));
  set(TemperatureTransformation::create(read_float(entries, "temperature", 0.0f)));
  set(TintTransformation::create(read_float(entries, "tint", 0.0f)));
  set(SaturationTransformation::create(read_float(entries, "saturation", 0.0f)));
  set(ExposureTransformation::create(read_float(entries, "exposure", 0.0f)));
}

// Stores the caller's bundle itself, not a copy: a later set on that bundle also changes what will
// be pasted. Passing null empties the slot, after which has_copied_color_adjustments returns
// false.
void PixelTransformationBundle::set_copied_color_adjustments(std::shared_ptr<PixelTransformationBundle> adjustments) {
  copied_slot() = std::move(adjustments);
}

// Returns the stored bundle itself, or null when nothing has been copied.
std::shared_ptr<PixelTransformationBundle> PixelTransformationBundle::get_copied_color_adjustments() {
  return copied_slot();
}

bool PixelTransformationBundle::has_copied_color_adjustments() { return copied_slot() != nullptr; }
