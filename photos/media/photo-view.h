#pragma once
// A view of one photo, with typed access to it.
#include <memory>

#include "photos/core/thumbnail-view.h"
#include "photos/media/media-source.h"

class PhotoView : public ThumbnailView {
 public:
  explicit PhotoView(std::shared_ptr<PhotoSource> source) : ThumbnailView(std::move(source)) {}
  static std::shared_ptr<PhotoView> create(std::shared_ptr<PhotoSource> source) {
    return std::make_shared<PhotoView>(std::move(source));
  }

  // The constructor only takes photos.
  std::shared_ptr<PhotoSource> get_photo_source() const {
    return std::static_pointer_cast<PhotoSource>(get_source());
  }
};
