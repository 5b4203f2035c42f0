#pragma once
// Highlights: lowers bright tones (only a negative intensity, effective -32 .. 0, acts).
#include "photos/imaging/tone-detail-transformation.h"

class HighlightDetailTransformation : public ToneDetailTransformation<HighlightDetailTransformation> {
 public:
  // Only a negative intensity has an effect: bright tones are lowered.
  explicit HighlightDetailTransformation(float intensity);
};
