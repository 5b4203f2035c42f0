/*
 * Holds the clamped tint parameter beside the matrix offsets built from it at construction;
 * create() hands out a shared instance.
 */
#pragma once
// Tint: shifts green against red and blue (-16 .. 16).
#include "photos/imaging/rgb-transformation.h"

class TintTransformation : public RGBTransformation {
 public:
  explicit TintTransformation(float parameter);
  static std::shared_ptr<TintTransformation> create(float parameter) {
    return std::make_shared<TintTransformation>(parameter);
  }
  float get_parameter() const { return parameter_; }

 private:
  float parameter_;
};
