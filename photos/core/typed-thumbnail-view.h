#pragma once
// The shape the thumbnail views of one kind of source share: built only over a `Source`, so the
// source can be handed back as one without a check.
#include <memory>

#include "photos/core/thumbnail-view.h"

template <class Source, class Self>
class TypedThumbnailView : public ThumbnailView {
 public:
  explicit TypedThumbnailView(std::shared_ptr<Source> source) : ThumbnailView(std::move(source)) {}
  static std::shared_ptr<Self> create(std::shared_ptr<Source> source) {
    return std::make_shared<Self>(std::move(source));
  }

 protected:
  std::shared_ptr<Source> typed_source() const { return std::static_pointer_cast<Source>(get_source()); }
};
