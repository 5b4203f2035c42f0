#pragma once
// A photo's colour adjustments: at most one transformation per type, applied in type order. Stored as
// one group of a photo's key-value maps; save and load speak that group's entries, key to text value.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "photos/imaging/pixel-transformation.h"
#include "photos/imaging/pixel-transformer.h"

class PixelTransformationBundle {
 public:
  // Key to text value of one key-value map group, in the maps' own text forms.
  using Entries = std::map<std::string, std::string>;

  PixelTransformationBundle() = default;
  static std::shared_ptr<PixelTransformationBundle> create() { return std::make_shared<PixelTransformationBundle>(); }

  void set(std::shared_ptr<PixelTransformation> transformation);
  std::shared_ptr<PixelTransformation> get_transformation(PixelTransformationType type) const;
  // In ascending type order.
  std::vector<std::shared_ptr<PixelTransformation>> get_transformations() const;
  int get_count() const { return static_cast<int>(map_.size()); }
  void set_to_identity();
  bool is_identity() const;
  // Shares the transformation objects, which never change.
  std::shared_ptr<PixelTransformationBundle> copy() const;
  std::shared_ptr<PixelTransformer> generate_transformer() const;

  // All seven types must be present (as from set_to_identity, load or auto-enhance).
  Entries save() const;
  // Missing or unreadable keys take the identity values.
  void load(const Entries& entries);

  // The adjustments the user copied for pasting onto other photos (main loop only).
  static void set_copied_color_adjustments(std::shared_ptr<PixelTransformationBundle> adjustments);
  static std::shared_ptr<PixelTransformationBundle> get_copied_color_adjustments();
  static bool has_copied_color_adjustments();

 private:
  std::map<PixelTransformationType, std::shared_ptr<PixelTransformation>> map_;
};
