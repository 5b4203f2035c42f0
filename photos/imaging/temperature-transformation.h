/*
 * Adds no pixel code of its own: the constructor sets offsets in the inherited matrix, and
 * parameter_ merely remembers the setting after clamping.
 */
#pragma once
// Temperature: shifts red and green against blue (-16 .. 16).
#include "photos/imaging/rgb-transformation.h"

class TemperatureTransformation : public RGBTransformation {
 public:
  explicit TemperatureTransformation(float parameter);
  static std::shared_ptr<TemperatureTransformation> create(float parameter) {
    return std::make_shared<TemperatureTransformation>(parameter);
  }
  float get_parameter() const { return parameter_; }

 private:
  float parameter_;
};
