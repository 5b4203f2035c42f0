/*
 * Keeps the parameter as clamp_parameter returned it, so get_parameter may differ from the value
 * given to create.
 */
#pragma once
// Exposure: scales every channel from 0.5 (-16) to 1.5 (16).
#include "photos/imaging/rgb-transformation.h"

class ExposureTransformation : public RGBTransformation {
 public:
  explicit ExposureTransformation(float parameter);
  static std::shared_ptr<ExposureTransformation> create(float parameter) {
    return std::make_shared<ExposureTransformation>(parameter);
  }
  float get_parameter() const { return parameter_; }

 private:
  float parameter_;
};
