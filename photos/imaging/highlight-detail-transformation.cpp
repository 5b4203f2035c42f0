/*
 * Fills the value remap table once in the constructor, subtracting a weighted share of the effect
 * from each level.
 */
#include "photos/imaging/highlight-detail-transformation.h"

#include "photos/imaging/hermite-gamma-approximation-function.h"

HighlightDetailTransformation::HighlightDetailTransformation(float intensity)
    : ToneDetailTransformation(PixelTransformationType::HIGHLIGHTS, intensity) {
  HermiteGammaApproximationFunction curve(1.0f);
  float effect = -intensity * 0.03125f;
  // Intensity -16 gives 0.5, halved to 0.25; below -32 the effect stays 0.5.
  effect = effect > 1.0f ? 0.5f : (effect < 0.0f ? 0.0f : effect * 0.5f);
  for (int i = 0; i < 256; ++i) {
    float x = i / 255.0f;
    // Mirroring x moves the curve's peak to about 2/3.
    float weight = curve.evaluate(1.0f - x);
    table_[i] = x * (1.0f - weight) + (x - effect) * weight;
  }
  has_table_ = true;
}
