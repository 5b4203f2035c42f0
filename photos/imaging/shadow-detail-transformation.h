#pragma once
// Shadows: lifts dark tones, most around a third of the range (intensity effective 0 .. 32).
#include "photos/imaging/tone-detail-transformation.h"

class ShadowDetailTransformation : public ToneDetailTransformation<ShadowDetailTransformation> {
 public:
  explicit ShadowDetailTransformation(float intensity);
};
