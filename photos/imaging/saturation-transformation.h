/*
 * Keeps the clamped setting beside the inherited matrix; compose_with() changes the matrix alone,
 * so get_parameter() goes on reporting the setting given at construction.
 */
#pragma once
// Saturation: -16 is fully grey, 16 two thirds more colourful.
#include "photos/imaging/rgb-transformation.h"

class SaturationTransformation : public RGBTransformation {
 public:
  explicit SaturationTransformation(float parameter);
  static std::shared_ptr<SaturationTransformation> create(float parameter) {
    return std::make_shared<SaturationTransformation>(parameter);
  }
  float get_parameter() const { return parameter_; }

 private:
  float parameter_;
};
