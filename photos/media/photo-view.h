#pragma once
// A view of one photo, with typed access to it.
#include "photos/core/typed-thumbnail-view.h"
#include "photos/media/media-source.h"

class PhotoView : public TypedThumbnailView<PhotoSource, PhotoView> {
 public:
  using TypedThumbnailView::TypedThumbnailView;

  std::shared_ptr<PhotoSource> get_photo_source() const { return typed_source(); }
};
